// The 128-bit row of the Fourier transform, the split of a real input's spectrum and the sum of
// spectrum products: the passes of fft_passes.h over two lanes, the split and the sums two places
// per vector, each lane doing the generic row's operations in its order, so the bits are the
// generic row's.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"
#include "dsp/half_spectrum.h"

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

DspStatus SpectrumSumIntoInverseSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan) {
  const DspStatus status = SpectrumIntoInverseCheck(out, a, b, filters, terms, count, first, plan);
  if (status != DSP_OK) return status;
  SumsIntoInverse<Sse2Lanes>(out, a, b, filters, terms, count, first, plan);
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
  SplitPlaces<Sse2Lanes>(re, im, wr, wi, 0, 0, _mm_loadu_pd(re), _mm_loadu_pd(im), out, stride);
  SplitOctaves<Sse2Lanes>(re, im, wr, wi, half, out, stride, 2);
  return DSP_OK;
}

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardSse2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseSse2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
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
