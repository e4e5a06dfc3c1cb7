// The converter's internal declarations, for the layer's own files, its tests, the fuzzer and the
// bench (callers go through dsp/resample.h): the design with a table budget of the caller's, the
// exact arithmetic of positions, and the rows' kernel with the frame that feeds it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/fp_rules.h"
#include "dsp/resample.h"

// CreateResamplePlan with the table kept only up to tableBudget values (0: never), so that tests
// and the fuzzer reach the computed phases at small L (the bits are the same either way), and the
// form chosen by the caller: stages 1 the polyphase filter alone, 2 the two-stage form where it
// exists, any other value the cheaper (what CreateResamplePlan does).
DspStatus CreateResamplePlanWithBudget(ResamplePlan** plan, int32_t inRate, int32_t outRate, int32_t quality,
                                       int64_t tableBudget, int32_t stages);

// The taps of phase p (0 <= p < L) into taps[0] to taps[T - 1], from the plan's design values.
void ComputeResamplePhase(const ResamplePlan& plan, int32_t phase, double* taps);

// floor(a b / c) for 0 <= a, 1 <= b, c < 2^31, without overflow; the remainder in *rest. Quotients
// from kResampleMaxPosition on give kResampleMaxPosition (and *rest 0).
int64_t MulDivFloor(int64_t a, int64_t b, int64_t c, int64_t* rest);

// The kernel of every row: for lane j = 0 to lanes - 1, out[j * outStride] = the running sum from
// +0 over t = 0 to tapCount - 1 of taps[t] * x[rowOffset[t] + j], each product rounded before its
// add, added in increasing t. The rows differ in how many lanes they carry at once, never in the
// order of a lane's sum: a row may compute a lane twice (the same bits).
struct ResampleJob {
  const double* taps;
  const double* x;
  const int32_t* rowOffset;
  double* out;
  ptrdiff_t outStride;
  int32_t tapCount;
  int32_t lanes;
};
using ResampleKernel = void (*)(const ResampleJob& job);
// The lanes of one phase the frame hands a kernel at once (the AVX2 row's block: six vectors).
constexpr int32_t kResampleLaneBlock = 24;

void ResampleKernelGeneric(const ResampleJob& job);
void ResampleKernelSse2(const ResampleJob& job);  // resample_kernel_sse2.cpp
void ResampleKernelAvx2(const ResampleJob& job);  // resample_kernel_avx2.cpp, built alone with -mavx2

// ResampleRun through a given kernel: the checks, the gathering of the inputs and the calls of the
// kernel that every row shares.
DspStatus ResampleRunFrame(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                           int64_t frames, int64_t first, int32_t count, double* out, double* work, int64_t workLen,
                           ResampleKernel kernel);
DspStatus ResampleRunGeneric(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                             int64_t frames, int64_t first, int32_t count, double* out, double* work,
                             int64_t workLen);
DspStatus ResampleRunSse2(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                          int64_t frames, int64_t first, int32_t count, double* out, double* work, int64_t workLen);
DspStatus ResampleRunAvx2(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                          int64_t frames, int64_t first, int32_t count, double* out, double* work, int64_t workLen);
