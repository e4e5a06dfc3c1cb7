// The 256-bit row of the Fourier transform and the spectrum product: four butterflies (or four
// places) per vector, each lane doing the generic row's operations in its order, so the bits are
// the generic row's. Stages narrower than a vector run the generic scalar stage. Built alone with
// -mavx2 and never with fused multiply-add; nothing here is inline or shared with another file.
#include "dsp/dsp_generic.h"
#include "dsp/fp_rules.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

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

}  // namespace

DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  const int32_t n = plan->size;
  for (int32_t h = n / 2; h >= 1; h /= 2) {
    if (h >= 4) {
      ForwardStage(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
    } else {
      FftForwardStageScalar(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
    }
  }
  return DSP_OK;
}

DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  const int32_t n = plan->size;
  for (int32_t h = 1; h <= n / 2; h *= 2) {
    if (h >= 4) {
      InverseStage(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
    } else {
      FftInverseStageScalar(re, im, n, h, plan->twiddleRe + h, plan->twiddleIm + h);
    }
  }
  return DSP_OK;
}

DspStatus SpectrumMultiplyAddAvx2(double* accRe, double* accIm, const double* aRe, const double* aIm,
                                  const double* bRe, const double* bIm, int32_t count) {
  if (accRe == nullptr || accIm == nullptr || aRe == nullptr || aIm == nullptr || bRe == nullptr || bIm == nullptr) {
    return DSP_NULL_POINTER;
  }
  if (count <= 0) return DSP_BAD_SIZE;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d ar = _mm256_loadu_pd(aRe + i), ai = _mm256_loadu_pd(aIm + i);
    const __m256d br = _mm256_loadu_pd(bRe + i), bi = _mm256_loadu_pd(bIm + i);
    const __m256d pr = _mm256_sub_pd(_mm256_mul_pd(ar, br), _mm256_mul_pd(ai, bi));
    const __m256d pi = _mm256_add_pd(_mm256_mul_pd(ar, bi), _mm256_mul_pd(ai, br));
    _mm256_storeu_pd(accRe + i, _mm256_add_pd(_mm256_loadu_pd(accRe + i), pr));
    _mm256_storeu_pd(accIm + i, _mm256_add_pd(_mm256_loadu_pd(accIm + i), pi));
  }
  SpectrumMultiplyAddScalar(accRe, accIm, aRe, aIm, bRe, bIm, i, count);
  return DSP_OK;
}

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
DspStatus SpectrumMultiplyAddAvx2(double* accRe, double* accIm, const double* aRe, const double* aIm,
                                  const double* bRe, const double* bIm, int32_t count) {
  return SpectrumMultiplyAddGeneric(accRe, accIm, aRe, aIm, bRe, bIm, count);
}

#endif
