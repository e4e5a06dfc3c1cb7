// The up-sampling stream engine's buffers and arithmetic, apart from the host: the effect reads
// the pin records and the host's answers and hands this engine plain numbers and sample arrays.
#pragma once

#include "dsp/dsp.h"

struct UpsampleEngine {
  double* taps = nullptr;          // tapCount designed taps, held from Start to Stop
  double* workBuffer = nullptr;    // the zero-stuffed input of one block
  FirState* firState = nullptr;    // the filter and its delay line
  int32_t workCapacity = 0;        // values workBuffer holds
  double* blockScratch = nullptr;  // the block filter's taps by phase, history and input
  int32_t blockScratchCapacity = 0;  // values blockScratch holds
};

// The design cutoff for an up factor: 0.5 / upFactor, or 0.24999999 for exactly 2.
double UpsampleCutoff(int32_t upFactor);

// Releases whatever is held and starts anew: taps allocated (zero-filled) and designed with the
// Hamming window, not normalised. With inputLength > 0 the work buffer (upFactor * inputLength
// values, zero-filled) and the filter state are made too, and with them the block filter's
// scratch (FirUpsampleScratchSize values); a product that does not fit leaves them unmade.
// Memory that cannot be had for the taps, the design, the work buffer or the filter state leaves
// the engine holding nothing, so that every block is skipped; without the block filter's scratch
// the engine keeps to the per-sample loop, with the same bits. Never fails in a way the caller
// must handle.
void EngineStart(UpsampleEngine* engine, int32_t upFactor, int32_t tapCount, int32_t inputLength);

// Up-samples n input samples into upFactor * n output samples (output = upFactor * filtered).
// Returns false, touching nothing, when the block cannot be served by what is held: no state,
// null arrays, n <= 0, or upFactor * n beyond the work buffer's capacity.
// On row 0 of the implementation tables every place runs through InsertZeros and FirOneSample;
// on the other rows the block filter (FirUpsampleBlock) gives the same bits, and a block it
// refuses falls back to the per-sample loop. Allocates nothing.
bool EngineProcess(UpsampleEngine* engine, const double* in, int32_t n, double* out, int32_t upFactor);

// Releases everything held; a second call releases nothing.
void EngineStop(UpsampleEngine* engine);
