// The fast-convolution path of the engine: which settings take it, its error against the exact
// direct form (long double) over a table of factors, tap counts and signals, the same bits however
// the stream is cut and on every implementation row, exact zeros once the input has been silent
// for longer than the filter and a frame, long streams, and a start that runs out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "dsp/fastconv.h"
#include "tests/dsp/heap_spy.h"
#include "tests/dsp/row_guard.h"

namespace {

constexpr double kSentinel = -4242.0;

// Full-scale noise from the sample's index alone, so that any stretch of a long stream can be
// made again for the reference.
double NoiseAt(int64_t k) {
  uint64_t z = static_cast<uint64_t>(k) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(static_cast<int64_t>(z >> 11) - (int64_t{1} << 52)) * 0x1p-52;
}

enum Signal { kImpulse, kNoise, kSquare, kBurstThenSilence };
const char* const kSignalNames[] = {"impulse", "full-scale noise", "full-scale square", "burst then silence"};

double SignalAt(Signal s, int64_t k, int64_t burst) {
  switch (s) {
    case kImpulse: return k == 0 ? 1.0 : 0.0;
    case kNoise: return NoiseAt(k);
    case kSquare: return (k / 37) % 2 == 0 ? 1.0 : -1.0;
    case kBurstThenSilence: return k < burst ? NoiseAt(k) : 0.0;
  }
  return 0.0;
}

std::vector<double> DesignedTaps(int32_t factor, int32_t taps) {
  std::vector<double> h(static_cast<size_t>(taps));
  DesignLowpass(UpsampleCutoff(factor), h.data(), taps, 2, 0);
  return h;
}

// Runs inputs[0..count) through a started engine in blocks cut cyclically by cuts.
std::vector<double> RunBlocks(UpsampleEngine* engine, int32_t factor, const std::vector<double>& x,
                              const std::vector<int32_t>& cuts) {
  std::vector<double> y(x.size() * static_cast<size_t>(factor), kSentinel);
  size_t at = 0;
  for (size_t b = 0; at < x.size(); ++b) {
    const int32_t n = std::min<int32_t>(cuts[b % cuts.size()], static_cast<int32_t>(x.size() - at));
    EXPECT_TRUE(EngineProcess(engine, x.data() + at, n, y.data() + at * static_cast<size_t>(factor), factor));
    at += static_cast<size_t>(n);
  }
  return y;
}

std::vector<double> Stream(int32_t factor, int32_t taps, const std::vector<double>& x, const std::vector<int32_t>& cuts,
                           int32_t choice = ENGINE_AUTO) {
  int32_t longest = 0;
  for (int32_t c : cuts) longest = c > longest ? c : longest;
  UpsampleEngine engine;
  EngineStart(&engine, factor, taps, longest, choice);
  std::vector<double> y = RunBlocks(&engine, factor, x, cuts);
  EngineStop(&engine);
  return y;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Output place i of the exact direct form, L * sum of h[j] x[(i - j) / L] over the j with i - j
// a multiple of L, in long double; magnitude gets the sum of |h|.
long double Exact(const std::vector<double>& h, int32_t factor, int64_t i, Signal s, int64_t burst) {
  long double sum = 0.0L;
  for (int64_t j = i % factor; j < static_cast<int64_t>(h.size()) && j <= i; j += factor) {
    sum += static_cast<long double>(h[static_cast<size_t>(j)]) * SignalAt(s, (i - j) / factor, burst);
  }
  return sum * factor;
}

double SumAbs(const std::vector<double>& h) {
  double s = 0.0;
  for (double v : h) s += std::fabs(v);
  return s;
}

// The engine runs the fast path from its crossover on, for every factor, and the plan covers
// every sub-filter tap once: the head, then each level up to the next's block.
TEST(FastPath, CrossoverAndPlanFromFactorAndTapsAlone) {
  for (int32_t factor : {2, 3, 4, 5, 7, 8, 16, 31, 64, 200}) {
    const int32_t crossover = EngineFastCrossover(factor);
    ASSERT_GT(crossover, 32) << "the head alone covers " << factor << ":" << crossover;
    // Taps per sub-filter around the crossover and beyond, as tap counts: M taps per sub-filter
    // are (M - 1) L + 1 to M L taps.
    for (int32_t longest : {crossover - 1, crossover, crossover + 1, 512, 513, 8192}) {
      for (int32_t taps : {(longest - 1) * factor + 1, longest * factor}) {
        if (taps > 16384 || taps < 2) continue;
        SCOPED_TRACE(std::to_string(factor) + ":" + std::to_string(taps));
        EXPECT_EQ(EngineUsesFastPath(factor, taps), longest >= crossover);
        UpsampleEngine engine;
        EngineStart(&engine, factor, taps, 64);
        EXPECT_EQ(engine.path, longest >= crossover ? ENGINE_PATH_FAST : ENGINE_PATH_DIRECT);
        EngineStop(&engine);
        if (longest < crossover) continue;
        const FastConvPlan plan = FastConvPlanFor(factor, taps);
        int32_t covered = plan.block[0];
        for (int32_t l = 0; l < plan.levels; ++l) {
          EXPECT_EQ(covered, plan.block[l]) << "level " << l << " starts where the one below ends";
          covered += plan.partitions[l] * plan.block[l];
        }
        EXPECT_GE(covered, longest);
        EXPECT_LT(covered - longest, plan.block[plan.levels - 1]);
      }
    }
  }
  // An odd factor's lone sub-filter fills a transform alone: its crossover is not below the even one.
  EXPECT_GE(EngineFastCrossover(3), EngineFastCrossover(2));
  EXPECT_EQ(EngineFastCrossover(1), INT32_MAX);
  EXPECT_FALSE(EngineUsesFastPath(200, 16384));  // 82 taps per sub-filter
  EXPECT_FALSE(EngineUsesFastPath(2, 16));
  EXPECT_TRUE(EngineUsesFastPath(2, 16384));
}

// Every output within 1e-13 * L * sum|h| * max|x| of the exact direct form.
TEST(FastPath, WithinTheBoundOfTheExactDirectForm) {
  struct Case {
    int32_t factor, taps, inputs;
  };
  // The crossover's neighbourhood (128 taps per sub-filter at 2:256 and 8:1024, 171 at 3:513), each
  // side of every change of plan (384 | 385, 1024 | 1025 and 4096 | 4097 taps per sub-filter), then
  // longer filters up to the largest.
  const Case cases[] = {{2, 256, 2000},   {8, 1024, 1500},  {3, 513, 2000},   {2, 768, 2000},   {2, 770, 2000},
                        {4, 4096, 2000},  {4, 4100, 2000},  {2, 8192, 5000},  {2, 8194, 5000},  {2, 512, 3000},
                        {2, 4096, 4000},  {2, 16384, 9000}, {3, 1024, 3000},  {3, 16384, 6000}, {4, 1024, 2000},
                        {4, 16384, 5000}, {7, 2048, 2000},  {7, 16384, 3000}, {8, 2048, 2000},  {8, 16384, 3000}};
  for (const Case& c : cases) {
    ASSERT_TRUE(EngineUsesFastPath(c.factor, c.taps)) << c.factor << ":" << c.taps;
    const std::vector<double> h = DesignedTaps(c.factor, c.taps);
    const double bound = 1e-13 * c.factor * SumAbs(h) * 1.0;
    for (Signal s : {kImpulse, kNoise, kSquare, kBurstThenSilence}) {
      SCOPED_TRACE(std::to_string(c.factor) + ":" + std::to_string(c.taps) + ", " + kSignalNames[s]);
      const int64_t burst = c.inputs / 3;
      std::vector<double> x(static_cast<size_t>(c.inputs));
      for (size_t k = 0; k < x.size(); ++k) x[k] = SignalAt(s, static_cast<int64_t>(k), burst);
      const std::vector<double> y = Stream(c.factor, c.taps, x, {512});
      double worst = 0.0;
      // Every output near the start (where the levels take over from each other), then every
      // third of the noise and every eleventh of the others.
      for (size_t i = 0; i < y.size(); ++i) {
        if (i > 4096 && i % (s == kNoise ? 3 : 11) != 0) continue;
        const long double ref = Exact(h, c.factor, static_cast<int64_t>(i), s, burst);
        worst = std::fmax(worst, static_cast<double>(std::fabs(y[i] - ref)));
      }
      EXPECT_LE(worst, bound) << "largest error " << worst;
    }
  }
}

// One stream, cut every way: one block, blocks of 512, 64 and 1, and lengths that fall across the
// frames of both levels; the same bits each time.
TEST(FastPath, SameBitsHoweverTheStreamIsCut) {
  struct Case {
    int32_t factor, taps, inputs;
  };
  const Case cases[] = {{2, 4096, 5000},  {4, 16384, 3000}, {3, 1024, 3000}, {7, 2048, 2500},
                        {2, 16384, 2100}, {8, 1024, 1200},  {4, 3076, 2000}};
  const std::vector<std::vector<int32_t>> cuts = {{512}, {64}, {1}, {3, 1, 500, 77, 64, 1000, 13}, {4096}};
  for (const Case& c : cases) {
    ASSERT_TRUE(EngineUsesFastPath(c.factor, c.taps));
    std::vector<double> x(static_cast<size_t>(c.inputs));
    for (size_t k = 0; k < x.size(); ++k) x[k] = NoiseAt(static_cast<int64_t>(k) + 17);
    const std::vector<double> whole = Stream(c.factor, c.taps, x, {c.inputs});
    for (const std::vector<int32_t>& cut : cuts) {
      SCOPED_TRACE(std::to_string(c.factor) + ":" + std::to_string(c.taps) + ", first block " + std::to_string(cut[0]));
      EXPECT_TRUE(SameBits(Stream(c.factor, c.taps, x, cut), whole));
    }
  }
}

class FastPathRows : public ::testing::TestWithParam<int32_t> {};

// Every implementation row gives the generic row's bits on the fast path, as on the direct one.
TEST_P(FastPathRows, SameBitsAsTheGenericRow) {
  const int32_t row = GetParam();
  if (!DspVariantRunsHere(row)) GTEST_SKIP() << "row " << DspVariantName(row) << ": this processor cannot run it";
  RowGuard guard;
  const int32_t cases[][2] = {{2, 16384}, {3, 2048}, {16, 8192}, {4, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + ":" + std::to_string(c[1]));
    std::vector<double> x(2500);
    for (size_t k = 0; k < x.size(); ++k) x[k] = k % 97 == 0 ? 1e-310 : NoiseAt(static_cast<int64_t>(k));
    ASSERT_TRUE(DspForceVariant(DSP_VARIANT_GENERIC));
    const std::vector<double> generic = Stream(c[0], c[1], x, {300, 1, 64});
    ASSERT_TRUE(DspForceVariant(row));
    EXPECT_TRUE(SameBits(Stream(c[0], c[1], x, {300, 1, 64}), generic));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FastPathRows, ::testing::Range<int32_t>(0, DSP_VARIANT_COUNT),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(DspVariantName(info.param));
                         });

// After a loud burst, once the input has been silent for the filter's length and one frame of
// the largest level (and the frame under way), every output is +0 exactly.
TEST(FastPath, SilenceAfterTheFilterAndAFrameIsExactZeros) {
  const int32_t cases[][2] = {{2, 16384}, {4, 4096}, {3, 1024}, {8, 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c[0]) + ":" + std::to_string(c[1]));
    const FastConvPlan plan = FastConvPlanFor(c[0], c[1]);
    ASSERT_GT(plan.levels, 0);
    const int32_t frame = plan.block[plan.levels - 1];
    const int32_t longest = (c[1] - 1) / c[0] + 1;
    const int32_t burst = 1500;
    const int32_t silentFrom = burst + longest + 2 * frame;
    std::vector<double> x(static_cast<size_t>(silentFrom + 3 * frame), 0.0);
    for (int32_t k = 0; k < burst; ++k) x[static_cast<size_t>(k)] = k % 2 == 0 ? 1.0 : -1.0;
    const std::vector<double> y = Stream(c[0], c[1], x, {64, 1, 511});
    int32_t notZero = 0;
    for (size_t i = static_cast<size_t>(silentFrom) * c[0]; i < y.size(); ++i) {
      uint64_t bits;
      std::memcpy(&bits, &y[i], 8);
      if (bits != 0) ++notZero;
    }
    EXPECT_EQ(notZero, 0);
  }
}

// A long stream: the error does not grow with time. 10^7 samples through 2:16384 in blocks of
// 4096, the outputs near the end (and at a few places before) against the exact direct form.
TEST(FastPath, TenMillionSamplesStayWithinTheBound) {
  const int32_t factor = 2, taps = 16384, block = 4096;
  const int64_t inputs = 10000000;
  const std::vector<double> h = DesignedTaps(factor, taps);
  const double bound = 1e-13 * factor * SumAbs(h);
  UpsampleEngine engine;
  EngineStart(&engine, factor, taps, block);
  ASSERT_EQ(engine.path, ENGINE_PATH_FAST);
  std::vector<double> x(block), y(static_cast<size_t>(block) * factor);
  double worst = 0.0;
  for (int64_t at = 0; at < inputs; at += block) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, inputs - at));
    for (int32_t k = 0; k < n; ++k) x[static_cast<size_t>(k)] = NoiseAt(at + k);
    ASSERT_TRUE(EngineProcess(&engine, x.data(), n, y.data(), factor));
    // The first 64 outputs of every 600th block, and the whole last block.
    const bool last = at + n == inputs;
    if (!last && (at / block) % 600 != 0) continue;
    const int32_t check = last ? n * factor : 64;
    for (int32_t i = 0; i < check; ++i) {
      const long double ref = Exact(h, factor, at * factor + i, kNoise, 0);
      worst = std::fmax(worst, static_cast<double>(std::fabs(y[static_cast<size_t>(i)] - ref)));
    }
  }
  EngineStop(&engine);
  EXPECT_LE(worst, bound) << "largest error " << worst;
}

// A start that runs out of memory at any of its allocations leaves an engine that holds nothing
// and refuses every block, writing nothing; nothing leaks, and the next Start streams again.
TEST(FastPath, OutOfMemoryAtStartLeavesAnEngineThatSkipsBlocks) {
  const int32_t factor = 4, taps = 4096, block = 256;
  std::vector<double> x(1000);
  for (size_t k = 0; k < x.size(); ++k) x[k] = NoiseAt(static_cast<int64_t>(k));
  const std::vector<double> reference = Stream(factor, taps, x, {block});
  int allocations = 0;
  {
    HeapSpy heap;
    UpsampleEngine engine;
    EngineStart(&engine, factor, taps, block);
    allocations = heap.allocs();
    EngineStop(&engine);
  }
  ASSERT_GE(allocations, 7);  // taps, design scratch, work buffer, filter state, partitions, plans, kernel state
  for (int failAt = 1; failAt <= allocations; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
    UpsampleEngine engine;
    {
      HeapSpy heap(failAt, 1);
      EngineStart(&engine, factor, taps, block);
      std::vector<double> y(x.size() * factor, kSentinel);
      for (size_t at = 0; at < x.size(); at += block) {
        const int32_t n = std::min<int32_t>(block, static_cast<int32_t>(x.size() - at));
        EXPECT_FALSE(EngineProcess(&engine, x.data() + at, n, y.data() + at * factor, factor));
      }
      for (double v : y) ASSERT_EQ(v, kSentinel);
      EXPECT_EQ(heap.live(), 0) << "a start that failed holds nothing";
      EngineStop(&engine);
    }
    EngineStart(&engine, factor, taps, block);
    EXPECT_TRUE(SameBits(RunBlocks(&engine, factor, x, {block}), reference)) << "the next Start";
    EngineStop(&engine);
  }
}

// Process allocates nothing, at any block length, on the fast path.
TEST(FastPath, ProcessAllocatesNothing) {
  UpsampleEngine engine;
  EngineStart(&engine, 2, 16384, 4096);
  ASSERT_EQ(engine.path, ENGINE_PATH_FAST);
  std::vector<double> x(4096), y(8192);
  for (size_t k = 0; k < x.size(); ++k) x[k] = NoiseAt(static_cast<int64_t>(k));
  HeapSpy heap;
  for (int32_t n : {4096, 1, 64, 511, 4096, 3000}) {
    ASSERT_TRUE(EngineProcess(&engine, x.data(), n, y.data(), 2));
  }
  EXPECT_EQ(heap.allocs(), 0);
  EXPECT_EQ(heap.frees(), 0);
  EngineStop(&engine);
}

// Memory held per effect at the largest tap count and a host block of 512, every factor that takes
// the fast path: at most 2 MB, counted at the heap (the work buffer of the per-sample loop, up
// factor times the block, is counted too).
size_t g_heapBytes = 0;
void* CountingAlloc(size_t size) {
  g_heapBytes += size;
  return std::malloc(size);
}

TEST(FastPath, AtMostTwoMegabytesPerEffectAt16384Taps) {
  const DspHeapAlloc saved = g_dspHeapAlloc;
  size_t largest = 0;
  for (int32_t factor = 2; factor <= 200; ++factor) {
    if (!EngineUsesFastPath(factor, 16384)) continue;
    g_dspHeapAlloc = &CountingAlloc;
    g_heapBytes = 0;
    UpsampleEngine engine;
    EngineStart(&engine, factor, 16384, 512);
    const size_t design = 8 * 16384 + 68;  // the design's scratch, released before Start returns
    const size_t held = g_heapBytes - design;
    g_dspHeapAlloc = saved;
    EngineStop(&engine);
    largest = held > largest ? held : largest;
    EXPECT_LE(held, size_t{2} << 20) << "factor " << factor;
  }
  EXPECT_GT(largest, size_t{0});
  RecordProperty("largest_bytes", static_cast<int>(largest));
}

// The same bits on every target (32-bit, 64-bit, the DLL): a stream through two settings of the
// fast path, hashed.
TEST(FastPath, OutputPinnedByHashOnEveryTarget) {
  const int32_t cases[][2] = {{2, 4096}, {7, 16384}};
  const uint64_t expected[] = {0x01ceaae0c24b9ab5ull, 0x5dec9592a89831e5ull};
  for (size_t c = 0; c < 2; ++c) {
    std::vector<double> x(3000);
    for (size_t k = 0; k < x.size(); ++k) x[k] = NoiseAt(static_cast<int64_t>(k));
    const std::vector<double> y = Stream(cases[c][0], cases[c][1], x, {256});
    uint64_t hash = 14695981039346656037ull;
    for (double v : y) {
      unsigned char bytes[8];
      std::memcpy(bytes, &v, 8);
      for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
    }
    EXPECT_EQ(hash, expected[c]) << cases[c][0] << ":" << cases[c][1] << " hash " << std::hex << hash;
  }
}

}  // namespace
