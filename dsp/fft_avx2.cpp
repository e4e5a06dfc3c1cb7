// The 256-bit row of the Fourier transform and the sum of spectrum products: four butterflies (or
// four places) per vector, each lane doing the generic row's operations in its order, so the bits
// are the generic row's; the stage of half length 2 runs in 128-bit vectors, and the stage of half
// length 1 takes its pairs apart with unpacks. Built alone with -mavx2 and never with fused
// multiply-add; nothing here is inline or shared with another file.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

void ForwardStage128(double* re, double* im, int32_t size, int32_t h, const double* wr, const double* wi) {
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

// Half length 1, two groups (four places) per step: x = places g and g + 2, y = g + 1 and g + 3
// (sizes below 8).
void ForwardStageOne128(double* re, double* im, int32_t size, const double* wr, const double* wi) {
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

void InverseStage128(double* re, double* im, int32_t size, int32_t h, const double* wr, const double* wi) {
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

void InverseStageOne128(double* re, double* im, int32_t size, const double* wr, const double* wi) {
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

void ForwardStage(double* re, double* im, int32_t size, int32_t h, const double* wr, const double* wi) {
  for (int32_t g = 0; g < size; g += 2 * h) {
    double* ar = re + g;
    double* ai = im + g;
    double* br = ar + h;
    double* bi = ai + h;
    for (int32_t j = 0; j < h; j += 4) {
      const __m256d xr = _mm256_loadu_pd(ar + j), xi = _mm256_loadu_pd(ai + j);
      const __m256d yr = _mm256_loadu_pd(br + j), yi = _mm256_loadu_pd(bi + j);
      const __m256d cr = _mm256_loadu_pd(wr + j), ci = _mm256_loadu_pd(wi + j);
      _mm256_storeu_pd(ar + j, _mm256_add_pd(xr, yr));
      _mm256_storeu_pd(ai + j, _mm256_add_pd(xi, yi));
      const __m256d dr = _mm256_sub_pd(xr, yr), di = _mm256_sub_pd(xi, yi);
      _mm256_storeu_pd(br + j, _mm256_sub_pd(_mm256_mul_pd(dr, cr), _mm256_mul_pd(di, ci)));
      _mm256_storeu_pd(bi + j, _mm256_add_pd(_mm256_mul_pd(dr, ci), _mm256_mul_pd(di, cr)));
    }
  }
}

// Half length 1, four groups (eight places) per step; the unpacks work within each 128-bit half,
// so x holds places g, g + 4, g + 2, g + 6 and y the places after them, and the stores put them back.
void ForwardStageOne(double* re, double* im, int32_t size, const double* wr, const double* wi) {
  const __m256d cr = _mm256_set1_pd(wr[0]), ci = _mm256_set1_pd(wi[0]);
  for (int32_t g = 0; g < size; g += 8) {
    const __m256d r0 = _mm256_loadu_pd(re + g), r1 = _mm256_loadu_pd(re + g + 4);
    const __m256d i0 = _mm256_loadu_pd(im + g), i1 = _mm256_loadu_pd(im + g + 4);
    const __m256d xr = _mm256_unpacklo_pd(r0, r1), yr = _mm256_unpackhi_pd(r0, r1);
    const __m256d xi = _mm256_unpacklo_pd(i0, i1), yi = _mm256_unpackhi_pd(i0, i1);
    const __m256d sr = _mm256_add_pd(xr, yr), si = _mm256_add_pd(xi, yi);
    const __m256d dr = _mm256_sub_pd(xr, yr), di = _mm256_sub_pd(xi, yi);
    const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(dr, cr), _mm256_mul_pd(di, ci));
    const __m256d ti = _mm256_add_pd(_mm256_mul_pd(dr, ci), _mm256_mul_pd(di, cr));
    _mm256_storeu_pd(re + g, _mm256_unpacklo_pd(sr, tr));
    _mm256_storeu_pd(re + g + 4, _mm256_unpackhi_pd(sr, tr));
    _mm256_storeu_pd(im + g, _mm256_unpacklo_pd(si, ti));
    _mm256_storeu_pd(im + g + 4, _mm256_unpackhi_pd(si, ti));
  }
}

void InverseStage(double* re, double* im, int32_t size, int32_t h, const double* wr, const double* wi) {
  for (int32_t g = 0; g < size; g += 2 * h) {
    double* ar = re + g;
    double* ai = im + g;
    double* br = ar + h;
    double* bi = ai + h;
    for (int32_t j = 0; j < h; j += 4) {
      const __m256d yr = _mm256_loadu_pd(br + j), yi = _mm256_loadu_pd(bi + j);
      const __m256d cr = _mm256_loadu_pd(wr + j), ci = _mm256_loadu_pd(wi + j);
      const __m256d tr = _mm256_add_pd(_mm256_mul_pd(yr, cr), _mm256_mul_pd(yi, ci));
      const __m256d ti = _mm256_sub_pd(_mm256_mul_pd(yi, cr), _mm256_mul_pd(yr, ci));
      const __m256d xr = _mm256_loadu_pd(ar + j), xi = _mm256_loadu_pd(ai + j);
      _mm256_storeu_pd(ar + j, _mm256_add_pd(xr, tr));
      _mm256_storeu_pd(ai + j, _mm256_add_pd(xi, ti));
      _mm256_storeu_pd(br + j, _mm256_sub_pd(xr, tr));
      _mm256_storeu_pd(bi + j, _mm256_sub_pd(xi, ti));
    }
  }
}

void InverseStageOne(double* re, double* im, int32_t size, const double* wr, const double* wi) {
  const __m256d cr = _mm256_set1_pd(wr[0]), ci = _mm256_set1_pd(wi[0]);
  for (int32_t g = 0; g < size; g += 8) {
    const __m256d r0 = _mm256_loadu_pd(re + g), r1 = _mm256_loadu_pd(re + g + 4);
    const __m256d i0 = _mm256_loadu_pd(im + g), i1 = _mm256_loadu_pd(im + g + 4);
    const __m256d xr = _mm256_unpacklo_pd(r0, r1), yr = _mm256_unpackhi_pd(r0, r1);
    const __m256d xi = _mm256_unpacklo_pd(i0, i1), yi = _mm256_unpackhi_pd(i0, i1);
    const __m256d tr = _mm256_add_pd(_mm256_mul_pd(yr, cr), _mm256_mul_pd(yi, ci));
    const __m256d ti = _mm256_sub_pd(_mm256_mul_pd(yi, cr), _mm256_mul_pd(yr, ci));
    const __m256d sr = _mm256_add_pd(xr, tr), si = _mm256_add_pd(xi, ti);
    const __m256d dr = _mm256_sub_pd(xr, tr), di = _mm256_sub_pd(xi, ti);
    _mm256_storeu_pd(re + g, _mm256_unpacklo_pd(sr, dr));
    _mm256_storeu_pd(re + g + 4, _mm256_unpackhi_pd(sr, dr));
    _mm256_storeu_pd(im + g, _mm256_unpacklo_pd(si, di));
    _mm256_storeu_pd(im + g + 4, _mm256_unpackhi_pd(si, di));
  }
}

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

DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  const int32_t n = plan->size;
  for (int32_t h = n / 2; h >= 4; h /= 2) ForwardStage(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
  ForwardStage128(re, im, n, 2, plan->twiddleRe + 2, plan->twiddleIm + 2);
  if (n % 8 == 0) {
    ForwardStageOne(re, im, n, plan->twiddleRe + 1, plan->twiddleIm + 1);
  } else {
    ForwardStageOne128(re, im, n, plan->twiddleRe + 1, plan->twiddleIm + 1);
  }
  return DSP_OK;
}

DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  const int32_t n = plan->size;
  if (n % 8 == 0) {
    InverseStageOne(re, im, n, plan->twiddleRe + 1, plan->twiddleIm + 1);
  } else {
    InverseStageOne128(re, im, n, plan->twiddleRe + 1, plan->twiddleIm + 1);
  }
  InverseStage128(re, im, n, 2, plan->twiddleRe + 2, plan->twiddleIm + 2);
  for (int32_t h = 4; h <= n / 2; h *= 2) InverseStage(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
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

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
DspStatus SpectrumSumOfProductsAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  return SpectrumSumOfProductsGeneric(out, a, b, filters, terms, count, first);
}

#endif
