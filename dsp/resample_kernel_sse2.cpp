// The converter's 128-bit kernel: two lanes per vector, each lane one output adding its terms in
// the generic order. SSE2 is the floor of every x86 build this layer targets; the file needs no
// flag of its own.
#include "dsp/resample_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Lane 0 goes to out[0], lane 1 to out[stride].
void Store2(double* out, ptrdiff_t stride, __m128d v) {
  _mm_storel_pd(out, v);
  _mm_storeh_pd(out + stride, v);
}

// Lanes j0 to j0 + 2 G - 1: G vectors, G running sums in flight.
template <int G>
void Lanes(const ResampleJob& job, int32_t j0) {
  __m128d a[G];
  #pragma GCC unroll 6
  for (int g = 0; g < G; ++g) a[g] = _mm_setzero_pd();
  const double* x = job.x + j0;
  for (int32_t t = 0; t < job.tapCount; ++t) {
    const __m128d c = _mm_load1_pd(job.taps + t);
    const double* row = x + job.rowOffset[t];
    #pragma GCC unroll 6
    for (int g = 0; g < G; ++g) a[g] = _mm_add_pd(a[g], _mm_mul_pd(c, _mm_loadu_pd(row + 2 * g)));
  }
  double* out = job.out + j0 * job.outStride;
  #pragma GCC unroll 6
  for (int g = 0; g < G; ++g) Store2(out + 2 * g * job.outStride, job.outStride, a[g]);
}

void Scalar(const ResampleJob& job, int32_t j) {
  double sum = 0.0;
  for (int32_t t = 0; t < job.tapCount; ++t) sum = sum + job.taps[t] * job.x[job.rowOffset[t] + j];
  job.out[j * job.outStride] = sum;
}

}  // namespace

void ResampleKernelSse2(const ResampleJob& job) {
  const int32_t lanes = job.lanes;
  if (lanes < 2) {
    if (lanes == 1) Scalar(job, 0);
    return;
  }
  // Blocks of 12 lanes; a last part shorter than a block is made as the block (or the vector) that
  // ends the lanes: the lanes made again get the same sums, so the same bits.
  int32_t j = 0;
  for (; j + 12 <= lanes; j += 12) Lanes<6>(job, j);
  if (j == lanes) return;
  if (lanes >= 12) {
    Lanes<6>(job, lanes - 12);
    return;
  }
  switch (lanes / 2) {
    case 1: Lanes<1>(job, 0); break;
    case 2: Lanes<2>(job, 0); break;
    case 3: Lanes<3>(job, 0); break;
    case 4: Lanes<4>(job, 0); break;
    default: Lanes<5>(job, 0); break;
  }
  if (lanes % 2 != 0) Lanes<1>(job, lanes - 2);
}

#else

// A build without SSE2: the row is never chosen here, and stays correct if forced.
void ResampleKernelSse2(const ResampleJob& job) { ResampleKernelGeneric(job); }

#endif
