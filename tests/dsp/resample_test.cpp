// The sample-rate converter: each preset's promise measured on a table of conversions, from the
// designed taps (the prototype's frequency response, evaluated independently in long double) and
// through the kernel (a 1 kHz tone's THD+N, tones near the band edge, and above it when
// down-sampling); then the bits: every row against the generic row, any cut of the outputs into
// calls, any start point, slices on threads from their own input spans, the table against the
// phases computed as needed; the lengths and ranges; and the refusals, which write nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/resample.h"
#include "dsp/resample_internal.h"
#include "tests/dsp/row_guard.h"

namespace {

using Real = long double;
constexpr Real kTwoPiL = 6.283185307179586476925286766559005768L;
constexpr double kSentinel = -4242.0;

class Plan {
 public:
  Plan(int32_t inRate, int32_t outRate, int32_t quality, int64_t budget = kResampleTableBudget, int32_t stages = 0) {
    status_ = CreateResamplePlanWithBudget(&plan_, inRate, outRate, quality, budget, stages);
  }
  ~Plan() { FreeResamplePlan(plan_); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  DspStatus status() const { return status_; }
  const ResamplePlan* get() const { return plan_; }
  const ResamplePlan& operator*() const { return *plan_; }
  const ResamplePlan* operator->() const { return plan_; }

 private:
  ResamplePlan* plan_ = nullptr;
  DspStatus status_ = DSP_OK;
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

Real Db(Real ratio) { return 20.0L * std::log10(ratio); }

// Outputs [first, first + count) of the stream x, the whole stream given.
std::vector<double> Convert(const ResamplePlan* plan, const std::vector<double>& x, int64_t first, int32_t count) {
  std::vector<double> y(static_cast<size_t>(count), kSentinel);
  const double dummy = 0.0;
  const int64_t need = ResampleWorkSize(plan, count);
  EXPECT_GE(need, 0);
  std::vector<double> work(static_cast<size_t>(need > 0 ? need : 1), kSentinel);
  const DspStatus s = ResampleRun(plan, x.empty() ? &dummy : x.data(), 0, static_cast<int64_t>(x.size()),
                                  static_cast<int64_t>(x.size()), first, count, y.data(), work.data(), need);
  EXPECT_EQ(s, DSP_OK) << DspStatusName(s);
  return y;
}

// ---- The presets' promise -------------------------------------------------------------------

struct Preset {
  int32_t quality;
  double passband;  // fraction of fN
  double level;     // dB of rejection
};
constexpr Preset kPresets[] = {
    {DSP_RESAMPLE_LOW, 0.80, 80.0},
    {DSP_RESAMPLE_MEDIUM, 0.85, 100.0},
    {DSP_RESAMPLE_HIGH, 0.90, 130.0},
    {DSP_RESAMPLE_MAX, 0.95, 150.0},
};

struct Conversion {
  int32_t in;
  int32_t out;
};
constexpr Conversion kConversions[] = {
    {44100, 48000}, {48000, 96000}, {44100, 88200}, {48000, 192000}, {44100, 96000}, {96000, 48000}, {48000, 44100},
};

std::string Name(const Conversion& c, const Preset& p) {
  return std::to_string(c.in) + " -> " + std::to_string(c.out) + " " + kDspResampleQualityNames[p.quality];
}

// The prototype: every tap of every phase at its place j = (T / 2 - 1 - t) L + p, u = j / L.
struct Prototype {
  std::vector<Real> h;  // h[j - jFirst]
  int64_t jFirst = 0;
  int32_t up = 1;
};

Prototype MakePrototype(const ResamplePlan& plan) {
  const int32_t T = plan.tapCount, L = plan.up;
  Prototype proto;
  proto.up = L;
  proto.jFirst = -int64_t{T / 2} * L;
  proto.h.assign(static_cast<size_t>(int64_t{T} * L), 0.0L);
  std::vector<double> taps(static_cast<size_t>(T));
  for (int32_t p = 0; p < L; ++p) {
    EXPECT_EQ(ResamplePhaseTaps(&plan, p, taps.data()), DSP_OK) << p;
    for (int32_t t = 0; t < T; ++t) {
      const int64_t j = int64_t{T / 2 - 1 - t} * L + p;
      proto.h[static_cast<size_t>(j - proto.jFirst)] = taps[static_cast<size_t>(t)];
    }
  }
  return proto;
}

// The steep filter of a two-stage plan, one phase at R: tap t at j = T1 / 2 - 1 - t.
Prototype SteepPrototype(const ResamplePlan& plan) {
  Prototype proto;
  const int32_t T = plan.preTapCount;
  proto.jFirst = -(T / 2);
  proto.h.assign(static_cast<size_t>(T), 0.0L);
  for (int32_t t = 0; t < T; ++t) proto.h[static_cast<size_t>(T / 2 - 1 - t - proto.jFirst)] = plan.preTaps[t];
  return proto;
}

// |H(f)|, f in cycles per input sample: (1 / L) |sum over j of h_j e^(-2 pi i f j / L)|, the unit
// rotation re-anchored from cosl and sinl every 512 taps.
Real Response(const Prototype& proto, Real f) {
  const Real w = kTwoPiL * f / proto.up;
  const Real cw = std::cos(w), sw = std::sin(w);
  Real re = 0.0L, im = 0.0L, c = 0.0L, s = 0.0L;
  for (size_t k = 0; k < proto.h.size(); ++k) {
    if (k % 512 == 0) {
      const Real a = w * static_cast<Real>(proto.jFirst + static_cast<int64_t>(k));
      c = std::cos(a);
      s = std::sin(a);
    }
    re += proto.h[k] * c;
    im -= proto.h[k] * s;
    const Real nc = c * cw - s * sw;
    s = s * cw + c * sw;
    c = nc;
  }
  return std::sqrt(re * re + im * im) / proto.up;
}

// The largest |H| over [from, to] (cycles per sample of the filter's input), densely over the
// first 40 lobes of a filter of T taps (the highest), sparsely from there.
Real StopbandPeak(const Prototype& proto, int32_t T, Real from, Real to) {
  const Real lobes = 40.0L / T;
  Real peak = 0.0L;
  for (int i = 0; i <= 400; ++i) peak = std::fmax(peak, Response(proto, std::fmin(from + lobes * i / 400, to)));
  const Real far = from + lobes;
  for (int i = 1; i <= 200 && far < to; ++i) peak = std::fmax(peak, Response(proto, far + (to - far) * i / 200));
  return peak;
}

// Single-stage plans: the prototype flat over the passband and rejecting from fN to its Nyquist
// frequency L / 2. Two-stage plans: both filters' product flat over the passband, the steep filter
// rejecting from fN to its Nyquist frequency (its images by the stuffed zeros mirror that band),
// the polyphase stage from R - fN, where the steep stage's first image begins, to its own.
TEST(ResampleDesign, EveryPresetIsFlatInItsPassbandAndRejectsFromTheLowerNyquist) {
  for (const Conversion& conv : kConversions) {
    for (const Preset& preset : kPresets) {
      SCOPED_TRACE(Name(conv, preset));
      Plan plan(conv.in, conv.out, preset.quality);
      ASSERT_EQ(plan.status(), DSP_OK);
      const bool two = plan->stages == 2;
      const ResamplePlan& poly = two ? *plan->post : *plan;
      const Prototype proto = poly.tapCount > 0 ? MakePrototype(poly) : Prototype{};
      const Prototype steep = two ? SteepPrototype(*plan) : Prototype{};
      const Real U = two ? plan->preUp : 1;
      const Real fN = plan->nyquist;  // cycles per input sample
      auto gain = [&](Real f) {
        if (!two) return Response(proto, f);
        return Response(steep, f / U) * (poly.tapCount > 0 ? Response(proto, f / U) : 1.0L);
      };
      Real flat = 0.0L;
      for (int i = 0; i <= 200; ++i) flat = std::fmax(flat, std::fabs(Db(gain(preset.passband * fN * i / 200))));
      Real stop;
      if (two) {
        // The polyphase stage has images to reject only when it up-samples (below its Nyquist
        // frequency L / 2 lie the images at 1 - fN / U, 1 + fN / U ...).
        stop = StopbandPeak(steep, plan->preTapCount, fN / U, 0.5L);
        if (poly.tapCount > 0 && 1.0L - fN / U < poly.up / 2.0L) {
          stop = std::fmax(stop, StopbandPeak(proto, poly.tapCount, 1.0L - fN / U, poly.up / 2.0L));
        }
      } else {
        stop = StopbandPeak(proto, poly.tapCount, fN, poly.up / 2.0L);
      }
      std::printf("design %-22s %s T %4d L %4d  passband %.5f dB  stopband %7.1f dB\n", Name(conv, preset).c_str(),
                  two ? "two stages," : "one stage, ", two ? plan->preTapCount : plan->tapCount, poly.up,
                  static_cast<double>(flat), static_cast<double>(Db(stop)));
      EXPECT_LE(flat, 0.01L);
      EXPECT_LE(Db(stop), -preset.level);
    }
  }
}

// A tone of amplitude a at f cycles per input sample, F frames.
std::vector<double> Tone(Real f, Real a, int64_t frames) {
  std::vector<double> x(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i) {
    const Real cycles = f * i;
    x[static_cast<size_t>(i)] = static_cast<double>(a * std::cos(kTwoPiL * (cycles - std::floor(cycles))));
  }
  return x;
}

// Power of what outputs [first, first + y.size()) hold besides the tone at f (input time n M / L),
// fitted by least squares; withTone false removes nothing.
Real Residual(const ResamplePlan& plan, const std::vector<double>& y, int64_t first, Real f, bool withTone) {
  const size_t n = y.size();
  std::vector<Real> c(n), s(n);
  Real cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (size_t k = 0; k < n; ++k) {
    const Real cycles = f * static_cast<Real>(first + static_cast<int64_t>(k)) * plan.down / plan.up;
    const Real a = kTwoPiL * (cycles - std::floor(cycles));
    c[k] = std::cos(a);
    s[k] = std::sin(a);
    cc += c[k] * c[k];
    ss += s[k] * s[k];
    cs += c[k] * s[k];
    yc += y[k] * c[k];
    ys += y[k] * s[k];
  }
  Real ac = 0, as = 0;
  if (withTone) {
    const Real det = cc * ss - cs * cs;
    ac = (yc * ss - ys * cs) / det;
    as = (ys * cc - yc * cs) / det;
  }
  Real power = 0;
  for (size_t k = 0; k < n; ++k) {
    const Real e = y[k] - ac * c[k] - as * s[k];
    power += e * e;
  }
  return power / n;
}

TEST(ResampleKernel, TonesThroughEveryPresetLeaveNothingAboveItsLevel) {
  for (const Conversion& conv : kConversions) {
    for (const Preset& preset : kPresets) {
      SCOPED_TRACE(Name(conv, preset));
      Plan plan(conv.in, conv.out, preset.quality);
      ASSERT_EQ(plan.status(), DSP_OK);
      // 4096 outputs whose inputs all lie inside the tone.
      const int32_t count = 4096;
      int64_t first = 0, a = -1, b = 0;
      while (a < 0) {
        first += 64;
        ASSERT_EQ(ResampleInputRange(plan.get(), first, count, &a, &b), DSP_OK);
      }
      const int64_t frames = b;
      const Real lower = std::fmin(conv.in, conv.out) / 2.0L;
      struct Probe {
        const char* what;
        Real hz;
        Real amplitude;
        bool keep;  // the tone itself passes (its fit is removed) or must be rejected with the rest
      };
      std::vector<Probe> probes = {{"1 kHz -3 dBFS THD+N", 1000.0L, std::pow(10.0L, -3.0L / 20.0L), true}};
      for (Real at : {0.90L, 0.95L, 0.99L}) probes.push_back({"edge", at * lower, 1.0L, true});
      if (conv.out < conv.in) {
        for (Real at : {1.01L, 1.1L}) probes.push_back({"above fN", at * lower, 1.0L, false});
        probes.push_back({"near the input's Nyquist", 0.98L * conv.in / 2.0L, 1.0L, false});
      }
      Real worst = -1000.0L;
      for (const Probe& probe : probes) {
        const Real f = probe.hz / conv.in;
        const std::vector<double> y = Convert(plan.get(), Tone(f, probe.amplitude, frames), first, count);
        const Real level = 10.0L * std::log10(Residual(*plan, y, first, f, probe.keep) /
                                              (probe.amplitude * probe.amplitude / 2.0L));
        EXPECT_LE(level, -preset.level) << probe.what << " at " << static_cast<double>(probe.hz) << " Hz";
        if (level > worst) worst = level;
      }
      std::printf("tones  %-22s worst %7.1f dB\n", Name(conv, preset).c_str(), static_cast<double>(worst));
    }
  }
}

// ---- The bits ----------------------------------------------------------------------------------

// Inputs with zeros of both signs, large, tiny and subnormal values among ordinary ones.
std::vector<double> Signal(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(count);
  for (double& v : x) {
    switch (rng() % 10) {
      case 0: v = 0.0; break;
      case 1: v = -0.0; break;
      case 2: v = 1e200 * dist(rng); break;
      case 3: v = 4.9e-324 * static_cast<double>(rng() % 7); break;
      default: v = dist(rng);
    }
  }
  return x;
}

// Conversions whose L and M give every path: L = 1 (one phase), M = 1, rational with L above and
// below M, both with and without a table.
struct BitCase {
  int32_t in, out, quality;
  int64_t budget;
  int32_t stages;  // 1 or 2: that form; 0: the plan's own choice
};
constexpr int64_t kKeep = kResampleTableBudget;
constexpr BitCase kBitCases[] = {
    {44100, 48000, DSP_RESAMPLE_HIGH, kKeep, 1},   {44100, 48000, DSP_RESAMPLE_HIGH, kKeep, 2},
    {48000, 44100, DSP_RESAMPLE_LOW, kKeep, 1},    {48000, 44100, DSP_RESAMPLE_MEDIUM, kKeep, 2},
    {96000, 48000, DSP_RESAMPLE_MEDIUM, kKeep, 1}, {96000, 48000, DSP_RESAMPLE_LOW, kKeep, 2},
    {48000, 192000, DSP_RESAMPLE_MAX, kKeep, 1},   {48000, 96000, DSP_RESAMPLE_HIGH, kKeep, 2},
    {44100, 48000, DSP_RESAMPLE_LOW, 0, 1},        {11025, 8000, DSP_RESAMPLE_MEDIUM, 0, 2},
    {7, 5, DSP_RESAMPLE_LOW, kKeep, 0},            {48000, 48000, DSP_RESAMPLE_MAX, kKeep, 0},
};

std::string Name(const BitCase& c) {
  return std::to_string(c.in) + " -> " + std::to_string(c.out) + " " + kDspResampleQualityNames[c.quality] +
         (c.budget == 0 ? " computed phases" : "") + (c.stages == 2 ? " two stages" : "");
}

TEST(ResampleKernel, EveryRowAndEveryCutGivesTheGenericBits) {
  RowGuard guard;
  for (const BitCase& c : kBitCases) {
    SCOPED_TRACE(Name(c));
    Plan plan(c.in, c.out, c.quality, c.budget, c.stages);
    ASSERT_EQ(plan.status(), DSP_OK);
    if (c.stages != 0) {
      ASSERT_EQ(plan->stages, c.stages);
    }
    const int32_t L = plan->up;
    int64_t a = 0, b = 0;
    ASSERT_EQ(ResampleInputRange(plan.get(), 0, 1, &a, &b), DSP_OK);
    const std::vector<double> x = Signal(static_cast<size_t>(3000 + 2 * (b - a) * plan->down / L), 7);
    int64_t total = 0;
    ASSERT_EQ(ResampleOutputLength(plan.get(), static_cast<int64_t>(x.size()), &total), DSP_OK);
    // Past the stream's end as well: the filter's tail.
    const int32_t count = static_cast<int32_t>(total + (b - a) * L / plan->down);
    ASSERT_TRUE(DspForceVariant(DSP_VARIANT_GENERIC));
    const std::vector<double> whole = Convert(plan.get(), x, 0, count);
    // Cuts that give each path: runs shorter than L, of L, and of many times L lanes.
    const int32_t cuts[] = {1, 3, L - 1 > 0 ? L - 1 : 1, L, L + 1, 5 * L + 3, 24 * L + 7, 97};
    for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
      if (!DspForceVariant(row)) {
        std::printf("row %s skipped: not run by this processor\n", DspVariantName(row));
        continue;
      }
      SCOPED_TRACE(DspVariantName(row));
      EXPECT_TRUE(SameBits(Convert(plan.get(), x, 0, count), whole)) << "one call";
      std::vector<double> cut;
      size_t next = 0;
      for (int64_t at = 0; at < count;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(cuts[next++ % 8], count - at));
        const std::vector<double> part = Convert(plan.get(), x, at, n);
        cut.insert(cut.end(), part.begin(), part.end());
        at += n;
      }
      EXPECT_TRUE(SameBits(cut, whole)) << "cut into calls";
      // Any start point: the outputs from an odd place on, in one call.
      const int64_t start = count / 3 + 1;
      const std::vector<double> late = Convert(plan.get(), x, start, count - static_cast<int32_t>(start));
      EXPECT_TRUE(SameBits(late, std::vector<double>(whole.begin() + start, whole.end()))) << "start " << start;
    }
    // Computed phases give the table's bits.
    if (c.budget != 0) {
      Plan computed(c.in, c.out, c.quality, 0, c.stages);
      EXPECT_TRUE(SameBits(Convert(computed.get(), x, 0, count), whole)) << "phases computed as needed";
    }
  }
}

TEST(ResampleKernel, SlicesOnThreadsFromTheirOwnInputSpansGiveTheSameBits) {
  Plan plan(44100, 48000, DSP_RESAMPLE_HIGH);
  ASSERT_EQ(plan.status(), DSP_OK);
  const std::vector<double> x = Signal(40000, 11);
  int64_t total = 0;
  ASSERT_EQ(ResampleOutputLength(plan.get(), static_cast<int64_t>(x.size()), &total), DSP_OK);
  const std::vector<double> whole = Convert(plan.get(), x, 0, static_cast<int32_t>(total));
  constexpr int kSlices = 5;
  std::vector<std::vector<double>> parts(kSlices);
  std::vector<DspStatus> statuses(kSlices, DSP_OK);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSlices; ++i) {
    threads.emplace_back([&, i] {
      const int64_t first = total * i / kSlices, end = total * (i + 1) / kSlices;
      const int32_t n = static_cast<int32_t>(end - first);
      int64_t a = 0, b = 0;
      ResampleInputRange(plan.get(), first, n, &a, &b);
      a = std::max<int64_t>(a, 0);
      b = std::min<int64_t>(b, static_cast<int64_t>(x.size()));
      // The slice's own copy of the inputs it reaches, nothing more.
      const std::vector<double> span(x.begin() + a, x.begin() + b);
      parts[i].assign(static_cast<size_t>(n), kSentinel);
      std::vector<double> work(static_cast<size_t>(ResampleWorkSize(plan.get(), n)));
      statuses[i] = ResampleRun(plan.get(), span.data(), a, b - a, static_cast<int64_t>(x.size()), first, n,
                                parts[i].data(), work.data(), static_cast<int64_t>(work.size()));
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<double> joined;
  for (int i = 0; i < kSlices; ++i) {
    EXPECT_EQ(statuses[i], DSP_OK) << i;
    joined.insert(joined.end(), parts[i].begin(), parts[i].end());
  }
  EXPECT_TRUE(SameBits(joined, whole));
}

TEST(ResampleKernel, EqualRatesCopyAndAnImpulseShowsTheZeroDelayFilter) {
  {
    Plan plan(44100, 44100, DSP_RESAMPLE_MAX);
    ASSERT_EQ(plan.status(), DSP_OK);
    EXPECT_EQ(plan->tapCount, 0);
    const std::vector<double> x = Signal(100, 3);
    std::vector<double> expected(x);
    expected.insert(expected.end(), {0.0, 0.0});
    EXPECT_TRUE(SameBits(Convert(plan.get(), x, 0, 102), expected));
  }
  // An impulse at input 100 up-sampled by 2: output 200 sits on it and holds the centre tap c,
  // the others the prototype's taps, evenly around it.
  Plan plan(48000, 96000, DSP_RESAMPLE_HIGH, kResampleTableBudget, 1);
  ASSERT_EQ(plan.status(), DSP_OK);
  std::vector<double> x(200, 0.0);
  x[100] = 1.0;
  const std::vector<double> y = Convert(plan.get(), x, 0, 400);
  EXPECT_EQ(y[200], plan->cutoff);
  for (int k = 1; k < plan->tapCount; ++k) EXPECT_EQ(y[200 - k], y[200 + k]) << k;
  // Two stages: the same centre, up to the transforms' rounding (the frames lie anywhere on it).
  for (const Conversion conv : {Conversion{48000, 96000}, Conversion{44100, 48000}, Conversion{96000, 48000}}) {
    SCOPED_TRACE(std::to_string(conv.in) + " -> " + std::to_string(conv.out));
    Plan two(conv.in, conv.out, DSP_RESAMPLE_MAX, kResampleTableBudget, 2);
    ASSERT_EQ(two.status(), DSP_OK);
    // An impulse at input 147 * 40 (44.1 kHz: output 160 * 40 sits on it), 2 * 2000 or 4000.
    const int64_t at = conv.in == 44100 ? 147 * 40 : 4000;
    const int64_t centre = at * two->up / two->down;
    std::vector<double> impulse(static_cast<size_t>(2 * at), 0.0);
    impulse[static_cast<size_t>(at)] = 1.0;
    const std::vector<double> z = Convert(two.get(), impulse, 0, static_cast<int32_t>(2 * centre));
    Real peak = 0.0L;
    int64_t where = -1;
    for (int64_t n = 0; n < 2 * centre; ++n) {
      if (std::fabs(z[static_cast<size_t>(n)]) > peak) {
        peak = std::fabs(z[static_cast<size_t>(n)]);
        where = n;
      }
    }
    EXPECT_EQ(where, centre);
    for (int64_t k = 1; k < centre / 2; ++k) {
      EXPECT_NEAR(z[static_cast<size_t>(centre - k)], z[static_cast<size_t>(centre + k)], 1e-14) << k;
    }
  }
}

// ---- Lengths, ranges, memory and refusals -----------------------------------------------------

TEST(ResamplePositions, LengthsAndRangesFollowTheRatesExactly) {
  struct Case {
    int32_t in, out;
    int64_t frames, length;
  };
  const Case cases[] = {
      {44100, 48000, 0, 0},
      {44100, 48000, 1, 2},
      {44100, 48000, 147, 160},
      {44100, 48000, 148, 162},
      {48000, 44100, 160, 147},
      {48000, 44100, 161, 148},
      {96000, 48000, 5, 3},
      {1, 192000, int64_t{1} << 40, (int64_t{1} << 40) * 192000},
      {2147483647, 2147483646, 2147483647, 2147483646},
      {1, 2147483647, int64_t{1} << 31, (int64_t{1} << 62) - (int64_t{1} << 31)},
      {1, 2147483647, int64_t{1} << 32, -1},  // 2^63 - 2^32 outputs: refused at the bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + ", " + std::to_string(c.frames));
    Plan plan(c.in, c.out, DSP_RESAMPLE_LOW, 0);
    ASSERT_EQ(plan.status(), DSP_OK);
    int64_t length = -7;
    const DspStatus s = ResampleOutputLength(plan.get(), c.frames, &length);
    if (c.length < 0) {
      EXPECT_EQ(s, DSP_BAD_SIZE);
      EXPECT_EQ(length, -7);
    } else {
      EXPECT_EQ(s, DSP_OK);
      EXPECT_EQ(length, c.length);
    }
  }
  // Output n at input time n M / L reaches the T inputs around it (one stage).
  Plan plan(44100, 48000, DSP_RESAMPLE_HIGH, kResampleTableBudget, 1);
  const int32_t half = plan->tapCount / 2;
  int64_t a = 0, b = 0;
  ASSERT_EQ(ResampleInputRange(plan.get(), 160, 1, &a, &b), DSP_OK);
  EXPECT_EQ(a, 147 + 1 - half);
  EXPECT_EQ(b, 147 + half + 1);
  ASSERT_EQ(ResampleInputRange(plan.get(), 161, 320, &a, &b), DSP_OK);
  EXPECT_EQ(a, 147 + 1 - half);             // 161 * 147 / 160 = 147.9
  EXPECT_EQ(b, (480 * 147) / 160 + half + 1);  // output 480 at input 441
}

TEST(ResampleDesign, ThePhaseTableIsKeptUpToItsBudget) {
  {
    Plan plan(44100, 48000, DSP_RESAMPLE_MAX, kResampleTableBudget, 1);
    ASSERT_EQ(plan.status(), DSP_OK);
    EXPECT_EQ(plan->tapCount, 416);
    EXPECT_NE(plan->phases, nullptr);
    const int64_t values = int64_t{plan->up} * plan->tapCount;
    Plan atBudget(44100, 48000, DSP_RESAMPLE_MAX, values, 1);
    Plan belowBudget(44100, 48000, DSP_RESAMPLE_MAX, values - 1, 1);
    EXPECT_NE(atBudget->phases, nullptr);
    EXPECT_EQ(belowBudget->phases, nullptr);
  }
  // 270 MB of table at high: none kept, the phases are computed as the outputs need them.
  Plan plan(1, 192000, DSP_RESAMPLE_HIGH, kResampleTableBudget, 1);
  ASSERT_EQ(plan.status(), DSP_OK);
  EXPECT_EQ(plan->phases, nullptr);
  const std::vector<double> y = Convert(plan.get(), std::vector<double>{0.5, 1.0, -0.25}, 0, 300);
  for (double v : y) EXPECT_TRUE(std::isfinite(v));
}

TEST(ResampleRefusals, BadArgumentsWriteNothing) {
  struct Case {
    const char* what;
    bool nullPlan;
    int32_t in, out, quality;
    DspStatus expected;
  };
  const Case cases[] = {
      {"null plan", true, 44100, 48000, DSP_RESAMPLE_HIGH, DSP_NULL_POINTER},
      {"zero input rate", false, 0, 48000, DSP_RESAMPLE_HIGH, DSP_BAD_RATE},
      {"negative output rate", false, 44100, -48000, DSP_RESAMPLE_HIGH, DSP_BAD_RATE},
      {"lowest rate", false, INT32_MIN, 48000, DSP_RESAMPLE_HIGH, DSP_BAD_RATE},
      {"preset below", false, 44100, 48000, -1, DSP_BAD_PRESET},
      {"preset above", false, 44100, 48000, DSP_RESAMPLE_QUALITY_COUNT, DSP_BAD_PRESET},
      {"filter too long", false, 192000, 1, DSP_RESAMPLE_LOW, DSP_TOO_LONG},
      {"filter too long at max", false, 2147483647, 1000, DSP_RESAMPLE_MAX, DSP_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResamplePlan* plan = reinterpret_cast<ResamplePlan*>(uintptr_t{0x40});
    EXPECT_EQ(CreateResamplePlan(c.nullPlan ? nullptr : &plan, c.in, c.out, c.quality), c.expected);
    EXPECT_EQ(plan, reinterpret_cast<ResamplePlan*>(uintptr_t{0x40}));
  }

  Plan plan(44100, 48000, DSP_RESAMPLE_LOW);
  ASSERT_EQ(plan.status(), DSP_OK);
  ResamplePlan untagged = *plan;
  untagged.kind = 0;
  ResamplePlan misshaped = *plan;
  misshaped.tapCount = 12;
  Plan twoStage(44100, 48000, DSP_RESAMPLE_HIGH, kResampleTableBudget, 2);
  ASSERT_EQ(twoStage.status(), DSP_OK);
  ResamplePlan noPost = *twoStage;
  noPost.post = nullptr;
  ResamplePlan wrongBlock = *twoStage;
  wrongBlock.preBlock += 1;
  const std::vector<double> x(1000, 0.5);
  struct Call {
    const char* what;
    const ResamplePlan* plan;
    const double* in;
    int64_t inStart, inCount, frames, first;
    int32_t count;
    bool nullOut;
    DspStatus expected;
    int32_t work = 0;  // 0: what ResampleWorkSize asks; 1: null; 2: one value short
  };
  const ResamplePlan* p = plan.get();
  const Call runs[] = {
      {"null plan", nullptr, x.data(), 0, 1000, 1000, 0, 16, false, DSP_NULL_POINTER},
      {"null input", p, nullptr, 0, 1000, 1000, 0, 16, false, DSP_NULL_POINTER},
      {"null output", p, x.data(), 0, 1000, 1000, 0, 16, true, DSP_NULL_POINTER},
      {"count 0", p, x.data(), 0, 1000, 1000, 0, 0, false, DSP_BAD_SIZE},
      {"negative count", p, x.data(), 0, 1000, 1000, 0, -3, false, DSP_BAD_SIZE},
      {"negative first", p, x.data(), 0, 1000, 1000, -1, 16, false, DSP_BAD_SIZE},
      {"negative frames", p, x.data(), 0, 1000, -1, 0, 16, false, DSP_BAD_SIZE},
      {"negative input count", p, x.data(), 0, -1, 1000, 0, 16, false, DSP_BAD_SIZE},
      {"first at the bound", p, x.data(), 0, 1000, 1000, kResampleMaxPosition, 16, false, DSP_BAD_SIZE},
      {"span starts late", p, x.data(), 1, 999, 1000, 0, 16, false, DSP_BAD_SIZE},
      {"span ends early", p, x.data(), 0, 500, 1000, 400, 200, false, DSP_BAD_SIZE},
      {"untagged plan", &untagged, x.data(), 0, 1000, 1000, 0, 16, false, DSP_WRONG_STATE},
      {"misshaped plan", &misshaped, x.data(), 0, 1000, 1000, 0, 16, false, DSP_WRONG_STATE},
      {"two stages without the second", &noPost, x.data(), 0, 1000, 1000, 0, 16, false, DSP_WRONG_STATE},
      {"two stages with another block", &wrongBlock, x.data(), 0, 1000, 1000, 0, 16, false, DSP_WRONG_STATE},
      {"null work", p, x.data(), 0, 1000, 1000, 0, 16, false, DSP_NULL_POINTER, 1},
      {"work one short", p, x.data(), 0, 1000, 1000, 0, 16, false, DSP_BAD_SIZE, 2},
      {"gathered work one short", p, x.data(), 0, 1000, 1000, 0, 200, false, DSP_BAD_SIZE, 2},
  };
  for (const Call& r : runs) {
    SCOPED_TRACE(r.what);
    std::vector<double> out(256, kSentinel);
    const int64_t need = ResampleWorkSize(p, r.count > 0 ? r.count : 1);
    std::vector<double> work(static_cast<size_t>(need), kSentinel);
    EXPECT_EQ(ResampleRun(r.plan, r.in, r.inStart, r.inCount, r.frames, r.first, r.count,
                          r.nullOut ? nullptr : out.data(), r.work == 1 ? nullptr : work.data(),
                          r.work == 2 ? need - 1 : need),
              r.expected);
    for (double v : out) EXPECT_EQ(v, kSentinel);
  }
  EXPECT_EQ(ResampleWorkSize(nullptr, 16), -1);
  EXPECT_EQ(ResampleWorkSize(p, 0), -1);
  EXPECT_EQ(ResampleWorkSize(&untagged, 16), -1);
  // One stage falls back to one output at a time beyond its gathering's bound; two stages need
  // the transformed stage's outputs of the whole call.
  EXPECT_GT(ResampleWorkSize(p, INT32_MAX), 0);
  Plan two(44100, 48000, DSP_RESAMPLE_MAX, kResampleTableBudget, 2);
  EXPECT_EQ(ResampleWorkSize(two.get(), INT32_MAX), -1);
  int64_t a = -5, b = -5;
  EXPECT_EQ(ResampleInputRange(&untagged, 0, 1, &a, &b), DSP_WRONG_STATE);
  EXPECT_EQ(ResampleInputRange(p, -1, 1, &a, &b), DSP_BAD_SIZE);
  EXPECT_EQ(ResampleInputRange(p, 0, 0, &a, &b), DSP_BAD_SIZE);
  EXPECT_EQ(ResampleOutputLength(p, -1, &a), DSP_BAD_SIZE);
  EXPECT_EQ(ResampleOutputLength(&untagged, 1, &a), DSP_WRONG_STATE);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, -5);
  std::vector<double> taps(static_cast<size_t>(plan->tapCount), kSentinel);
  EXPECT_EQ(ResamplePhaseTaps(p, plan->up, taps.data()), DSP_BAD_SIZE);
  EXPECT_EQ(ResamplePhaseTaps(p, -1, taps.data()), DSP_BAD_SIZE);
  EXPECT_EQ(ResamplePhaseTaps(&untagged, 0, taps.data()), DSP_WRONG_STATE);
  for (double v : taps) EXPECT_EQ(v, kSentinel);
  EXPECT_EQ(FreeResamplePlan(&untagged), DSP_WRONG_STATE);
}

}  // namespace
