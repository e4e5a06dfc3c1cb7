// The portable stream engine: what it holds after start, the output of its blocks against the
// designed taps and an independent convolution, and the blocks it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "tests/dsp/heap_spy.h"
#include "tests/dsp/row_guard.h"

namespace {

// The tests drive an engine through start, blocks and stop, and compare what it writes with
// references built here. DesignedTaps gives the filter the engine should hold, and Stream gives
// the output of a whole signal for a chosen cutting into blocks. Output buffers are mostly filled
// with kSentinel beforehand, so a place that was never written, or one written by a refused block,
// shows up. Later tests count or fail the engine's allocations through HeapSpy and repeat the
// comparison on each variant row the processor can run.
constexpr double kSentinel = -4242.0;

// The design's status is not looked at here, so callers must pass settings that DesignLowpass
// accepts; those in this file use factors from 2 up and at least 5 taps.
std::vector<double> DesignedTaps(int32_t upFactor, int32_t tapCount) {
  std::vector<double> h(static_cast<size_t>(tapCount), 0.0);
  DesignLowpass(UpsampleCutoff(upFactor), h.data(), tapCount, DSP_WINDOW_HAMMING, DSP_NOT_NORMALISED);
  return h;
}

// Runs the signal through a freshly started engine in blocks of the given lengths, cyclically.
std::vector<double> Stream(int32_t upFactor, int32_t tapCount, int32_t capacityInput, const std::vector<double>& x,
                           const std::vector<int32_t>& cuts) {
  UpsampleEngine engine;
  EngineStart(&engine, upFactor, tapCount, capacityInput);
  std::vector<double> y(x.size() * static_cast<size_t>(upFactor), kSentinel);
  size_t at = 0;
  // cuts must not be empty and its lengths must be positive, since a zero length would never move
  // at forward. A refused block fails the expectation but the loop goes on, leaving sentinels in
  // its part of y.
  for (size_t c = 0; at < x.size(); ++c) {
    // The last block is trimmed to what remains: 300 samples cut by 64 give four full blocks and
    // one of 44.
    const int32_t n = std::min<int32_t>(cuts[c % cuts.size()], static_cast<int32_t>(x.size() - at));
    EXPECT_TRUE(EngineProcess(&engine, x.data() + at, n, y.data() + at * upFactor, upFactor));
    at += static_cast<size_t>(n);
  }
  EngineStop(&engine);
  return y;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal. The sizes are compared first, so memcmp
// never reads past the shorter vector.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(UpsampleCutoff, JustBelowAQuarterForTwoOtherwiseHalfOverFactor) {
  const double two = UpsampleCutoff(2);
  uint64_t bits;
  std::memcpy(&bits, &two, sizeof bits);
  EXPECT_EQ(bits, 0x3FCFFFFFEA86711Eull);
  EXPECT_EQ(two, 0.24999999);
  EXPECT_EQ(UpsampleCutoff(4), 0.125);
  EXPECT_EQ(UpsampleCutoff(3), 0.16666666666666666);
  EXPECT_EQ(UpsampleCutoff(200), 0.0025);
  // Factor 1 follows the same rule and gives 0.5, a cutoff DesignLowpass refuses, so an engine
  // with factor 1 ends up with zero taps.
  EXPECT_EQ(UpsampleCutoff(1), 0.5);
  for (int32_t f : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(f);
    double taps[8];
    EXPECT_EQ(DesignLowpass(UpsampleCutoff(f), taps, 8, 2, 0), DSP_BAD_SIZE);  // never a valid cutoff
  }
}

TEST(EngineStart, HoldsZeroFilledBuffersAndTheDesignedTaps) {
  UpsampleEngine engine;
  EngineStart(&engine, 3, 16, 10);
  ASSERT_NE(engine.taps, nullptr);
  ASSERT_NE(engine.workBuffer, nullptr);
  ASSERT_NE(engine.firState, nullptr);
  // Work room is counted in output places: factor 3 times 10 input samples.
  EXPECT_EQ(engine.workCapacity, 30);
  EXPECT_TRUE(SameBits(std::vector<double>(engine.taps, engine.taps + 16), DesignedTaps(3, 16)));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(engine.workBuffer[i], 0.0);
  EngineStop(&engine);
  // Stop must clear the fields as well as free the memory, because a later stop or block on the
  // same engine judges by them.
  EXPECT_EQ(engine.taps, nullptr);
  EXPECT_EQ(engine.workBuffer, nullptr);
  EXPECT_EQ(engine.firState, nullptr);
  EXPECT_EQ(engine.workCapacity, 0);
}

// A length of zero or less is not a failure of the design: the taps are still made, but with no
// work buffer or filter state every block is refused.
TEST(EngineStart, WithoutInputLengthOnlyTheTapsAreMade) {
  for (int32_t length : {0, -3}) {
    SCOPED_TRACE(length);
    UpsampleEngine engine;
    EngineStart(&engine, 4, 16, length);
    EXPECT_NE(engine.taps, nullptr);
    EXPECT_EQ(engine.workBuffer, nullptr);
    EXPECT_EQ(engine.firState, nullptr);
    EXPECT_EQ(engine.workCapacity, 0);
    const double in[4] = {1, 2, 3, 4};
    double out[16];
    EXPECT_FALSE(EngineProcess(&engine, in, 4, out, 4));
    EngineStop(&engine);
  }
}

TEST(EngineProcess, ImpulseGivesUpFactorTimesTheTaps) {
  struct Case {
    int32_t upFactor, tapCount, block;
  };
  const Case cases[] = {{2, 16, 8}, {4, 16, 3}, {3, 33, 5}, {7, 5, 1}, {200, 64, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("up " + std::to_string(c.upFactor) + ", taps " + std::to_string(c.tapCount));
    const std::vector<double> h = DesignedTaps(c.upFactor, c.tapCount);
    // Enough input to run past the last tap: 33 taps at factor 3 need 11 samples, and two more
    // make 13, so 39 outputs show the 33 taps and then 6 zeros.
    const int32_t inputs = (c.tapCount + c.upFactor - 1) / c.upFactor + 2;
    std::vector<double> x(static_cast<size_t>(inputs), 0.0);
    x[0] = 1.0;
    const std::vector<double> y = Stream(c.upFactor, c.tapCount, c.block, x, {c.block});
    for (size_t n = 0; n < y.size(); ++n) {
      // Exact equality is fair here because only one input is nonzero, so each output is a single
      // product and no sum gets rounded. The factor makes up for the level lost by stuffing zeros
      // between the samples.
      const double expected = n < h.size() ? static_cast<double>(c.upFactor) * h[n] : 0.0;
      EXPECT_EQ(y[n], expected) << "n = " << n;
    }
  }
}

TEST(EngineProcess, OutputDoesNotDependOnHowTheStreamIsCut) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(300);
  for (double& v : x) v = dist(rng);
  struct Case {
    int32_t upFactor, tapCount;
  };
  // Every cut stays within the capacity of 300. The mixed one changes length from block to block,
  // so history must carry over from long blocks to short ones and back.
  const std::vector<std::vector<int32_t>> cuts = {{1}, {7}, {64}, {5, 1, 64, 13, 2}, {300}};
  for (const Case& c : {Case{2, 16}, Case{4, 31}, Case{5, 100}}) {
    SCOPED_TRACE("up " + std::to_string(c.upFactor) + ", taps " + std::to_string(c.tapCount));
    const std::vector<double> whole = Stream(c.upFactor, c.tapCount, 300, x, {300});
    for (const std::vector<int32_t>& cut : cuts) {
      SCOPED_TRACE("first block " + std::to_string(cut[0]));
      EXPECT_TRUE(SameBits(Stream(c.upFactor, c.tapCount, 300, x, cut), whole));
    }

    // Against the convolution of the zero-stuffed input, in long double: each output's error is
    // bounded by the usual summation bound, gamma(N) times the sum of the absolute terms.
    const std::vector<double> h = DesignedTaps(c.upFactor, c.tapCount);
    // This is k*u / (1 - k*u) with u = 2^-53 and k one more than the tap count. For 16 taps k is
    // 17 and gamma is about 1.9e-15.
    const double gamma = (c.tapCount + 1) * std::ldexp(1.0, -53) / (1 - (c.tapCount + 1) * std::ldexp(1.0, -53));
    int outside = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      long double ref = 0.0L, magnitude = 0.0L;
      for (size_t j = 0; j < h.size() && j <= i; ++j) {
        const size_t at = i - j;
        // Only places that are multiples of the factor hold an input sample, the rest are stuffed
        // zeros. At factor 4, output 10 takes h[2]*x[2], h[6]*x[1] and h[10]*x[0].
        if (at % c.upFactor != 0) continue;
        const long double term = static_cast<long double>(h[j]) * x[at / c.upFactor];
        ref += term;
        magnitude += std::fabs(term);
      }
      const long double err = std::fabs(whole[i] - c.upFactor * ref);
      if (err > c.upFactor * (gamma * magnitude) + 1e-300L) ++outside;
    }
    EXPECT_EQ(outside, 0);
  }
}

// The second start must begin with an empty filter history; samples left from the first run would
// change the first outputs of the second.
TEST(EngineProcess, StartStopStartRepeatsTheOutput) {
  std::vector<double> x(50);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3 * static_cast<double>(i));
  UpsampleEngine engine;
  std::vector<double> first(200), second(200, kSentinel);
  EngineStart(&engine, 4, 24, 50);
  ASSERT_TRUE(EngineProcess(&engine, x.data(), 50, first.data(), 4));
  EngineStop(&engine);
  EngineStart(&engine, 4, 24, 50);
  ASSERT_TRUE(EngineProcess(&engine, x.data(), 50, second.data(), 4));
  EngineStop(&engine);
  EXPECT_TRUE(SameBits(first, second));
}

TEST(EngineProcess, RefusedBlocksTouchNothingAndTheStreamRunsOn) {
  std::vector<double> x(24);
  for (size_t i = 0; i < x.size(); ++i) x[i] = 1.0 / (1.0 + static_cast<double>(i));
  const std::vector<double> reference = Stream(4, 16, 8, x, {8});

  UpsampleEngine engine;
  EngineStart(&engine, 4, 16, 8);
  std::vector<double> y(96, kSentinel);
  ASSERT_TRUE(EngineProcess(&engine, x.data(), 8, y.data(), 4));

  struct Case {
    const char* name;
    bool nullEngine, nullIn, nullOut;
    int32_t n, upFactor;
  };
  // The capacity is 8 * 4 = 32 places, so 9 * 4 = 36 and 8 * 5 = 40 are both too many. INT32_MAX *
  // 4 would wrap to -4 in 32 bits and seem to fit, so the product has to be judged in a wider
  // type.
  const Case cases[] = {
      {"block beyond capacity", false, false, false, 9, 4},
      {"factor beyond capacity", false, false, false, 8, 5},
      {"product beyond int32", false, false, false, INT32_MAX, 4},
      {"n 0", false, false, false, 0, 4},
      {"n -1", false, false, false, -1, 4},
      {"factor 0", false, false, false, 8, 0},
      {"factor -1", false, false, false, 8, -1},
      {"null input", false, true, false, 8, 4},
      {"null output", false, false, true, 8, 4},
      {"null engine", true, false, false, 8, 4},
  };
  // The 64 places exceed the 36 and 40 that the two slightly oversized blocks would fill, so
  // output wrongly written by them lands in junk and is seen.
  std::vector<double> junk(64, kSentinel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(EngineProcess(c.nullEngine ? nullptr : &engine, c.nullIn ? nullptr : x.data() + 8, c.n,
                               c.nullOut ? nullptr : junk.data(), c.upFactor));
    for (double v : junk) EXPECT_EQ(v, kSentinel);
  }
  // A smaller block than the capacity is served; the history carried on as if nothing had been refused.
  ASSERT_TRUE(EngineProcess(&engine, x.data() + 8, 3, y.data() + 32, 4));
  // Output offsets are four times the input offsets, here 11 and 44. The lengths 3, 5 and 8 cover
  // the same 16 samples that the reference took as 8 and 8.
  ASSERT_TRUE(EngineProcess(&engine, x.data() + 11, 5, y.data() + 44, 4));
  ASSERT_TRUE(EngineProcess(&engine, x.data() + 16, 8, y.data() + 64, 4));
  EngineStop(&engine);
  EXPECT_TRUE(SameBits(y, reference));

  const double in[2] = {1, 2};
  double out[8];
  EXPECT_FALSE(EngineProcess(&engine, in, 2, out, 4));  // stopped
}

// An up factor beyond the settings' range (only a damaged saved state gives one) gets no more
// work room than 200 places per input sample; on every row the blocks still come out as the
// zero-stuffed input run place by place through a filter of the same taps.
TEST(EngineProcess, UpFactorBeyondTheSettingsIsServedWithinBoundedRoom) {
  struct Case {
    int32_t upFactor, tapCount, length;
  };
  // The first case sits on the limit: 200 * 3 = 600 places, all granted. At 201 the block makes
  // 603 places but the room stays 600, and at 3000 it is 200 for 3000 places. With 900 taps and
  // 401 places a block, the third block still depends on the first.
  const Case cases[] = {{200, 40, 3}, {201, 40, 3}, {500, 64, 5}, {450, 700, 2}, {3000, 16, 1}, {401, 900, 1}};
  RowGuard guard;
  for (const Case& c : cases) {
    for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
      SCOPED_TRACE("up " + std::to_string(c.upFactor) + ", taps " + std::to_string(c.tapCount) + ", length " +
                   std::to_string(c.length) + ", row " + std::to_string(row));
      if (!DspForceVariant(row)) continue;  // not on this processor
      std::vector<double> x(static_cast<size_t>(3 * c.length));
      for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.7 * static_cast<double>(i)) + (i == 0 ? 1.0 : 0.0);
      const int64_t places = int64_t{c.upFactor} * c.length;
      UpsampleEngine engine;
      EngineStart(&engine, c.upFactor, c.tapCount, c.length);
      EXPECT_EQ(engine.workCapacity, std::min<int64_t>(places, int64_t{200} * c.length));
      std::vector<double> y(x.size() * static_cast<size_t>(c.upFactor), kSentinel);
      // One call must still deliver all its places even when they outnumber the work room, and the
      // next block must continue from the history it leaves.
      for (int32_t b = 0; b < 3; ++b) {
        ASSERT_TRUE(EngineProcess(&engine, x.data() + b * c.length, c.length, y.data() + b * places, c.upFactor));
      }
      EngineStop(&engine);

      const std::vector<double> h = DesignedTaps(c.upFactor, c.tapCount);
      FirState* twin = nullptr;
      ASSERT_EQ(CreateFirState(&twin, h.data(), c.tapCount, nullptr), DSP_OK);
      size_t differing = 0;
      for (size_t i = 0; i < y.size(); ++i) {
        double v = 0.0;
        // The twin is fed one place at a time, a sample at each multiple of the factor and zero
        // elsewhere, so it depends on neither the engine's work room nor its block path. The gain
        // is applied after the filter.
        FirOneSample(i % c.upFactor == 0 ? x[i / c.upFactor] : 0.0, &v, twin);
        const double expected = static_cast<double>(c.upFactor) * v;
        if (std::memcmp(&expected, &y[i], sizeof expected) != 0) ++differing;
      }
      FreeFirState(twin);
      EXPECT_EQ(differing, 0u);
    }
  }
}

TEST(EngineStartStop, NothingLeaksWhateverTheOrder) {
  HeapSpy heap;
  UpsampleEngine engine;
  EngineStop(&engine);  // stop without start
  EngineStart(&engine, 2, 16, 64);
  // A start makes a fifth allocation, the design's scratch, which is already given back when the
  // start returns and so is not among these four.
  const int afterOne = heap.live();
  EXPECT_EQ(afterOne, 4);            // taps, work buffer, filter state, block scratch
  EngineStart(&engine, 4, 32, 128);  // start while started
  // Starting again must release the first four buffers before or while making the new ones;
  // otherwise eight would be live.
  EXPECT_EQ(heap.live(), 4);
  EXPECT_EQ(engine.workCapacity, 512);
  EngineStop(&engine);
  EngineStop(&engine);
  EXPECT_EQ(heap.live(), 0);
  EngineStart(nullptr, 2, 16, 64);
  EngineStop(nullptr);
  EXPECT_EQ(heap.live(), 0);
}

TEST(EngineStart, FailedAllocationsLeaveNothingToMisuse) {
  std::vector<double> impulse(32, 0.0);
  impulse[0] = 1.0;
  // Made before the spy exists, so the injected failure cannot touch the reference.
  const std::vector<double> reference = Stream(2, 16, 32, impulse, {32});
  // Allocations in order: taps, design scratch, work buffer, filter state, block scratch.
  for (int failFrom = 1; failFrom <= 5; ++failFrom) {
    SCOPED_TRACE("heap fails allocation " + std::to_string(failFrom));
    HeapSpy heap(failFrom, 1);
    UpsampleEngine engine;
    EngineStart(&engine, 2, 16, 32);
    std::vector<double> out(64, kSentinel);
    // The result of the start is seen only through the fields and through this call, which has to
    // recognise an engine whose start failed.
    const bool served = EngineProcess(&engine, impulse.data(), 32, out.data(), 2);
    // Any buffer the stream needs missing: nothing is held and the block is skipped (a design
    // without its scratch never becomes a filter of zero taps). Without the block scratch the
    // per-sample loop serves the block, with the same bits.
    EXPECT_EQ(served, failFrom == 5);
    if (failFrom == 5) {
      EXPECT_TRUE(SameBits(out, reference));
      EXPECT_EQ(engine.blockScratch, nullptr);
    } else {
      for (double v : out) EXPECT_EQ(v, kSentinel);
      EXPECT_EQ(engine.taps, nullptr);
      EXPECT_EQ(engine.workBuffer, nullptr);
      EXPECT_EQ(engine.firState, nullptr);
      EXPECT_EQ(heap.live(), 0);
    }
    // Stop must also accept an engine whose start came to nothing, or one that holds no block
    // scratch.
    EngineStop(&engine);
    EXPECT_EQ(heap.live(), 0);
  }
}

TEST(EngineStart, OddSettingsNeverCrash) {
  for (int32_t upFactor : {0, -1, 1, 2, 500}) {
    for (int32_t tapCount : {0, -5, 1, 4, 16, 1000000000}) {
      for (int32_t length : {0, -3, 16}) {
        SCOPED_TRACE("up " + std::to_string(upFactor) + ", taps " + std::to_string(tapCount) + ", length " +
                     std::to_string(length));
        HeapSpy heap;
        UpsampleEngine engine;
        EngineStart(&engine, upFactor, tapCount, length);
        std::vector<double> in(16, 1.0);
        // For factors of zero or less the block is refused, so the size only has to leave some
        // sentinels to check.
        const size_t outLength = upFactor > 0 ? 16 * static_cast<size_t>(upFactor) : 16;
        std::vector<double> out(outLength, kSentinel);
        const bool served = EngineProcess(&engine, in.data(), 16, out.data(), upFactor);
        // 2^29 taps of 8 bytes make 2^32 bytes, one more than 32 bits can hold; the 1000000000
        // case lies above that limit and the other counts far below it.
        const bool expectServed = upFactor > 0 && tapCount > 0 && tapCount < (1 << 29) && length == 16;
        EXPECT_EQ(served, expectServed);
        // A refused design does not stop the stream. With factor 1 or with 1 or 4 taps the engine
        // still serves the block, only with taps that are all zero.
        const bool designRefused = upFactor <= 1 || tapCount < 5;
        for (double v : out) {
          if (!served) {
            EXPECT_EQ(v, kSentinel);
          } else if (designRefused) {
            EXPECT_EQ(v, 0.0);  // the zero-filled taps filter everything to zero
          } else {
            EXPECT_TRUE(std::isfinite(v));
          }
        }
        EngineStop(&engine);
        // The vectors in and out are still alive here, so a count of zero concerns the engine's
        // own allocations and not those of the test.
        EXPECT_EQ(heap.live(), 0);
      }
    }
  }
}

}  // namespace
