// FIR filter state and the single-sample filter. One aligned block holds the record, the reversed
// taps (from byte kFirTapsOffset, rounded up to 16 bytes) and the doubled delay line, so that the
// per-sample sum is one forward pass over two contiguous arrays with no wrap-around test.
#include <new>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"

static_assert(sizeof(FirState) <= kFirTapsOffset, "the record must fit below the taps area");
static_assert(kFirTapsOffset % 16 == 0, "the taps area starts on a 16-byte boundary");

int64_t FirStateBlockSize(int32_t tapCount) {
  if (tapCount < 1) return -1;
  const int64_t count = tapCount;
  const int64_t tapsBytes = (8 * count + 15) / 16 * 16;
  const int64_t size = static_cast<int64_t>(kFirTapsOffset) + tapsBytes + 16 * count;
  return size <= INT32_MAX ? size : -1;
}

DspStatus CreateFirStateGeneric(FirState** state, const double* taps, int32_t tapCount, const double* delayLine) {
  if (state == nullptr || taps == nullptr) return DSP_NULL_POINTER;
  if (tapCount <= 0) return DSP_BAD_TAP_COUNT;
  const int64_t blockSize = FirStateBlockSize(tapCount);
  if (blockSize < 0) return DSP_NO_MEMORY;
  unsigned char* block = static_cast<unsigned char*>(AlignedAlloc(static_cast<int32_t>(blockSize)));
  if (block == nullptr) return DSP_NO_MEMORY;

  const int32_t n = tapCount;
  double* reversed = reinterpret_cast<double*>(block + kFirTapsOffset);
  double* line = reinterpret_cast<double*>(block + kFirTapsOffset + (8 * static_cast<size_t>(n) + 15) / 16 * 16);

  FirState* record = new (block) FirState;
  record->kind = FIR_STATE_KIND;
  record->taps = reversed;
  record->delayLine = line;
  record->tapCount = n;
  record->position = 0;

  for (int32_t i = 0; i < n; ++i) reversed[i] = taps[n - 1 - i];
  for (int32_t i = 0; i < n; ++i) line[i] = delayLine != nullptr ? delayLine[n - 1 - i] : 0.0;
  // Written before it is read by the filter; cleared so that the block never holds stale heap bytes.
  for (int32_t i = n; i < 2 * n; ++i) line[i] = 0.0;

  record->ownsMemory = 1;
  *state = record;
  return DSP_OK;
}

DspStatus FreeFirStateGeneric(FirState* state) {
  if (state == nullptr) return DSP_NULL_POINTER;
  if (state->kind != FIR_STATE_KIND) return DSP_WRONG_STATE;
  if (state->ownsMemory == 0) return DSP_OK;
  AlignedFree(state);
  return DSP_OK;
}

DspStatus FirOneSampleGeneric(double sample, double* out, FirState* state) {
  if (state == nullptr || out == nullptr) return DSP_NULL_POINTER;
  if (state->kind != FIR_STATE_KIND) return DSP_WRONG_STATE;
  const int32_t n = state->tapCount;
  int32_t p = state->position;
  // A record carrying the tag but not the shape CreateFirState gives it is refused like a wrong
  // tag rather than indexed out of its arrays.
  if (n < 1 || p < 0 || p >= n || state->taps == nullptr || state->delayLine == nullptr) return DSP_WRONG_STATE;

  const double* taps = state->taps;
  double* line = state->delayLine;
  line[p + n] = sample;
  line[p] = sample;
  p = p + 1;
  if (p >= n) p = 0;
  state->position = p;

  const double* run = line + p;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum = sum + taps[i] * run[i];
  *out = sum;
  return DSP_OK;
}
