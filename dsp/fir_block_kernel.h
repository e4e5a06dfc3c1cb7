// The vector kernel of block up-sampling (FirBlockJob, dsp_internal.h), written once over a lane
// type (dsp/lanes.h): each vector row's file instantiates it with its lanes and its number of
// vectors per block, and compiles it with its own instruction set and flags. Each output of one
// phase has a lane of its own, so that every lane adds its terms in the generic order, each product
// rounded before its add and never fused: every row gives the generic row's bits. Everything here
// has internal linkage, so no file's copy can stand in for another's at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"
#include "dsp/lanes.h"

namespace {

// The kVectors = sizeof...(I) vectors of neighbouring outputs of one phase that start at x's
// place 0: one running sum a vector over the count terms, then each times gain, lane i of vector v
// to out[(v kWidth + i) stride]. The sums are independent chains, all held in registers.
template <class Lanes, int32_t... I>
inline __attribute__((always_inline)) void FirBlockSums(const double* run, const double* x, int32_t count, double* out,
                                                        size_t stride, double gain,
                                                        std::integer_sequence<int32_t, I...>) {
  using L = Lanes;
  typename L::V a[sizeof...(I)] = {(static_cast<void>(I), L::Zero())...};
  for (int32_t t = 0; t < count; ++t) {
    const typename L::V c = L::Broadcast(run + t);
    ((a[I] = L::Add(a[I], L::Mul(c, L::Load(x + t + I * L::kWidth)))), ...);
  }
  const typename L::V g = L::Set1(gain);
  (L::Scatter(out + static_cast<size_t>(I * L::kWidth) * stride, stride, L::Mul(g, a[I])), ...);
}

// The kernel: blocks of kVectors * kWidth outputs of one phase, then what is left of a block one
// vector and then one output at a time.
template <class Lanes, int32_t kVectors>
void FirBlockKernelOver(const FirBlockJob& job) {
  using L = Lanes;
  constexpr int32_t kBlock = kVectors * L::kWidth;  // outputs of one phase computed together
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
        FirBlockSums<L>(run, x, count, out, stride, gainScalar, std::make_integer_sequence<int32_t, kVectors>{});
        k = kBlock;
      }
      for (; k + L::kWidth <= width; k += L::kWidth) {
        typename L::V a = L::Zero();
        for (int32_t t = 0; t < count; ++t) a = L::Add(a, L::Mul(L::Broadcast(run + t), L::Load(x + k + t)));
        L::Scatter(out + static_cast<size_t>(k) * stride, stride, L::Mul(L::Set1(gainScalar), a));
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

}  // namespace
