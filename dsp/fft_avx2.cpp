// The 256-bit row of the Fourier transform and the sum of spectrum products: the passes of
// fft_passes.h over four lanes, the sums four places per vector, each lane doing the generic row's
// operations in its order, so the bits are the generic row's. Built alone with -mavx2 and never with fused
// multiply-add; what it takes from fft_passes.h has internal linkage, compiled here for this row alone.
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"
#include "dsp/half_spectrum.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "dsp/fft_passes.h"

namespace {

// The inverse transform's stages of half length 1 and 2 (InverseFirstStages) on places 4k to
// 4k + 3 of two arrays, or of two blocks of one, held in vectors a and b: the butterflies
// RadixTwoPassNarrow makes, in registers instead of through memory. Each block of four is a whole
// group of both stages, so the two blocks need not be neighbours.
inline __attribute__((always_inline)) void FirstStagesInRegisters(__m256d& ar, __m256d& ai, __m256d& br, __m256d& bi,
                                                                  const FftPlan* plan) {
  using L = Avx2Lanes;
  L::V wr, wi;
  NarrowTwiddles<L, 1>(plan, wr, wi);
  NarrowButterflies<L, FftDirection::kInverse, 1>(ar, ai, br, bi, wr, wi);
  NarrowTwiddles<L, 2>(plan, wr, wi);
  NarrowButterflies<L, FftDirection::kInverse, 2>(ar, ai, br, bi, wr, wi);
}

// Two sums over the terms at once, independent chains, each as HalfSum makes it (fft_passes.h):
// filter run a against the ring's block b,
// and the filter run da values on against the ring's block db values on (kOneRing: db = 0, each
// input value loaded once for both); kConjugate0 and kConjugate1 take the conjugate of the ring's
// values for either. Term t meets slot first + t (modulo terms): the ring is read upward from
// first, then from 0.
template <bool kOneRing, bool kConjugate0, bool kConjugate1>
inline __attribute__((always_inline)) void SumTwoChains(const double* a, const double* b, size_t da, size_t db,
                                                        int32_t terms, int32_t first, __m256d& re0, __m256d& im0,
                                                        __m256d& re1, __m256d& im1) {
  const double* const aEnd = a + static_cast<size_t>(terms) * 8;
  const double* bt = b + static_cast<size_t>(first) * 8;
  const double* const bEnd = aEnd - a + b;
  re0 = im0 = re1 = im1 = _mm256_setzero_pd();
  for (; a != aEnd; a += 8) {
    const __m256d br0 = _mm256_loadu_pd(bt), bi0 = _mm256_loadu_pd(bt + 4);
    AddTerm<Avx2Lanes, kConjugate0>(_mm256_loadu_pd(a), _mm256_loadu_pd(a + 4), br0, bi0, re0, im0);
    const __m256d br1 = kOneRing ? br0 : _mm256_loadu_pd(bt + db);
    const __m256d bi1 = kOneRing ? bi0 : _mm256_loadu_pd(bt + db + 4);
    AddTerm<Avx2Lanes, kConjugate1>(_mm256_loadu_pd(a + da), _mm256_loadu_pd(a + da + 4), br1, bi1, re1, im1);
    bt += 8;
    if (bt == bEnd) bt = b;
  }
}

// Puts two blocks' sums through the inverse transform's first stages and stores them.
inline __attribute__((always_inline)) void StoreTwoBlocks(double* out0, double* out1, int32_t count, __m256d re0,
                                                          __m256d im0, __m256d re1, __m256d im1, const FftPlan* plan) {
  FirstStagesInRegisters(re0, im0, re1, im1, plan);
  _mm256_storeu_pd(out0, re0);
  _mm256_storeu_pd(out0 + count, im0);
  _mm256_storeu_pd(out1, re1);
  _mm256_storeu_pd(out1 + count, im1);
}

// One filter's sums unit by unit (HalfSums), a unit's two blocks together.
void SumOneFilter(double* out, const double* a, const double* b, int32_t terms, int32_t count, int32_t first,
                  const FftPlan* plan) {
  const size_t run = static_cast<size_t>(terms) * 8;
  for (int32_t u = 0; u < count / 8; ++u) {
    const HalfUnit unit = HalfUnitAt(u);
    const double* au = a + 2 * run * static_cast<size_t>(u);
    const double* bu = b + run * static_cast<size_t>(unit.stored);
    __m256d re0, im0, re1, im1;
    if (u == 0) {
      SumTwoChains<false, false, false>(au, bu, run, run, terms, first, re0, im0, re1, im1);
    } else {
      SumTwoChains<true, false, true>(au, bu, run, 0, terms, first, re0, im0, re1, im1);
      re1 = Avx2Lanes::Reverse(re1);
      im1 = Avx2Lanes::Reverse(im1);
    }
    StoreTwoBlocks(out + 4 * unit.block, out + 4 * unit.mirror, count, re0, im0, re1, im1, plan);
  }
}

// Two filters against one pass over the ring per run: the first runs of a unit of both, then the
// second runs of both.
void SumTwoFilters(double* out, const double* a, const double* b, int32_t terms, int32_t count, int32_t first,
                   const FftPlan* plan) {
  const size_t run = static_cast<size_t>(terms) * 8;
  const size_t next = 2 * static_cast<size_t>(count) * static_cast<size_t>(terms);  // filter 1's units
  double* out1 = out + 2 * static_cast<size_t>(count);
  for (int32_t u = 0; u < count / 8; ++u) {
    const HalfUnit unit = HalfUnitAt(u);
    const double* au = a + 2 * run * static_cast<size_t>(u);
    const double* bu = b + run * static_cast<size_t>(unit.stored);
    __m256d re0, im0, re1, im1;
    SumTwoChains<true, false, false>(au, bu, next, 0, terms, first, re0, im0, re1, im1);
    StoreTwoBlocks(out + 4 * unit.block, out1 + 4 * unit.block, count, re0, im0, re1, im1, plan);
    if (u == 0) {
      SumTwoChains<true, false, false>(au + run, bu + run, next, 0, terms, first, re0, im0, re1, im1);
    } else {
      SumTwoChains<true, true, true>(au + run, bu, next, 0, terms, first, re0, im0, re1, im1);
      re0 = Avx2Lanes::Reverse(re0);
      im0 = Avx2Lanes::Reverse(im0);
      re1 = Avx2Lanes::Reverse(re1);
      im1 = Avx2Lanes::Reverse(im1);
    }
    StoreTwoBlocks(out + 4 * unit.mirror, out1 + 4 * unit.mirror, count, re0, im0, re1, im1, plan);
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

DspStatus SpectrumSumIntoInverseAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan) {
  const DspStatus status = SpectrumIntoInverseCheck(out, a, b, filters, terms, count, first, plan);
  if (status != DSP_OK) return status;
  const size_t spectrum = 2 * static_cast<size_t>(count);
  int32_t f = 0;
  for (; f + 2 <= filters; f += 2) {
    SumTwoFilters(out + f * spectrum, a + f * spectrum * terms, b, terms, count, first, plan);
  }
  if (f < filters) SumOneFilter(out + f * spectrum, a + f * spectrum * terms, b, terms, count, first, plan);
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
  if (half < 16) return FftRealSplitSse2(re, im, wr, wi, half, out, stride);
  SplitPlaces<Sse2Lanes>(re, im, wr, wi, 0, 0, _mm_loadu_pd(re), _mm_loadu_pd(im), out, stride);
  // Octaves 2 and 4 keep two places each: 128-bit lanes. From octave 8 on, four or more.
  SplitOctaves<Sse2Lanes>(re, im, wr, wi, 8, out, stride, 2);
  SplitOctaves<Avx2Lanes>(re, im, wr, wi, half, out, stride, 8);
  return DSP_OK;
}

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im) { return FftForwardGeneric(plan, re, im); }
DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im) { return FftInverseGeneric(plan, re, im); }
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
