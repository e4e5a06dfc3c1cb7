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

namespace {

// Taps per output for a transition from pass to stop (cycles per input sample) at the attenuation:
// 8 ceil(D / 8) of Kaiser's estimate D, or -1 beyond kResampleMaxTaps.
int32_t KaiserTaps(double pass, double stop, double attenuation) {
  const double span = (attenuation - 7.95) / (2.285 * 2.0 * kPi * (stop - pass));
  if (!(span <= static_cast<double>(kResampleMaxTaps))) return -1;
  int32_t T = static_cast<int32_t>(span);
  if (static_cast<double>(T) < span) ++T;
  T = (T + 7) / 8 * 8;
  return T <= kResampleMaxTaps ? T : -1;
}

// The window and sinc of a design passing to pass and stopping from stop (cycles per input sample).
void SetShape(ResamplePlan* d, double pass, double stop, double attenuation) {
  d->cutoff = pass + stop;
  d->beta = 0.1102 * (attenuation - 8.7);
  d->inverseI0Beta = 1.0 / BesselI0(d->beta);
  d->stepSin = DspSin(kPi * d->cutoff);
  d->stepCos = DspCos(kPi * d->cutoff);
}

// A polyphase design for inRate -> outRate passing to pass and stopping from stop (cycles per input
// sample), without its table. DSP_TOO_LONG beyond kResampleMaxTaps.
DspStatus DesignPolyphase(ResamplePlan* d, int32_t inRate, int32_t outRate, int32_t quality, double pass, double stop) {
  *d = ResamplePlan{};
  d->kind = RESAMPLE_PLAN_KIND;
  d->inRate = inRate;
  d->outRate = outRate;
  const int32_t gcd = Gcd(inRate, outRate);
  d->up = outRate / gcd;
  d->down = inRate / gcd;
  d->quality = quality;
  d->stages = 1;
  d->passband = kPresets[quality].passband;
  d->nyquist = d->up >= d->down ? 0.5 : 0.5 * (static_cast<double>(d->up) / static_cast<double>(d->down));
  if (d->up == d->down) return DSP_OK;
  const int32_t T = KaiserTaps(pass, stop, kPresets[quality].attenuation);
  if (T < 0) return DSP_TOO_LONG;
  d->tapCount = T;
  SetShape(d, pass, stop, kPresets[quality].attenuation);
  return DSP_OK;
}

// The phase table of a polyphase design when it fits the budget. DSP_NO_MEMORY.
DspStatus BuildTable(ResamplePlan* d, int64_t budget) {
  const int64_t values = int64_t{d->up} * d->tapCount;
  if (d->tapCount == 0 || values > budget || values >= kMaxValues) return DSP_OK;
  double* table = AllocValues(static_cast<int32_t>(values));
  if (table == nullptr) return DSP_NO_MEMORY;
  const int32_t T = d->tapCount;
  for (int32_t p = 0; p < d->up; ++p) {
    double* row = table + static_cast<size_t>(p) * static_cast<size_t>(T);
    if (p == 0 || int64_t{2} * p <= d->up) {
      ComputeResamplePhase(*d, p, row);
    } else {
      // Phase L - p, made already, reversed: what ComputeResamplePhase gives for p.
      const double* mirror = table + static_cast<size_t>(d->up - p) * static_cast<size_t>(T);
      for (int32_t t = 0; t < T; ++t) row[t] = mirror[T - 1 - t];
    }
  }
  d->phases = table;
  return DSP_OK;
}

ResamplePlan* NewRecord(const ResamplePlan& design) {
  ResamplePlan* made = static_cast<ResamplePlan*>(AlignedAlloc(static_cast<int32_t>(sizeof(ResamplePlan))));
  if (made != nullptr) *made = design;
  return made;
}

void FreeParts(ResamplePlan* plan) {
  AlignedFree(plan->phases);
  AlignedFree(plan->preTaps);
  AlignedFree(plan->preSpectrum);
  if (plan->preTransform != nullptr) FreeFftPlan(plan->preTransform);
  if (plan->preHalfTransform != nullptr) FreeFftPlan(plan->preHalfTransform);
  if (plan->post != nullptr) {
    FreeParts(plan->post);
    AlignedFree(plan->post);
  }
}

// The two-stage form, where it exists: the input up-sampled by U (1 or 2) to R = U inRate with the
// preset's steep filter by transforms of N places, then the polyphase stage R -> outRate with a
// wide transition, from the lower Nyquist frequency's passband edge up to R - fN, where the first
// image of the transformed stage's output begins. Its cost is estimated in multiply-adds per
// output, a butterfly of the transform (with its share of the stuffing, the product and the
// copies) counted as nine, their ratio measured on this layer's rows (tarvex-bench-resample).
struct TwoStage {
  bool exists = false;
  int32_t up = 1;       // U
  int32_t rate = 0;     // R
  int32_t taps = 0;     // T1, the transformed stage's filter as a polyphase design of one phase
  int32_t size = 0;     // N
  int32_t block = 0;    // B = N - 2 H1
  int32_t keep = 0;     // R / outRate where outRate divides R (the polyphase stage keeps every such
                        //   output and filters nothing), else 0
  double pass = 0.0;    // cycles per sample at R
  double stop = 0.0;
  double cost = 0.0;
};

TwoStage PlanTwoStage(int32_t inRate, int32_t outRate, int32_t quality) {
  TwoStage two;
  const double lowerNyquist = 0.5 * static_cast<double>(inRate < outRate ? inRate : outRate);
  two.up = static_cast<double>(inRate) >= 4.0 * lowerNyquist ? 1 : 2;
  const int64_t rate = int64_t{two.up} * inRate;
  if (rate > INT32_MAX) return two;
  two.rate = static_cast<int32_t>(rate);
  // From the 32-bit rate: a 64-bit integer would be converted on the x87 stack on 32-bit x86.
  const double r = static_cast<double>(two.rate);
  two.pass = kPresets[quality].passband * lowerNyquist / r;
  two.stop = lowerNyquist / r;
  two.taps = KaiserTaps(two.pass, two.stop, kPresets[quality].attenuation);
  if (two.taps < 0) return two;
  const int32_t reach = two.taps - 2;  // 2 H1: the filter's places on both sides of its centre
  double best = 0.0;
  for (int32_t n = 8, log2 = 3; n <= kFftMaxSize; n *= 2, ++log2) {
    if (n < 2 * reach || n < 64) continue;
    const double perSample = (static_cast<double>(n) * log2 + 2.0 * n) / (2.0 * (n - reach));
    if (two.size == 0 || perSample < best) {
      best = perSample;
      two.size = n;
    }
  }
  if (two.size == 0) return two;
  two.block = two.size - reach;
  const double postPass = two.pass;
  const double postStop = (r - lowerNyquist) / r;
  // Where outRate divides R, the steep filter has already taken away everything from fN up, all
  // that keeping every (R / outRate)-th output could fold into the band: no second filter.
  two.keep = two.rate % outRate == 0 ? two.rate / outRate : 0;
  const int32_t postTaps = two.keep != 0 ? 0 : KaiserTaps(postPass, postStop, kPresets[quality].attenuation);
  if (postTaps < 0) return two;
  two.cost = 9.0 * best * r / static_cast<double>(outRate) + postTaps + 4.0;
  two.exists = true;
  return two;
}

// Fills the transformed stage of *d and makes its polyphase stage. DSP_NO_MEMORY or DSP_TOO_LONG
// (nothing kept then: the caller frees what *d holds).
DspStatus BuildTwoStage(ResamplePlan* d, const TwoStage& two, int64_t budget) {
  const int32_t N = two.size;
  d->stages = 2;
  d->preUp = two.up;
  d->preRate = two.rate;
  d->preTapCount = two.taps;
  d->preSize = N;
  d->preBlock = two.block;
  // The steep filter: phase 0 of a one-phase design at R (centre tap T1 / 2 - 1, last tap 0).
  ResamplePlan shape = {};
  shape.up = 1;
  shape.tapCount = two.taps;
  SetShape(&shape, two.pass, two.stop, kPresets[d->quality].attenuation);
  d->preCutoff = shape.cutoff;
  d->preTaps = AllocValues(two.taps);
  d->preSpectrum = AllocValues(2 * N);
  if (d->preTaps == nullptr || d->preSpectrum == nullptr) return DSP_NO_MEMORY;
  if (CreateFftPlan(&d->preTransform, N) != DSP_OK) {
    d->preTransform = nullptr;
    return DSP_NO_MEMORY;
  }
  const bool halves = two.keep == 2;  // never with U 2 (the rates would be equal)
  if ((two.up == 2 || halves) && CreateFftPlan(&d->preHalfTransform, N / 2) != DSP_OK) {
    d->preHalfTransform = nullptr;
    return DSP_NO_MEMORY;
  }
  ComputeResamplePhase(shape, 0, d->preTaps);
  // Its spectrum, scaled by U / N (a power of two: exact): U restores the gain the stuffed zeros
  // take, 1 / N the inverse transform's. A frame's first place is odd (B is even, H1 odd), so at
  // U 2 its inputs sit at the odd places; the kernel transforms them moved one place down, to the
  // even places, and the taps here lie one place up to match: the circular product is the same.
  // Where only every other output is kept, those (the even ones at R) lie at the odd places of a
  // frame; the kernel takes the even places of the inverse, and the taps lie one place down.
  double* re = d->preSpectrum;
  double* im = d->preSpectrum + N;
  for (int32_t k = 0; k < 2 * N; ++k) d->preSpectrum[k] = 0.0;
  const int32_t half = two.taps / 2;
  const double scale = static_cast<double>(two.up) / static_cast<double>(N);
  const int32_t shift = two.up == 2 ? 1 : halves ? -1 : 0;
  for (int32_t j = -(half - 1); j <= half - 1; ++j) {
    const int32_t place = j + shift;
    re[place < 0 ? place + N : place] = d->preTaps[half - 1 - j] * scale;
  }
  if (FftForward(d->preTransform, re, im) != DSP_OK) return DSP_NO_MEMORY;

  ResamplePlan post = {};
  const double lowerNyquist = 0.5 * static_cast<double>(d->inRate < d->outRate ? d->inRate : d->outRate);
  const DspStatus s = DesignPolyphase(&post, two.rate, d->outRate, d->quality, two.pass,
                                      (static_cast<double>(two.rate) - lowerNyquist) / static_cast<double>(two.rate));
  if (s != DSP_OK) return s;
  if (two.keep != 0) {
    post.tapCount = 0;
    post.cutoff = post.beta = post.inverseI0Beta = post.stepSin = post.stepCos = 0.0;
  }
  if (BuildTable(&post, budget) != DSP_OK) return DSP_NO_MEMORY;
  d->post = NewRecord(post);
  if (d->post == nullptr) {
    AlignedFree(post.phases);
    return DSP_NO_MEMORY;
  }
  return DSP_OK;
}

}  // namespace

DspStatus CreateResamplePlanWithBudget(ResamplePlan** plan, int32_t inRate, int32_t outRate, int32_t quality,
                                       int64_t tableBudget, int32_t stages) {
  if (plan == nullptr) return DSP_NULL_POINTER;
  if (inRate <= 0 || outRate <= 0) return DSP_BAD_RATE;
  if (quality < 0 || quality >= DSP_RESAMPLE_QUALITY_COUNT) return DSP_BAD_PRESET;

  ResamplePlan design = {};
  const double lowerNyquist = 0.5 * static_cast<double>(inRate < outRate ? inRate : outRate);
  const double pass = kPresets[quality].passband * lowerNyquist / static_cast<double>(inRate);
  const DspStatus direct = DesignPolyphase(&design, inRate, outRate, quality, pass, lowerNyquist / inRate);
  const TwoStage two = design.up == design.down ? TwoStage{} : PlanTwoStage(inRate, outRate, quality);
  const bool useTwo = two.exists && stages != 1 &&
                      (stages == 2 || direct != DSP_OK || two.cost < static_cast<double>(design.tapCount) + 2.0);
  if (direct != DSP_OK && !useTwo) return direct;
  if (useTwo) {
    design.tapCount = 0;
    design.cutoff = design.beta = design.inverseI0Beta = design.stepSin = design.stepCos = 0.0;
    const DspStatus s = BuildTwoStage(&design, two, tableBudget);
    if (s != DSP_OK) {
      FreeParts(&design);
      return s;
    }
  } else if (BuildTable(&design, tableBudget) != DSP_OK) {
    return DSP_NO_MEMORY;
  }
  ResamplePlan* made = NewRecord(design);
  if (made == nullptr) {
    FreeParts(&design);
    return DSP_NO_MEMORY;
  }
  *plan = made;
  return DSP_OK;
}

DspStatus CreateResamplePlan(ResamplePlan** plan, int32_t inRate, int32_t outRate, int32_t quality) {
  return CreateResamplePlanWithBudget(plan, inRate, outRate, quality, kResampleTableBudget, 0);
}

DspStatus FreeResamplePlan(ResamplePlan* plan) {
  if (plan == nullptr) return DSP_OK;
  if (plan->kind != RESAMPLE_PLAN_KIND) return DSP_WRONG_STATE;
  plan->kind = 0;
  FreeParts(plan);
  AlignedFree(plan);
  return DSP_OK;
}
