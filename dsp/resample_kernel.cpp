// The converter's kernel frame, shared by every row: the arithmetic of positions, the checks, the
// gathering of the inputs, the calls of the row's kernel; and the generic scalar kernel. The frame
// never touches vector registers; the vector kernels live in their own files.
#include <cstring>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/resample.h"
#include "dsp/resample_internal.h"

namespace {

// The shape CreateResamplePlan gives.
bool PlanShaped(const ResamplePlan* plan) {
  if (plan->kind != RESAMPLE_PLAN_KIND) return false;
  if (plan->up < 1 || plan->down < 1) return false;
  const int32_t T = plan->tapCount;
  if (T < 0 || T > kResampleMaxTaps || T % 8 != 0) return false;
  return (T == 0) == (plan->up == plan->down);
}

// Output n's input time: n M / L = q + p / L. False when q reaches kResampleMaxPosition.
bool InputTime(const ResamplePlan& plan, int64_t n, int64_t* q, int32_t* p) {
  int64_t rest = 0;
  *q = MulDivFloor(n, plan.down, plan.up, &rest);
  *p = static_cast<int32_t>(rest);
  return *q < kResampleMaxPosition - kResampleMaxTaps;
}

// The inputs outputs [first, first + count) reach; first >= 0 and count >= 1 checked.
bool NeededRange(const ResamplePlan& plan, int64_t first, int32_t count, int64_t* inFirst, int64_t* inEnd) {
  if (first >= kResampleMaxPosition - count) return false;
  int64_t qa = 0, qb = 0;
  int32_t p = 0;
  if (!InputTime(plan, first, &qa, &p) || !InputTime(plan, first + count - 1, &qb, &p)) return false;
  const int32_t half = plan.tapCount / 2;
  *inFirst = qa + 1 - half;
  *inEnd = qb + half + 1;
  if (plan.tapCount == 0) *inFirst = qa;
  return true;
}

// What the stream holds at position s: in where it lies in [0, frames), zeros elsewhere.
struct Stream {
  const double* in;
  int64_t inStart;
  int64_t frames;
  double At(int64_t s) const { return s >= 0 && s < frames ? in[s - inStart] : 0.0; }
};

// The smallest value from v on that is 8 modulo 16: gathered streams of that length start on 64-byte
// boundaries and lie an odd multiple of 64 bytes apart, never a multiple of 4096 (where the loads of
// neighbouring rows would contend for the same cache sets).
int64_t StreamLength(int64_t v) { return v + ((8 - v % 16) + 16) % 16; }

}  // namespace

DspStatus ResampleOutputLength(const ResamplePlan* plan, int64_t frames, int64_t* length) {
  if (plan == nullptr || length == nullptr) return DSP_NULL_POINTER;
  if (frames < 0 || frames >= kResampleMaxPosition) return DSP_BAD_SIZE;
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  int64_t rest = 0;
  int64_t n = MulDivFloor(frames, plan->up, plan->down, &rest);
  if (rest != 0) ++n;
  if (n >= kResampleMaxPosition) return DSP_BAD_SIZE;
  *length = n;
  return DSP_OK;
}

DspStatus ResampleInputRange(const ResamplePlan* plan, int64_t first, int32_t count, int64_t* inFirst, int64_t* inEnd) {
  if (plan == nullptr || inFirst == nullptr || inEnd == nullptr) return DSP_NULL_POINTER;
  if (first < 0 || count <= 0 || first >= kResampleMaxPosition) return DSP_BAD_SIZE;
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  int64_t a = 0, b = 0;
  if (!NeededRange(*plan, first, count, &a, &b)) return DSP_BAD_SIZE;
  *inFirst = a;
  *inEnd = b;
  return DSP_OK;
}

DspStatus ResamplePhaseTaps(const ResamplePlan* plan, int32_t phase, double* taps) {
  if (plan == nullptr || taps == nullptr) return DSP_NULL_POINTER;
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  if (phase < 0 || phase >= plan->up) return DSP_BAD_SIZE;
  const int32_t T = plan->tapCount;
  if (plan->phases != nullptr) {
    std::memcpy(taps, plan->phases + static_cast<size_t>(phase) * static_cast<size_t>(T), sizeof(double) * T);
  } else {
    ComputeResamplePhase(*plan, phase, taps);
  }
  return DSP_OK;
}

DspStatus ResampleRunFrame(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                           int64_t frames, int64_t first, int32_t count, double* out, ResampleKernel kernel) {
  if (plan == nullptr || in == nullptr || out == nullptr) return DSP_NULL_POINTER;
  if (count <= 0 || first < 0 || frames < 0 || inCount < 0) return DSP_BAD_SIZE;
  if (first >= kResampleMaxPosition || frames >= kResampleMaxPosition || inCount >= kResampleMaxPosition ||
      inStart <= -kResampleMaxPosition || inStart >= kResampleMaxPosition) {
    return DSP_BAD_SIZE;
  }
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  int64_t needFirst = 0, needEnd = 0;
  if (!NeededRange(*plan, first, count, &needFirst, &needEnd)) return DSP_BAD_SIZE;
  {
    const int64_t a = needFirst > 0 ? needFirst : 0;
    const int64_t b = needEnd < frames ? needEnd : frames;
    if (a < b && (inStart > a || inStart + inCount < b)) return DSP_BAD_SIZE;
  }
  const Stream stream = {in, inStart, frames};
  const int32_t T = plan->tapCount;
  if (T == 0) {
    for (int32_t k = 0; k < count; ++k) out[k] = stream.At(first + k);
    return DSP_OK;
  }
  const int32_t L = plan->up;
  const int32_t M = plan->down;
  const int32_t half = T / 2;

  // The work of the call, obtained before anything is written: the taps of a phase when the plan
  // keeps no table, and either the gathered inputs with their row offsets (a call of L outputs or
  // more, whose outputs of one phase run together) or one window and the offsets 0 to T - 1.
  const int64_t spanLen = needEnd - needFirst;
  const int64_t streamLen = StreamLength((spanLen - 1) / M + 1);
  // Byte counts of the gathered work stay below 2^31 (AlignedAlloc takes a signed 32-bit size).
  const bool gather = count >= L && spanLen < (int64_t{1} << 28) && streamLen * M < (int64_t{1} << 28) &&
                      L < (1 << 27);
  double* tapsBuffer = plan->phases == nullptr ? AllocValues(T) : nullptr;
  double* values = AllocValues(gather ? static_cast<int32_t>(streamLen * M) : T);
  int32_t* offsets = static_cast<int32_t*>(AlignedAlloc(static_cast<int32_t>(
      sizeof(int32_t) * static_cast<size_t>(gather ? spanLen : T))));
  int32_t* classPhase =
      gather ? static_cast<int32_t*>(AlignedAlloc(static_cast<int32_t>(2 * sizeof(int32_t) * static_cast<size_t>(L))))
             : nullptr;
  int32_t* classRow = gather ? classPhase + L : nullptr;
  if (values == nullptr || offsets == nullptr || (plan->phases == nullptr && tapsBuffer == nullptr) ||
      (gather && classPhase == nullptr)) {
    AlignedFree(tapsBuffer);
    AlignedFree(values);
    AlignedFree(offsets);
    AlignedFree(classPhase);
    return DSP_NO_MEMORY;
  }
  auto phaseTaps = [&](int32_t p) -> const double* {
    if (plan->phases != nullptr) return plan->phases + static_cast<size_t>(p) * static_cast<size_t>(T);
    ComputeResamplePhase(*plan, p, tapsBuffer);
    return tapsBuffer;
  };

  if (gather) {
    // Input needFirst + s goes to stream s mod M, place s / M: the inputs of output n + j L are
    // those of output n moved by j M, so lane j of a phase's outputs is place j further on.
    const int64_t a = needFirst > 0 ? needFirst : 0;
    const int64_t b = needEnd < frames ? needEnd : frames;
    int32_t r = 0;
    int32_t place = 0;
    for (int64_t s = 0; s < spanLen; ++s) {
      const int32_t offset = r * static_cast<int32_t>(streamLen) + place;
      offsets[s] = offset;
      const int64_t at = needFirst + s;
      values[offset] = at >= a && at < b ? in[at - inStart] : 0.0;
      if (++r == M) {
        r = 0;
        ++place;
      }
    }
    // Each class k (outputs first + k + j L, j = 0 to lanes_k - 1) has one phase and its first row.
    const int32_t classes = count < L ? count : L;
    int64_t q = 0;
    int32_t p = 0;
    InputTime(*plan, first, &q, &p);
    const int32_t stepWhole = M / L;
    const int32_t stepPart = M % L;
    for (int32_t k = 0; k < classes; ++k) {
      classPhase[k] = p;
      classRow[k] = static_cast<int32_t>(q + 1 - half - needFirst);
      q += stepWhole;
      p += stepPart;
      if (p >= L) {
        p -= L;
        ++q;
      }
    }
    // With a table, lane block after lane block, every class in turn: neighbouring classes read
    // nearly the same rows, which stay in the cache. Phases computed as needed go class by class,
    // so that each is computed once.
    const int32_t mostLanes = (count - 1) / L + 1;
    const bool byBlock = plan->phases != nullptr;
    const int32_t blockLanes = byBlock ? kResampleLaneBlock : mostLanes;
    for (int32_t outer = 0; outer < (byBlock ? mostLanes : classes); outer += byBlock ? blockLanes : 1) {
      for (int32_t inner = 0; inner < (byBlock ? classes : 1); ++inner) {
        const int32_t k = byBlock ? inner : outer;
        const int32_t j0 = byBlock ? outer : 0;
        const int32_t lanes = (count - 1 - k) / L + 1;
        if (j0 >= lanes) continue;
        int32_t start = j0;
        int32_t n = lanes - j0 < blockLanes ? lanes - j0 : blockLanes;
        // A last part shorter than a block is made as the block that ends the lanes: the lanes
        // made again get the same sums, so the same bits.
        if (n < blockLanes && lanes >= blockLanes) {
          start = lanes - blockLanes;
          n = blockLanes;
        }
        const ResampleJob job = {phaseTaps(classPhase[k]), values + start, offsets + classRow[k],
                                 out + k + static_cast<ptrdiff_t>(start) * L, L, T, n};
        kernel(job);
      }
    }
  } else {
    for (int32_t t = 0; t < T; ++t) offsets[t] = t;
    for (int32_t k = 0; k < count; ++k) {
      int64_t q = 0;
      int32_t p = 0;
      InputTime(*plan, first + k, &q, &p);
      const int64_t s0 = q + 1 - half;
      const double* x;
      if (s0 >= 0 && s0 + T <= frames) {
        x = in + (s0 - inStart);
      } else {
        for (int32_t t = 0; t < T; ++t) values[t] = stream.At(s0 + t);
        x = values;
      }
      const ResampleJob job = {phaseTaps(p), x, offsets, out + k, 1, T, 1};
      kernel(job);
    }
  }
  AlignedFree(tapsBuffer);
  AlignedFree(values);
  AlignedFree(offsets);
  AlignedFree(classPhase);
  return DSP_OK;
}

void ResampleKernelGeneric(const ResampleJob& job) {
  for (int32_t j = 0; j < job.lanes; ++j) {
    double sum = 0.0;
    for (int32_t t = 0; t < job.tapCount; ++t) sum = sum + job.taps[t] * job.x[job.rowOffset[t] + j];
    job.out[j * job.outStride] = sum;
  }
}

DspStatus ResampleRunGeneric(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                             int64_t frames, int64_t first, int32_t count, double* out) {
  return ResampleRunFrame(plan, in, inStart, inCount, frames, first, count, out, &ResampleKernelGeneric);
}

DspStatus ResampleRunSse2(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                          int64_t frames, int64_t first, int32_t count, double* out) {
  return ResampleRunFrame(plan, in, inStart, inCount, frames, first, count, out, &ResampleKernelSse2);
}

DspStatus ResampleRunAvx2(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                          int64_t frames, int64_t first, int32_t count, double* out) {
  return ResampleRunFrame(plan, in, inStart, inCount, frames, first, count, out, &ResampleKernelAvx2);
}
