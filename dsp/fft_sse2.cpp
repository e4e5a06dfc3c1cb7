// The 128-bit row of the Fourier transform and the sum of spectrum products: two butterflies (or
// two places) per vector, each lane doing the generic row's operations in its order, so the bits
// are the generic row's. The stage of half length 1 takes its pairs apart with unpacks, so that
// every stage runs in vectors.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

void ForwardStage(double* re, double* im, int32_t size, int32_t h, const double* wr, const double* wi) {
  for (int32_t g = 0; g < size; g += 2 * h) {
    double* ar = re + g;
    double* ai = im + g;
    double* br = ar + h;
    double* bi = ai + h;
    for (int32_t j = 0; j < h; j += 2) {
      const __m128d xr = _mm_loadu_pd(ar + j), xi = _mm_loadu_pd(ai + j);
      const __m128d yr = _mm_loadu_pd(br + j), yi = _mm_loadu_pd(bi + j);
      const __m128d cr = _mm_loadu_pd(wr + j), ci = _mm_loadu_pd(wi + j);
      _mm_storeu_pd(ar + j, _mm_add_pd(xr, yr));
      _mm_storeu_pd(ai + j, _mm_add_pd(xi, yi));
      const __m128d dr = _mm_sub_pd(xr, yr), di = _mm_sub_pd(xi, yi);
      _mm_storeu_pd(br + j, _mm_sub_pd(_mm_mul_pd(dr, cr), _mm_mul_pd(di, ci)));
      _mm_storeu_pd(bi + j, _mm_add_pd(_mm_mul_pd(dr, ci), _mm_mul_pd(di, cr)));
    }
  }
}

// Half length 1, two groups (four places) per step: x = places g and g + 2, y = g + 1 and g + 3.
void ForwardStageOne(double* re, double* im, int32_t size, const double* wr, const double* wi) {
  const __m128d cr = _mm_set1_pd(wr[0]), ci = _mm_set1_pd(wi[0]);
  for (int32_t g = 0; g < size; g += 4) {
    const __m128d r0 = _mm_loadu_pd(re + g), r1 = _mm_loadu_pd(re + g + 2);
    const __m128d i0 = _mm_loadu_pd(im + g), i1 = _mm_loadu_pd(im + g + 2);
    const __m128d xr = _mm_unpacklo_pd(r0, r1), yr = _mm_unpackhi_pd(r0, r1);
    const __m128d xi = _mm_unpacklo_pd(i0, i1), yi = _mm_unpackhi_pd(i0, i1);
    const __m128d sr = _mm_add_pd(xr, yr), si = _mm_add_pd(xi, yi);
    const __m128d dr = _mm_sub_pd(xr, yr), di = _mm_sub_pd(xi, yi);
    const __m128d tr = _mm_sub_pd(_mm_mul_pd(dr, cr), _mm_mul_pd(di, ci));
    const __m128d ti = _mm_add_pd(_mm_mul_pd(dr, ci), _mm_mul_pd(di, cr));
    _mm_storeu_pd(re + g, _mm_unpacklo_pd(sr, tr));
    _mm_storeu_pd(re + g + 2, _mm_unpackhi_pd(sr, tr));
    _mm_storeu_pd(im + g, _mm_unpacklo_pd(si, ti));
    _mm_storeu_pd(im + g + 2, _mm_unpackhi_pd(si, ti));
  }
}

void InverseStage(double* re, double* im, int32_t size, int32_t h, const double* wr, const double* wi) {
  for (int32_t g = 0; g < size; g += 2 * h) {
    double* ar = re + g;
    double* ai = im + g;
    double* br = ar + h;
    double* bi = ai + h;
    for (int32_t j = 0; j < h; j += 2) {
      const __m128d yr = _mm_loadu_pd(br + j), yi = _mm_loadu_pd(bi + j);
      const __m128d cr = _mm_loadu_pd(wr + j), ci = _mm_loadu_pd(wi + j);
      const __m128d tr = _mm_add_pd(_mm_mul_pd(yr, cr), _mm_mul_pd(yi, ci));
      const __m128d ti = _mm_sub_pd(_mm_mul_pd(yi, cr), _mm_mul_pd(yr, ci));
      const __m128d xr = _mm_loadu_pd(ar + j), xi = _mm_loadu_pd(ai + j);
      _mm_storeu_pd(ar + j, _mm_add_pd(xr, tr));
      _mm_storeu_pd(ai + j, _mm_add_pd(xi, ti));
      _mm_storeu_pd(br + j, _mm_sub_pd(xr, tr));
      _mm_storeu_pd(bi + j, _mm_sub_pd(xi, ti));
    }
  }
}

void InverseStageOne(double* re, double* im, int32_t size, const double* wr, const double* wi) {
  const __m128d cr = _mm_set1_pd(wr[0]), ci = _mm_set1_pd(wi[0]);
  for (int32_t g = 0; g < size; g += 4) {
    const __m128d r0 = _mm_loadu_pd(re + g), r1 = _mm_loadu_pd(re + g + 2);
    const __m128d i0 = _mm_loadu_pd(im + g), i1 = _mm_loadu_pd(im + g + 2);
    const __m128d xr = _mm_unpacklo_pd(r0, r1), yr = _mm_unpackhi_pd(r0, r1);
    const __m128d xi = _mm_unpacklo_pd(i0, i1), yi = _mm_unpackhi_pd(i0, i1);
    const __m128d tr = _mm_add_pd(_mm_mul_pd(yr, cr), _mm_mul_pd(yi, ci));
    const __m128d ti = _mm_sub_pd(_mm_mul_pd(yi, cr), _mm_mul_pd(yr, ci));
    const __m128d sr = _mm_add_pd(xr, tr), si = _mm_add_pd(xi, ti);
    const __m128d dr = _mm_sub_pd(xr, tr), di = _mm_sub_pd(xi, ti);
    _mm_storeu_pd(re + g, _mm_unpacklo_pd(sr, dr));
    _mm_storeu_pd(re + g + 2, _mm_unpackhi_pd(sr, dr));
    _mm_storeu_pd(im + g, _mm_unpacklo_pd(si, di));
    _mm_storeu_pd(im + g + 2, _mm_unpackhi_pd(si, di));
  }
}

}  // namespace

DspStatus FftForwardSse2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  const int32_t n = plan->size;
  for (int32_t h = n / 2; h >= 2; h /= 2) ForwardStage(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
  ForwardStageOne(re, im, n, plan->twiddleRe + 1, plan->twiddleIm + 1);
  return DSP_OK;
}

DspStatus FftInverseSse2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  const int32_t n = plan->size;
  InverseStageOne(re, im, n, plan->twiddleRe + 1, plan->twiddleIm + 1);
  for (int32_t h = 2; h <= n / 2; h *= 2) InverseStage(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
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

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardSse2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseSse2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
DspStatus SpectrumSumOfProductsSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  return SpectrumSumOfProductsGeneric(out, a, b, filters, terms, count, first);
}

#endif
