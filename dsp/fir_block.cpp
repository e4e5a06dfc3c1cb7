// Block up-sampling through a FirState: the frame every row shares (argument checks, the taps
// rearranged by phase, the history read from the delay line, the delay-line update) and the
// generic scalar kernel. The frame never touches vector registers; the vector kernels live in
// their own files so that only they are built for the wider instruction sets.
#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"

int32_t FirUpsampleScratchSize(int32_t tapCount, int32_t factor, int32_t n) {
  if (tapCount < 1 || factor < 1 || n < 1) return -1;
  const int64_t size = int64_t{tapCount} + (tapCount - 1) / factor + int64_t{n};
  return size <= INT32_MAX ? static_cast<int32_t>(size) : -1;
}

void ArrangeTapsByPhase(const double* h, ptrdiff_t step, int32_t tapCount, int32_t factor, double* phaseTaps) {
  int32_t at = 0;
  for (int32_t r = 0; r < factor && r < tapCount; ++r) {
    const int32_t count = PhaseTapCount(tapCount, factor, r);
    for (int32_t t = 0; t < count; ++t) phaseTaps[at++] = h[step * (r + ptrdiff_t{count - 1 - t} * factor)];
  }
}

DspStatus FirUpsampleBlockFrame(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                                double* scratch, int32_t scratchLen, FirBlockKernel kernel) {
  if (state == nullptr || in == nullptr || out == nullptr || scratch == nullptr) return DSP_NULL_POINTER;
  if (n <= 0) return DSP_BAD_SIZE;
  if (factor <= 0) return DSP_BAD_FACTOR;
  const int64_t places = int64_t{factor} * n;
  if (places > INT32_MAX) return DSP_BAD_SIZE;
  if (state->kind != FIR_STATE_KIND) return DSP_WRONG_STATE;
  const int32_t taps = state->tapCount;
  const int32_t p = state->position;
  // The same shape test as the per-sample filter: a tagged record that CreateFirState did not
  // shape is refused rather than indexed out of its arrays.
  if (taps < 1 || p < 0 || p >= taps || state->taps == nullptr || state->delayLine == nullptr) {
    return DSP_WRONG_STATE;
  }
  const int32_t required = FirUpsampleScratchSize(taps, factor, n);
  if (required < 0 || scratchLen < required) return DSP_BAD_SIZE;

  const double* reversed = state->taps;  // reversed[i] = h[taps - 1 - i]
  double* line = state->delayLine;
  for (int32_t i = 0; i < taps; ++i) {
    if (!IsFinite(reversed[i])) return DSP_NOT_EXACT;  // h * 0 would be NaN, not a droppable +-0
  }
  // Past inputs: age a (1 = newest) sits in slot p - a modulo taps of the lower half, which always
  // holds the current history. Age taps is the slot the next input overwrites and reaches no output.
  {
    int32_t slot = p;
    int32_t phase = 0;  // age modulo factor
    for (int32_t age = 1; age < taps; ++age) {
      slot = slot == 0 ? taps - 1 : slot - 1;
      phase = phase + 1 == factor ? 0 : phase + 1;
      if (phase != 0 && line[slot] != 0.0) return DSP_NOT_EXACT;
    }
  }

  // Nothing has been written so far; from here on the call succeeds.
  const int32_t maxBack = (taps - 1) / factor;
  double* phaseTaps = scratch;
  double* history = scratch + taps;
  ArrangeTapsByPhase(reversed + (taps - 1), -1, taps, factor, phaseTaps);
  {
    int32_t slot = p;
    for (int32_t j = 1; j <= maxBack; ++j) {
      // x[-j] is the input j groups back: age j * factor <= taps - 1.
      for (int32_t s = 0; s < factor; ++s) slot = slot == 0 ? taps - 1 : slot - 1;
      history[maxBack - j] = line[slot];
    }
    for (int32_t k = 0; k < n; ++k) history[maxBack + k] = in[k];
  }

  const FirBlockJob job = {phaseTaps, history, out, taps, factor, maxBack, n};
  kernel(job);

  // The delay line as factor * n per-sample calls leave it: each stuffed place written into slot
  // q and q + taps, q advancing from p; only the last taps places (or all, if fewer) survive.
  const int32_t total = static_cast<int32_t>(places);
  const int32_t first = total > taps ? total - taps : 0;
  int32_t q = static_cast<int32_t>((int64_t{p} + first) % taps);
  int32_t k = first / factor;
  int32_t phase = first % factor;
  for (int32_t t = first; t < total; ++t) {
    const double value = phase == 0 ? in[k] : 0.0;
    line[q] = value;
    line[q + taps] = value;
    q = q + 1 == taps ? 0 : q + 1;
    if (++phase == factor) {
      phase = 0;
      ++k;
    }
  }
  state->position = static_cast<int32_t>((int64_t{p} + total) % taps);
  return DSP_OK;
}

void FirBlockKernelGeneric(const FirBlockJob& job) {
  const double gain = static_cast<double>(job.factor);
  const double* run = job.phaseTaps;
  for (int32_t r = 0; r < job.factor; ++r) {
    const int32_t count = PhaseTapCount(job.tapCount, job.factor, r);
    for (int32_t k = 0; k < job.n; ++k) {
      const double* x = job.history + (job.maxBack + k - count + 1);
      double sum = 0.0;
      for (int32_t t = 0; t < count; ++t) sum = sum + run[t] * x[t];
      job.out[static_cast<size_t>(k) * static_cast<size_t>(job.factor) + static_cast<size_t>(r)] = gain * sum;
    }
    run += count;
  }
}

DspStatus FirUpsampleBlockGeneric(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                                  double* scratch, int32_t scratchLen) {
  return FirUpsampleBlockFrame(state, in, n, factor, out, scratch, scratchLen, &FirBlockKernelGeneric);
}

DspStatus FirUpsampleBlockSse2(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                               double* scratch, int32_t scratchLen) {
  return FirUpsampleBlockFrame(state, in, n, factor, out, scratch, scratchLen, &FirBlockKernelSse2);
}

DspStatus FirUpsampleBlockAvx2(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                               double* scratch, int32_t scratchLen) {
  return FirUpsampleBlockFrame(state, in, n, factor, out, scratch, scratchLen, &FirBlockKernelAvx2);
}
