// The block up-sampler on every row, forced in turn, against the per-sample loop (InsertZeros,
// then FirOneSample per place, times the factor): the same bits in every output and the same
// delay line and position after every block, whichever way the blocks are cut or the two paths
// are mixed; the engine on each row against the engine on row 0; and the refusals, which write
// nothing. A row this processor cannot run is skipped by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/engine.h"
#include "tests/dsp/row_guard.h"

namespace {

// Fills outputs and scratch before a call. In the matching tests a place left unwritten then
// differs from the expected value; in the refusal test a place that was written stands out.
constexpr double kSentinel = -4242.0;

// Compares the bytes, not the values: 0.0 and -0.0 count as different here although == calls them
// equal, and a NaN matches a NaN of the same pattern.
bool SameBits(const double* a, const double* b, size_t count) { return std::memcmp(a, b, count * sizeof(double)) == 0; }

// The sizes are compared first, so the byte comparison can't run past the end of the shorter
// vector.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && SameBits(a.data(), b.data(), a.size());
}

// Taps that exercise the sums: signs, exact zeros, tiny and large magnitudes.
std::vector<double> MakeTaps(int32_t count, uint32_t seed) {
  // The generator's raw sequence is fixed by the standard, so a seed picks the same kinds of tap
  // on every run. The values drawn through the distribution may differ between standard libraries.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> h(static_cast<size_t>(count));
  for (size_t i = 0; i < h.size(); ++i) {
    // Four of the thirteen remainders pick a special tap, so about nine in thirteen are ordinary
    // values between -1 and 1.
    switch (rng() % 13) {
      case 0: h[i] = 0.0; break;
      case 1: h[i] = -0.0; break;
      case 2: h[i] = 1e-300 * dist(rng); break;
      case 3: h[i] = 3.0e5 * dist(rng); break;
      default: h[i] = dist(rng);
    }
  }
  return h;
}

// Inputs with zeros of both signs, large, tiny and subnormal values among ordinary ones.
std::vector<double> MakeSignal(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(count);
  for (size_t i = 0; i < count; ++i) {
    switch (rng() % 12) {
      case 0: x[i] = 0.0; break;
      case 1: x[i] = -0.0; break;
      // Large, yet still finite after filtering: times the largest taps, about 3e5, a product
      // reaches some 3e205, far below the double limit near 1.8e308.
      case 2: x[i] = 1e200 * dist(rng); break;
      // Zero to six units of the smallest subnormal, so only the lowest three bits of the number
      // are ever set.
      case 3: x[i] = std::numeric_limits<double>::denorm_min() * static_cast<double>(rng() % 7); break;
      // Straddles the smallest normal double, about 2.2e-308: most draws are subnormal and a few
      // are just normal.
      case 4: x[i] = -2.5e-308 * dist(rng); break;
      // Normal by itself, but times a tap near 1e-300 the product underflows to zero, with a sign
      // that still has to agree.
      case 5: x[i] = 1e-160 * dist(rng); break;
      default: x[i] = dist(rng);
    }
  }
  return x;
}

// The per-sample loop for one block: zero-stuff with phase 0, filter every place, times factor.
void LoopBlock(FirState* state, const double* in, int32_t n, int32_t factor, double* out) {
  std::vector<double> work(static_cast<size_t>(n) * static_cast<size_t>(factor), kSentinel);
  int32_t produced = 0;
  const int32_t phase = 0;
  // ASSERT needs a function that returns void, and a failure leaves only this helper: the test is
  // marked failed, but its body goes on after the call.
  ASSERT_EQ(InsertZeros(in, n, work.data(), &produced, factor, &phase), DSP_OK);
  ASSERT_EQ(produced, n * factor);
  double y = 0.0;
  for (int32_t i = 0; i < produced; ++i) {
    ASSERT_EQ(FirOneSample(work[static_cast<size_t>(i)], &y, state), DSP_OK);
    // The factor is applied to the finished sum. Scaling the taps or the inputs beforehand could
    // round differently, and the comparison allows no difference in any bit.
    out[i] = static_cast<double>(factor) * y;
  }
}

// Answers an empty string for equal states, so that an EXPECT_EQ against "" prints what differs.
// Both states must have been made with the same tap count, because only a's count sets the length
// compared.
std::string StateDiff(const FirState* a, const FirState* b) {
  if (a->position != b->position) {
    return "position " + std::to_string(a->position) + " against " + std::to_string(b->position);
  }
  // The delay line holds twice as many doubles as there are taps, and the whole of it is compared,
  // not just the part the next output would read.
  if (!SameBits(a->delayLine, b->delayLine, 2 * static_cast<size_t>(a->tapCount))) return "delay line differs";
  return "";
}

struct Case {
  const char* name;
  int32_t factor;
  int32_t tapCount;
  int32_t inputs;             // samples in the whole stream
  std::vector<int32_t> cuts;  // block lengths, used cyclically
  const char* paths;          // per block, cyclically: 'B' block filter, 'S' per-sample loop
  bool gridHistory = false;   // start from a delay line holding inputs at whole groups only
};

std::vector<Case> Cases() {
  return {
      {"default setting, one block", 2, 16, 512, {512}, "B"},
      {"blocks of one sample", 2, 16, 150, {1}, "B"},
      {"blocks that do not fill a vector", 4, 31, 200, {3, 17, 1, 16, 15, 2, 7, 5}, "B"},
      {"odd tap count", 3, 7, 90, {5, 1, 2, 40}, "B"},
      {"tap count below the factor", 5, 3, 60, {4, 9}, "B"},
      {"one tap", 7, 1, 40, {3}, "B"},
      {"tap count equal to the factor", 16, 16, 99, {33}, "B"},
      {"tap count not a multiple of the factor", 13, 100, 80, {17, 18, 19}, "B"},
      {"factor 1", 1, 9, 64, {20, 1}, "B"},
      {"long filter", 8, 256, 200, {64, 1, 100}, "B"},
      {"long filter, small factor", 2, 1024, 300, {100, 3, 197}, "B"},
      {"largest factor", 200, 4096, 40, {7, 33}, "B"},
      {"largest factor, few taps", 200, 5, 20, {3}, "B"},
      {"many blocks in a row", 3, 50, 400, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "B"},
      {"paths mixed block by block", 4, 37, 200, {5, 1, 16, 3, 9}, "BSBBS"},
      {"per-sample first, then blocks", 6, 64, 150, {10, 7}, "SSSB"},
      {"paths mixed, blocks of one", 2, 16, 60, {1}, "SB"},
      {"history given at creation on whole groups", 5, 23, 50, {6, 2}, "B", true},
  };
}

// The parameter is the row number. Each test body runs once per row, with that row already forced
// by SetUp.
class BlockRows : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    // Asked before forcing, so a row the processor lacks is skipped, not failed. A skip or a fatal
    // failure in SetUp keeps the test body from running.
    if (!DspVariantRunsHere(GetParam())) {
      GTEST_SKIP() << "row " << DspVariantName(GetParam()) << ": this processor cannot run it";
    }
    ASSERT_TRUE(DspForceVariant(GetParam()));
  }
  // Constructed with the fixture, so before SetUp forces a row, and destroyed only after the test
  // body has ended.
  RowGuard guard_;
};

TEST_P(BlockRows, BitForBitThePerSampleLoopAndItsState) {
  uint32_t seed = 1;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(std::string(c.name) + ": factor " + std::to_string(c.factor) + ", taps " + std::to_string(c.tapCount));
    // Gives each case its own data: the first uses seed 2 for taps and 102 for the signal, the
    // eighteenth 19 and 119, so the two ranges do not meet.
    ++seed;
    const std::vector<double> h = MakeTaps(c.tapCount, seed);
    const std::vector<double> x = MakeSignal(static_cast<size_t>(c.inputs), seed + 100);
    std::vector<double> initial;
    if (c.gridHistory) {
      // Element k is the input k + 1 places back: only whole groups carry a sample.
      initial.assign(static_cast<size_t>(c.tapCount), 0.0);
      for (int32_t k = 0; k < c.tapCount; ++k) {
        // With factor 5 and 23 taps this sets k = 4, 9, 14 and 19, to -3.5, -8.5, -13.5 and -18.5.
        // The values differ so that a sample taken from the wrong group changes the sum.
        if ((k + 1) % c.factor == 0) initial[static_cast<size_t>(k)] = 0.5 - k;
        // Puts -0.0 at some places between the groups, here k = 5 and 15. They count as zero, so
        // the history still lies on whole groups and the block filter must accept it.
        if ((k + 1) % c.factor == 1 && k % 2 == 1) initial[static_cast<size_t>(k)] = -0.0;
      }
    }
    const double* history = c.gridHistory ? initial.data() : nullptr;
    // Two states with the same taps and history: loop only ever goes through the per-sample path,
    // mixed follows the path string of the case.
    FirState* loop = nullptr;
    FirState* mixed = nullptr;
    ASSERT_EQ(CreateFirState(&loop, h.data(), c.tapCount, history), DSP_OK);
    ASSERT_EQ(CreateFirState(&mixed, h.data(), c.tapCount, history), DSP_OK);

    int32_t longest = 0;
    for (int32_t cut : c.cuts) longest = cut > longest ? cut : longest;
    // Sized once for the longest cut and reused for every block. It is not cleared in between, so
    // a shorter block runs with spare room and with leftovers of the block before it.
    const int32_t scratchLen = FirUpsampleScratchSize(c.tapCount, c.factor, longest);
    ASSERT_GT(scratchLen, 0);
    std::vector<double> scratch(static_cast<size_t>(scratchLen), kSentinel);

    const size_t outLength = x.size() * static_cast<size_t>(c.factor);
    std::vector<double> expected(outLength, kSentinel), got(outLength, kSentinel);
    size_t at = 0;
    const size_t pathCount = std::strlen(c.paths);
    for (size_t b = 0; at < x.size(); ++b) {
      // Cuts repeat until the stream is used up, and the last one is shortened to fit: 90 inputs
      // with cuts 5, 1, 2, 40 run as 5, 1, 2, 40, 5, 1, 2 and 34.
      const int32_t n = std::min<int32_t>(c.cuts[b % c.cuts.size()], static_cast<int32_t>(x.size() - at));
      double* want = expected.data() + at * static_cast<size_t>(c.factor);
      double* have = got.data() + at * static_cast<size_t>(c.factor);
      LoopBlock(loop, x.data() + at, n, c.factor, want);
      // The path string and the cuts cycle separately. Where both have five entries, as with
      // "BSBBS", a length always meets the same path; with "SSSB" over cuts 10 and 7, the block
      // filter only gets blocks of 7.
      if (c.paths[b % pathCount] == 'B') {
        ASSERT_EQ(FirUpsampleBlock(mixed, x.data() + at, n, c.factor, have, scratch.data(), scratchLen), DSP_OK)
            << "block " << b;
      } else {
        LoopBlock(mixed, x.data() + at, n, c.factor, have);
      }
      // Fatal and per block, so the report names the first block that went wrong and later ones
      // don't bury it.
      ASSERT_TRUE(SameBits(want, have, static_cast<size_t>(n) * static_cast<size_t>(c.factor)))
          << "outputs of block " << b << " (" << n << " samples)";
      // The state matters as much as the outputs, because the next block may take the other path
      // and start from this delay line and position.
      ASSERT_EQ(StateDiff(mixed, loop), "") << "after block " << b;
      at += static_cast<size_t>(n);
    }
    // Looks at the whole stream again: a block that wrote back over earlier outputs would pass its
    // own check above and fail here.
    EXPECT_TRUE(SameBits(got, expected));
    FreeFirState(loop);
    FreeFirState(mixed);
  }
}

// Every factor from 2 to 200 over a few blocks, with tap counts below, at and above it.
TEST_P(BlockRows, EveryFactorFromTwoTo200) {
  for (int32_t factor = 2; factor <= 200; ++factor) {
    // Factor 2 gives 1 and 7 taps, factor 200 gives 199 and 667. The first count is shorter than
    // one group, the second covers a little more than three.
    for (int32_t tapCount : {factor - 1, 3 * factor + factor / 3 + 1}) {
      SCOPED_TRACE("factor " + std::to_string(factor) + ", taps " + std::to_string(tapCount));
      const std::vector<double> h = MakeTaps(tapCount, static_cast<uint32_t>(factor));
      const std::vector<double> x = MakeSignal(23, static_cast<uint32_t>(factor + tapCount));
      FirState* loop = nullptr;
      FirState* block = nullptr;
      ASSERT_EQ(CreateFirState(&loop, h.data(), tapCount, nullptr), DSP_OK);
      ASSERT_EQ(CreateFirState(&block, h.data(), tapCount, nullptr), DSP_OK);
      const int32_t scratchLen = FirUpsampleScratchSize(tapCount, factor, 17);
      std::vector<double> scratch(static_cast<size_t>(scratchLen));
      std::vector<double> want(x.size() * static_cast<size_t>(factor)), have(want.size(), kSentinel);
      // The cuts add up to the 23 inputs made above, and 17, the longest, is the length the
      // scratch was sized for. The three numbers have to change together.
      const int32_t cuts[] = {17, 1, 5};
      size_t at = 0;
      for (int32_t n : cuts) {
        LoopBlock(loop, x.data() + at, n, factor, want.data() + at * static_cast<size_t>(factor));
        ASSERT_EQ(FirUpsampleBlock(block, x.data() + at, n, factor, have.data() + at * static_cast<size_t>(factor),
                                   scratch.data(), scratchLen),
                  DSP_OK);
        at += static_cast<size_t>(n);
      }
      EXPECT_TRUE(SameBits(want, have));
      EXPECT_EQ(StateDiff(block, loop), "");
      FreeFirState(loop);
      FreeFirState(block);
    }
  }
}

// The engine on this row against the engine on row 0 (the per-sample loop), over Start, blocks,
// Stop, Start again; switching rows between blocks changes no bit.
TEST_P(BlockRows, EngineMatchesTheLoopAcrossStartStopStart) {
  const int32_t row = GetParam();
  struct EngineCase {
    int32_t factor, tapCount, capacity;
    std::vector<int32_t> cuts;
  };
  const EngineCase cases[] = {
      {2, 16, 64, {64, 1, 13, 64}}, {4, 64, 40, {40, 3}},   {8, 256, 32, {5, 32}},
      {3, 5, 7, {7, 1, 2}},         {200, 4096, 6, {6, 1}}, {7, 3, 9, {9}},
  };
  for (const EngineCase& c : cases) {
    SCOPED_TRACE("factor " + std::to_string(c.factor) + ", taps " + std::to_string(c.tapCount));
    const std::vector<double> x = MakeSignal(150, static_cast<uint32_t>(c.tapCount));
    // Runs the whole signal through a started engine and returns the outputs. With alternate set,
    // the row changes before each block.
    auto run = [&](UpsampleEngine* engine, bool alternate) {
      std::vector<double> y(x.size() * static_cast<size_t>(c.factor), kSentinel);
      size_t at = 0;
      for (size_t b = 0; at < x.size(); ++b) {
        const int32_t n = std::min<int32_t>(c.cuts[b % c.cuts.size()], static_cast<int32_t>(x.size() - at));
        // Even blocks run on the row under test and odd ones on the generic row, so what one row
        // leaves in the engine is picked up by the other.
        if (alternate) DspForceVariant(b % 2 == 0 ? row : DSP_VARIANT_GENERIC);
        // EXPECT and not ASSERT, because the lambda returns a value and a fatal assertion may only
        // stand in a void function.
        EXPECT_TRUE(EngineProcess(engine, x.data() + at, n, y.data() + at * static_cast<size_t>(c.factor), c.factor));
        at += static_cast<size_t>(n);
      }
      // An alternating run can end on the generic row, so the row under test is forced again. This
      // also follows the reference run, but only after its last block is done.
      DspForceVariant(row);
      return y;
    };
    UpsampleEngine engine;
    // Forced before the start as well as the blocks, so the reference is made on the generic row
    // from beginning to end.
    ASSERT_TRUE(DspForceVariant(DSP_VARIANT_GENERIC));
    EngineStart(&engine, c.factor, c.tapCount, c.capacity);
    const std::vector<double> reference = run(&engine, false);
    EngineStop(&engine);

    ASSERT_TRUE(DspForceVariant(row));
    // The second pass has to give the reference bits too, which it can only do if no history of
    // the first pass survives the stop and start.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first start" : "after stop and start");
      EngineStart(&engine, c.factor, c.tapCount, c.capacity);
      // Fatal, so an engine started without block scratch ends the test here and is not compared
      // with the reference.
      ASSERT_NE(engine.blockScratch, nullptr);
      EXPECT_TRUE(SameBits(run(&engine, false), reference));
      EngineStop(&engine);
    }
    EngineStart(&engine, c.factor, c.tapCount, c.capacity);
    EXPECT_TRUE(SameBits(run(&engine, true), reference)) << "rows switched block by block";
    EngineStop(&engine);
  }
}

// The engine's direct form on this row against the per-sample loop run on the designed taps: the
// same bits over long streams cut every way, the held history moved back to the line's start many
// times over (its room is one block or the kept inputs, whichever is more).
TEST_P(BlockRows, EngineDirectFormKeepsThePerSampleBitsOverLongStreams) {
  struct EngineCase {
    int32_t factor, tapCount, inputs;
    std::vector<int32_t> cuts;
  };
  const EngineCase cases[] = {
      {2, 16, 3000, {1}},          {2, 16, 3000, {64}},        {8, 256, 2000, {512}}, {3, 1000, 2500, {5, 1, 300}},
      {2, 4096, 1500, {64, 1, 7}}, {200, 4096, 60, {1, 2, 3}}, {4, 16384, 200, {64}}, {7, 31, 700, {13, 2, 40, 1}},
  };
  for (const EngineCase& c : cases) {
    std::string cutText;
    for (int32_t cut : c.cuts) cutText += " " + std::to_string(cut);
    SCOPED_TRACE("factor " + std::to_string(c.factor) + ", taps " + std::to_string(c.tapCount) + ", cuts" + cutText);
    const std::vector<double> x = MakeSignal(static_cast<size_t>(c.inputs), static_cast<uint32_t>(c.tapCount));
    std::vector<double> h(static_cast<size_t>(c.tapCount));
    // The loop needs the very taps the engine uses: window kind 2, not normalised. With any other
    // design here the bits could not agree.
    ASSERT_EQ(DesignLowpass(UpsampleCutoff(c.factor), h.data(), c.tapCount, 2, 0), DSP_OK);
    FirState* loop = nullptr;
    ASSERT_EQ(CreateFirState(&loop, h.data(), c.tapCount, nullptr), DSP_OK);
    int32_t longest = 0;
    for (int32_t cut : c.cuts) longest = cut > longest ? cut : longest;
    UpsampleEngine engine;
    EngineStart(&engine, c.factor, c.tapCount, longest, ENGINE_DIRECT);
    // If the engine had settled on another path, the comparison below would say nothing about the
    // direct form.
    ASSERT_EQ(engine.path, ENGINE_PATH_DIRECT);
    const size_t outLength = x.size() * static_cast<size_t>(c.factor);
    std::vector<double> want(outLength, kSentinel), have(outLength, kSentinel);
    size_t at = 0;
    for (size_t b = 0; at < x.size(); ++b) {
      // Cuts of 1 over 3000 inputs make 3000 calls with a capacity of one sample, while a single
      // cut of 512 over 2000 makes three full blocks and one of 464.
      const int32_t n = std::min<int32_t>(c.cuts[b % c.cuts.size()], static_cast<int32_t>(x.size() - at));
      LoopBlock(loop, x.data() + at, n, c.factor, want.data() + at * static_cast<size_t>(c.factor));
      ASSERT_TRUE(EngineProcess(&engine, x.data() + at, n, have.data() + at * static_cast<size_t>(c.factor), c.factor));
      at += static_cast<size_t>(n);
    }
    EXPECT_TRUE(SameBits(have, want));
    EngineStop(&engine);
    FreeFirState(loop);
  }
}

// Refusals, in the order of checking, give the same status on every row and write nothing: not
// the output, not the scratch, not the state.
TEST_P(BlockRows, RefusalsInOrderWriteNothing) {
  const std::vector<double> h = MakeTaps(10, 5);
  std::vector<double> infTaps = h, nanTaps = h;
  // One bad tap sits in the middle and the other in the very last place, so a check that stops
  // early would miss the NaN.
  infTaps[3] = std::numeric_limits<double>::infinity();
  nanTaps[9] = std::numeric_limits<double>::quiet_NaN();
  const double in[4] = {1.0, -2.0, 3.0, 0.5};
  const int32_t need = FirUpsampleScratchSize(10, 3, 4);
  // Nine places back hold three whole groups of 3, which gives 10 + 3 + 4 = 17. The sum by hand
  // also fixes what "one short" means below: 16.
  ASSERT_EQ(need, 10 + 3 + 4);

  struct Case {
    const char* name;
    const std::vector<double>* taps;
    int feedOffGrid;  // 0 none, 1 a non-zero sample between groups, 2 a -0 there (accepted)
    bool nullState, nullIn, nullOut, nullScratch;
    int32_t n, factor, scratchLen;
    uint32_t kind;
    int32_t position;
    DspStatus expected;
  };
  const uint32_t K = FIR_STATE_KIND;
  // Several rows break more than one rule to pin the order of checks. "null scratch" also has n,
  // factor and scratch length 0, and must still answer null pointer; "n 0" also has factor 0 and
  // must answer bad size. In "places beyond int32", 2^30 samples times 4 make 2^32 places.
  const Case cases[] = {
      {"null state", &h, 0, true, false, false, false, 4, 3, need, K, -1, DSP_NULL_POINTER},
      {"null input", &h, 0, false, true, false, false, 4, 3, need, K, -1, DSP_NULL_POINTER},
      {"null output", &h, 0, false, false, true, false, 4, 3, need, K, -1, DSP_NULL_POINTER},
      {"null scratch", &h, 0, false, false, false, true, 0, 0, 0, 0, -1, DSP_NULL_POINTER},
      {"n 0", &h, 0, false, false, false, false, 0, 0, 0, 0, -1, DSP_BAD_SIZE},
      {"n -1", &h, 0, false, false, false, false, -1, 3, need, K, -1, DSP_BAD_SIZE},
      {"factor 0", &h, 0, false, false, false, false, 4, 0, need, 0, -1, DSP_BAD_FACTOR},
      {"factor -5", &h, 0, false, false, false, false, 4, -5, need, K, -1, DSP_BAD_FACTOR},
      {"places beyond int32", &h, 0, false, false, false, false, 1 << 30, 4, need, K, -1, DSP_BAD_SIZE},
      {"wrong kind", &h, 0, false, false, false, false, 4, 3, need, K ^ 1u, -1, DSP_WRONG_STATE},
      {"position out of range", &h, 0, false, false, false, false, 4, 3, need, K, 10, DSP_WRONG_STATE},
      {"negative position", &h, 0, false, false, false, false, 4, 3, need, K, -3, DSP_WRONG_STATE},
      {"scratch one short", &h, 0, false, false, false, false, 4, 3, need - 1, K, -1, DSP_BAD_SIZE},
      {"scratch negative", &h, 0, false, false, false, false, 4, 3, -1, K, -1, DSP_BAD_SIZE},
      {"infinite tap", &infTaps, 0, false, false, false, false, 4, 3, need, K, -1, DSP_NOT_EXACT},
      {"NaN tap", &nanTaps, 0, false, false, false, false, 4, 3, need, K, -1, DSP_NOT_EXACT},
      {"sample between groups", &h, 1, false, false, false, false, 4, 3, need, K, -1, DSP_NOT_EXACT},
      {"negative zero between groups", &h, 2, false, false, false, false, 4, 3, need, K, -1, DSP_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirState* state = nullptr;
    ASSERT_EQ(CreateFirState(&state, c.taps->data(), 10, nullptr), DSP_OK);
    double y = 0.0;
    // Three places: one whole group, so that the history is on the grid unless told otherwise.
    const double feed[3] = {0.75, c.feedOffGrid == 1 ? 0.25 : (c.feedOffGrid == 2 ? -0.0 : 0.0), 0.0};
    // Fed through the ordinary path while the state is still intact; the kind and the position are
    // changed only afterwards.
    for (double v : feed) ASSERT_EQ(FirOneSample(v, &y, state), DSP_OK);
    state->kind = c.kind;
    // A table value of -1 leaves the position alone, which is why the negative case uses -3. The
    // value 10 is the first one past the valid range 0 to 9 for ten taps.
    if (c.position >= 0 || c.position == -3) state->position = c.position;

    // Covers 368 bytes from the state's start: 128, then 80 for ten taps and 160 for a delay line
    // of twenty doubles. The sum is written by hand and has to follow the state's layout.
    std::vector<unsigned char> before(static_cast<size_t>(128 + 8 * 10 + 16 * 10));
    // Copied after the planted changes, so the comparison below sees only what the call itself
    // did.
    std::memcpy(before.data(), state, before.size());
    std::vector<double> out(64, kSentinel), scratch(64, kSentinel);
    const DspStatus status =
        FirUpsampleBlock(c.nullState ? nullptr : state, c.nullIn ? nullptr : in, c.n, c.factor,
                         c.nullOut ? nullptr : out.data(), c.nullScratch ? nullptr : scratch.data(), c.scratchLen);
    EXPECT_EQ(status, c.expected) << DspStatusName(status);
    if (c.expected != DSP_OK) {
      for (double v : out) EXPECT_EQ(v, kSentinel);
      for (double v : scratch) EXPECT_EQ(v, kSentinel);
      EXPECT_EQ(std::memcmp(before.data(), state, before.size()), 0) << "the state changed";
    } else {
      // Accepted: -0 between the groups adds nothing, so the loop gives the same bits.
      FirState* loop = nullptr;
      ASSERT_EQ(CreateFirState(&loop, c.taps->data(), 10, nullptr), DSP_OK);
      // The same three places, -0.0 included, go into the reference, so both states enter the
      // block with the same delay line.
      for (double v : feed) ASSERT_EQ(FirOneSample(v, &y, loop), DSP_OK);
      std::vector<double> want(12);
      LoopBlock(loop, in, 4, 3, want.data());
      // Four inputs times factor 3 make 12 outputs; the rest of the 64 places are not looked at
      // here.
      EXPECT_TRUE(SameBits(out.data(), want.data(), 12));
      EXPECT_EQ(StateDiff(state, loop), "");
      FreeFirState(loop);
    }
    // The planted kind is undone before the state goes to FreeFirState; a planted position stays.
    state->kind = FIR_STATE_KIND;
    FreeFirState(state);
  }
}

// The upper end of Range is exclusive, so this covers each row number below the count. The row's
// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, BlockRows, ::testing::Range<int32_t>(0, DSP_VARIANT_COUNT),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(DspVariantName(info.param));
                         });

TEST(FirUpsampleScratchSize, TapsPlusWholeGroupsBackPlusTheBlock) {
  for (int32_t taps : {1, 2, 15, 16, 17, 4096, 16384}) {
    for (int32_t factor : {1, 2, 3, 16, 200}) {
      for (int32_t n : {1, 7, 512}) {
        SCOPED_TRACE(std::to_string(taps) + " taps, factor " + std::to_string(factor) + ", n " + std::to_string(n));
        // The deepest input any output of the first group reaches, counted in whole groups back.
        int32_t back = 0;
        while (static_cast<int64_t>(back + 1) * factor <= taps - 1) ++back;
        EXPECT_EQ(FirUpsampleScratchSize(taps, factor, n), taps + back + n);
      }
    }
  }
  EXPECT_EQ(FirUpsampleScratchSize(0, 2, 8), -1);
  EXPECT_EQ(FirUpsampleScratchSize(16, 0, 8), -1);
  EXPECT_EQ(FirUpsampleScratchSize(16, 2, 0), -1);
  EXPECT_EQ(FirUpsampleScratchSize(-1, -1, -1), -1);
  EXPECT_EQ(FirUpsampleScratchSize(INT32_MAX, 1, 1), -1);
  // One too many: 1073741823 taps, 1073741822 groups back and 3 samples add up to 2147483648, just
  // past INT32_MAX.
  EXPECT_EQ(FirUpsampleScratchSize(INT32_MAX / 2, 1, 3), -1);
  EXPECT_EQ(FirUpsampleScratchSize(1, 1, INT32_MAX), -1);
  // The largest size that is still accepted: 1 tap, no group back and INT32_MAX - 1 samples add up
  // to exactly INT32_MAX.
  EXPECT_EQ(FirUpsampleScratchSize(1, 1, INT32_MAX - 1), INT32_MAX);
}

}  // namespace
