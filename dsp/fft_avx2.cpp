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

// The inverse transform's stages of half length 1 and 2 (InverseFirstStages) on places 4k to
// 4k + 3 of two arrays, or of two blocks of one, held in vectors a and b: the butterflies
// RadixTwoPassNarrow makes, lane for lane and with the same twiddles, with the pairs taken apart
// and put back in registers instead of through memory.
inline __attribute__((always_inline)) void FirstStagesInRegisters(__m256d& ar, __m256d& ai, __m256d& br, __m256d& bi,
                                                                  const FftPlan* plan) {
  using L = Avx2Lanes;
  constexpr FftDirection kInverse = FftDirection::kInverse;
  {
    // Half length 1: the pairs (0, 1) and (2, 3) of each, one twiddle.
    __m256d xr = _mm256_unpacklo_pd(ar, br), yr = _mm256_unpackhi_pd(ar, br);
    __m256d xi = _mm256_unpacklo_pd(ai, bi), yi = _mm256_unpackhi_pd(ai, bi);
    Butterfly<L, kInverse>(xr, xi, yr, yi, L::Set1(plan->twiddleRe[1]), L::Set1(plan->twiddleIm[1]));
    ar = _mm256_unpacklo_pd(xr, yr);
    br = _mm256_unpackhi_pd(xr, yr);
    ai = _mm256_unpacklo_pd(xi, yi);
    bi = _mm256_unpackhi_pd(xi, yi);
  }
  {
    // Half length 2: the pairs (0, 2) and (1, 3), twiddles 0 and 1 of the stage.
    __m256d xr = _mm256_permute2f128_pd(ar, br, 0x20), yr = _mm256_permute2f128_pd(ar, br, 0x31);
    __m256d xi = _mm256_permute2f128_pd(ai, bi, 0x20), yi = _mm256_permute2f128_pd(ai, bi, 0x31);
    Butterfly<L, kInverse>(xr, xi, yr, yi, L::Set2(plan->twiddleRe + 2), L::Set2(plan->twiddleIm + 2));
    ar = _mm256_permute2f128_pd(xr, yr, 0x20);
    br = _mm256_permute2f128_pd(xr, yr, 0x31);
    ai = _mm256_permute2f128_pd(xi, yi, 0x20);
    bi = _mm256_permute2f128_pd(xi, yi, 0x31);
  }
}

// Two sums over the terms at once, independent chains: filter block a against the ring's block b,
// and the filter block da values on against the ring's block db values on (kOneRing: db = 0, the
// same block of the ring, each input value loaded once for both). Term t meets slot first + t
// (modulo terms): the ring is read upward from first, then from 0. Each place's sum starts from
// +0 and adds the terms in order.
template <bool kOneRing>
inline __attribute__((always_inline)) void SumTwoChains(const double* a, const double* b, size_t da, size_t db,
                                                        int32_t terms, int32_t first, __m256d& re0, __m256d& im0,
                                                        __m256d& re1, __m256d& im1) {
  const double* const aEnd = a + static_cast<size_t>(terms) * 8;
  const double* bt = b + static_cast<size_t>(first) * 8;
  const double* const bEnd = aEnd - a + b;
  re0 = im0 = re1 = im1 = _mm256_setzero_pd();
  for (; a != aEnd; a += 8) {
    const __m256d br0 = _mm256_loadu_pd(bt), bi0 = _mm256_loadu_pd(bt + 4);
    const __m256d ar0 = _mm256_loadu_pd(a), ai0 = _mm256_loadu_pd(a + 4);
    re0 = _mm256_add_pd(re0, _mm256_sub_pd(_mm256_mul_pd(ar0, br0), _mm256_mul_pd(ai0, bi0)));
    im0 = _mm256_add_pd(im0, _mm256_add_pd(_mm256_mul_pd(ar0, bi0), _mm256_mul_pd(ai0, br0)));
    const __m256d br1 = kOneRing ? br0 : _mm256_loadu_pd(bt + db);
    const __m256d bi1 = kOneRing ? bi0 : _mm256_loadu_pd(bt + db + 4);
    const __m256d ar1 = _mm256_loadu_pd(a + da), ai1 = _mm256_loadu_pd(a + da + 4);
    re1 = _mm256_add_pd(re1, _mm256_sub_pd(_mm256_mul_pd(ar1, br1), _mm256_mul_pd(ai1, bi1)));
    im1 = _mm256_add_pd(im1, _mm256_add_pd(_mm256_mul_pd(ar1, bi1), _mm256_mul_pd(ai1, br1)));
    bt += 8;
    if (bt == bEnd) bt = b;
  }
}

// One filter, two blocks of four places at a time; with a plan, the inverse transform's first
// stages follow in registers (SpectrumSumIntoInverse). An odd last block (no plan has one: its
// size, a power of two from 8, makes the blocks even) goes as both chains.
void SumOneFilter(double* out, const double* a, const double* b, int32_t terms, int32_t count, int32_t first,
                  const FftPlan* plan) {
  const size_t run = static_cast<size_t>(terms) * 8;
  const int32_t blocks = count / 4;
  for (int32_t k = 0; k < blocks; k += 2) {
    const size_t at = static_cast<size_t>(k) * run;
    __m256d re0, im0, re1, im1;
    if (k + 1 == blocks) {
      SumTwoChains<true>(a + at, b + at, 0, 0, terms, first, re0, im0, re1, im1);
    } else {
      SumTwoChains<false>(a + at, b + at, run, run, terms, first, re0, im0, re1, im1);
      if (plan != nullptr) FirstStagesInRegisters(re0, im0, re1, im1, plan);
      _mm256_storeu_pd(out + 4 * k + 4, re1);
      _mm256_storeu_pd(out + count + 4 * k + 4, im1);
    }
    _mm256_storeu_pd(out + 4 * k, re0);
    _mm256_storeu_pd(out + count + 4 * k, im0);
  }
}

// Two filters against one pass over b, block by block.
void SumTwoFilters(double* out, const double* a, const double* b, int32_t terms, int32_t count, int32_t first,
                   const FftPlan* plan) {
  const size_t run = static_cast<size_t>(terms) * 8;
  const size_t next = 2 * static_cast<size_t>(count) * static_cast<size_t>(terms);  // filter 1's array
  double* out1 = out + 2 * static_cast<size_t>(count);
  for (int32_t k = 0; k < count / 4; ++k) {
    const size_t at = static_cast<size_t>(k) * run;
    __m256d re0, im0, re1, im1;
    SumTwoChains<true>(a + at, b + at, next, 0, terms, first, re0, im0, re1, im1);
    if (plan != nullptr) FirstStagesInRegisters(re0, im0, re1, im1, plan);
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

namespace {

// Filters two at a time share each pass over b; an odd one left goes alone, two blocks at a time.
void SumFilters(double* out, const double* a, const double* b, int32_t filters, int32_t terms, int32_t count,
                int32_t first, const FftPlan* plan) {
  const size_t spectrum = 2 * static_cast<size_t>(count);
  int32_t f = 0;
  for (; f + 2 <= filters; f += 2) {
    SumTwoFilters(out + f * spectrum, a + f * spectrum * terms, b, terms, count, first, plan);
  }
  if (f < filters) SumOneFilter(out + f * spectrum, a + f * spectrum * terms, b, terms, count, first, plan);
}

}  // namespace

DspStatus SpectrumSumOfProductsAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                    int32_t count, int32_t first) {
  const DspStatus status = SpectrumCheck(out, a, b, filters, terms, count, first);
  if (status != DSP_OK) return status;
  SumFilters(out, a, b, filters, terms, count, first, nullptr);
  return DSP_OK;
}

DspStatus SpectrumSumIntoInverseAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan) {
  const DspStatus status = SpectrumIntoInverseCheck(out, a, b, filters, terms, count, first, plan);
  if (status != DSP_OK) return status;
  SumFilters(out, a, b, filters, terms, count, first, plan);
  return DSP_OK;
}

DspStatus FftInverseUpperHalfAvx2(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftUpperHalfCheck(plan, re, im);
  if (status != DSP_OK) return status;
  InverseUpperHalf<Avx2Lanes>(re, im, plan);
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
DspStatus SpectrumSumIntoInverseAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan) {
  return SpectrumSumIntoInverseGeneric(out, a, b, filters, terms, count, first, plan);
}
DspStatus FftInverseUpperHalfAvx2(const FftPlan* plan, double* re, double* im) {
  return FftInverseUpperHalfGeneric(plan, re, im);
}
DspStatus FftRealSplitAvx2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  return FftRealSplitSse2(re, im, wr, wi, half, out, stride);
}

#endif
