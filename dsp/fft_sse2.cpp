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

namespace {

// Places q and q + 1 (q even) of Z give the block of four places 2q to 2q + 3; c holds Z at their
// mirrors, in the same lanes.
inline __attribute__((always_inline)) void SplitTwoPlaces(const double* re, const double* im, const double* wr,
                                                          const double* wi, int32_t q, __m128d cr, __m128d ci,
                                                          double* out, int32_t stride) {
  const __m128d zr = _mm_loadu_pd(re + q), zi = _mm_loadu_pd(im + q);
  const __m128d er = _mm_add_pd(zr, cr), ei = _mm_sub_pd(zi, ci);
  const __m128d orr = _mm_add_pd(zi, ci), oi = _mm_sub_pd(cr, zr);
  const __m128d vr = _mm_loadu_pd(wr + q), vi = _mm_loadu_pd(wi + q);
  const __m128d tr = _mm_sub_pd(_mm_mul_pd(vr, orr), _mm_mul_pd(vi, oi));
  const __m128d ti = _mm_add_pd(_mm_mul_pd(vr, oi), _mm_mul_pd(vi, orr));
  const __m128d pr = _mm_add_pd(er, tr), mr = _mm_sub_pd(er, tr);
  const __m128d pi = _mm_add_pd(ei, ti), mi = _mm_sub_pd(ei, ti);
  double* to = out + static_cast<size_t>(q >> 1) * static_cast<size_t>(stride);
  _mm_storeu_pd(to, _mm_unpacklo_pd(pr, mr));
  _mm_storeu_pd(to + 2, _mm_unpackhi_pd(pr, mr));
  _mm_storeu_pd(to + 4, _mm_unpacklo_pd(pi, mi));
  _mm_storeu_pd(to + 6, _mm_unpackhi_pd(pi, mi));
}

}  // namespace

DspStatus FftRealSplitSse2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  const DspStatus status = FftRealSplitCheck(re, im, wr, wi, half, out, stride);
  if (status != DSP_OK) return status;
  // Places 0 and 1 are their own mirrors.
  SplitTwoPlaces(re, im, wr, wi, 0, _mm_loadu_pd(re), _mm_loadu_pd(im), out, stride);
  for (int32_t octave = 2; octave < half; octave *= 2) {
    for (int32_t q = octave; q < 2 * octave; q += 2) {
      // The mirrors of q and q + 1 are 3 octave - 1 - q and the place below it: loaded together, swapped.
      const int32_t m = 3 * octave - 2 - q;
      const __m128d cr = _mm_loadu_pd(re + m), ci = _mm_loadu_pd(im + m);
      SplitTwoPlaces(re, im, wr, wi, q, _mm_shuffle_pd(cr, cr, 1), _mm_shuffle_pd(ci, ci, 1), out, stride);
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
DspStatus FftRealSplitSse2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride) {
  return FftRealSplitGeneric(re, im, wr, wi, half, out, stride);
}

#endif
