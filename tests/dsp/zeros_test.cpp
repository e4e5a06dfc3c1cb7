// Zero insertion: placement at k * factor + phase, the order of its checks, nothing written on
// refusal, and the phase left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/dsp.h"

namespace {

// Checks zero insertion from three sides: small results written out in full, a sweep that
// recomputes each output place from its index, and refused calls. Output buffers are filled with
// kSentinel beforehand, a value no test uses as a sample, so an untouched place can be told from a
// written zero. That is how the tests see both writes past the reported length and writes made by
// a call that fails.
constexpr double kSentinel = -777.0;

TEST(InsertZeros, DocumentedCases) {
  const double src[2] = {1.5, -2.5};
  struct Case {
    const char* name;
    int32_t factor, phase;
    std::vector<double> expected;
  };
  // Sample k lands at k * factor + phase: with factor 3 and phase 2, the second sample (k = 1)
  // goes to place 5, the last of six.
  const Case cases[] = {
      {"phase 0", 3, 0, {1.5, 0, 0, -2.5, 0, 0}},
      {"phase 2", 3, 2, {0, 0, 1.5, 0, 0, -2.5}},
      {"factor 1 copies", 1, 0, {1.5, -2.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The longest result takes six places, so at least two sentinels remain behind it.
    std::vector<double> dst(8, kSentinel);
    int32_t dstLen = -1;
    const int32_t phase = c.phase;
    EXPECT_EQ(InsertZeros(src, 2, dst.data(), &dstLen, c.factor, &phase), DSP_OK);
    EXPECT_EQ(dstLen, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(phase, c.phase);
    EXPECT_EQ(std::vector<double>(dst.begin(), dst.begin() + dstLen), c.expected);
    for (size_t i = static_cast<size_t>(dstLen); i < dst.size(); ++i) EXPECT_EQ(dst[i], kSentinel);
  }
}

TEST(InsertZeros, EverySampleAtItsPlaceAndZerosElsewhere) {
  for (int32_t srcLen : {1, 3, 17}) {
    for (int32_t factor : {1, 2, 5, 200}) {
      // First, middle and last valid phase; for factor 1 all three are 0.
      for (int32_t phase : {0, factor / 2, factor - 1}) {
        SCOPED_TRACE("srcLen " + std::to_string(srcLen) + ", factor " + std::to_string(factor) + ", phase " +
                     std::to_string(phase));
        std::vector<double> src(static_cast<size_t>(srcLen));
        // Samples start at 1, so none can pass for an inserted zero, and all differ, so a swapped
        // pair shows.
        for (int32_t k = 0; k < srcLen; ++k) src[static_cast<size_t>(k)] = k + 1.0;
        const size_t total = static_cast<size_t>(srcLen) * static_cast<size_t>(factor);
        std::vector<double> dst(total + 3, kSentinel);
        int32_t dstLen = -1;
        ASSERT_EQ(InsertZeros(src.data(), srcLen, dst.data(), &dstLen, factor, &phase), DSP_OK);
        EXPECT_EQ(dstLen, static_cast<int32_t>(total));
        int misplaced = 0;
        for (size_t i = 0; i < total; ++i) {
          // Runs the placement backwards: the remainder gives the phase and the quotient the
          // sample. With factor 5 and phase 2, place 12 has remainder 2 and holds src[2].
          const bool isSample = static_cast<int32_t>(i % factor) == phase;
          const double expected = isSample ? src[i / factor] : 0.0;
          // Counted rather than reported one by one, since the largest case has 17 * 200 = 3400
          // places.
          if (dst[i] != expected) ++misplaced;
        }
        EXPECT_EQ(misplaced, 0);
        for (size_t i = total; i < dst.size(); ++i) EXPECT_EQ(dst[i], kSentinel);
      }
    }
  }
}

TEST(InsertZeros, ChecksInOrderAndWritesNothingOnFailure) {
  const double src[2] = {1.0, 2.0};
  struct Case {
    const char* name;
    bool nullSrc, nullDst, nullDstLen, nullPhase;
    int32_t srcLen, factor, phase;
    DspStatus expected;
  };
  // Rows with several bad arguments fix the order: pointers, srcLen, factor, phase, then the
  // product. 2^16 * 2^15 is 2^31, one more than int32_t holds. INT32_MAX with factor 2 would
  // overflow too, but its phase of 2 is reported first.
  const Case cases[] = {
      {"null src", true, false, false, false, 2, 3, 0, DSP_NULL_POINTER},
      {"null dst", false, true, false, false, 2, 3, 0, DSP_NULL_POINTER},
      {"null dstLen", false, false, true, false, 2, 3, 0, DSP_NULL_POINTER},
      {"null phase before every other check", false, false, false, true, 0, 0, 0, DSP_NULL_POINTER},
      {"srcLen 0 before factor", false, false, false, false, 0, 0, 0, DSP_BAD_SIZE},
      {"srcLen -1", false, false, false, false, -1, 3, 0, DSP_BAD_SIZE},
      {"srcLen INT32_MIN", false, false, false, false, INT32_MIN, 3, 0, DSP_BAD_SIZE},
      {"factor 0 before phase", false, false, false, false, 2, 0, -5, DSP_BAD_FACTOR},
      {"factor -3", false, false, false, false, 2, -3, 0, DSP_BAD_FACTOR},
      {"phase -1", false, false, false, false, 2, 3, -1, DSP_BAD_PHASE},
      {"phase equal to factor", false, false, false, false, 2, 3, 3, DSP_BAD_PHASE},
      {"factor 1 with phase 1", false, false, false, false, 2, 1, 1, DSP_BAD_PHASE},
      {"product beyond int32", false, false, false, false, 1 << 16, 1 << 15, 0, DSP_BAD_SIZE},
      {"largest lengths", false, false, false, false, INT32_MAX, INT32_MAX, 0, DSP_BAD_SIZE},
      {"phase checked before the product", false, false, false, false, INT32_MAX, 2, 2, DSP_BAD_PHASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double dst[8];
    for (double& v : dst) v = kSentinel;
    int32_t dstLen = -99;
    const int32_t phase = c.phase;
    // src has two samples and dst eight places whatever lengths a row claims, so the huge ones
    // have to be refused before any sample is touched.
    EXPECT_EQ(InsertZeros(c.nullSrc ? nullptr : src, c.srcLen, c.nullDst ? nullptr : dst,
                          c.nullDstLen ? nullptr : &dstLen, c.factor, c.nullPhase ? nullptr : &phase),
              c.expected);
    // The length stays at its starting value too, so a caller cannot read a result length from a
    // refused call.
    EXPECT_EQ(dstLen, -99);
    EXPECT_EQ(phase, c.phase);
    for (double v : dst) EXPECT_EQ(v, kSentinel);
  }
}

}  // namespace
