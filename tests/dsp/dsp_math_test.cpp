// The layer's own cosine and sine against MPFR's correctly rounded ones, bit for bit: every
// argument the lowpass design passes, a few million random arguments over the whole range, and
// the doubles nearest multiples of pi/2 (where reduction is hardest); the square root likewise.
// MPFR is a test dependency of the Linux builds only; the golden table carries the same
// functions' bits to the DLL.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp_math.h"

namespace {

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double FromBits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// MPFR's cosine or sine of x, rounded once to the nearest double.
class Reference {
 public:
  Reference() {
    mpfr_init2(x_, 53);
    mpfr_init2(y_, 53);
  }
  ~Reference() {
    mpfr_clear(x_);
    mpfr_clear(y_);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  double Cos(double x) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    const int t = mpfr_cos(y_, x_, MPFR_RNDN);
    mpfr_subnormalize(y_, t, MPFR_RNDN);
    return mpfr_get_d(y_, MPFR_RNDN);
  }
  double Sin(double x) {
    mpfr_set_d(x_, x, MPFR_RNDN);
    const int t = mpfr_sin(y_, x_, MPFR_RNDN);
    mpfr_subnormalize(y_, t, MPFR_RNDN);
    return mpfr_get_d(y_, MPFR_RNDN);
  }

 private:
  mpfr_t x_, y_;
};

// Checks both functions at every argument; reports the first few mismatches by argument bits.
void ExpectCorrectlyRounded(const std::vector<double>& args, const char* what) {
  Reference ref;
  int failures = 0;
  for (double x : args) {
    const double c = DspCos(x), s = DspSin(x);
    const double rc = ref.Cos(x), rs = ref.Sin(x);
    if (Bits(c) != Bits(rc) || Bits(s) != Bits(rs)) {
      if (++failures <= 10) {
        ADD_FAILURE() << what << ": x = " << std::hexfloat << x << " cos " << c << " (reference " << rc << ") sin " << s
                      << " (reference " << rs << ")";
      }
    }
  }
  EXPECT_EQ(failures, 0) << what << ": " << args.size() << " arguments";
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Every argument the lowpass design evaluates: for each cutoff (0.5 / L for L = 2 to 200, and
// 0.24999999) the start phases of odd and even lengths, the phase one step on, and the step
// 2 pi fc; for each length N = 5 to 16384 the window angles 2 pi / (N - 1) and pi / (N - 1).
std::vector<double> DesignArguments() {
  std::vector<double> cutoffs = {0.24999999};
  for (int L = 2; L <= 200; ++L) cutoffs.push_back(0.5 / L);
  std::vector<double> args;
  for (double fc : cutoffs) {
    const double omega = kTwoPi * fc;
    const double odd = fc < 0.25 ? (fc + 0.75) * kTwoPi : (fc - 0.25) * kTwoPi;
    const double even = (fc + 1.5) * kPi;
    for (double a : {omega, odd, odd + omega, even, even + omega}) args.push_back(a);
  }
  for (int n = 5; n <= 16384; ++n) {
    args.push_back(kTwoPi / (n - 1));
    args.push_back(kPi / (n - 1));
  }
  return args;
}

TEST(DspTrig, CorrectlyRoundedAtEveryDesignArgument) { ExpectCorrectlyRounded(DesignArguments(), "design"); }

TEST(DspTrig, CorrectlyRoundedOverTwoTurns) {
  std::mt19937_64 rng(20261231);
  std::uniform_real_distribution<double> within(-2.0 * kTwoPi, 2.0 * kTwoPi);
  std::vector<double> args(2000000);
  for (double& x : args) x = within(rng);
  ExpectCorrectlyRounded(args, "|x| <= 4 pi");
}

TEST(DspTrig, CorrectlyRoundedOverEveryExponent) {
  std::mt19937_64 rng(7);
  std::vector<double> args;
  while (args.size() < 1000000) {
    const double x = FromBits(rng());
    if (std::isfinite(x)) args.push_back(x);
  }
  // Magnitudes spread evenly in the exponent between 2^-30 and 2^40, where most use lies.
  std::uniform_real_distribution<double> exponent(-30.0, 40.0);
  for (int i = 0; i < 500000; ++i) args.push_back((i & 1 ? -1.0 : 1.0) * std::exp2(exponent(rng)));
  ExpectCorrectlyRounded(args, "random");
}

// The doubles nearest k pi/2 and their neighbours: the reduced argument is then tiny, and all of
// its bits come from far down in 2/pi.
TEST(DspTrig, CorrectlyRoundedNextToMultiplesOfHalfPi) {
  mpfr_t halfPi, k;
  mpfr_init2(halfPi, 200);
  mpfr_init2(k, 200);
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_ui(halfPi, halfPi, 2, MPFR_RNDN);
  std::vector<double> args;
  for (unsigned long m = 1; m <= 100000; ++m) {
    mpfr_mul_ui(k, halfPi, m, MPFR_RNDN);
    const double nearest = mpfr_get_d(k, MPFR_RNDN);
    for (int step = -2; step <= 2; ++step) args.push_back(FromBits(Bits(nearest) + step));
  }
  // The double known to lie closest to a multiple of pi/2, and a spread of huge ones.
  args.push_back(6381956970095103.0 * std::ldexp(1.0, 797));
  for (int e = 60; e <= 1023; e += 7) args.push_back(std::ldexp(1.0, e));
  args.push_back(std::numeric_limits<double>::max());
  mpfr_clear(halfPi);
  mpfr_clear(k);
  ExpectCorrectlyRounded(args, "near k pi/2");
}

TEST(DspTrig, EdgeArguments) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {inf, -inf, nan}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(std::isnan(DspCos(x)));
    EXPECT_TRUE(std::isnan(DspSin(x)));
  }
  EXPECT_EQ(Bits(DspSin(0.0)), Bits(0.0));
  EXPECT_EQ(Bits(DspSin(-0.0)), Bits(-0.0));
  EXPECT_EQ(DspCos(0.0), 1.0);
  EXPECT_EQ(DspCos(-0.0), 1.0);
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(DspSin(tiny), tiny);
  EXPECT_EQ(DspSin(-tiny), -tiny);
  EXPECT_EQ(DspCos(tiny), 1.0);
  // Either side of the thresholds below which sin x is x and cos x is 1.
  std::vector<double> args;
  for (double t : {std::ldexp(1.0, -26), std::ldexp(1.0, -27), 0.78125, kPi / 4}) {
    for (int step = -3; step <= 3; ++step) {
      args.push_back(FromBits(Bits(t) + step));
      args.push_back(-FromBits(Bits(t) + step));
    }
  }
  ExpectCorrectlyRounded(args, "edges");
}

// IEEE square root, against MPFR's correctly rounded one.
TEST(DspSqrt, CorrectlyRounded) {
  std::mt19937_64 rng(3);
  mpfr_t x, r;
  mpfr_init2(x, 53);
  mpfr_init2(r, 53);
  int failures = 0;
  for (int i = 0; i < 200000; ++i) {
    double v = FromBits(rng() >> 1);  // positive
    if (!std::isfinite(v)) continue;
    if (i < 1000) v = 1.0 - i * std::ldexp(1.0, -40);  // the window's 1 - b^2 lies here
    mpfr_set_d(x, v, MPFR_RNDN);
    mpfr_sqrt(r, x, MPFR_RNDN);
    const double expected = mpfr_get_d(r, MPFR_RNDN);
    if (Bits(DspSqrt(v)) != Bits(expected) && ++failures <= 10) {
      ADD_FAILURE() << "sqrt " << std::hexfloat << v << " gives " << DspSqrt(v) << ", expected " << expected;
    }
  }
  mpfr_clear(x);
  mpfr_clear(r);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Bits(DspSqrt(-0.0)), Bits(-0.0));
  EXPECT_TRUE(std::isnan(DspSqrt(-1.0)));
}

}  // namespace
