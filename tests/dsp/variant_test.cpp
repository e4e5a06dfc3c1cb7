// Every row of the implementation tables, forced in turn, against the generic row: the same
// statuses for the same arguments and the same results, bit for bit. A row this processor cannot
// run is skipped by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/half_spectrum.h"
#include "tests/dsp/row_guard.h"

namespace {

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

class DspVariantRows : public ::testing::TestWithParam<int32_t> {};

TEST_P(DspVariantRows, AgreeWithTheGenericRow) {
  const int32_t row = GetParam();
  if (!DspVariantRunsHere(row)) GTEST_SKIP() << "row " << DspVariantName(row) << ": this processor cannot run it";
  RowGuard guard;
  ASSERT_TRUE(DspForceVariant(row));
  ASSERT_EQ(DspVariantIndex(), row);

  for (int32_t n : {4, 5, 6, 31, 64, 257}) {
    for (int32_t kind : {0, 1, 2, 3, 9}) {
      for (double fc : {0.0, 0.1, 0.24999999, 0.3}) {
        SCOPED_TRACE("design N " + std::to_string(n) + " kind " + std::to_string(kind) + " fc " + std::to_string(fc));
        std::vector<double> a(static_cast<size_t>(n), 3.0), b(static_cast<size_t>(n), 3.0);
        ASSERT_EQ(DesignLowpass(fc, a.data(), n, kind, kind & 1),
                  DesignLowpassGeneric(fc, b.data(), n, kind, kind & 1));
        for (int32_t i = 0; i < n; ++i) {
          EXPECT_EQ(Bits(a[static_cast<size_t>(i)]), Bits(b[static_cast<size_t>(i)])) << "tap " << i;
        }
      }
    }
  }
  EXPECT_EQ(DesignLowpass(0.1, nullptr, 8, 2, 0), DesignLowpassGeneric(0.1, nullptr, 8, 2, 0));

  const std::vector<double> h = {0.25, -0.5, 1.0, 0.125, 0.75, -1.0, 0.5};
  FirState* viaRow = nullptr;
  FirState* generic = nullptr;
  ASSERT_EQ(CreateFirState(&viaRow, h.data(), 7, nullptr), DSP_OK);
  ASSERT_EQ(CreateFirStateGeneric(&generic, h.data(), 7, nullptr), DSP_OK);
  for (int i = 0; i < 40; ++i) {
    const double x = (i % 5) - 2.0 + 0.1 * i;
    double ya = 0.0, yb = 0.0;
    ASSERT_EQ(FirOneSample(x, &ya, viaRow), FirOneSampleGeneric(x, &yb, generic));
    EXPECT_EQ(Bits(ya), Bits(yb)) << "sample " << i;
  }
  EXPECT_EQ(CreateFirState(&viaRow, h.data(), 0, nullptr), CreateFirStateGeneric(&generic, h.data(), 0, nullptr));
  EXPECT_EQ(FirOneSample(1.0, nullptr, viaRow), FirOneSampleGeneric(1.0, nullptr, generic));
  EXPECT_EQ(FreeFirState(viaRow), FreeFirStateGeneric(generic));
  EXPECT_EQ(FreeFirState(nullptr), FreeFirStateGeneric(nullptr));

  // The Fourier transform and the sum of spectrum products: the generic row's bits at every size, on
  // inputs with zeros of both signs, tiny, huge and subnormal values.
  for (int32_t size : {4, 8, 16, 32, 128, 1024, 4096}) {
    SCOPED_TRACE("fft size " + std::to_string(size));
    FftPlan* plan = nullptr;
    ASSERT_EQ(CreateFftPlan(&plan, size), DSP_OK);
    std::vector<double> re(static_cast<size_t>(size)), im(re.size());
    for (size_t i = 0; i < re.size(); ++i) {
      const double specials[] = {0.0, -0.0, 1e-310, -3e300, 0.5, -1.0 / 3.0};
      re[i] = i % 7 < 6 ? specials[i % 7 % 6] * (1.0 + 0.01 * static_cast<double>(i)) : 0.1 * static_cast<double>(i);
      im[i] = i % 3 == 0 ? -0.0 : 1.0 / (1.0 + static_cast<double>(i));
    }
    std::vector<double> aRe = re, aIm = im, bRe = re, bIm = im;
    ASSERT_EQ(FftForward(plan, aRe.data(), aIm.data()), FftForwardGeneric(plan, bRe.data(), bIm.data()));
    ASSERT_EQ(std::memcmp(aRe.data(), bRe.data(), 8 * re.size()), 0) << "forward, real parts";
    ASSERT_EQ(std::memcmp(aIm.data(), bIm.data(), 8 * re.size()), 0) << "forward, imaginary parts";
    ASSERT_EQ(FftInverse(plan, aRe.data(), aIm.data()), FftInverseGeneric(plan, bRe.data(), bIm.data()));
    ASSERT_EQ(std::memcmp(aRe.data(), bRe.data(), 8 * re.size()), 0) << "inverse, real parts";
    ASSERT_EQ(std::memcmp(aIm.data(), bIm.data(), 8 * re.size()), 0) << "inverse, imaginary parts";
    // Sums of three terms made of the transformed arrays and the inputs, in the half layout, and
    // the inverse in two steps after them, under plans of count places from 8 to size: every first
    // slot of the ring, and one to three filters (the rows may serve filters in twos).
    for (int32_t count : {8, 16, size}) {
      if (count > size || count < 8) continue;
      FftPlan* half = nullptr;
      ASSERT_EQ(CreateFftPlan(&half, count), DSP_OK);
      const size_t values = 2 * static_cast<size_t>(count) * 3;  // a filter: three slots of count places
      std::vector<double> left(3 * values), right(values);
      for (size_t i = 0; i < left.size(); ++i) left[i] = i % 2 == 0 ? aRe[i % re.size()] : im[(i / 3) % re.size()];
      for (size_t i = 0; i < values; ++i) right[i] = i % 3 == 0 ? aIm[i % re.size()] : re[i % re.size()];
      for (int32_t filters = 1; filters <= 3; ++filters) {
        for (int32_t first = 0; first < 3; ++first) {
          std::vector<double> outA(2 * static_cast<size_t>(count) * filters, -1.0), outB(outA.size(), -1.0);
          ASSERT_EQ(
              SpectrumSumIntoInverse(outA.data(), left.data(), right.data(), filters, 3, count, first, half),
              SpectrumSumIntoInverseGeneric(outB.data(), left.data(), right.data(), filters, 3, count, first, half));
          ASSERT_EQ(std::memcmp(outA.data(), outB.data(), 8 * outA.size()), 0)
              << "sums, count " << count << ", " << filters << " filters, first slot " << first;
          for (int32_t f = 0; f < filters; ++f) {
            double* a = outA.data() + 2 * static_cast<size_t>(count) * f;
            double* b = outB.data() + 2 * static_cast<size_t>(count) * f;
            ASSERT_EQ(FftInverseUpperHalf(half, a, a + count), FftInverseUpperHalfGeneric(half, b, b + count));
          }
          ASSERT_EQ(std::memcmp(outA.data(), outB.data(), 8 * outA.size()), 0)
              << "inverse's upper half, count " << count << ", " << filters << " filters, first slot " << first;
        }
      }
      FreeFftPlan(half);
    }
    // The split of a real input's spectrum: the transformed arrays as Z (half = size places),
    // any twiddles, into a blocked ring of two slots (stride 16).
    if (size <= kFftMaxSize / 2) {
      std::vector<double> splitA(8 * static_cast<size_t>(size) + 8, -1.0), splitB(splitA.size(), -1.0);
      ASSERT_EQ(FftRealSplit(aRe.data(), aIm.data(), re.data(), im.data(), size, splitA.data() + 8, 16),
                FftRealSplitGeneric(aRe.data(), aIm.data(), re.data(), im.data(), size, splitB.data() + 8, 16));
      ASSERT_EQ(std::memcmp(splitA.data(), splitB.data(), 8 * splitA.size()), 0) << "split of a real spectrum";
      EXPECT_EQ(FftRealSplit(aRe.data(), aIm.data(), re.data(), im.data(), size + 1, splitA.data(), 16),
                FftRealSplitGeneric(aRe.data(), aIm.data(), re.data(), im.data(), size + 1, splitB.data(), 16));
    }
    FftPlan wrong = *plan;
    wrong.kind = 0;
    EXPECT_EQ(FftForward(&wrong, re.data(), im.data()), FftForwardGeneric(&wrong, re.data(), im.data()));
    EXPECT_EQ(FftInverse(plan, nullptr, im.data()), FftInverseGeneric(plan, nullptr, im.data()));
    EXPECT_EQ(SpectrumSumIntoInverse(aRe.data(), nullptr, re.data(), 1, 1, size, 0, plan),
              SpectrumSumIntoInverseGeneric(aRe.data(), nullptr, re.data(), 1, 1, size, 0, plan));
    EXPECT_EQ(SpectrumSumIntoInverse(aRe.data(), im.data(), re.data(), 1, 1, size / 2, 0, plan),
              SpectrumSumIntoInverseGeneric(aRe.data(), im.data(), re.data(), 1, 1, size / 2, 0, plan));
    FreeFftPlan(plan);
  }

  const double src[3] = {1, 2, 3};
  for (int32_t factor : {-1, 0, 1, 2, 4}) {
    for (int32_t phase : {-1, 0, 1, 3}) {
      SCOPED_TRACE("zeros factor " + std::to_string(factor) + " phase " + std::to_string(phase));
      double a[12] = {}, b[12] = {};
      int32_t la = -1, lb = -1;
      ASSERT_EQ(InsertZeros(src, 3, a, &la, factor, &phase), InsertZerosGeneric(src, 3, b, &lb, factor, &phase));
      EXPECT_EQ(la, lb);
      for (int i = 0; i < 12; ++i) EXPECT_EQ(Bits(a[i]), Bits(b[i])) << "value " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, DspVariantRows, ::testing::Range<int32_t>(0, DSP_VARIANT_COUNT),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return std::string(DspVariantName(info.param));
                         });

}  // namespace
