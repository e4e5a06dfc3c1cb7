// The 256-bit kernel of block up-sampling: four outputs of one phase per vector, one lane each,
// so that every lane adds its terms in the generic order. Built alone with -mavx2 (never with
// fused multiply-add, which would round each product and sum once instead of twice) and reached
// only when the processor and the operating system run 256-bit code. Nothing here is inline or a
// template that another file could share: every function of this file is this file's own.
#include "dsp/dsp_internal.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

constexpr int32_t kBlock = 24;  // outputs of one phase computed together: six vectors

// Lane i goes to out[i * stride].
void Scatter4(double* out, size_t stride, __m256d v) {
  const __m128d lo = _mm256_castpd256_pd128(v);
  const __m128d hi = _mm256_extractf128_pd(v, 1);
  _mm_storel_pd(out, lo);
  _mm_storeh_pd(out + stride, lo);
  _mm_storel_pd(out + 2 * stride, hi);
  _mm_storeh_pd(out + 3 * stride, hi);
}

}  // namespace

void FirBlockKernelAvx2(const FirBlockJob& job) {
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
        __m256d a0 = _mm256_setzero_pd();
        __m256d a1 = _mm256_setzero_pd();
        __m256d a2 = _mm256_setzero_pd();
        __m256d a3 = _mm256_setzero_pd();
        __m256d a4 = _mm256_setzero_pd();
        __m256d a5 = _mm256_setzero_pd();
        for (int32_t t = 0; t < count; ++t) {
          const __m256d c = _mm256_broadcast_sd(run + t);
          a0 = _mm256_add_pd(a0, _mm256_mul_pd(c, _mm256_loadu_pd(x + t)));
          a1 = _mm256_add_pd(a1, _mm256_mul_pd(c, _mm256_loadu_pd(x + t + 4)));
          a2 = _mm256_add_pd(a2, _mm256_mul_pd(c, _mm256_loadu_pd(x + t + 8)));
          a3 = _mm256_add_pd(a3, _mm256_mul_pd(c, _mm256_loadu_pd(x + t + 12)));
          a4 = _mm256_add_pd(a4, _mm256_mul_pd(c, _mm256_loadu_pd(x + t + 16)));
          a5 = _mm256_add_pd(a5, _mm256_mul_pd(c, _mm256_loadu_pd(x + t + 20)));
        }
        const __m256d gain = _mm256_set1_pd(gainScalar);
        Scatter4(out, stride, _mm256_mul_pd(gain, a0));
        Scatter4(out + 4 * stride, stride, _mm256_mul_pd(gain, a1));
        Scatter4(out + 8 * stride, stride, _mm256_mul_pd(gain, a2));
        Scatter4(out + 12 * stride, stride, _mm256_mul_pd(gain, a3));
        Scatter4(out + 16 * stride, stride, _mm256_mul_pd(gain, a4));
        Scatter4(out + 20 * stride, stride, _mm256_mul_pd(gain, a5));
        k = kBlock;
      }
      for (; k + 4 <= width; k += 4) {
        __m256d a = _mm256_setzero_pd();
        for (int32_t t = 0; t < count; ++t) {
          a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_broadcast_sd(run + t), _mm256_loadu_pd(x + k + t)));
        }
        Scatter4(out + static_cast<size_t>(k) * stride, stride, _mm256_mul_pd(_mm256_set1_pd(gainScalar), a));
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

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
void FirBlockKernelAvx2(const FirBlockJob& job) { FirBlockKernelGeneric(job); }

#endif
