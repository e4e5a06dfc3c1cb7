// The 256-bit row of the Fourier transform and the sum of spectrum products: the passes of
// fft_passes.h over four lanes, the sums four places per vector, each lane doing the generic row's
// operations in its order, so the bits are the generic row's. Built alone with -mavx2 and never with fused
// multiply-add; what it takes from fft_passes.h has internal linkage, compiled here for this row alone.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "dsp/fft_passes.h"

namespace {

// Term t meets slot first + t (modulo terms): the ring is read upward from first, then from 0.
void SumOneFilter(double* out, const double* a, const double* b, int32_t terms, int32_t count, int32_t first) {
  const size_t run = static_cast<size_t>(terms) * 8;
  for (int32_t k = 0; k < count / 4; ++k) {
    const double* at = a + static_cast<size_t>(k) * run;
    const double* bk = b + static_cast<size_t>(k) * run;
    const double* bt = bk + static_cast<size_t>(first) * 8;
    const double* bend = bk + run;
    __m256d re = _mm256_setzero_pd(), im = _mm256_setzero_pd();
    for (int32_t t = 0; t < terms; ++t) {
      const __m256d ar = _mm256_loadu_pd(at), ai = _mm256_loadu_pd(at + 4);
      const __m256d br = _mm256_loadu_pd(bt), bi = _mm256_loadu_pd(bt + 4);
      re = _mm256_add_pd(re, _mm256_sub_pd(_mm256_mul_pd(ar, br), _mm256_mul_pd(ai, bi)));
      im = _mm256_add_pd(im, _mm256_add_pd(_mm256_mul_pd(ar, bi), _mm256_mul_pd(ai, br)));
      at += 8;
      bt += 8;
      if (bt == bend) bt = bk;
    }
    _mm256_storeu_pd(out + 4 * k, re);
    _mm256_storeu_pd(out + count + 4 * k, im);
  }
}

// Two filters against one pass over b: each input value is loaded once for both, and the two
// filters' sums are independent chains. Each sum keeps SumOneFilter's operations and order.
void SumTwoFilters(double* out, const double* a, const double* b, int32_t terms, int32_t count, int32_t first) {
  const size_t run = static_cast<size_t>(terms) * 8;
  const size_t next = 2 * static_cast<size_t>(count) * static_cast<size_t>(terms);  // filter 1's array
  double* out1 = out + 2 * static_cast<size_t>(count);
  for (int32_t k = 0; k < count / 4; ++k) {
    const double* at = a + static_cast<size_t>(k) * run;
    const double* bk = b + static_cast<size_t>(k) * run;
    const double* bt = bk + static_cast<size_t>(first) * 8;
    const double* bend = bk + run;
    __m256d re0 = _mm256_setzero_pd(), im0 = _mm256_setzero_pd();
    __m256d re1 = _mm256_setzero_pd(), im1 = _mm256_setzero_pd();
    for (int32_t t = 0; t < terms; ++t) {
      const __m256d br = _mm256_loadu_pd(bt), bi = _mm256_loadu_pd(bt + 4);
      const __m256d ar0 = _mm256_loadu_pd(at), ai0 = _mm256_loadu_pd(at + 4);
      re0 = _mm256_add_pd(re0, _mm256_sub_pd(_mm256_mul_pd(ar0, br), _mm256_mul_pd(ai0, bi)));
      im0 = _mm256_add_pd(im0, _mm256_add_pd(_mm256_mul_pd(ar0, bi), _mm256_mul_pd(ai0, br)));
      const __m256d ar1 = _mm256_loadu_pd(at + next), ai1 = _mm256_loadu_pd(at + next + 4);
      re1 = _mm256_add_pd(re1, _mm256_sub_pd(_mm256_mul_pd(ar1, br), _mm256_mul_pd(ai1, bi)));
      im1 = _mm256_add_pd(im1, _mm256_add_pd(_mm256_mul_pd(ar1, bi), _mm256_mul_pd(ai1, br)));
      at += 8;
      bt += 8;
      if (bt == bend) bt = bk;
    }
    _mm256_storeu_pd(out + 4 * k, re0);
    _mm256_storeu_pd(out + count + 4 * k, im0);
    _mm256_storeu_pd(out1 + 4 * k, re1);
    _mm256_storeu_pd(out1 + count + 4 * k, im1);
  }
}

}  // namespace

// Size 4 has no whole vectors of pairs: the 128-bit row's passes, the same bits.
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  if (plan->size < 2 * Avx2Lanes::kWidth) return FftForwardSse2(plan, re, im);
  Transform<Avx2Lanes, FftDirection::kForward>(re, im, plan);
  return DSP_OK;
}

DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  if (plan->size < 2 * Avx2Lanes::kWidth) return FftInverseSse2(plan, re, im);
  Transform<Avx2Lanes, FftDirection::kInverse>(re, im, plan);
  return DSP_OK;
}

DspStatus SpectrumSumOfProductsAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  const DspStatus status = SpectrumCheck(out, a, b, filters, terms, count, first);
  if (status != DSP_OK) return status;
  const size_t spectrum = 2 * static_cast<size_t>(count);
  int32_t f = 0;
  for (; f + 2 <= filters; f += 2) {
    SumTwoFilters(out + f * spectrum, a + f * spectrum * terms, b, terms, count, first);
  }
  if (f < filters) SumOneFilter(out + f * spectrum, a + f * spectrum * terms, b, terms, count, first);
  return DSP_OK;
}

// Places 0 to 3 (octaves 1 and 2, below four lanes) in 128-bit lanes, the rest four places per
// vector.
DspStatus FftRealSplitAvx2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  const DspStatus status = FftRealSplitCheck(re, im, wr, wi, half, out, stride);
  if (status != DSP_OK) return status;
  if (half < 8) return FftRealSplitSse2(re, im, wr, wi, half, out, stride);
  SplitPlaces<Sse2Lanes>(re, im, wr, wi, 0, _mm_loadu_pd(re), _mm_loadu_pd(im), out, stride);
  SplitOctaves<Sse2Lanes>(re, im, wr, wi, 4, out, stride, 2);
  SplitOctaves<Avx2Lanes>(re, im, wr, wi, half, out, stride, 4);
  return DSP_OK;
}

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
DspStatus SpectrumSumOfProductsAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  return SpectrumSumOfProductsGeneric(out, a, b, filters, terms, count, first);
}
DspStatus FftRealSplitAvx2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  return FftRealSplitSse2(re, im, wr, wi, half, out, stride);
}

#endif
