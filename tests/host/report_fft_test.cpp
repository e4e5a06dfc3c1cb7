// The report's real-to-complex transform against the DFT summed directly, at sizes that take
// every path of the transform: the smallest, one cache block, and several blocks with the later
// stages run over the whole array.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/runner/report/spectral_analysis.h"

namespace {

using report::RealFft;

// |X_k|^2 summed directly in long double.
long double DirectPower(const std::vector<double>& x, int k) {
  const size_t n = x.size();
  long double re = 0.0L, im = 0.0L;
  for (size_t i = 0; i < n; ++i) {
    const long double turn = static_cast<long double>((static_cast<uint64_t>(k) * i) % n) / n;
    re += x[i] * std::cos(2.0L * kPi * turn);
    im -= x[i] * std::sin(2.0L * kPi * turn);
  }
  return re * re + im * im;
}

TEST(ReportFft, PowerEqualsTheDirectSum) {
  for (int size : {4, 8, 64, 8192, 65536}) {
    RealFft fft(size);
    ASSERT_TRUE(fft.ok()) << size;
    // A fixed pseudo-random signal: every bin non-zero.
    uint32_t state = 12345u + static_cast<uint32_t>(size);
    std::vector<double> x(static_cast<size_t>(size));
    for (double& v : x) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<double>(state >> 8) / (1u << 24) - 0.5;
    }
    std::copy(x.begin(), x.end(), fft.input());
    std::vector<double> power;
    fft.Power(power);
    ASSERT_EQ(power.size(), static_cast<size_t>(size / 2 + 1));
    double energy = 0.0;
    for (double v : x) energy += v * v;
    // Every bin of the small sizes; of the large ones the edges, the split's middle and a stride.
    const int stride = size <= 64 ? 1 : size / 32 + 1;
    for (int k = 0; k <= size / 2; k = k + stride > size / 2 && k < size / 2 ? size / 2 : k + stride) {
      const double want = static_cast<double>(DirectPower(x, k));
      EXPECT_NEAR(power[k], want, 1e-10 * energy * size) << "size " << size << ", bin " << k;
    }
    const double middle = static_cast<double>(DirectPower(x, size / 4));
    EXPECT_NEAR(power[size / 4], middle, 1e-10 * energy * size) << "size " << size << ", bin N/4";
    // The input is left as it was.
    EXPECT_EQ(std::vector<double>(fft.input(), fft.input() + size), x);
  }
}

TEST(ReportFft, RefusesSizesItCannotTransform) {
  for (int size : {0, 2, 3, 6, 1000, report::kMaxFftSize * 2}) EXPECT_FALSE(RealFft(size).ok()) << size;
  EXPECT_EQ(report::FftSizeFor(1), 4);
  EXPECT_EQ(report::FftSizeFor(8192 * 3), 32768);
  EXPECT_EQ(report::FftSizeFor(8192 * 200), 1 << 21);
  EXPECT_EQ(report::FftSizeFor(int64_t{report::kMaxFftSize} + 1), 0);
}

}  // namespace
