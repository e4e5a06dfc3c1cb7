// FIR state creation and release, its block layout, and the single-sample filter against a direct
// convolution written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "tests/dsp/heap_spy.h"

namespace {

// Runs FIR states from creation to release: MakeState builds one, Filter pushes samples through it
// one call at a time, and FreeFirState ends it. A state carries its delay line and position from
// call to call, so the outputs depend on every earlier input. Results are compared exactly, with
// hand-worked sequences or with DirectConvolution. Tests that count heap calls construct a HeapSpy
// first, since it swaps process-wide pointers and zeroes its counters. kUntouched is only
// compared, never dereferenced: finding it unchanged shows that a refused creation stored nothing.
FirState* const kUntouched = reinterpret_cast<FirState*>(uintptr_t{0x5A5A5A50});

// Uses EXPECT, not ASSERT, because it returns a value; on failure the state can come back null, so
// callers check it before use. The caller releases the result with FreeFirState.
FirState* MakeState(const std::vector<double>& h, const std::vector<double>* history = nullptr) {
  FirState* state = nullptr;
  EXPECT_EQ(
      CreateFirState(&state, h.data(), static_cast<int32_t>(h.size()), history != nullptr ? history->data() : nullptr),
      DSP_OK);
  return state;
}

std::vector<double> Filter(FirState* state, const std::vector<double>& inputs) {
  std::vector<double> out;
  for (double x : inputs) {
    // A call that reports success without writing its output would leave -1 in the results.
    double y = -1.0;
    EXPECT_EQ(FirOneSample(x, &y, state), DSP_OK);
    out.push_back(y);
  }
  return out;
}

TEST(CreateFirState, RefusalsInOrderLeaveTheCallersPointer) {
  const double h[3] = {1.0, 2.0, 3.0};
  struct Case {
    const char* name;
    bool nullState;
    bool nullTaps;
    int32_t tapCount;
    DspStatus expected;
  };
  const Case cases[] = {
      {"null state", true, false, 3, DSP_NULL_POINTER},
      {"null taps", false, true, 3, DSP_NULL_POINTER},
      {"null taps before tap count", false, true, 0, DSP_NULL_POINTER},
      {"tap count 0", false, false, 0, DSP_BAD_TAP_COUNT},
      {"tap count -1", false, false, -1, DSP_BAD_TAP_COUNT},
      {"tap count INT32_MIN", false, false, INT32_MIN, DSP_BAD_TAP_COUNT},
      {"block beyond int32", false, false, 1 << 27, DSP_NO_MEMORY},
      {"tap count INT32_MAX", false, false, INT32_MAX, DSP_NO_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeapSpy heap;
    FirState* state = kUntouched;
    EXPECT_EQ(CreateFirState(c.nullState ? nullptr : &state, c.nullTaps ? nullptr : h, c.tapCount, nullptr),
              c.expected);
    EXPECT_EQ(state, kUntouched);
    EXPECT_EQ(heap.allocs(), 0);  // refused before the heap is asked
  }
}

TEST(CreateFirState, ExhaustedHeapIsNoMemory) {
  // Fails the first allocation and, by the default failCount, those after it; a count of 1 below
  // therefore also shows that creation does not retry.
  HeapSpy heap(1);
  const double h[2] = {0.5, 0.5};
  FirState* state = kUntouched;
  EXPECT_EQ(CreateFirState(&state, h, 2, nullptr), DSP_NO_MEMORY);
  EXPECT_EQ(state, kUntouched);
  EXPECT_EQ(heap.allocs(), 1);
}

TEST(CreateFirState, OneAlignedBlockWithRecordReversedTapsAndDelayLine) {
  // Odd counts leave 8 bytes of padding after the taps, even counts none.
  for (int32_t n : {1, 2, 3, 16, 17}) {
    SCOPED_TRACE(n);
    HeapSpy heap;
    std::vector<double> h(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) h[static_cast<size_t>(i)] = i + 0.25;
    FirState* state = MakeState(h);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(heap.allocs(), 1);
    const uintptr_t base = reinterpret_cast<uintptr_t>(state);
    EXPECT_EQ(base % 64, 0u);
    EXPECT_EQ(state->kind, FIR_STATE_KIND);
    EXPECT_EQ(state->tapCount, n);
    EXPECT_EQ(state->position, 0);
    EXPECT_EQ(state->ownsMemory, 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state->taps), base + kFirTapsOffset);
    // Tap bytes rounded up to a multiple of 16: 3 taps take 24 bytes, so (24 + 15) / 16 * 16 = 32;
    // 2 taps stay at 16.
    const uintptr_t tapsArea = (8 * static_cast<uintptr_t>(n) + 15) / 16 * 16;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state->delayLine), base + kFirTapsOffset + tapsArea);
    // The spy records the raw request, so 64 bytes and one pointer come off before the comparison.
    // What remains must hold 16 bytes, two doubles, of delay line per tap.
    const size_t requested = heap.lastSize() - 64 - sizeof(void*);
    EXPECT_GE(requested, kFirTapsOffset + tapsArea + 16 * static_cast<size_t>(n));
    // For n = 3, h is 0.25, 1.25, 2.25 and the block holds 2.25, 1.25, 0.25.
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(state->taps[i], h[static_cast<size_t>(n - 1 - i)]);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(state->delayLine[i], 0.0);
    EXPECT_EQ(FreeFirState(state), DSP_OK);
    EXPECT_EQ(heap.live(), 0);
  }
}

TEST(CreateFirState, KindTagSpellsFI13) {
  const unsigned char expected[4] = {'F', 'I', '1', '3'};
  for (int i = 0; i < 4; ++i) EXPECT_EQ((FIR_STATE_KIND >> (24 - 8 * i)) & 0xFFu, expected[i]);
}

TEST(FreeFirState, RefusesWhatItDidNotMake) {
  HeapSpy heap;
  EXPECT_EQ(FreeFirState(nullptr), DSP_NULL_POINTER);
  FirState foreign{};
  foreign.kind = 0x12345678u;
  // Claims ownership, so that the wrong kind alone has to stop the release of a stack object.
  foreign.ownsMemory = 1;
  EXPECT_EQ(FreeFirState(&foreign), DSP_WRONG_STATE);
  FirState borrowed{};
  borrowed.kind = FIR_STATE_KIND;
  // The right kind without ownership is accepted, yet nothing may reach the heap.
  borrowed.ownsMemory = 0;
  EXPECT_EQ(FreeFirState(&borrowed), DSP_OK);
  EXPECT_EQ(heap.frees(), 0);
}

TEST(FirOneSample, DocumentedSequences) {
  struct Case {
    const char* name;
    std::vector<double> taps, inputs, outputs;
  };
  // All values are exact in binary, so equality is fair. With taps 0.5, 0.5 the first output is
  // 0.5 * 2 + 0.5 * 0 = 1 and the second 0.5 * 4 + 0.5 * 2 = 3.
  const Case cases[] = {
      {"impulse response in order", {1, 2, 3}, {1, 0, 0, 0}, {1, 2, 3, 0}},
      {"single tap scales", {-2.5}, {1, 4, -3, 0.5}, {-2.5, -10, 7.5, -1.25}},
      {"seamless across the wrap", {0.5, 0.5}, {2, 4, 6, 8}, {1, 3, 5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirState* state = MakeState(c.taps);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Filter(state, c.inputs), c.outputs);
    // The position wraps at the tap count: 4 inputs through 3 taps leave it at 4 % 3 = 1.
    EXPECT_EQ(state->position, static_cast<int32_t>(c.inputs.size() % c.taps.size()));
    FreeFirState(state);
  }
}

// y[n] = sum over j of h[j] * x[n - j], oldest term first; x before the first input comes from the
// given history (element k = k + 1 samples before), or is 0.
std::vector<double> DirectConvolution(const std::vector<double>& h, const std::vector<double>& x,
                                      const std::vector<double>* history) {
  const int n = static_cast<int>(h.size());
  std::vector<double> y;
  for (int i = 0; i < static_cast<int>(x.size()); ++i) {
    double sum = 0.0;
    // The order of the terms matters: floating-point addition is not associative, and callers
    // compare the sums with ==.
    for (int j = n - 1; j >= 0; --j) {
      const int at = i - j;
      // With 3 taps, i = 0 and j = 2 give at = -2, which reads history element 1. The deepest read
      // is element n - 2, so element n - 1 is never used.
      const double v =
          at >= 0 ? x[static_cast<size_t>(at)] : (history != nullptr ? (*history)[static_cast<size_t>(-at - 1)] : 0.0);
      sum = sum + h[static_cast<size_t>(j)] * v;
    }
    y.push_back(sum);
  }
  return y;
}

TEST(FirOneSample, IsTheDirectConvolutionWithZeroOrGivenHistory) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  for (int n : {1, 2, 3, 7, 16, 33}) {
    for (bool withHistory : {false, true}) {
      SCOPED_TRACE("taps " + std::to_string(n) + (withHistory ? ", given history" : ", zero history"));
      // 3n + 5 inputs take the position past the wrap at least three times.
      std::vector<double> h(static_cast<size_t>(n)), d(static_cast<size_t>(n)), x(static_cast<size_t>(3 * n + 5));
      for (double& v : h) v = dist(rng);
      for (double& v : d) v = dist(rng);
      for (double& v : x) v = dist(rng);
      FirState* state = MakeState(h, withHistory ? &d : nullptr);
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(Filter(state, x), DirectConvolution(h, x, withHistory ? &d : nullptr));
      FreeFirState(state);
    }
  }
}

TEST(FirOneSample, LastHistoryElementAndCallersTapsDoNotMatter) {
  const int n = 5;
  std::vector<double> h = {0.1, -0.2, 0.3, 0.4, -0.5};
  const std::vector<double> saved = h;
  std::vector<double> d1 = {1, 2, 3, 4, 5};
  std::vector<double> d2 = d1;
  // Element 4 lies 5 samples before the first input, while 5 taps reach back only 4; if it were
  // used, the outputs of b would differ from those of a.
  d2[n - 1] = 1e9;
  FirState* a = MakeState(h, &d1);
  FirState* b = MakeState(h, &d2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  h.assign(h.size(), std::nan(""));  // the states hold their own copies
  // A NaN read from the caller's arrays would spread into the sums and fail the comparisons, as
  // NaN equals nothing. The expected values therefore come from saved and a fresh history.
  d1.assign(d1.size(), std::nan(""));
  h.clear();
  h.shrink_to_fit();
  const std::vector<double> x = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6};
  const std::vector<double> ya = Filter(a, x);
  EXPECT_EQ(ya, Filter(b, x));
  const std::vector<double> history = {1, 2, 3, 4, 5};
  EXPECT_EQ(ya, DirectConvolution(saved, x, &history));
  FreeFirState(a);
  FreeFirState(b);
}

TEST(FirOneSample, RefusalsChangeNeitherOutputNorState) {
  const std::vector<double> h = {1, 2, 3};
  FirState* state = MakeState(h);
  ASSERT_NE(state, nullptr);
  double y = 42.0;
  EXPECT_EQ(FirOneSample(1.0, nullptr, state), DSP_NULL_POINTER);
  EXPECT_EQ(FirOneSample(1.0, &y, nullptr), DSP_NULL_POINTER);
  EXPECT_EQ(state->position, 0);

  // A shallow copy: it shares the taps and delay line with state, so only state is freed.
  FirState foreign = *state;
  foreign.kind = 0;
  EXPECT_EQ(FirOneSample(1.0, &y, &foreign), DSP_WRONG_STATE);
  // A tagged record whose fields cannot belong to a made state is refused the same way.
  struct Broken {
    const char* name;
    int32_t tapCount, position;
    bool nullTaps;
  };
  // Each row breaks one rule of a made state: at least one tap, a position from 0 to tapCount - 1,
  // and taps that are not null.
  const Broken broken[] = {
      {"position at tap count", 3, 3, false},
      {"negative position", 3, -1, false},
      {"tap count 0", 0, 0, false},
      {"null taps", 3, 0, true},
  };
  for (const Broken& c : broken) {
    SCOPED_TRACE(c.name);
    FirState bad = *state;
    bad.tapCount = c.tapCount;
    bad.position = c.position;
    if (c.nullTaps) bad.taps = nullptr;
    EXPECT_EQ(FirOneSample(1.0, &y, &bad), DSP_WRONG_STATE);
  }
  EXPECT_EQ(y, 42.0);
  EXPECT_EQ(state->position, 0);
  EXPECT_EQ(Filter(state, {1, 0, 0}), (std::vector<double>{1, 2, 3}));  // the history was not touched
  FreeFirState(state);
}

}  // namespace
