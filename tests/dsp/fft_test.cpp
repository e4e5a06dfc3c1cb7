// The Fourier transform: plan sizes and refusals, the forward transform against a DFT computed in
// long double (read back from bit-reversed order), the inverse undoing it, the product of spectra
// as circular convolution, and the twiddles and a transform pinned by hash so that every target
// (32-bit, 64-bit, Windows) is held to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp.h"

namespace {

int32_t BitReverse(int32_t i, int32_t size) {
  int32_t r = 0;
  for (int32_t bit = 1; bit < size; bit <<= 1) r = (r << 1) | ((i & bit) != 0 ? 1 : 0);
  return r;
}

std::vector<double> Noise(int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(static_cast<size_t>(n));
  for (double& x : v) x = dist(rng);
  return v;
}

// Values in [-1, 1) from a 64-bit linear congruential generator: the same on every target and
// standard library.
std::vector<double> PortableNoise(int32_t n, uint64_t seed) {
  std::vector<double> v(static_cast<size_t>(n));
  for (double& x : v) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    x = static_cast<double>(static_cast<int64_t>(seed >> 11) - (int64_t{1} << 52)) * 0x1p-52;
  }
  return v;
}

uint64_t Fnv1a(const std::vector<double>& values, uint64_t hash = 14695981039346656037ull) {
  for (double v : values) {
    unsigned char bytes[8];
    std::memcpy(bytes, &v, 8);
    for (unsigned char b : bytes) hash = (hash ^ b) * 1099511628211ull;
  }
  return hash;
}

constexpr double kNot = -4242.0;  // a value no result takes

struct Plan {
  explicit Plan(int32_t size) { status = CreateFftPlan(&plan, size); }
  ~Plan() {
    if (plan != nullptr) FreeFftPlan(plan);
  }
  FftPlan* plan = nullptr;
  DspStatus status;
};

TEST(FftPlan, PowersOfTwoFromFourToTheLimitOthersRefused) {
  for (int32_t size : {4, 8, 1024, kFftMaxSize}) {
    SCOPED_TRACE(size);
    Plan p(size);
    ASSERT_EQ(p.status, DSP_OK);
    EXPECT_EQ(p.plan->kind, FFT_PLAN_KIND);
    EXPECT_EQ(p.plan->size, size);
  }
  for (int32_t size : {-8, 0, 1, 2, 3, 6, 12, 1000, 2 * kFftMaxSize, INT32_MIN}) {
    SCOPED_TRACE(size);
    FftPlan* plan = reinterpret_cast<FftPlan*>(&size);
    EXPECT_EQ(CreateFftPlan(&plan, size), DSP_BAD_SIZE);
    EXPECT_EQ(plan, reinterpret_cast<FftPlan*>(&size));  // nothing written
  }
  EXPECT_EQ(CreateFftPlan(nullptr, 8), DSP_NULL_POINTER);
  EXPECT_EQ(FreeFftPlan(nullptr), DSP_NULL_POINTER);
  FftPlan fake = {FFT_PLAN_KIND ^ 1u, 8, nullptr, nullptr};
  EXPECT_EQ(FreeFftPlan(&fake), DSP_WRONG_STATE);
}

TEST(FftPlan, TwiddlesAreTheUnitCircleWithinAnUlpOrTwo) {
  Plan p(4096);
  ASSERT_EQ(p.status, DSP_OK);
  double worst = 0.0;
  for (int32_t h = 1; h <= 2048; h *= 2) {
    for (int32_t j = 0; j < h; ++j) {
      const long double angle = 3.14159265358979323846264338327950288L * j / h;
      worst = std::fmax(worst, static_cast<double>(std::fabs(p.plan->twiddleRe[h + j] - std::cos(angle))));
      worst = std::fmax(worst, static_cast<double>(std::fabs(p.plan->twiddleIm[h + j] + std::sin(angle))));
    }
  }
  EXPECT_LT(worst, 4e-16);
  EXPECT_EQ(p.plan->twiddleRe[1], 1.0);
  EXPECT_EQ(p.plan->twiddleRe[2 + 1], 0.0);
  EXPECT_EQ(p.plan->twiddleIm[2 + 1], -1.0);
}

TEST(Fft, ForwardIsTheDftInBitReversedOrderAndInverseUndoesIt) {
  for (int32_t size : {4, 8, 16, 64, 512, 2048}) {
    SCOPED_TRACE("size " + std::to_string(size));
    Plan p(size);
    ASSERT_EQ(p.status, DSP_OK);
    const std::vector<double> xr = Noise(size, 1), xi = Noise(size, 2);
    std::vector<double> re = xr, im = xi;
    ASSERT_EQ(FftForward(p.plan, re.data(), im.data()), DSP_OK);
    const long double pi = 3.14159265358979323846264338327950288L;
    double worst = 0.0;
    for (int32_t k = 0; k < size; ++k) {
      long double sr = 0.0L, si = 0.0L;
      for (int32_t t = 0; t < size; ++t) {
        const long double a = -2.0L * pi * static_cast<long double>((int64_t{k} * t) % size) / size;
        sr += xr[static_cast<size_t>(t)] * std::cos(a) - xi[static_cast<size_t>(t)] * std::sin(a);
        si += xr[static_cast<size_t>(t)] * std::sin(a) + xi[static_cast<size_t>(t)] * std::cos(a);
      }
      const size_t at = static_cast<size_t>(BitReverse(k, size));
      worst = std::fmax(worst, static_cast<double>(std::fabs(re[at] - sr) + std::fabs(im[at] - si)));
    }
    const double log2n = std::log2(static_cast<double>(size));
    EXPECT_LT(worst, 4e-16 * log2n * size) << "largest error against the DFT";

    ASSERT_EQ(FftInverse(p.plan, re.data(), im.data()), DSP_OK);
    double back = 0.0;
    for (size_t i = 0; i < re.size(); ++i) {
      back = std::fmax(back, std::fabs(re[i] / size - xr[i]) + std::fabs(im[i] / size - xi[i]));
    }
    EXPECT_LT(back, 4e-16 * log2n * 4) << "inverse of the forward, divided by the size";
  }
}

// 2 B real values through the half transform (as B complex ones) and the split: twice the full
// transform's spectrum of the same values, in its order, blocked as a ring slot is.
TEST(Fft, RealSplitGivesTwiceTheFullSpectrumOfRealValues) {
  for (int32_t size : {4, 8, 16, 128, 1024}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const int32_t half = size / 2;
    Plan full(size), part(half < 4 ? 4 : half);
    ASSERT_EQ(full.status, DSP_OK);
    const std::vector<double> x = Noise(size, 11);
    std::vector<double> re = x, im(static_cast<size_t>(size), 0.0);
    ASSERT_EQ(FftForward(full.plan, re.data(), im.data()), DSP_OK);

    // Z by the DFT for half 2 (below the smallest plan), by the half transform otherwise.
    std::vector<double> zr(static_cast<size_t>(half)), zi(zr.size());
    for (int32_t m = 0; m < half; ++m) {
      zr[static_cast<size_t>(m)] = x[static_cast<size_t>(2 * m)];
      zi[static_cast<size_t>(m)] = x[static_cast<size_t>(2 * m + 1)];
    }
    if (half == 2) {
      const double r0 = zr[0], i0 = zi[0], r1 = zr[1], i1 = zi[1];
      zr = {r0 + r1, r0 - r1};
      zi = {i0 + i1, i0 - i1};
    } else {
      ASSERT_EQ(FftForward(part.plan, zr.data(), zi.data()), DSP_OK);
    }
    std::vector<double> wr(zr.size()), wi(zr.size());
    for (int32_t q = 0; q < half; ++q) {
      const int32_t k = BitReverse(q, half);
      wr[static_cast<size_t>(q)] = full.plan->twiddleRe[half + k];
      wi[static_cast<size_t>(q)] = full.plan->twiddleIm[half + k];
    }
    std::vector<double> out(2 * static_cast<size_t>(size), kNot);
    ASSERT_EQ(FftRealSplit(zr.data(), zi.data(), wr.data(), wi.data(), half, out.data(), 8), DSP_OK);
    double worst = 0.0;
    for (int32_t p = 0; p < size; ++p) {
      const size_t at = static_cast<size_t>(p / 4) * 8 + static_cast<size_t>(p % 4);
      worst = std::fmax(worst, std::fabs(out[at] - 2.0 * re[static_cast<size_t>(p)]) +
                                   std::fabs(out[at + 4] - 2.0 * im[static_cast<size_t>(p)]));
    }
    EXPECT_LT(worst, 8e-16 * std::log2(static_cast<double>(size)) * size) << "largest error against 2 X";
  }
}

// Forward, product place by place, inverse: the circular convolution of two real signals, read
// as the real part; a second filter in the imaginary part comes back in the imaginary part.
TEST(Fft, ProductOfSpectraIsCircularConvolution) {
  const int32_t size = 256;
  Plan p(size);
  ASSERT_EQ(p.status, DSP_OK);
  const std::vector<double> x = Noise(size, 5), g0 = Noise(size, 6), g1 = Noise(size, 7);
  std::vector<double> xr = x, xi(size, 0.0), gr = g0, gi = g1;
  ASSERT_EQ(FftForward(p.plan, xr.data(), xi.data()), DSP_OK);
  ASSERT_EQ(FftForward(p.plan, gr.data(), gi.data()), DSP_OK);
  // The sum of two products, x g and x (g / 2), is x (3 g / 2): scaled by 2/3 it is x g again.
  // The terms go blocked (four places, then every slot): filters in slots 0 and 1, the input in
  // both slots of a ring read from slot 1.
  std::vector<double> filters(4 * static_cast<size_t>(size)), inputs(4 * static_cast<size_t>(size));
  std::vector<double> acc(2 * static_cast<size_t>(size), kNot);
  for (int32_t i = 0; i < size; ++i) {
    const size_t block = static_cast<size_t>(i / 4) * 2 * 8, lane = static_cast<size_t>(i % 4);
    const size_t at = static_cast<size_t>(i);
    filters[block + lane] = gr[at];
    filters[block + 4 + lane] = gi[at];
    filters[block + 8 + lane] = 0.5 * gr[at];
    filters[block + 12 + lane] = 0.5 * gi[at];
    inputs[block + lane] = inputs[block + 8 + lane] = xr[at];
    inputs[block + 4 + lane] = inputs[block + 12 + lane] = xi[at];
  }
  ASSERT_EQ(SpectrumSumOfProducts(acc.data(), filters.data(), inputs.data(), 1, 2, size, 1), DSP_OK);
  std::vector<double> ar(acc.begin(), acc.begin() + size), ai(acc.begin() + size, acc.end());
  for (double& v : ar) v = v / 1.5;
  for (double& v : ai) v = v / 1.5;
  ASSERT_EQ(FftInverse(p.plan, ar.data(), ai.data()), DSP_OK);
  double worst = 0.0;
  for (int32_t i = 0; i < size; ++i) {
    long double c0 = 0.0L, c1 = 0.0L;
    for (int32_t j = 0; j < size; ++j) {
      c0 += static_cast<long double>(g0[static_cast<size_t>(j)]) * x[static_cast<size_t>((i - j + size) % size)];
      c1 += static_cast<long double>(g1[static_cast<size_t>(j)]) * x[static_cast<size_t>((i - j + size) % size)];
    }
    worst = std::fmax(worst, static_cast<double>(std::fabs(ar[static_cast<size_t>(i)] / size - c0)));
    worst = std::fmax(worst, static_cast<double>(std::fabs(ai[static_cast<size_t>(i)] / size - c1)));
  }
  EXPECT_LT(worst, 1e-13);
}

TEST(Fft, RefusalsWriteNothing) {
  Plan p(8);
  ASSERT_EQ(p.status, DSP_OK);
  std::vector<double> re(8, 3.0), im(8, 3.0);
  EXPECT_EQ(FftForward(nullptr, re.data(), im.data()), DSP_NULL_POINTER);
  EXPECT_EQ(FftForward(p.plan, nullptr, im.data()), DSP_NULL_POINTER);
  EXPECT_EQ(FftInverse(p.plan, re.data(), nullptr), DSP_NULL_POINTER);
  FftPlan wrongKind = *p.plan;
  wrongKind.kind ^= 1u;
  EXPECT_EQ(FftForward(&wrongKind, re.data(), im.data()), DSP_WRONG_STATE);
  FftPlan wrongSize = *p.plan;
  wrongSize.size = 12;
  EXPECT_EQ(FftInverse(&wrongSize, re.data(), im.data()), DSP_WRONG_STATE);
  for (double v : re) EXPECT_EQ(v, 3.0);
  for (double v : im) EXPECT_EQ(v, 3.0);
  std::vector<double> out(16, 3.0), spectrum(32, 1.0);
  EXPECT_EQ(SpectrumSumOfProducts(nullptr, spectrum.data(), spectrum.data(), 1, 2, 8, 0), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), nullptr, spectrum.data(), 1, 2, 8, 0), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), nullptr, 1, 2, 8, 0), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), spectrum.data(), 0, 2, 8, 0), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), spectrum.data(), 1, 0, 8, 0), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), spectrum.data(), 1, 2, 0, 0), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), spectrum.data(), 1, 2, 6, 0), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), spectrum.data(), 1, 2, 8, 2), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumOfProducts(out.data(), spectrum.data(), spectrum.data(), 1, 2, 8, -1), DSP_BAD_SIZE);
  // The inverse in two steps: the same refusals, and a plan of at least 8 places and of count's size.
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), spectrum.data(), spectrum.data(), 1, 2, 8, 2, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), spectrum.data(), spectrum.data(), 1, 2, 8, 0, nullptr),
            DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), spectrum.data(), spectrum.data(), 1, 1, 4, 0, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), spectrum.data(), spectrum.data(), 1, 2, 8, 0, &wrongKind),
            DSP_WRONG_STATE);
  EXPECT_EQ(FftInverseUpperHalf(&wrongSize, re.data(), im.data()), DSP_WRONG_STATE);
  EXPECT_EQ(FftInverseUpperHalf(p.plan, nullptr, im.data()), DSP_NULL_POINTER);
  Plan four(4);
  ASSERT_EQ(four.status, DSP_OK);
  EXPECT_EQ(FftInverseUpperHalf(four.plan, re.data(), im.data()), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), spectrum.data(), spectrum.data(), 1, 2, 4, 0, four.plan), DSP_BAD_SIZE);
  for (double v : out) EXPECT_EQ(v, 3.0);
  for (double v : re) EXPECT_EQ(v, 3.0);
  for (const int32_t half : {0, 1, 3, 6, kFftMaxSize}) {
    EXPECT_EQ(FftRealSplit(re.data(), im.data(), re.data(), im.data(), half, out.data(), 8), DSP_BAD_SIZE) << half;
  }
  EXPECT_EQ(FftRealSplit(re.data(), im.data(), re.data(), im.data(), 4, out.data(), 7), DSP_BAD_SIZE);
  EXPECT_EQ(FftRealSplit(re.data(), nullptr, re.data(), im.data(), 4, out.data(), 8), DSP_NULL_POINTER);
  EXPECT_EQ(FftRealSplit(re.data(), im.data(), nullptr, im.data(), 4, out.data(), 8), DSP_NULL_POINTER);
  EXPECT_EQ(FftRealSplit(re.data(), im.data(), re.data(), im.data(), 4, nullptr, 8), DSP_NULL_POINTER);
  for (double v : out) EXPECT_EQ(v, 3.0);
}

// The same bits on every target: the twiddles of one size and a forward then inverse transform,
// hashed. A change of these values changes every output of the fast-convolution path.
TEST(Fft, TwiddlesAndTransformPinnedByHash) {
  Plan p(1024);
  ASSERT_EQ(p.status, DSP_OK);
  const std::vector<double> wr(p.plan->twiddleRe, p.plan->twiddleRe + 1024);
  const std::vector<double> wi(p.plan->twiddleIm, p.plan->twiddleIm + 1024);
  EXPECT_EQ(Fnv1a(wi, Fnv1a(wr)), 0xedfee9ca1618d2c5ull) << std::hex << Fnv1a(wi, Fnv1a(wr));
  std::vector<double> re = PortableNoise(1024, 9), im = PortableNoise(1024, 10);
  ASSERT_EQ(FftForward(p.plan, re.data(), im.data()), DSP_OK);
  const uint64_t forward = Fnv1a(im, Fnv1a(re));
  EXPECT_EQ(forward, 0x86f1e532ad0f5a53ull) << std::hex << forward;
  ASSERT_EQ(FftInverse(p.plan, re.data(), im.data()), DSP_OK);
  const uint64_t inverse = Fnv1a(im, Fnv1a(re));
  EXPECT_EQ(inverse, 0xbc26bceabd4daec0ull) << std::hex << inverse;
}

}  // namespace
