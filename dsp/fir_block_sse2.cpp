// The 128-bit kernel of block up-sampling: two outputs of one phase per vector, one lane each,
// so that every lane adds its terms in the generic order. SSE2 is the floor of every x86 build
// this layer targets; the file needs no flag of its own.
#include "dsp/dsp_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

constexpr int32_t kBlock = 8;  // outputs of one phase computed together: four vectors

// Lane 0 goes to out[0], lane 1 to out[stride].
void Scatter2(double* out, size_t stride, __m128d v) {
  _mm_storel_pd(out, v);
  _mm_storeh_pd(out + stride, v);
}

}  // namespace

void FirBlockKernelSse2(const FirBlockJob& job) {
  const int32_t factor = job.factor;
  const int32_t tapCount = job.tapCount;
  const int32_t n = job.n;
  const size_t stride = static_cast<size_t>(factor);
  const double gainScalar = static_cast<double>(factor);
  for (int32_t next = 0; next < n; next += kBlock) {
    // A last part shorter than a block, in a call of a block or more, is made as the whole block
    // that ends the call: the outputs it makes again get the same sums, so the same bits, and no
    // output goes through the narrow loops below, whose single running sum waits on each add.
    const int32_t k0 = n - next < kBlock && n >= kBlock ? n - kBlock : next;
    const int32_t width = n - k0 < kBlock ? n - k0 : kBlock;
    const double* run = job.phaseTaps;
    for (int32_t r = 0; r < factor && r < tapCount; ++r) {
      const int32_t count = PhaseTapCount(tapCount, factor, r);
      const double* x = job.history + (job.maxBack + k0 - count + 1);
      double* out = job.out + static_cast<size_t>(k0) * stride + static_cast<size_t>(r);
      int32_t k = 0;
      if (width == kBlock) {
        __m128d a0 = _mm_setzero_pd();
        __m128d a1 = _mm_setzero_pd();
        __m128d a2 = _mm_setzero_pd();
        __m128d a3 = _mm_setzero_pd();
        for (int32_t t = 0; t < count; ++t) {
          const __m128d c = _mm_load1_pd(run + t);
          a0 = _mm_add_pd(a0, _mm_mul_pd(c, _mm_loadu_pd(x + t)));
          a1 = _mm_add_pd(a1, _mm_mul_pd(c, _mm_loadu_pd(x + t + 2)));
          a2 = _mm_add_pd(a2, _mm_mul_pd(c, _mm_loadu_pd(x + t + 4)));
          a3 = _mm_add_pd(a3, _mm_mul_pd(c, _mm_loadu_pd(x + t + 6)));
        }
        const __m128d gain = _mm_set1_pd(gainScalar);
        Scatter2(out, stride, _mm_mul_pd(gain, a0));
        Scatter2(out + 2 * stride, stride, _mm_mul_pd(gain, a1));
        Scatter2(out + 4 * stride, stride, _mm_mul_pd(gain, a2));
        Scatter2(out + 6 * stride, stride, _mm_mul_pd(gain, a3));
        k = kBlock;
      }
      for (; k + 2 <= width; k += 2) {
        __m128d a = _mm_setzero_pd();
        for (int32_t t = 0; t < count; ++t) {
          a = _mm_add_pd(a, _mm_mul_pd(_mm_load1_pd(run + t), _mm_loadu_pd(x + k + t)));
        }
        Scatter2(out + static_cast<size_t>(k) * stride, stride, _mm_mul_pd(_mm_set1_pd(gainScalar), a));
      }
      for (; k < width; ++k) {
        double sum = 0.0;
        for (int32_t t = 0; t < count; ++t) sum = sum + run[t] * x[k + t];
        out[static_cast<size_t>(k) * stride] = gainScalar * sum;
      }
      run += count;
    }
    // Phases from tapCount on have no taps: their sums stay +0.
    for (int32_t r = tapCount; r < factor; ++r) {
      for (int32_t k = 0; k < width; ++k) {
        job.out[static_cast<size_t>(k0 + k) * stride + static_cast<size_t>(r)] = gainScalar * 0.0;
      }
    }
  }
}

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
void FirBlockKernelSse2(const FirBlockJob& job) { FirBlockKernelGeneric(job); }

#endif
