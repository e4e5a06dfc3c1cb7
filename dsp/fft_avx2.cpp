// The 256-bit row of the Fourier transform and the sum of spectrum products: the passes of
// fft_passes.h over four lanes, each lane doing the generic row's operations in its order, so the
// bits are the generic row's. Built alone with -mavx2 and never with fused multiply-add; what it
// takes from fft_passes.h has internal linkage, compiled here for this row alone.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "dsp/fft_passes.h"

// Size 4 has no whole vectors of pairs: the 128-bit row's passes, the same bits.
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  if (plan->size < 2 * Avx2Lanes::kWidth) return FftForwardSse2(plan, re, im);
  Transform<Avx2Lanes, Sse2Lanes, FftDirection::kForward>(re, im, plan);
  return DSP_OK;
}

DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  if (plan->size < 2 * Avx2Lanes::kWidth) return FftInverseSse2(plan, re, im);
  Transform<Avx2Lanes, Sse2Lanes, FftDirection::kInverse>(re, im, plan);
  return DSP_OK;
}

DspStatus SpectrumSumOfProductsAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  const DspStatus status = SpectrumCheck(out, a, b, filters, terms, count, first);
  if (status != DSP_OK) return status;
  SumOfProductsAll<Avx2Lanes>(out, a, b, filters, terms, count, first);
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
