// The converter's filter: the preset table, the reduction of the rates to L / M, the Kaiser-windowed
// sinc of each phase and the phase table. Only the layer's own sine, cosine and square root
// (dsp/dsp_math.h) and the four basic operations reach a tap. Keeps no state.
#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/dsp_math.h"
#include "dsp/resample.h"
#include "dsp/resample_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The flat band's edge (a fraction of fN) and the attenuation the window is designed for, a few dB
// beyond the level each preset promises, to cover the error of Kaiser's estimates.
struct Preset {
  double passband;
  double attenuation;
};
constexpr Preset kPresets[] = {
    {0.80, 86.0},   // low: 80 dB
    {0.85, 106.0},  // medium: 100 dB
    {0.90, 136.0},  // high: 130 dB
    {0.95, 156.0},  // max: 150 dB
};
static_assert(sizeof kPresets / sizeof kPresets[0] == DSP_RESAMPLE_QUALITY_COUNT, "one entry per preset");

int32_t Gcd(int32_t a, int32_t b) {
  while (b != 0) {
    const int32_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// I0(x) by its power series, the sum of ((x / 2)^2)^k / (k!)^2, until a term no longer moves the
// sum's last bits. Every term is positive, so the sum has no cancellation.
double BesselI0(double x) {
  const double y = (x * 0.5) * (x * 0.5);
  double term = 1.0;
  double sum = 1.0;
  for (int32_t k = 1; k < 1000; ++k) {
    const double kk = static_cast<double>(k) * static_cast<double>(k);
    term = term * (y / kk);
    sum = sum + term;
    if (term <= sum * 1e-17) break;
  }
  return sum;
}

// h(u) for 0 < |u| < T / 2, sinPiCu = sin(pi c u).
double Tap(const ResamplePlan& plan, double u, double sinPiCu) {
  const double r = u / static_cast<double>(plan.tapCount / 2);
  const double inside = (1.0 - r) * (1.0 + r);
  const double w = BesselI0(plan.beta * DspSqrt(inside)) * plan.inverseI0Beta;
  return sinPiCu / (kPi * u) * w;
}

// Taps t = from, from + dir ... up to the window's edge, u = T / 2 - 1 - t + g moving away from 0 by
// 1 a tap: sin(pi c u) from the layer's sine and cosine at the first u (the one nearest the
// centre, where the taps are largest), then turned on by pi c a tap, so that the rounding a turn
// adds grows only where the taps shrink.
void Side(const ResamplePlan& plan, double g, int32_t from, int32_t dir, double* taps) {
  const int32_t T = plan.tapCount;
  const int32_t half = T / 2;
  const double piC = kPi * plan.cutoff;
  const double u0 = static_cast<double>(half - 1 - from) + g;
  double s = DspSin(piC * u0);
  double co = DspCos(piC * u0);
  // Away from the centre: u grows (dir -1) or falls (dir +1) by one a tap.
  const double turn = dir < 0 ? plan.stepSin : -plan.stepSin;
  for (int32_t t = from; t >= 0 && t < T; t += dir) {
    const double u = static_cast<double>(half - 1 - t) + g;
    taps[t] = u <= -static_cast<double>(half) ? 0.0 : Tap(plan, u, s);
    const double nextS = s * plan.stepCos + co * turn;
    const double nextC = co * plan.stepCos - s * turn;
    s = nextS;
    co = nextC;
  }
}

// The taps of phase p, 0 <= p <= L / 2, straight from h: tap t at u = T / 2 - 1 - t + p / L. Phases
// 0 and L / 2 are their own mirrors (u and -u, resp. u and -u around t = (T - 1) / 2) and are made
// exactly so: half of each is computed and the other half copied.
void DirectPhase(const ResamplePlan& plan, int32_t p, double* taps) {
  const int32_t T = plan.tapCount;
  const int32_t half = T / 2;
  if (p == 0) {
    taps[half - 1] = plan.cutoff;  // the limit of sin(pi c u) / (pi u) at u = 0, where the window is 1
    Side(plan, 0.0, half - 2, -1, taps);
    for (int32_t t = 0; t < half - 1; ++t) taps[T - 2 - t] = taps[t];
    taps[T - 1] = 0.0;  // u = -T / 2 lies on the window's edge, outside the filter
    return;
  }
  const double g = static_cast<double>(p) / static_cast<double>(plan.up);
  Side(plan, g, half - 1, -1, taps);
  if (int64_t{2} * p == plan.up) {
    for (int32_t t = 0; t < half; ++t) taps[T - 1 - t] = taps[t];
    return;
  }
  Side(plan, g, half, 1, taps);
}

}  // namespace

void ComputeResamplePhase(const ResamplePlan& plan, int32_t phase, double* taps) {
  const int32_t T = plan.tapCount;
  if (phase == 0 || int64_t{2} * phase <= plan.up) {
    DirectPhase(plan, phase, taps);
    return;
  }
  DirectPhase(plan, plan.up - phase, taps);
  for (int32_t i = 0, j = T - 1; i < j; ++i, --j) {
    const double v = taps[i];
    taps[i] = taps[j];
    taps[j] = v;
  }
}

int64_t MulDivFloor(int64_t a, int64_t b, int64_t c, int64_t* rest) {
  const int64_t a1 = a / c;
  const int64_t a0 = a % c;
  const int64_t low = a0 * b;  // below 2^62
  const int64_t d1 = low / c;
  if (a1 > (kResampleMaxPosition - d1) / b) {
    *rest = 0;
    return kResampleMaxPosition;
  }
  *rest = low % c;
  return a1 * b + d1;
}

DspStatus CreateResamplePlanWithBudget(ResamplePlan** plan, int32_t inRate, int32_t outRate, int32_t quality,
                                       int64_t tableBudget) {
  if (plan == nullptr) return DSP_NULL_POINTER;
  if (inRate <= 0 || outRate <= 0) return DSP_BAD_RATE;
  if (quality < 0 || quality >= DSP_RESAMPLE_QUALITY_COUNT) return DSP_BAD_PRESET;

  ResamplePlan design = {};
  design.kind = RESAMPLE_PLAN_KIND;
  design.inRate = inRate;
  design.outRate = outRate;
  const int32_t gcd = Gcd(inRate, outRate);
  design.up = outRate / gcd;
  design.down = inRate / gcd;
  design.quality = quality;
  const Preset& preset = kPresets[quality];
  design.passband = preset.passband;
  if (design.up != design.down) {
    design.nyquist = design.up >= design.down
                         ? 0.5
                         : 0.5 * (static_cast<double>(design.up) / static_cast<double>(design.down));
    const double transition = (1.0 - preset.passband) * design.nyquist;
    const double span = (preset.attenuation - 7.95) / (2.285 * 2.0 * kPi * transition);
    if (!(span <= static_cast<double>(kResampleMaxTaps))) return DSP_TOO_LONG;
    int32_t T = static_cast<int32_t>(span);
    if (static_cast<double>(T) < span) ++T;
    T = (T + 7) / 8 * 8;
    if (T > kResampleMaxTaps) return DSP_TOO_LONG;
    design.tapCount = T;
    design.cutoff = (1.0 + preset.passband) * design.nyquist;
    design.beta = 0.1102 * (preset.attenuation - 8.7);
    design.inverseI0Beta = 1.0 / BesselI0(design.beta);
    design.stepSin = DspSin(kPi * design.cutoff);
    design.stepCos = DspCos(kPi * design.cutoff);
  }

  ResamplePlan* made = static_cast<ResamplePlan*>(AlignedAlloc(static_cast<int32_t>(sizeof(ResamplePlan))));
  if (made == nullptr) return DSP_NO_MEMORY;
  const int64_t values = int64_t{design.up} * design.tapCount;
  if (design.tapCount > 0 && values <= tableBudget && values < kMaxValues) {
    double* table = AllocValues(static_cast<int32_t>(values));
    if (table == nullptr) {
      AlignedFree(made);
      return DSP_NO_MEMORY;
    }
    const int32_t T = design.tapCount;
    for (int32_t p = 0; p < design.up; ++p) {
      double* row = table + static_cast<size_t>(p) * static_cast<size_t>(T);
      if (p == 0 || int64_t{2} * p <= design.up) {
        ComputeResamplePhase(design, p, row);
      } else {
        // Phase L - p, made already, reversed: what ComputeResamplePhase gives for p.
        const double* mirror = table + static_cast<size_t>(design.up - p) * static_cast<size_t>(T);
        for (int32_t t = 0; t < T; ++t) row[t] = mirror[T - 1 - t];
      }
    }
    design.phases = table;
  }
  *made = design;
  *plan = made;
  return DSP_OK;
}

DspStatus CreateResamplePlan(ResamplePlan** plan, int32_t inRate, int32_t outRate, int32_t quality) {
  return CreateResamplePlanWithBudget(plan, inRate, outRate, quality, kResampleTableBudget);
}

DspStatus FreeResamplePlan(ResamplePlan* plan) {
  if (plan == nullptr) return DSP_OK;
  if (plan->kind != RESAMPLE_PLAN_KIND) return DSP_WRONG_STATE;
  plan->kind = 0;
  AlignedFree(plan->phases);
  AlignedFree(plan);
  return DSP_OK;
}
