// Status names, the aligned allocator over the heap pointers, and the variant index.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "tests/dsp/heap_spy.h"

namespace {

// Pins which status numbers have names, what the aligned allocator asks of the heap and hands
// back, and which implementation row can be active. Each allocator test sets up a HeapSpy before
// its first call, then reads requested sizes, call counts and live blocks from it. The variant
// tests share the active row, which outlives a single test: one expects it as chosen at load, the
// other forces rows and has to put the first one back.
constexpr size_t kWord = sizeof(void*);

TEST(DspStatusName, NamesEveryStatusAndNothingElse) {
  struct Case {
    int32_t status;  // the code as it travels, so that the table pins the numbers too
    const char* name;
  };
  // The DSP_UNKNOWN rows sit in gaps and just past the ends of the named codes: -32 and -34 lie
  // between named neighbours, -38 follows the lowest and 1 lies above zero.
  const Case cases[] = {
      {0, "DSP_OK"},          {-6, "DSP_BAD_SIZE"},     {-8, "DSP_NULL_POINTER"},
      {-9, "DSP_NO_MEMORY"},  {-17, "DSP_WRONG_STATE"}, {-26, "DSP_BAD_TAP_COUNT"},
      {-30, "DSP_BAD_PHASE"}, {-31, "DSP_BAD_FACTOR"},  {-33, "DSP_NOT_EXACT"},
      {-35, "DSP_BAD_RATE"},  {-36, "DSP_BAD_PRESET"},  {-37, "DSP_TOO_LONG"},
      {-32, "DSP_UNKNOWN"},   {-34, "DSP_UNKNOWN"},     {-38, "DSP_UNKNOWN"},     {1, "DSP_UNKNOWN"},
      {-1, "DSP_UNKNOWN"},    {-7, "DSP_UNKNOWN"},      {INT32_MIN, "DSP_UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_STREQ(DspStatusName(static_cast<DspStatus>(c.status)), c.name);
  }
}

TEST(AlignedAlloc, BlocksAreAlignedAndKeepTheRawAddressBelow) {
  HeapSpy heap;
  // Sizes just below, at and above 64 show that the padding does not depend on the size being a
  // multiple of the alignment.
  for (int32_t size : {1, 7, 8, 63, 64, 65, 1000, 4096, 100001}) {
    SCOPED_TRACE(size);
    void* block = AlignedAlloc(size);
    ASSERT_NE(block, nullptr);
    // The request covers the block, up to 63 bytes of alignment shift and one word for the raw
    // address. With 8-byte pointers a size of 1 asks for 73 bytes.
    EXPECT_EQ(heap.lastSize(), static_cast<size_t>(size) + 64 + kWord);
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    EXPECT_EQ(start % 64, 0u);
    void* raw;
    std::memcpy(&raw, reinterpret_cast<const char*>(block) - kWord, kWord);
    const uintptr_t rawAddress = reinterpret_cast<uintptr_t>(raw);
    // The word below holds an address between w and 63 + w bytes lower.
    EXPECT_GE(start - rawAddress, kWord);
    // With 8-byte words the gap is at most 71 of the 72 padding bytes, so the block's end stays
    // inside the allocation.
    EXPECT_LE(start - rawAddress, 63 + kWord);
    // Filling comes before the free on purpose: the raw address lies below the block, so writing
    // every byte of it must not disturb what the free needs.
    std::memset(block, 0xA5, static_cast<size_t>(size));  // the whole block is usable
    AlignedFree(block);
  }
  EXPECT_EQ(heap.live(), 0);
}

TEST(AlignedAlloc, EmptyOrUnfittingRequestsNeverReachTheHeap) {
  HeapSpy heap;
  EXPECT_EQ(AlignedAlloc(0), nullptr);
  EXPECT_EQ(AlignedAlloc(-1), nullptr);
  EXPECT_EQ(AlignedAlloc(INT32_MIN), nullptr);
  EXPECT_EQ(AllocValues(0), nullptr);
  EXPECT_EQ(AllocValues(-1), nullptr);
  // The first count refused for its size: 8 * 2^29 is 2^32 bytes. One value fewer is still passed
  // on, as the next test shows where size_t is wide enough.
  EXPECT_EQ(AllocValues(int32_t{1} << 29), nullptr);
  EXPECT_EQ(AllocValues(INT32_MAX), nullptr);
  EXPECT_EQ(heap.allocs(), 0);
}

TEST(AllocValues, AsksForEightBytesPerValueWithoutOverflow) {
  HeapSpy heap(1);  // every allocation fails: only the requested sizes are looked at
  // The counts straddle 2^31 bytes: (1 << 28) - 1 values take 2^31 - 8 bytes and 1 << 28 take
  // exactly 2^31, which a signed 32-bit product could not hold.
  for (int32_t count : {1, 3, 1 << 20, (1 << 28) - 1, 1 << 28, (1 << 29) - 1}) {
    SCOPED_TRACE(count);
    // The spy's count runs on through the loop, so each pass compares against its own starting
    // point.
    const int before = heap.allocs();
    EXPECT_EQ(AllocValues(count), nullptr);
    const uint64_t padded = uint64_t{8} * static_cast<uint64_t>(count) + 64 + kWord;
    if (padded <= SIZE_MAX) {
      EXPECT_EQ(heap.allocs(), before + 1);
      EXPECT_EQ(heap.lastSize(), static_cast<size_t>(padded));
    } else {
      EXPECT_EQ(heap.allocs(), before);  // a padded size beyond size_t is refused outright
    }
  }
}

TEST(AlignedAlloc, LargestSignedSizeIsPaddedWithoutWrapping) {
  HeapSpy heap(1);
  EXPECT_EQ(AlignedAlloc(INT32_MAX), nullptr);
  ASSERT_EQ(heap.allocs(), 1);
  // Widening to size_t before adding matters: INT32_MAX + 72 is 2147483719, beyond int32_t.
  EXPECT_EQ(heap.lastSize(), static_cast<size_t>(INT32_MAX) + 64 + kWord);
}

TEST(AlignedAlloc, ExhaustedHeapYieldsNull) {
  HeapSpy heap(1);
  EXPECT_EQ(AlignedAlloc(16), nullptr);
  EXPECT_EQ(AllocValues(16), nullptr);
  // Both requests are counted although they failed, which tells an exhausted heap from a request
  // refused before reaching it.
  EXPECT_EQ(heap.allocs(), 2);
}

TEST(AlignedFree, NullIsIgnoredAndABlockGoesBackOnce) {
  HeapSpy heap;
  AlignedFree(nullptr);
  EXPECT_EQ(heap.frees(), 0);
  double* values = AllocValues(5);
  ASSERT_NE(values, nullptr);
  AlignedFree(values);
  EXPECT_EQ(heap.frees(), 1);
  EXPECT_EQ(heap.live(), 0);
}

TEST(DspVariant, LoadChoosesTheHighestRowThisProcessorRuns) {
  // Holds only while no earlier test has left another row forced.
  const int32_t atLoad = DspVariantIndex();
  int32_t highest = -1;
  for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
    // Rows are tried in ascending order, so the last one that runs wins.
    if (DspVariantRunsHere(row)) highest = row;
  }
  EXPECT_EQ(atLoad, highest) << "chosen at load: " << DspVariantName(atLoad);
  EXPECT_TRUE(DspVariantRunsHere(DSP_VARIANT_GENERIC));
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_TRUE(DspVariantRunsHere(DSP_VARIANT_SSE2));  // the floor of every x86 build
  EXPECT_GE(atLoad, DSP_VARIANT_SSE2);
#endif
  // The 256-bit row runs only where AVX2 does; it must agree with what the compiler's own
  // detection says about this processor.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  __builtin_cpu_init();
  EXPECT_EQ(DspVariantRunsHere(DSP_VARIANT_AVX2), __builtin_cpu_supports("avx2") != 0);
#endif
  std::printf("[ rows     ] chosen at load: %s\n", DspVariantName(atLoad));
  for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
    if (!DspVariantRunsHere(row))
      std::printf("[ rows     ] skipped, not run by this processor: %s\n", DspVariantName(row));
  }
}

TEST(DspVariant, OnlyRowsThatExistAndRunHereCanBeForced) {
  const int32_t atLoad = DspVariantIndex();
  // DSP_VARIANT_COUNT is the first index past the table. A refused index must also leave the
  // active row alone.
  for (int32_t bad : {-1, static_cast<int32_t>(DSP_VARIANT_COUNT), 1000, INT32_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DspVariantRunsHere(bad));
    EXPECT_FALSE(DspForceVariant(bad));
    EXPECT_EQ(DspVariantIndex(), atLoad);
    EXPECT_STREQ(DspVariantName(bad), "unknown");
  }
  for (int32_t row = 0; row < DSP_VARIANT_COUNT; ++row) {
    SCOPED_TRACE(DspVariantName(row));
    EXPECT_EQ(DspForceVariant(row), DspVariantRunsHere(row));
    EXPECT_EQ(DspVariantIndex(), DspVariantRunsHere(row) ? row : atLoad);
    // Going back after every row lets the check above expect atLoad whenever the next row is
    // refused, and leaves the load-time choice in place for later tests.
    ASSERT_TRUE(DspForceVariant(atLoad));
  }
  EXPECT_STREQ(DspVariantName(DSP_VARIANT_GENERIC), "generic");
  EXPECT_STREQ(DspVariantName(DSP_VARIANT_SSE2), "sse2");
  EXPECT_STREQ(DspVariantName(DSP_VARIANT_AVX2), "avx2");
}

}  // namespace
