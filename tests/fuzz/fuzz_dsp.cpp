// Fuzzes the signal-processing primitives over their whole argument space: cutoffs of any bit
// pattern, tap counts, windows, factors, phases and lengths, the converter's rates, presets and
// output ranges, with every written array placed between guard regions that are checked after
// each call. A primitive must either succeed and write exactly what it promises, or fail and
// write nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/engine.h"
#include "dsp/resample.h"
#include "dsp/resample_internal.h"
#include "tests/fuzz/sequence_log.h"

namespace {

constexpr size_t kGuard = 16;
constexpr double kGuardValue = -1234.5678;
constexpr int32_t kMaxLength = 1 << 14;

// The distinct sequences of primitives called and statuses answered, reported when the run ends.
SequenceLog g_sequences("call");

// Notes a status (or any result) in this input's sequence.
void Note(int64_t v) { g_sequences.Add(static_cast<uint64_t>(v)); }

// An array of n doubles with guards on both sides.
struct Guarded {
  explicit Guarded(size_t n, double fill = 0.0) : values(n + 2 * kGuard, kGuardValue), n(n) {
    for (size_t i = 0; i < n; ++i) values[kGuard + i] = fill;
  }
  double* data() { return values.data() + kGuard; }
  void Check() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (std::memcmp(&values[i], &kGuardValue, sizeof(double)) != 0 ||
          std::memcmp(&values[kGuard + n + i], &kGuardValue, sizeof(double)) != 0) {
        std::abort();
      }
    }
  }
  std::vector<double> values;
  size_t n;
};

int32_t Count(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int32_t>(-4, 40);
    case 1: return in.ConsumeIntegralInRange<int32_t>(-4, kMaxLength);
    case 2: return in.PickValueInArray<int32_t>({INT32_MIN, -1, 0, 1, 2, 4, 5, 1 << 28, 1 << 29, INT32_MAX});
    default: return in.ConsumeIntegral<int32_t>();
  }
}

double Cutoff(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeFloatingPointInRange<double>(0.0, 0.5);
  uint64_t bits = in.ConsumeIntegral<uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void FuzzDesign(FuzzedDataProvider& in) {
  const int32_t taps = Count(in);
  const double cutoff = Cutoff(in);
  const int32_t window = in.ConsumeIntegral<int32_t>();
  const int32_t normalise = in.ConsumeIntegral<int32_t>();
  const size_t room = taps > 0 && taps <= kMaxLength ? static_cast<size_t>(taps) : 8;
  Guarded out(room, 7.0);
  // A tap count beyond the array given would be a caller's error; only honest sizes are passed.
  const DspStatus s = DesignLowpass(cutoff, out.data(), taps > 0 && taps <= kMaxLength ? taps : 4, window, normalise);
  Note(s);
  out.Check();
  if (s != DSP_OK) {
    for (size_t i = 0; i < room; ++i)
      if (out.data()[i] != 7.0) std::abort();  // nothing written
  }
}

void FuzzFir(FuzzedDataProvider& in) {
  int32_t taps = in.ConsumeIntegralInRange<int32_t>(-2, 300);
  std::vector<double> h(taps > 0 ? static_cast<size_t>(taps) : 1);
  for (double& v : h) v = in.ConsumeFloatingPoint<double>();
  std::vector<double> history(h.size());
  for (double& v : history) v = in.ConsumeFloatingPointInRange<double>(-1.0, 1.0);
  FirState* state = reinterpret_cast<FirState*>(uintptr_t{0x10});
  const DspStatus s = CreateFirState(&state, h.data(), taps, in.ConsumeBool() ? history.data() : nullptr);
  Note(s);
  if (s != DSP_OK) {
    if (state != reinterpret_cast<FirState*>(uintptr_t{0x10})) std::abort();
    return;
  }
  const int steps = in.ConsumeIntegralInRange<int>(0, 700);
  for (int i = 0; i < steps; ++i) {
    double y = 0.0;
    if (FirOneSample(in.ConsumeFloatingPoint<double>(), &y, state) != DSP_OK) std::abort();
  }
  if (FreeFirState(state) != DSP_OK) std::abort();
}

void FuzzZeros(FuzzedDataProvider& in) {
  const int32_t srcLen = Count(in);
  const int32_t factor = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 210) : in.ConsumeIntegral<int32_t>();
  const int32_t phase = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 210) : in.ConsumeIntegral<int32_t>();
  // Only honest sizes are passed: dst always has room for srcLen * factor values when the
  // factor is positive; a factor of 0 or less must be refused before anything is written.
  const bool fits = srcLen > 0 && srcLen <= 512 && factor <= 210;
  const size_t n = fits ? static_cast<size_t>(srcLen) : 4;
  const size_t m = fits && factor > 0 ? n * static_cast<size_t>(factor) : 4;
  Guarded src(n, 3.0), dst(m, 9.0);
  int32_t dstLen = -77;
  const DspStatus s = InsertZeros(src.data(), fits ? srcLen : std::min(srcLen, 0), dst.data(), &dstLen, factor, &phase);
  Note(s);
  src.Check();
  dst.Check();
  if (s != DSP_OK && dstLen != -77) std::abort();
}

void FuzzEngine(FuzzedDataProvider& in) {
  UpsampleEngine engine;
  const int32_t up = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 210)
                                      : in.PickValueInArray<int32_t>({INT32_MIN, -1, 0, 1, 500, 1 << 29, INT32_MAX});
  // Tap counts and lengths that the engine really allocates stay small so that a run is fast;
  // the extremes are ones it must refuse without allocating.
  const int32_t taps = in.ConsumeBool()
                           ? in.ConsumeIntegralInRange<int32_t>(-2, 600)
                           : in.PickValueInArray<int32_t>({INT32_MIN, -5, 0, 1, 4, 5, 16384, 1 << 29, INT32_MAX});
  const int32_t length = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 600)
                                          : in.PickValueInArray<int32_t>({INT32_MIN, -1, 0, 1, 1 << 29, INT32_MAX});
  EngineStart(&engine, up, taps, length);
  const int blocks = in.ConsumeIntegralInRange<int>(0, 6);
  for (int b = 0; b < blocks; ++b) {
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(-1, 700);
    const int32_t factor = in.ConsumeBool() ? up : in.ConsumeIntegralInRange<int32_t>(-1, 210);
    const size_t inN = n > 0 ? static_cast<size_t>(n) : 1;
    const int64_t outN64 = int64_t{n} * factor;
    const size_t outN = outN64 > 0 && outN64 <= (1 << 18) ? static_cast<size_t>(outN64) : 1;
    if (outN64 > (1 << 18)) continue;
    // The per-sample loop costs taps multiply-adds per output, each one traced by the coverage
    // instrumentation: a block beyond 2^17 of them adds arithmetic, not behaviour.
    if (outN64 > 0 && int64_t{taps} * outN64 > (int64_t{1} << 17)) continue;
    Guarded x(inN, 0.5), y(outN, 11.0);
    Note(EngineProcess(&engine, x.data(), n, y.data(), factor));
    x.Check();
    y.Check();
  }
  EngineStop(&engine);
  EngineStop(&engine);
}

// Differential: the block filter, in whichever row the input picks, against InsertZeros plus
// one FirOneSample per place on a twin state. Where the block filter accepts a block, outputs
// and states must agree bit for bit; where it refuses, it must have written nothing.
void FuzzBlock(FuzzedDataProvider& in) {
  const int32_t taps = in.ConsumeIntegralInRange<int32_t>(1, 200);
  std::vector<double> h(static_cast<size_t>(taps));
  for (double& v : h)
    v = in.ConsumeIntegralInRange<int>(0, 31) == 0 ? in.ConsumeFloatingPoint<double>()
                                                   : in.ConsumeFloatingPointInRange<double>(-1.0, 1.0);
  std::vector<double> history(h.size(), 0.0);
  const bool withHistory = in.ConsumeBool();
  for (double& v : history) v = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(-1.0, 1.0) : 0.0;
  FirState* block = nullptr;
  FirState* twin = nullptr;
  if (CreateFirState(&block, h.data(), taps, withHistory ? history.data() : nullptr) != DSP_OK) std::abort();
  if (CreateFirState(&twin, h.data(), taps, withHistory ? history.data() : nullptr) != DSP_OK) std::abort();
  const int32_t row = in.ConsumeIntegralInRange<int32_t>(0, DSP_VARIANT_COUNT - 1);
  const int32_t before = DspVariantIndex();
  const bool forced = DspForceVariant(row);
  const int blocks = in.ConsumeIntegralInRange<int>(1, 5);
  for (int b = 0; b < blocks; ++b) {
    const int32_t factor = in.ConsumeIntegralInRange<int32_t>(1, 40);
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(1, 64);
    std::vector<double> x(static_cast<size_t>(n));
    for (double& v : x) v = in.ConsumeBool() ? in.ConsumeFloatingPointInRange<double>(-2.0, 2.0) : 0.0;
    const int32_t need = FirUpsampleScratchSize(taps, factor, n);
    if (need <= 0) std::abort();
    Guarded scratch(static_cast<size_t>(need)), out(static_cast<size_t>(n) * static_cast<size_t>(factor), 13.0);
    const DspStatus s = FirUpsampleBlock(block, x.data(), n, factor, out.data(), scratch.data(), need);
    Note(s);
    scratch.Check();
    out.Check();
    if (s != DSP_OK) {
      if (s != DSP_NOT_EXACT) std::abort();
      for (size_t i = 0; i < out.n; ++i)
        if (out.data()[i] != 13.0) std::abort();
      break;  // the two states part ways here: the caller would take the per-sample path
    }
    std::vector<double> stuffed(out.n);
    int32_t produced = 0;
    const int32_t phase = 0;
    if (InsertZeros(x.data(), n, stuffed.data(), &produced, factor, &phase) != DSP_OK) std::abort();
    for (size_t i = 0; i < out.n; ++i) {
      double y = 0.0;
      if (FirOneSample(stuffed[i], &y, twin) != DSP_OK) std::abort();
      const double expected = static_cast<double>(factor) * y;
      if (std::memcmp(&expected, &out.data()[i], sizeof expected) != 0) std::abort();
    }
    if (block->position != twin->position ||
        std::memcmp(block->delayLine, twin->delayLine, sizeof(double) * 2 * static_cast<size_t>(taps)) != 0) {
      std::abort();
    }
  }
  if (forced) DspForceVariant(before);
  FreeFirState(block);
  FreeFirState(twin);
}

int32_t Rate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<int32_t>(-2, 64);
    case 1: return in.ConsumeIntegralInRange<int32_t>(1, 200000);
    case 2:
      return in.PickValueInArray<int32_t>({INT32_MIN, -1, 0, 1, 2, 8000, 11025, 44099, 44100, 48000, 96000, 192000,
                                           2147483646, INT32_MAX});
    default: return in.ConsumeIntegral<int32_t>();
  }
}

// The converter: a design for any pair of rates and any preset (the table kept only up to a small
// budget, so that long tables are computed as needed instead of built), then outputs of a short
// stream over any range, in one call on the generic row and again cut into calls on rows the input
// picks: the same bits, every write inside its array. Refusals write nothing.
void FuzzResample(FuzzedDataProvider& in) {
  const int32_t inRate = Rate(in);
  const int32_t outRate = Rate(in);
  const int32_t quality = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-1, DSP_RESAMPLE_QUALITY_COUNT)
                                           : in.ConsumeIntegral<int32_t>();
  const int64_t budget = in.ConsumeIntegralInRange<int64_t>(0, 1 << 14);
  ResamplePlan* plan = reinterpret_cast<ResamplePlan*>(uintptr_t{0x10});
  const int32_t stages = in.ConsumeIntegralInRange<int32_t>(0, 2);
  const DspStatus made = CreateResamplePlanWithBudget(&plan, inRate, outRate, quality, budget, stages);
  Note(made);
  if (made != DSP_OK) {
    if (plan != reinterpret_cast<ResamplePlan*>(uintptr_t{0x10})) std::abort();
    return;
  }
  // Phases computed as needed cost about T Bessel series each, and each call of the two-stage form
  // transforms at least one pair of frames: long filters and long transforms are designed, not run.
  // A transform of 1024 points takes every pass of the transform a longer one does.
  if (plan->tapCount > 1024 || (plan->phases == nullptr && plan->tapCount > 256 && plan->up > 64) ||
      (plan->stages == 2 && (plan->preSize > 1024 || (plan->post->phases == nullptr && plan->post->up > 64)))) {
    FreeResamplePlan(plan);
    return;
  }
  const int32_t frames = in.ConsumeIntegralInRange<int32_t>(0, 1500);
  std::vector<double> x(static_cast<size_t>(frames) + 1);
  for (double& v : x) {
    v = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? in.ConsumeFloatingPoint<double>()
                                                   : in.ConsumeFloatingPointInRange<double>(-1.0, 1.0);
  }
  int64_t length = 0;
  if (ResampleOutputLength(plan, frames, &length) != DSP_OK) std::abort();
  const int64_t first = in.ConsumeIntegralInRange<int64_t>(0, length + plan->tapCount + 2);
  // Every output costs a pass over the taps, each step of it traced: beyond about 2^14 steps a
  // call adds arithmetic, not behaviour (a short count still reaches every phase and pair the
  // stream's edges give).
  const int32_t taps = plan->stages == 2 ? plan->post->tapCount : plan->tapCount;
  const int32_t longest = std::clamp<int32_t>((1 << 14) / std::max<int32_t>(taps, 1), 8, 400);
  const int32_t count = in.ConsumeIntegralInRange<int32_t>(1, longest);
  int64_t a = 0, b = 0;
  if (ResampleInputRange(plan, first, count, &a, &b) != DSP_OK) std::abort();
  // The span the call is given: the part of [a, b) inside the stream, sometimes one short of it.
  int64_t spanFirst = std::max<int64_t>(a, 0), spanEnd = std::min<int64_t>(b, frames);
  if (spanEnd < spanFirst) spanFirst = spanEnd = 0;
  const bool shortSpan = spanEnd > spanFirst && in.ConsumeIntegralInRange<int>(0, 7) == 0;
  if (shortSpan) ++spanFirst;
  const double* span = x.data() + spanFirst;
  const int32_t before = DspVariantIndex();
  Guarded whole(static_cast<size_t>(count), 5.0);
  DspForceVariant(DSP_VARIANT_GENERIC);
  const int64_t need = ResampleWorkSize(plan, count);
  if (need < 0) std::abort();
  Guarded work(static_cast<size_t>(need));
  const DspStatus s =
      ResampleRun(plan, span, spanFirst, spanEnd - spanFirst, frames, first, count, whole.data(), work.data(), need);
  work.Check();
  Note(s);
  whole.Check();
  if (s != DSP_OK) {
    if (!shortSpan || s != DSP_BAD_SIZE) std::abort();
    for (size_t i = 0; i < whole.n; ++i)
      if (whole.data()[i] != 5.0) std::abort();
  } else {
    if (shortSpan) std::abort();
    Guarded cut(static_cast<size_t>(count), 6.0);
    // At most about four calls: each may transform frames again.
    const int32_t shortest = count / 4 > 1 ? count / 4 : 1;
    for (int32_t at = 0; at < count;) {
      const int32_t n = in.ConsumeIntegralInRange<int32_t>(std::min(shortest, count - at), count - at);
      DspForceVariant(in.ConsumeIntegralInRange<int32_t>(0, DSP_VARIANT_COUNT - 1));
      // Work of the size this call asks for: every write stays inside it.
      const int64_t size = ResampleWorkSize(plan, n);
      Guarded part(static_cast<size_t>(size));
      if (ResampleRun(plan, span, spanFirst, spanEnd - spanFirst, frames, first + at, n, cut.data() + at, part.data(),
                      size) != DSP_OK) {
        std::abort();
      }
      part.Check();
      at += n;
    }
    cut.Check();
    if (std::memcmp(cut.data(), whole.data(), sizeof(double) * whole.n) != 0) std::abort();
  }
  DspForceVariant(before);
  // A refused call writes nothing.
  Guarded refused(4, 8.0);
  const int32_t badCount = in.PickValueInArray<int32_t>({0, -1, INT32_MIN});
  if (ResampleRun(plan, x.data(), 0, frames, frames, first, badCount, refused.data(), work.data(), need) !=
      DSP_BAD_SIZE) {
    std::abort();
  }
  refused.Check();
  for (size_t i = 0; i < refused.n; ++i)
    if (refused.data()[i] != 8.0) std::abort();
  if (FreeResamplePlan(plan) != DSP_OK) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  g_sequences.SetProgram("fuzz_dsp");
  g_sequences.Begin();
  const int primitive = in.ConsumeIntegralInRange<int>(0, 5);
  Note(primitive);
  switch (primitive) {
    case 0: FuzzDesign(in); break;
    case 1: FuzzFir(in); break;
    case 2: FuzzZeros(in); break;
    case 3: FuzzBlock(in); break;
    case 4: FuzzEngine(in); break;
    default: FuzzResample(in); break;
  }
  g_sequences.End();
  return 0;
}
