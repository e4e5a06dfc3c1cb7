// Lowpass design: argument checks, the documented small designs, exact properties, and agreement
// with the closed windowed-sinc formula evaluated in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "tests/dsp/heap_spy.h"

namespace {

const long double kPiL = 3.141592653589793238462643383279502884L;
// Put in every tap before a design, so the failure tests can tell that nothing was written.
constexpr double kSentinel = 12345.5;
const double kCutoffBelowQuarter = 0.24999999;  // the cutoff used for an up factor of 2

// Closed-form window weight at position n of N (symmetric; 1 at the centre of every window).
long double WindowWeight(int32_t kind, int32_t n, int32_t N) {
  // Runs from 0 at the first tap to 1 at the last. N must be at least 2, or the division is by
  // zero.
  const long double x = static_cast<long double>(n) / (N - 1);
  switch (kind) {
    // A triangle: five taps give 0, 0.5, 1, 0.5, 0.
    case 0: return 1.0L - std::fabs(1.0L - 2.0L * x);
    case 1: {
      const long double c = std::cos(kPiL / (N - 1));
      // This a depends on N and makes the weight vanish at the second and the second-last tap as
      // well as at the ends. For N = 5, c squared is 0.5 and a is 0.5, so n = 1 gives 0.25 - 0 -
      // 0.25 = 0.
      const long double a = 1.0L / (4.0L * c * c);
      return (1.0L - a) / 2.0L - 0.5L * std::cos(2.0L * kPiL * x) + (a / 2.0L) * std::cos(4.0L * kPiL * x);
    }
    case 2: return 0.54L - 0.46L * std::cos(2.0L * kPiL * x);
    case 3: return 0.5L - 0.5L * std::cos(2.0L * kPiL * x);
    default: return 1.0L;
  }
}

// h[n] = w[n] * sin(2*pi*fc*t) / (pi*t), t = (N - 1)/2 - n; 2*fc at t = 0. Also gives the sum of all h[n].
std::vector<long double> ReferenceDesign(double cutoff, int32_t N, int32_t kind, long double* sumOut = nullptr) {
  std::vector<long double> h(static_cast<size_t>(N));
  const long double fc = cutoff;
  long double sum = 0.0L;
  for (int32_t n = 0; n < N; ++n) {
    // Whole numbers for odd N and halves for even N, both exact in floating point, so t == 0 is
    // met only at the centre tap of an odd design: N = 5 runs from 2 to -2, N = 6 from 2.5 to
    // -2.5.
    const long double t = (N - 1) / 2.0L - n;
    const long double sinc = t == 0.0L ? 2.0L * fc : std::sin(2.0L * kPiL * fc * t) / (kPiL * t);
    h[static_cast<size_t>(n)] = WindowWeight(kind, n, N) * sinc;
    sum += h[static_cast<size_t>(n)];
  }
  if (sumOut != nullptr) *sumOut = sum;
  return h;
}

std::vector<double> Design(double cutoff, int32_t N, int32_t kind, int32_t normalise, DspStatus* status) {
  // Sized by N, so this helper can't serve the cases with a negative count; those call
  // DesignLowpass directly.
  std::vector<double> taps(static_cast<size_t>(N), kSentinel);
  *status = DesignLowpass(cutoff, taps.data(), N, kind, normalise);
  return taps;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DesignLowpass, ChecksInOrderAndWritesNothingOnFailure) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    bool nullTaps;
    double cutoff;
    int32_t tapCount;
    int32_t kind;
    DspStatus expected;
  };
  // Rows named "before" break two rules at once and expect the status of the one checked first.
  // The last row has valid arguments but a huge tap count, and its refusal shares the status of a
  // null array.
  const Case cases[] = {
      {"null taps before tap count", true, 0.2, 4, 2, DSP_NULL_POINTER},
      {"null taps before cutoff", true, 0.0, 5, 2, DSP_NULL_POINTER},
      {"tap count 4", false, 0.2, 4, 2, DSP_BAD_SIZE},
      {"tap count 0", false, 0.2, 0, 2, DSP_BAD_SIZE},
      {"tap count -1", false, 0.2, -1, 2, DSP_BAD_SIZE},
      {"tap count INT32_MIN", false, 0.2, INT32_MIN, 2, DSP_BAD_SIZE},
      {"tap count before cutoff", false, 0.5, 4, 2, DSP_BAD_SIZE},
      {"cutoff 0", false, 0.0, 5, 2, DSP_BAD_SIZE},
      {"cutoff 0.5", false, 0.5, 5, 2, DSP_BAD_SIZE},
      {"cutoff negative", false, -0.1, 5, 2, DSP_BAD_SIZE},
      {"cutoff -0.0", false, -0.0, 5, 2, DSP_BAD_SIZE},
      {"cutoff NaN", false, nan, 5, 2, DSP_BAD_SIZE},
      {"cutoff infinite", false, inf, 5, 2, DSP_BAD_SIZE},
      {"cutoff before scratch", false, 0.5, INT32_MAX, 2, DSP_BAD_SIZE},
      {"scratch too large", false, 0.2, INT32_MAX, 2, DSP_NULL_POINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only eight places, so the INT32_MAX rows depend on the design refusing before it writes a
    // tap.
    double taps[8];
    for (double& v : taps) v = kSentinel;
    EXPECT_EQ(DesignLowpass(c.cutoff, c.nullTaps ? nullptr : taps, c.tapCount, c.kind, 0), c.expected);
    for (double v : taps) EXPECT_EQ(v, kSentinel);
  }
}

TEST(DesignLowpass, NoScratchMemoryIsANullPointerWithNothingWritten) {
  HeapSpy heap(1);
  DspStatus status;
  const std::vector<double> taps = Design(0.2, 8, 2, 1, &status);
  EXPECT_EQ(status, DSP_NULL_POINTER);
  // Design builds a vector of its own as well, so a count of one means that the spy sees the
  // design's scratch and not that vector.
  EXPECT_EQ(heap.allocs(), 1);
  for (double v : taps) EXPECT_EQ(v, kSentinel);
}

TEST(DesignLowpass, TakesAndReturnsOneScratchArray) {
  for (int32_t N : {5, 6, 9, 64}) {
    SCOPED_TRACE(N);
    HeapSpy heap;
    DspStatus status;
    Design(0.1, N, 2, 1, &status);
    EXPECT_EQ(status, DSP_OK);
    EXPECT_EQ(heap.allocs(), 1);
    // The scratch covers half the taps plus one, not all N: N = 64 asks for 33 doubles, 264 bytes,
    // plus 64 and the size of a pointer.
    EXPECT_EQ(heap.lastSize(), 8 * static_cast<size_t>(N / 2 + 1) + 64 + sizeof(void*));
    EXPECT_EQ(heap.live(), 0);
  }
}

TEST(DesignLowpass, WindowKindIsNeverRefused) {
  for (int32_t kind : {-1, 4, 7, 1000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(kind);
    DspStatus status;
    const std::vector<double> taps = Design(0.2, 7, kind, 0, &status);
    EXPECT_EQ(status, DSP_OK);
    // Kind 7 falls to the default weight of 1 in the reference, so every unknown kind is held to
    // the plain sinc.
    const std::vector<long double> ref = ReferenceDesign(0.2, 7, 7);  // unwindowed
    for (size_t n = 0; n < taps.size(); ++n) EXPECT_NEAR(taps[n], static_cast<double>(ref[n]), 1e-15);
  }
}

TEST(DesignLowpass, HammingEightTapsToSevenDigits) {
  DspStatus status;
  const std::vector<double> plain = Design(0.125, 8, 2, 0, &status);
  ASSERT_EQ(status, DSP_OK);
  const double expectedPlain[] = {0.0027843, 0.0297838, 0.1259367, 0.2325257};
  const std::vector<double> scaled = Design(0.125, 8, 2, 1, &status);
  ASSERT_EQ(status, DSP_OK);
  const double expectedScaled[] = {0.0035602, 0.0380837, 0.1610319, 0.2973243};
  double sum = 0.0;
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    // The expected values list only the first half; tap 5 is checked against entry 2, its mirror
    // image.
    const int k = n < 4 ? n : 7 - n;
    // Half a unit in the seventh decimal, the precision to which the expected values are written.
    EXPECT_NEAR(plain[n], expectedPlain[k], 5e-8);
    EXPECT_NEAR(scaled[n], expectedScaled[k], 5e-8);
    sum += scaled[n];
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST(DesignLowpass, FiveTapsAtAndJustBelowAQuarter) {
  for (double fc : {0.25, kCutoffBelowQuarter}) {
    SCOPED_TRACE(fc);
    DspStatus status;
    const std::vector<double> taps = Design(fc, 5, 2, 0, &status);
    ASSERT_EQ(status, DSP_OK);
    // At a cutoff of 0.25 the sinc is zero two places from the centre and 1/pi one place away,
    // where the Hamming weight is 0.54: 0.54 / pi = 0.1718873.
    const double expected[] = {0.0, 0.1718873, 0.5, 0.1718873, 0.0};
    for (int n = 0; n < 5; ++n) EXPECT_NEAR(taps[n], expected[n], 5e-8) << "n = " << n;
    // Exact, not near: the centre tap has window weight 1 and must be the doubled cutoff with no
    // rounding of its own.
    EXPECT_EQ(taps[2], fc + fc);
  }
  EXPECT_EQ(kCutoffBelowQuarter + kCutoffBelowQuarter, 0.49999998);
}

TEST(DesignLowpass, UnwindowedSixTapsAreThePlainSinc) {
  DspStatus status;
  const std::vector<double> taps = Design(0.25, 6, 7, 0, &status);
  ASSERT_EQ(status, DSP_OK);
  // The reference is written out here without the window helpers, so a mistake in those can't hide
  // one in the design. With six taps no t is zero.
  const long double ts[] = {2.5L, 1.5L, 0.5L, -0.5L, -1.5L, -2.5L};
  for (int n = 0; n < 6; ++n) {
    const long double ref = std::sin(2.0L * kPiL * 0.25L * ts[n]) / (kPiL * ts[n]);
    EXPECT_NEAR(taps[n], static_cast<double>(ref), 4e-16) << "n = " << n;
  }
}

TEST(DesignLowpass, WindowEndsAsEachWindowShapesThem) {
  for (int32_t N : {5, 6, 16, 101, 1024}) {
    SCOPED_TRACE(N);
    DspStatus status;
    const std::vector<double> none = Design(0.2, N, 7, 0, &status);
    ASSERT_EQ(status, DSP_OK);
    const std::vector<double> bartlett = Design(0.2, N, 0, 0, &status);
    const std::vector<double> blackman = Design(0.2, N, 1, 0, &status);
    const std::vector<double> hamming = Design(0.2, N, 2, 0, &status);
    const std::vector<double> hann = Design(0.2, N, 3, 0, &status);
    for (int32_t n : {0, N - 1}) {
      // Both windows must reach zero exactly at the ends; a cosine that is off by one rounding
      // would leave a tiny tap and fail.
      EXPECT_EQ(bartlett[n], 0.0) << "n = " << n;
      EXPECT_EQ(hann[n], 0.0) << "n = " << n;
      // The Hamming weight at the ends is 0.54 - 0.46 = 0.08, applied to the unwindowed design of
      // the same length.
      EXPECT_NEAR(hamming[n], 0.08 * none[n], 1e-17) << "n = " << n;
    }
    // This window is also zero one place in from each end, but only up to rounding, hence the
    // tolerance.
    for (int32_t n : {0, 1, N - 2, N - 1}) EXPECT_NEAR(blackman[n], 0.0, 1e-15) << "n = " << n;
  }
}

// The recurrences' error is absolute and grows with N: about (N + 16) * 2^-52 per tap, scaled by
// 1/|sum| when the taps are normalised.
TEST(DesignLowpass, AgreesWithTheClosedFormula) {
  const int32_t lengths[] = {5, 6, 7, 8, 9, 63, 64, 255, 1024, 4097, 16383, 16384};
  const double cutoffs[] = {kCutoffBelowQuarter, 0.5 / 3, 0.5 / 7, 0.0025, 0.49, 0.25};
  const int32_t kinds[] = {0, 1, 2, 3, 7};
  for (int32_t kind : kinds) {
    for (double fc : cutoffs) {
      for (int32_t N : lengths) {
        long double sum = 0.0L;
        const std::vector<long double> plainRef = ReferenceDesign(fc, N, kind, &sum);
        for (int32_t normalise : {0, 1}) {
          SCOPED_TRACE("kind " + std::to_string(kind) + ", fc " + std::to_string(fc) + ", N " + std::to_string(N) +
                       ", normalise " + std::to_string(normalise));
          DspStatus status;
          const std::vector<double> taps = Design(fc, N, kind, normalise, &status);
          ASSERT_EQ(status, DSP_OK);
          // Normalising divides by the size of the sum, so the taps keep their signs; the
          // reference is scaled in the same way.
          const long double scale = normalise ? 1.0L / std::fabs(sum) : 1.0L;
          // For N = 5 this allows 21 * 2^-52, about 4.7e-15; for N = 16384 about 3.6e-12, each
          // before scaling.
          const long double bound = (N + 16) * std::ldexp(1.0L, -52) * scale;
          long double worst = 0.0L;
          int32_t worstAt = 0;
          for (int32_t n = 0; n < N; ++n) {
            const long double ref = plainRef[static_cast<size_t>(n)] * scale;
            // A long double operand makes the subtraction run in long double, so the double tap is
            // not rounded again.
            const long double err = std::fabs(taps[static_cast<size_t>(n)] - ref);
            if (err > worst) {
              worst = err;
              worstAt = n;
            }
          }
          EXPECT_LE(worst, bound) << "worst tap " << worstAt;
          bool symmetric = true;
          // Mirrored taps must agree in every bit, which the error bound alone would not demand.
          for (int32_t n = 0; n < N; ++n) symmetric = symmetric && SameBits(taps[n], taps[N - 1 - n]);
          EXPECT_TRUE(symmetric);
          // Only an odd length has a tap at t = 0, and only unnormalised does it equal the doubled
          // cutoff exactly.
          if ((N & 1) != 0 && normalise == 0) {
            EXPECT_EQ(taps[static_cast<size_t>(N / 2)], fc + fc);
          }
          // Zero ends survive the scaling, so this holds with and without normalising. The
          // comparison is by value and lets -0.0 pass.
          if (kind == 0 || kind == 3) {
            EXPECT_EQ(taps.front(), 0.0);
            EXPECT_EQ(taps.back(), 0.0);
          }
        }
      }
    }
  }
}

}  // namespace
