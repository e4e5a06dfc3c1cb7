// The Fourier transform: plan sizes and refusals, the forward transform against a DFT computed in
// long double (read back from bit-reversed order), the inverse undoing it, the split of a real
// input's spectrum into the half layout, the sums of products over it as circular convolution,
// and the twiddles and a transform pinned by hash so that every target (32-bit, 64-bit, Windows)
// is held to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/half_spectrum.h"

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

// The half layout (dsp/half_spectrum.h), read from its description: the full spectrum's place that lane lane of
// stored block c holds, and for the blocks from 2 the full block whose lanes are its conjugates in
// reverse order.
int32_t OctaveOfStored(int32_t c) {  // c from 2: stored blocks o / 4 + 1 to o / 2 are octave o's
  int32_t octave = 4;
  while (!(c >= octave / 4 + 1 && c < octave / 2 + 1)) octave *= 2;
  return octave;
}
int32_t FullPlaceOfStored(int32_t c, int32_t lane) {
  return c < 2 ? 4 * c + lane : 4 * (c + OctaveOfStored(c) / 4 - 1) + lane;
}
int32_t MirrorBlockOfStored(int32_t c) {
  const int32_t octave = OctaveOfStored(c);
  return 3 * octave / 2 - 1 - (c + octave / 4 - 1);
}
int32_t StoredBlocks(int32_t size) { return size < 16 ? size / 4 : size / 8 + 1; }

// Z, the half transform of the 2 B real values x (as B complex ones), and the split's twiddles
// for the full plan: FftRealSplit's arguments.
struct HalfInput {
  std::vector<double> zr, zi, wr, wi;
};
HalfInput MakeHalfInput(const std::vector<double>& x, const FftPlan* full) {
  const int32_t size = static_cast<int32_t>(x.size()), half = size / 2;
  HalfInput h;
  h.zr.resize(static_cast<size_t>(half));
  h.zi.resize(h.zr.size());
  for (int32_t m = 0; m < half; ++m) {
    h.zr[static_cast<size_t>(m)] = x[static_cast<size_t>(2 * m)];
    h.zi[static_cast<size_t>(m)] = x[static_cast<size_t>(2 * m + 1)];
  }
  if (half == 2) {  // below the smallest plan: the DFT
    const double r0 = h.zr[0], i0 = h.zi[0], r1 = h.zr[1], i1 = h.zi[1];
    h.zr = {r0 + r1, r0 - r1};
    h.zi = {i0 + i1, i0 - i1};
  } else {
    FftPlan* part = nullptr;
    EXPECT_EQ(CreateFftPlan(&part, half), DSP_OK);
    EXPECT_EQ(FftForward(part, h.zr.data(), h.zi.data()), DSP_OK);
    FreeFftPlan(part);
  }
  h.wr.resize(h.zr.size());
  h.wi.resize(h.zr.size());
  for (int32_t q = 0; q < half; ++q) {
    const int32_t k = BitReverse(q, half);
    h.wr[static_cast<size_t>(q)] = full->twiddleRe[half + k];
    h.wi[static_cast<size_t>(q)] = full->twiddleIm[half + k];
  }
  return h;
}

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
// transform's spectrum of the same values, in its order, in the half layout of a ring slot: the
// stored blocks hold their places, and nothing else is written.
TEST(Fft, RealSplitGivesTwiceTheFullSpectrumOfRealValues) {
  for (int32_t size : {4, 8, 16, 32, 128, 1024}) {
    SCOPED_TRACE("size " + std::to_string(size));
    Plan full(size);
    ASSERT_EQ(full.status, DSP_OK);
    const std::vector<double> x = Noise(size, 11);
    std::vector<double> re = x, im(static_cast<size_t>(size), 0.0);
    ASSERT_EQ(FftForward(full.plan, re.data(), im.data()), DSP_OK);
    const HalfInput h = MakeHalfInput(x, full.plan);
    std::vector<double> out(2 * static_cast<size_t>(size), kNot);
    ASSERT_EQ(FftRealSplit(h.zr.data(), h.zi.data(), h.wr.data(), h.wi.data(), size / 2, out.data(), 8), DSP_OK);
    double worst = 0.0;
    const int32_t stored = StoredBlocks(size);
    for (int32_t c = 0; c < stored; ++c) {
      for (int32_t lane = 0; lane < 4; ++lane) {
        const size_t at = static_cast<size_t>(c) * 8 + static_cast<size_t>(lane);
        const size_t p = static_cast<size_t>(FullPlaceOfStored(c, lane));
        worst = std::fmax(worst, std::fabs(out[at] - 2.0 * re[p]) + std::fabs(out[at + 4] - 2.0 * im[p]));
      }
    }
    EXPECT_LT(worst, 8e-16 * std::log2(static_cast<double>(size)) * size) << "largest error against 2 X";
    for (size_t i = 8 * static_cast<size_t>(stored); i < out.size(); ++i) ASSERT_EQ(out[i], kNot) << "value " << i;
  }
}

// A real signal through the split into the half layout, filters arranged to meet it, the sums and
// the inverse in two steps: the upper half of the circular convolution of the signal with two real
// filters, one in the real part and one in the imaginary part.
TEST(Fft, SumsOfHalfSpectraGiveCircularConvolution) {
  const int32_t size = 256;
  Plan p(size);
  ASSERT_EQ(p.status, DSP_OK);
  const std::vector<double> x = Noise(size, 5), g0 = Noise(size, 6), g1 = Noise(size, 7);
  std::vector<double> gr = g0, gi = g1;
  ASSERT_EQ(FftForward(p.plan, gr.data(), gi.data()), DSP_OK);
  // The sum of two products, 2 X G and 2 X (G / 2), is 3 X G. The ring has two slots, both 2 X,
  // read from slot 1; the filters go in slots 0 and 1 of each run.
  const int32_t terms = 2;
  std::vector<double> ring(8 * static_cast<size_t>(terms) * StoredBlocks(size), kNot);
  const HalfInput h = MakeHalfInput(x, p.plan);
  for (int32_t slot = 0; slot < terms; ++slot) {
    ASSERT_EQ(
        FftRealSplit(h.zr.data(), h.zi.data(), h.wr.data(), h.wi.data(), size / 2, ring.data() + 8 * slot, 8 * terms),
        DSP_OK);
  }
  std::vector<double> filters(2 * static_cast<size_t>(size) * terms, kNot);
  const size_t run = 8 * static_cast<size_t>(terms);
  for (int32_t u = 0; u < size / 8; ++u) {
    // Unit 0: full blocks 0 and 1; from 1: stored block u + 1's full block and its mirror, reversed.
    const int32_t c = u + 1;
    const int32_t first = u == 0 ? 0 : FullPlaceOfStored(c, 0) / 4;
    const int32_t second = u == 0 ? 1 : MirrorBlockOfStored(c);
    for (int32_t slot = 0; slot < terms; ++slot) {
      const double scale = slot == 0 ? 1.0 : 0.5;
      for (int32_t lane = 0; lane < 4; ++lane) {
        double* to = filters.data() + 2 * run * u + 8 * static_cast<size_t>(slot) + lane;
        const size_t f = static_cast<size_t>(4 * first + lane);
        const size_t m = static_cast<size_t>(4 * second + (u == 0 ? lane : 3 - lane));
        to[0] = scale * gr[f];
        to[4] = scale * gi[f];
        to[run] = scale * gr[m];
        to[run + 4] = scale * gi[m];
      }
    }
  }
  std::vector<double> acc(2 * static_cast<size_t>(size), kNot);
  ASSERT_EQ(SpectrumSumIntoInverse(acc.data(), filters.data(), ring.data(), 1, terms, size, 1, p.plan), DSP_OK);
  ASSERT_EQ(FftInverseUpperHalf(p.plan, acc.data(), acc.data() + size), DSP_OK);
  double worst = 0.0;
  for (int32_t i = size / 2; i < size; ++i) {
    long double c0 = 0.0L, c1 = 0.0L;
    for (int32_t j = 0; j < size; ++j) {
      c0 += static_cast<long double>(g0[static_cast<size_t>(j)]) * x[static_cast<size_t>((i - j + size) % size)];
      c1 += static_cast<long double>(g1[static_cast<size_t>(j)]) * x[static_cast<size_t>((i - j + size) % size)];
    }
    const double scale = 3.0 * size;
    worst = std::fmax(worst, static_cast<double>(std::fabs(acc[static_cast<size_t>(i)] / scale - c0)));
    worst = std::fmax(worst, static_cast<double>(std::fabs(acc[static_cast<size_t>(size + i)] / scale - c1)));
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
  const double* sp = spectrum.data();
  EXPECT_EQ(SpectrumSumIntoInverse(nullptr, sp, sp, 1, 2, 8, 0, p.plan), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), nullptr, sp, 1, 2, 8, 0, p.plan), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, nullptr, 1, 2, 8, 0, p.plan), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 2, 8, 0, nullptr), DSP_NULL_POINTER);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 0, 2, 8, 0, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 0, 8, 0, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 2, 0, 0, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 2, 4, 0, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 2, 8, 2, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 2, 8, -1, p.plan), DSP_BAD_SIZE);
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 1, 16, 0, p.plan), DSP_BAD_SIZE);  // plan of 8
  EXPECT_EQ(SpectrumSumIntoInverse(out.data(), sp, sp, 1, 2, 8, 0, &wrongKind), DSP_WRONG_STATE);
  EXPECT_EQ(FftInverseUpperHalf(&wrongSize, re.data(), im.data()), DSP_WRONG_STATE);
  EXPECT_EQ(FftInverseUpperHalf(p.plan, nullptr, im.data()), DSP_NULL_POINTER);
  Plan four(4);
  ASSERT_EQ(four.status, DSP_OK);
  EXPECT_EQ(FftInverseUpperHalf(four.plan, re.data(), im.data()), DSP_BAD_SIZE);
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
