// Every row of the implementation tables, forced in turn, against the generic row: the same
// statuses for the same arguments and the same results, bit for bit. A row this processor cannot
// run is skipped by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/dsp.h"
#include "tests/dsp/row_guard.h"
#include "dsp/dsp_generic.h"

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
        ASSERT_EQ(DesignLowpass(fc, a.data(), n, kind, kind & 1), DesignLowpassGeneric(fc, b.data(), n, kind, kind & 1));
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
