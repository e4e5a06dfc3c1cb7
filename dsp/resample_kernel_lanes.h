// The converter's vector kernel (ResampleJob, dsp/resample_internal.h), written once over a lane
// type (dsp/lanes.h): each vector row's file instantiates it with its lanes and compiles it with
// its own instruction set and flags. Each output has a lane of its own and adds its terms in the
// generic order, each product rounded before its add and never fused: every row gives the generic
// row's bits. Everything here has internal linkage, so no file's copy can stand in for another's
// at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/fp_rules.h"
#include "dsp/lanes.h"
#include "dsp/resample_internal.h"

namespace {

// The most vectors of running sums in flight: a block is six vectors of lanes.
constexpr int kResampleVectors = 6;

// Lanes j0 to j0 + G kWidth - 1: G vectors, G running sums in flight; lane i of vector g goes to
// out[(g kWidth + i) stride].
template <class Lanes, int G>
void ResampleLanes(const ResampleJob& job, int32_t j0) {
  using L = Lanes;
  typename L::V a[G];
  #pragma GCC unroll 6
  for (int g = 0; g < G; ++g) a[g] = L::Zero();
  const double* x = job.x + j0;
  for (int32_t t = 0; t < job.tapCount; ++t) {
    const typename L::V c = L::Broadcast(job.taps + t);
    const double* row = x + job.rowOffset[t];
    #pragma GCC unroll 6
    for (int g = 0; g < G; ++g) a[g] = L::Add(a[g], L::Mul(c, L::Load(row + L::kWidth * g)));
  }
  const ptrdiff_t stride = job.outStride;
  double* out = job.out + j0 * stride;
  if (stride == 1) {
    #pragma GCC unroll 6
    for (int g = 0; g < G; ++g) L::Store(out + L::kWidth * g, a[g]);
    return;
  }
  #pragma GCC unroll 6
  for (int g = 0; g < G; ++g) L::Scatter(out + L::kWidth * g * stride, static_cast<size_t>(stride), a[g]);
}

void ResampleLane(const ResampleJob& job, int32_t j) {
  double sum = 0.0;
  for (int32_t t = 0; t < job.tapCount; ++t) sum = sum + job.taps[t] * job.x[job.rowOffset[t] + j];
  job.out[j * job.outStride] = sum;
}

template <class Lanes>
void ResampleKernelOver(const ResampleJob& job) {
  using L = Lanes;
  constexpr int32_t kBlock = kResampleVectors * L::kWidth;
  const int32_t lanes = job.lanes;
  if (lanes < L::kWidth) {
    for (int32_t j = 0; j < lanes; ++j) ResampleLane(job, j);
    return;
  }
  // Blocks of six vectors; a last part shorter than a block is made as the block (or the vectors)
  // that end the lanes: the lanes made again get the same sums, so the same bits.
  int32_t j = 0;
  for (; j + kBlock <= lanes; j += kBlock) ResampleLanes<L, kResampleVectors>(job, j);
  if (j == lanes) return;
  if (lanes >= kBlock) {
    ResampleLanes<L, kResampleVectors>(job, lanes - kBlock);
    return;
  }
  // Fewer lanes than a block: the whole vectors from lane 0, then one vector that ends the lanes.
  switch (lanes / L::kWidth) {
    case 1: ResampleLanes<L, 1>(job, 0); break;
    case 2: ResampleLanes<L, 2>(job, 0); break;
    case 3: ResampleLanes<L, 3>(job, 0); break;
    case 4: ResampleLanes<L, 4>(job, 0); break;
    default: ResampleLanes<L, 5>(job, 0); break;
  }
  if (lanes % L::kWidth != 0) ResampleLanes<L, 1>(job, lanes - L::kWidth);
}

}  // namespace
