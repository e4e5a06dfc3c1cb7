// The converter's 256-bit kernel: four lanes per vector, each lane one output adding its terms in
// the generic order. Built alone with -mavx2 (never with fused multiply-add) and reached only when
// the processor and the operating system run 256-bit code. Nothing here is inline or a template
// that another file could share: every function of this file is this file's own.
#include "dsp/resample_internal.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

// Lane i goes to out[i * stride].
void Store4(double* out, ptrdiff_t stride, __m256d v) {
  if (stride == 1) {
    _mm256_storeu_pd(out, v);
    return;
  }
  const __m128d lo = _mm256_castpd256_pd128(v);
  const __m128d hi = _mm256_extractf128_pd(v, 1);
  _mm_storel_pd(out, lo);
  _mm_storeh_pd(out + stride, lo);
  _mm_storel_pd(out + 2 * stride, hi);
  _mm_storeh_pd(out + 3 * stride, hi);
}

// Lanes j0 to j0 + 4 G - 1: G vectors, G running sums in flight.
template <int G>
void Lanes(const ResampleJob& job, int32_t j0) {
  __m256d a[G];
  #pragma GCC unroll 6
  for (int g = 0; g < G; ++g) a[g] = _mm256_setzero_pd();
  const double* x = job.x + j0;
  for (int32_t t = 0; t < job.tapCount; ++t) {
    const __m256d c = _mm256_broadcast_sd(job.taps + t);
    const double* row = x + job.rowOffset[t];
    #pragma GCC unroll 6
    for (int g = 0; g < G; ++g) a[g] = _mm256_add_pd(a[g], _mm256_mul_pd(c, _mm256_loadu_pd(row + 4 * g)));
  }
  double* out = job.out + j0 * job.outStride;
  #pragma GCC unroll 6
  for (int g = 0; g < G; ++g) Store4(out + 4 * g * job.outStride, job.outStride, a[g]);
}

void Scalar(const ResampleJob& job, int32_t j) {
  double sum = 0.0;
  for (int32_t t = 0; t < job.tapCount; ++t) sum = sum + job.taps[t] * job.x[job.rowOffset[t] + j];
  job.out[j * job.outStride] = sum;
}

}  // namespace

void ResampleKernelAvx2(const ResampleJob& job) {
  const int32_t lanes = job.lanes;
  if (lanes < 4) {
    for (int32_t j = 0; j < lanes; ++j) Scalar(job, j);
    return;
  }
  // Blocks of 24 lanes; a last part shorter than a block is made as the block (or the vectors)
  // that end the lanes: the lanes made again get the same sums, so the same bits.
  int32_t j = 0;
  for (; j + 24 <= lanes; j += 24) Lanes<6>(job, j);
  if (j == lanes) return;
  if (lanes >= 24) {
    Lanes<6>(job, lanes - 24);
    return;
  }
  // From 4 to 23 lanes: the whole vectors from lane 0, then one vector that ends the lanes.
  switch (lanes / 4) {
    case 1: Lanes<1>(job, 0); break;
    case 2: Lanes<2>(job, 0); break;
    case 3: Lanes<3>(job, 0); break;
    case 4: Lanes<4>(job, 0); break;
    default: Lanes<5>(job, 0); break;
  }
  if (lanes % 4 != 0) Lanes<1>(job, lanes - 4);
}

#else

// A build without 256-bit code: the row is never chosen here, and stays correct if forced.
void ResampleKernelAvx2(const ResampleJob& job) { ResampleKernelGeneric(job); }

#endif
