// The report's measurements of the converter (converter_measurement.h).
#include "host/runner/report/converter_measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "host/runner/convert/converter_stream.h"
#include "host/runner/report/spectral_analysis.h"
#include "host/runner/system/text.h"

namespace report {

namespace {

// The response's grid: at least kPointsPerTap points per 1 / N of the longest filter (N its taps
// at the grid's rate), and kLeastResponsePoints to kMostResponsePoints in all; a filter longer
// than the transform is folded onto it, which keeps the transform exact at its points.
constexpr int kPointsPerTap = 64, kLeastResponsePoints = 65536, kMostResponsePoints = 1 << 21;

// Within this of unit gain the passband counts as flat.
constexpr double kFlatDb = 0.01;

// The tones: amplitude, the window's shape, the bins either side of a component's centre, and the
// output samples analysed (the first power of two of at least kToneSeconds at the output rate).
constexpr double kToneDb = -3.0;
constexpr double kWindowBeta = 30.0;
constexpr int kLobe = 16;
constexpr double kToneSeconds = 4.0;
constexpr int kMaxToneOutputs = 1 << 20;

std::string DspFailure(const char* what, DspStatus status) {
  return std::string("the report's ") + what + " through the converter failed (" + DspStatusName(status) + ")";
}

// Adds the taps of every phase of a polyphase design (L phases of T taps) to the transform's
// input, each at its place in the one filter they sample: phase p's tap t at (T - 1 - t) L + p.
bool FoldPolyphase(const ResamplePlan& design, double* input, int size, std::string& error) {
  const int32_t L = design.up, T = design.tapCount;
  // The transformed stage alone (its rate the output's): the polyphase stage copies.
  if (T == 0) {
    input[0] += 1.0;
    return true;
  }
  std::vector<double> taps(static_cast<size_t>(T));
  for (int32_t p = 0; p < L; ++p) {
    const DspStatus s = ResamplePhaseTaps(&design, p, taps.data());
    if (s != DSP_OK) {
      error = DspFailure("taps", s);
      return false;
    }
    for (int32_t t = 0; t < T; ++t) input[(int64_t{T - 1 - t} * L + p) % size] += taps[static_cast<size_t>(t)];
  }
  return true;
}

// Adds taps[n] exp(-2 pi i hz (n stride + offset) / rate), n = 0 to count - 1, to (re, im): the
// transform at one frequency, summed directly.
void AddTransform(const double* taps, int64_t count, int64_t stride, int64_t offset, double hz, double rate,
                  long double& re, long double& im) {
  for (int64_t n = 0; n < count; ++n) {
    const double angle = -2.0 * kPi * std::fmod(hz * static_cast<double>(n * stride + offset), rate) / rate;
    re += taps[n] * std::cos(angle);
    im += taps[n] * std::sin(angle);
  }
}

// The gain a tone at hz keeps, summed directly from the taps (the band's edges, between the
// grid's points).
bool GainAt(const ResamplePlan& plan, const ResamplePlan& poly, double hz, double& gain, std::string& error) {
  const int32_t L = poly.up, T = poly.tapCount;
  const double rate = static_cast<double>(L) * poly.inRate;
  std::vector<double> taps(static_cast<size_t>(T));
  long double re = T == 0 ? 1.0L : 0.0L, im = 0.0L;
  for (int32_t p = 0; p < L && T > 0; ++p) {
    const DspStatus s = ResamplePhaseTaps(&poly, p, taps.data());
    if (s != DSP_OK) {
      error = DspFailure("taps", s);
      return false;
    }
    // Tap t at (T - 1 - t) L + p: the taps reversed, L apart, from p.
    std::reverse(taps.begin(), taps.end());
    AddTransform(taps.data(), T, L, p, hz, rate, re, im);
  }
  gain = static_cast<double>(std::sqrt(re * re + im * im)) / L;
  if (plan.stages == 2) {
    long double sr = 0.0L, si = 0.0L;
    AddTransform(plan.preTaps, plan.preTapCount, 1, 0, hz, plan.preRate, sr, si);
    gain *= static_cast<double>(std::sqrt(sr * sr + si * si));
  }
  return true;
}

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 500; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double Snap(double hz) { return std::round(hz * 64.0) / 64.0; }

// The power spectrum of n outputs of the converter for a steady tone of amplitude amp at hz,
// Kaiser-windowed; unit is the power a tone of amplitude 1 puts into its lobe.
struct ToneSpectrum {
  std::vector<double> power;
  double binHz = 0, unit = 0;
  int64_t Bin(double hz) const { return std::llround(hz / binHz); }
  int64_t bins() const { return static_cast<int64_t>(power.size()); }
  double Sum(int64_t lo, int64_t hi) const {
    double sum = 0.0;
    for (int64_t k = std::max<int64_t>(lo, 0); k <= std::min<int64_t>(hi, bins() - 1); ++k) sum += power[k];
    return sum;
  }
};

// Outputs [first, first + count) of the converter for the input x(k) at positions k (zeros before
// 0), into out.
template <typename Input>
bool RunConverter(const ResamplePlan& plan, int64_t first, int32_t count, Input x, std::vector<double>& out,
                  std::string& error) {
  int64_t inFirst = 0, inEnd = 0;
  DspStatus s = ResampleInputRange(&plan, first, count, &inFirst, &inEnd);
  if (s != DSP_OK) {
    error = DspFailure("input range", s);
    return false;
  }
  inFirst = std::max<int64_t>(0, inFirst);
  std::vector<double> in(static_cast<size_t>(std::max<int64_t>(1, inEnd - inFirst)), 0.0);
  for (int64_t k = inFirst; k < inEnd; ++k) in[static_cast<size_t>(k - inFirst)] = x(k);
  const int64_t workSize = ResampleWorkSize(&plan, count);
  if (workSize < 0) {
    error = "the report's tones are too long for the converter's calls";
    return false;
  }
  std::vector<double> work(static_cast<size_t>(std::max<int64_t>(1, workSize)));
  out.assign(static_cast<size_t>(count), 0.0);
  s = ResampleRun(&plan, in.data(), inFirst, static_cast<int64_t>(in.size()), inEnd + 1, first, count, out.data(),
                  workSize > 0 ? work.data() : nullptr, workSize);
  if (s != DSP_OK) {
    error = DspFailure("tones", s);
    return false;
  }
  return true;
}

// The first output whose inputs all lie at 0 or after, for calls of count outputs.
bool SteadyFirst(const ResamplePlan& plan, int32_t count, int64_t& first, std::string& error) {
  int64_t inFirst = 0, inEnd = 0;
  const DspStatus s = ResampleInputRange(&plan, 0, count, &inFirst, &inEnd);
  if (s != DSP_OK) {
    error = DspFailure("input range", s);
    return false;
  }
  // Output n sits at input time n M / L: ahead by the reach before 0, and a frame more.
  first = ((-std::min<int64_t>(0, inFirst) + 1) * plan.up + plan.down - 1) / plan.down;
  return true;
}

bool MeasureTone(const ResamplePlan& plan, double hz, double amp, int32_t n, const std::vector<double>& window,
                 RealFft& fft, ToneSpectrum& spectrum, std::string& error) {
  int64_t first = 0;
  if (!SteadyFirst(plan, n, first, error)) return false;
  const double rate = plan.inRate;
  // The phase reduced exactly: k × hz is a multiple of 1/64 below 2^53.
  const auto tone = [&](int64_t k) {
    const double cycles = std::fmod(static_cast<double>(k) * hz, rate) / rate;
    return amp * std::sin(2.0 * kPi * cycles);
  };
  std::vector<double> out;
  if (!RunConverter(plan, first, n, tone, out, error)) return false;
  double sumW2 = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    fft.input()[i] = out[static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
    sumW2 += window[static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
  }
  fft.Power(spectrum.power);
  spectrum.binHz = static_cast<double>(plan.outRate) / n;
  spectrum.unit = static_cast<double>(n) * sumW2 / 4.0;
  return true;
}

// The largest sum of 2K + 1 bins clear of the tone's lobe, against the tone as it went in, and
// where it peaks.
void WorstSpur(const ToneSpectrum& s, double toneHz, double amp, double& db, double& hz) {
  const int64_t t = s.Bin(toneHz);
  const double ref = amp * amp * s.unit;
  double worst = 0.0;
  int64_t at = -1;
  for (int64_t k = 0; k < s.bins(); ++k) {
    if (std::llabs(k - t) <= 2 * kLobe) continue;
    const double p = s.Sum(k - kLobe, k + kLobe);
    if (at < 0 || p > worst) {
      worst = p;
      at = k;
    }
  }
  int64_t peak = std::max<int64_t>(at, 0);
  for (int64_t k = std::max<int64_t>(at - kLobe, 0); k <= std::min<int64_t>(at + kLobe, s.bins() - 1); ++k) {
    if (s.power[k] > s.power[peak]) peak = k;
  }
  db = Db10(worst / ref);
  hz = static_cast<double>(peak) * s.binHz;
}

}  // namespace

bool AnalyseConverter(const ResamplePlan& plan, ConverterFigures& c, Response& plot, std::string& error) {
  c.description = DescribeConverter(plan);
  c.quality = kDspResampleQualityNames[plan.quality];
  c.up = plan.up;
  c.down = plan.down;
  c.copy = plan.up == plan.down;
  c.stages = plan.stages;
  c.lowerNyquist = std::min(plan.inRate, plan.outRate) / 2.0;
  c.flatFraction = plan.passband;
  c.rejectionDb = PresetRejectionDb(plan.quality);
  const ResamplePlan& poly = plan.stages == 2 ? *plan.post : plan;
  c.taps = poly.tapCount;
  c.phases = poly.up;
  if (plan.stages == 2) {
    c.steepTaps = plan.preTapCount - 1;  // its last place holds no tap
    c.steepRate = plan.preRate;
    c.steepTransform = plan.preSize;
  }
  const double top = std::max(plan.inRate, plan.outRate) / 2.0;
  if (c.copy) {
    // A copy: unit gain everywhere, nothing else.
    c.prototypeRate = plan.inRate;
    c.dcGainDb = c.passband90Db = c.passband95Db = 0.0;
    c.flatTo = 1.0;
    c.gridHz = top / 1024;
    for (int k = 0; k <= 1024; ++k) {
      plot.f.push_back(k * c.gridHz);
      plot.db.push_back(0.0);
    }
    return true;
  }
  // The filter the polyphase stage samples runs at L times the rate it reads; the steep stage's
  // response repeats every R, so its transform at the same points is its transform at L times them.
  const double rate = static_cast<double>(poly.up) * poly.inRate;
  c.prototypeRate = rate;
  const int64_t longest =
      std::max<int64_t>(int64_t{poly.up} * poly.tapCount, plan.stages == 2 ? int64_t{plan.preTapCount} * poly.up : 0);
  int size = kLeastResponsePoints;
  while (size < kPointsPerTap * longest && size < kMostResponsePoints) size *= 2;
  RealFft fft(size);
  if (!fft.ok()) {
    error = "no memory for an FFT of " + std::to_string(size) + " points";
    return false;
  }
  std::fill(fft.input(), fft.input() + size, 0.0);
  if (!FoldPolyphase(poly, fft.input(), size, error)) return false;
  std::vector<double> power, steep;
  fft.Power(power);
  if (plan.stages == 2) {
    std::fill(fft.input(), fft.input() + size, 0.0);
    for (int32_t t = 0; t < plan.preTapCount; ++t) fft.input()[t] = plan.preTaps[t];
    fft.Power(steep);
  }
  c.gridHz = rate / size;
  const double gain = 1.0 / poly.up;
  const double fN = c.lowerNyquist;
  bool flat = true;
  double pass90 = 0.0, pass95 = 0.0, worst = -1e300, worstAt = fN;
  for (size_t k = 0; k < power.size(); ++k) {
    double g = std::sqrt(power[k]) * gain;
    if (plan.stages == 2) {
      // The steep stage at the same frequency: bin k L of its transform, folded to 0 .. size / 2.
      int64_t j = static_cast<int64_t>(k) * poly.up % size;
      if (j > size / 2) j = size - j;
      g *= std::sqrt(steep[static_cast<size_t>(j)]);
    }
    const double hz = k * c.gridHz, db = Db20(g);
    if (k == 0) c.dcGainDb = db;
    if (hz <= 0.90 * fN) pass90 = std::max(pass90, std::fabs(db));
    if (hz <= 0.95 * fN) pass95 = std::max(pass95, std::fabs(db));
    if (flat && std::fabs(db) <= kFlatDb) {
      c.flatTo = hz / fN;
    } else {
      flat = false;
    }
    if (hz >= fN && db > worst) {
      worst = db;
      worstAt = hz;
    }
    if (hz <= top) {
      plot.f.push_back(hz);
      plot.db.push_back(db);
    }
  }
  // The edges themselves, between the grid's points.
  for (const double fraction : {0.90, 0.95}) {
    double g = 0.0;
    if (!GainAt(plan, poly, fraction * fN, g, error)) return false;
    (fraction == 0.90 ? pass90 : pass95) = std::max(fraction == 0.90 ? pass90 : pass95, std::fabs(Db20(g)));
  }
  c.passband90Db = pass90;
  c.passband95Db = pass95;
  c.designWorstDb = worst;
  c.designWorstHz = worstAt;
  return true;
}

bool MeasureConverterTones(const ResamplePlan& plan, ConverterFigures& c, std::string& error) {
  const double fN = std::min(plan.inRate, plan.outRate) / 2.0;
  int32_t n = 1 << 10;
  while (n < kToneSeconds * plan.outRate && n < kMaxToneOutputs) n *= 2;
  RealFft fft(n);
  if (!fft.ok()) {
    error = "no memory for an FFT of " + std::to_string(n) + " points";
    return false;
  }
  std::vector<double> window(static_cast<size_t>(n));
  const double i0 = BesselI0(kWindowBeta);
  for (int32_t i = 0; i < n; ++i) {
    const double r = 2.0 * i / n - 1.0;
    window[static_cast<size_t>(i)] = BesselI0(kWindowBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
  }
  const double amp = std::pow(10.0, kToneDb / 20.0);
  // THD+N: everything from bin K + 1 up to the lower Nyquist frequency but the tone's lobe, over
  // the lobe; a 1 kHz tone, or a quarter of the band where that is lower.
  c.thdnToneHz = Snap(std::min(1000.0, fN / 4.0));
  std::vector<double> tones = {c.thdnToneHz};
  c.edgeTones.clear();
  for (double f : {0.90, 0.95, 0.99, 1.01, 1.03, 1.06, 1.5, 1.9}) {
    // Above the band only where the rate comes down and the input holds the tone.
    if (f > 1.0 && !(plan.outRate < plan.inRate && f * fN < 0.98 * 0.5 * plan.inRate)) continue;
    c.edgeTones.push_back(Snap(f * fN));
    tones.push_back(c.edgeTones.back());
  }
  c.measuredWorstDb = -std::numeric_limits<double>::infinity();
  for (double hz : tones) {
    ToneSpectrum s;
    if (!MeasureTone(plan, hz, amp, n, window, fft, s, error)) return false;
    if (hz == c.thdnToneHz) {
      const int64_t t = s.Bin(hz), band = std::min<int64_t>(s.Bin(fN), s.bins() - 1);
      const double lobe = s.Sum(t - kLobe, t + kLobe);
      const double rest = s.Sum(kLobe + 1, std::min<int64_t>(t - kLobe - 1, band)) +
                          s.Sum(std::max<int64_t>(t + kLobe + 1, kLobe + 1), band);
      c.thdnDb = Db10(rest / lobe);
    }
    double db = 0, at = 0;
    WorstSpur(s, hz, amp, db, at);
    if (db > c.measuredWorstDb) {
      c.measuredWorstDb = db;
      c.measuredWorstHz = at;
      c.measuredWorstToneHz = hz;
    }
  }
  // An impulse at an input frame whose time is an output's (a multiple of M): the centroid of
  // the squared outputs about that output.
  int64_t inFirst = 0, inEnd = 0;
  DspStatus s = ResampleInputRange(&plan, 0, 1, &inFirst, &inEnd);
  if (s != DSP_OK) {
    error = DspFailure("input range", s);
    return false;
  }
  const int64_t reach = inEnd - inFirst + 8;
  const int64_t radius = (reach * plan.up + plan.down - 1) / plan.down + 4;
  const int64_t q = (2 * reach + radius + 16) / plan.down + 1, impulse = q * plan.down, centre = q * plan.up;
  if (radius > kMaxToneOutputs) {
    error = "the converter's filter is too long for the report's impulse";
    return false;
  }
  std::vector<double> out;
  if (!RunConverter(
          plan, centre - radius, static_cast<int32_t>(2 * radius + 1),
          [&](int64_t k) { return k == impulse ? 1.0 : 0.0; }, out, error)) {
    return false;
  }
  long double energy = 0.0L, moment = 0.0L;
  for (size_t i = 0; i < out.size(); ++i) {
    energy += static_cast<long double>(out[i]) * out[i];
    moment += static_cast<long double>(out[i]) * out[i] * static_cast<long double>(i);
  }
  c.delay = energy > 0 ? static_cast<double>(moment / energy) - static_cast<double>(radius) : kNaN;
  // The sums' rounding, about 1e-15 of the centroid: within that of none is none.
  if (std::fabs(c.delay) < 1e-9 * static_cast<double>(radius)) c.delay = 0.0;
  return true;
}

}  // namespace report
