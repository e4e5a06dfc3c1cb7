// The 128-bit row of the Fourier transform, the split of a real input's spectrum and the sum of
// spectrum products: the passes of fft_passes.h over two lanes, the split and the sums two places
// per vector, each lane doing the generic row's operations in its order, so the bits are the
// generic row's.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "dsp/fft_passes.h"

DspStatus FftForwardSse2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  Transform<Sse2Lanes, FftDirection::kForward>(re, im, plan);
  return DSP_OK;
}

DspStatus FftInverseSse2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  Transform<Sse2Lanes, FftDirection::kInverse>(re, im, plan);
  return DSP_OK;
}

DspStatus SpectrumSumOfProductsSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  const DspStatus status = SpectrumCheck(out, a, b, filters, terms, count, first);
  if (status != DSP_OK) return status;
  const size_t spectrum = 2 * static_cast<size_t>(count);
  for (int32_t f = 0; f < filters; ++f) {
    double* o = out + f * spectrum;
    const double* af = a + f * spectrum * terms;
    for (int32_t k = 0; k < count / 4; ++k) {
      const double* ak = af + static_cast<size_t>(k) * terms * 8;
      const double* bk = b + static_cast<size_t>(k) * terms * 8;
      for (int32_t half = 0; half < 4; half += 2) {
        __m128d re = _mm_setzero_pd(), im = _mm_setzero_pd();
        int32_t slot = first;
        for (int32_t t = 0; t < terms; ++t) {
          const double* at = ak + t * 8 + half;
          const double* bt = bk + slot * 8 + half;
          const __m128d ar = _mm_loadu_pd(at), ai = _mm_loadu_pd(at + 4);
          const __m128d br = _mm_loadu_pd(bt), bi = _mm_loadu_pd(bt + 4);
          re = _mm_add_pd(re, _mm_sub_pd(_mm_mul_pd(ar, br), _mm_mul_pd(ai, bi)));
          im = _mm_add_pd(im, _mm_add_pd(_mm_mul_pd(ar, bi), _mm_mul_pd(ai, br)));
          slot = slot + 1 == terms ? 0 : slot + 1;
        }
        _mm_storeu_pd(o + 4 * k + half, re);
        _mm_storeu_pd(o + count + 4 * k + half, im);
      }
    }
  }
  return DSP_OK;
}

DspStatus SpectrumSumIntoInverseSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan) {
  const DspStatus status = SpectrumIntoInverseCheck(out, a, b, filters, terms, count, first, plan);
  if (status != DSP_OK) return status;
  SpectrumSumOfProductsSse2(out, a, b, filters, terms, count, first);
  const size_t spectrum = 2 * static_cast<size_t>(count);
  for (int32_t f = 0; f < filters; ++f) InverseFirstStages<Sse2Lanes>(out + f * spectrum, out + f * spectrum + count, plan);
  return DSP_OK;
}

DspStatus FftInverseUpperHalfSse2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftUpperHalfCheck(plan, re, im);
  if (status != DSP_OK) return status;
  InverseUpperHalf<Sse2Lanes>(re, im, plan);
  return DSP_OK;
}

DspStatus FftRealSplitSse2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  const DspStatus status = FftRealSplitCheck(re, im, wr, wi, half, out, stride);
  if (status != DSP_OK) return status;
  // Places 0 and 1 are their own mirrors.
  SplitPlaces<Sse2Lanes>(re, im, wr, wi, 0, _mm_loadu_pd(re), _mm_loadu_pd(im), out, stride);
  SplitOctaves<Sse2Lanes>(re, im, wr, wi, half, out, stride, 2);
  return DSP_OK;
}

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardSse2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseSse2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
DspStatus SpectrumSumOfProductsSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  return SpectrumSumOfProductsGeneric(out, a, b, filters, terms, count, first);
}
DspStatus SpectrumSumIntoInverseSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan) {
  return SpectrumSumIntoInverseGeneric(out, a, b, filters, terms, count, first, plan);
}
DspStatus FftInverseUpperHalfSse2(const FftPlan* plan, double* re, double* im) {
  return FftInverseUpperHalfGeneric(plan, re, im);
}
DspStatus FftRealSplitSse2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  return FftRealSplitGeneric(re, im, wr, wi, half, out, stride);
}

#endif
