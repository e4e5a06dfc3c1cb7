// The signal-processing layer's internal declarations, for its own files and its tests only
// (callers go through the entry points of dsp/dsp.h): the forcing of a row and the block filter
// through a FirState, which the tests and the bench reach, the guard of the implementation tables,
// the rows behind each table (the generic scalar code of row 0 and the vector rows), and the
// frame and kernels of block up-sampling that the rows share. The half layout of the fast path's
// spectra, the entries over it and their rows have a header of their own, dsp/half_spectrum.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp.h"
#include "dsp/fp_rules.h"

// Forces a row (tests and benchmarks). Returns false and changes nothing for a row that does not
// exist or that this processor cannot run.
bool DspForceVariant(int32_t index);

// Compile-time guard of every implementation table: instantiated with the table's entry count, it
// fails to compile unless there is exactly one entry per DspVariant row.
template <size_t Rows>
constexpr bool VariantTableRows() {
  static_assert(Rows == DSP_VARIANT_COUNT, "an implementation table must have one row per variant");
  return true;
}

DspStatus DesignLowpassGeneric(double cutoff, double* taps, int32_t tapCount, int32_t windowKind, int32_t normalise);
DspStatus CreateFirStateGeneric(FirState** state, const double* taps, int32_t tapCount, const double* delayLine);
DspStatus FreeFirStateGeneric(FirState* state);
DspStatus FirOneSampleGeneric(double sample, double* out, FirState* state);
DspStatus InsertZerosGeneric(const double* src, int32_t srcLen, double* dst, int32_t* dstLen, int32_t factor,
                             const int32_t* phase);

// ---- Shared by the layer's files -----------------------------------------------------------
// These are static: the AVX2 files include this header, and an inline copy they built could be
// the one the linker keeps for every other file.

// Element counts from 2^29 on cannot be allocated (their byte size does not fit in 32 bits).
constexpr int64_t kMaxValues = int64_t{1} << 29;

// Finite exactly when x - x is 0 (infinities and NaNs give NaN).
static inline bool IsFinite(double x) { return x - x == 0.0; }

// The number of taps of phase r of a filter of tapCount taps up-sampling by factor: those
// h[r + j * factor] that lie below tapCount, floor((tapCount - 1 - r) / factor) + 1 for
// r < tapCount and 0 otherwise. Phase 0 has the most.
static inline int32_t PhaseTapCount(int32_t tapCount, int32_t factor, int32_t r) {
  return r < tapCount ? (tapCount - 1 - r) / factor + 1 : 0;
}

// The taps rearranged by phase, the layout FirBlockJob describes: phase after phase, each run
// oldest term first (t = 0 is h[r + (count_r - 1) * factor]). Tap i of the filter is h[i * step],
// so that a reversed copy is read with step -1 from its last value.
void ArrangeTapsByPhase(const double* h, ptrdiff_t step, int32_t tapCount, int32_t factor, double* phaseTaps);

// Byte count of the FirState block for tapCount taps (record, taps area, delay line), or -1 when
// tapCount is below 1 or the block would not fit in a signed 32-bit size.
int64_t FirStateBlockSize(int32_t tapCount);

// ---- Block up-sampling through a FirState ---------------------------------------------------
// The reference of the engine's block kernels, which run the same sums over the history the
// engine holds: the tests check every row's kernel against the per-sample filter through it, and
// the fuzzer and the bench call it. The product does not.
// Up-samples a whole block through a FirState, the zero-stuffing implied rather than stored: the
// result is bit for bit what InsertZeros (phase 0) followed by one FirOneSample per place gives,
// each filtered place multiplied by factor, and the state is left exactly as those factor * n
// FirOneSample calls leave it, so later blocks may go through either path.
//
// Output place k * factor + r is factor * (sum over j = jmax down to 0 of h[r + j * factor] *
// x[k - j]), jmax = floor((N - 1 - r) / factor), added oldest term first into one running sum that
// starts at +0. The stuffed zeros are left out: with finite taps each would add h * (+-0) = +-0 to
// a running sum that never becomes -0, which changes no bit. Inputs before the block come from the
// state's delay line, read as whole groups of factor stuffed places.
//
// scratch: scratchLen values owned by the caller, FirUpsampleScratchSize of them at least (the
// taps rearranged by phase, then the history and the block); in, out, scratch and the state must
// not overlap. out receives factor * n values.
//
// Checks, in order; the first that fails decides the status, and nothing is written:
//   state, in, out or scratch null                                   DSP_NULL_POINTER
//   n 0 or less                                                      DSP_BAD_SIZE
//   factor 0 or less                                                 DSP_BAD_FACTOR
//   factor * n beyond int32                                          DSP_BAD_SIZE
//   state without FIR_STATE_KIND or the shape CreateFirState gives   DSP_WRONG_STATE
//   scratchLen below FirUpsampleScratchSize(tapCount, factor, n)     DSP_BAD_SIZE
//   a tap that is not finite, or a past input between the groups    DSP_NOT_EXACT
//     (a delay-line place that is not a multiple of factor back from the newest and not +-0),
//     which the per-sample filter would add and the block filter would leave out
DspStatus FirUpsampleBlock(FirState* state, const double* in, int32_t n, int32_t factor, double* out, double* scratch,
                           int32_t scratchLen);

// Values of scratch FirUpsampleBlock needs: tapCount + floor((tapCount - 1) / factor) + n, or -1
// when an argument is below 1 or the count does not fit in a signed 32-bit integer.
int32_t FirUpsampleScratchSize(int32_t tapCount, int32_t factor, int32_t n);

// ---- Block up-sampling rows ------------------------------------------------------------------
// Every row shares one frame (argument checks, taps rearranged by phase, history, delay-line
// update) and differs only in its kernel, which computes the output sums.
//
// A kernel fills out[k * factor + r] for k = 0 to n - 1 and r = 0 to factor - 1 with
// factor * (sum over t = 0 to count_r - 1 of phaseTaps[start_r + t] * x[k - count_r + 1 + t]),
// added in increasing t into one running sum from +0, each product rounded before its add.
// count_r = floor((tapCount - 1 - r) / factor) + 1 for r < tapCount and 0 otherwise; the phases'
// runs lie one after another in phaseTaps (start_0 = 0). x[i] is history[maxBack + i], valid for
// i from -maxBack to n - 1, maxBack = floor((tapCount - 1) / factor).
struct FirBlockJob {
  const double* phaseTaps;
  const double* history;
  double* out;
  int32_t tapCount;
  int32_t factor;
  int32_t maxBack;
  int32_t n;
};
using FirBlockKernel = void (*)(const FirBlockJob& job);

DspStatus FirUpsampleBlockFrame(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                                double* scratch, int32_t scratchLen, FirBlockKernel kernel);

void FirBlockKernelGeneric(const FirBlockJob& job);
void FirBlockKernelSse2(const FirBlockJob& job);  // fir_block_sse2.cpp
void FirBlockKernelAvx2(const FirBlockJob& job);  // fir_block_avx2.cpp, built alone with -mavx2
// The kernel of the row in use (the stream engine runs it over the history it holds).
void RunFirBlockKernel(const FirBlockJob& job);

DspStatus FirUpsampleBlockGeneric(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                                  double* scratch, int32_t scratchLen);
DspStatus FirUpsampleBlockSse2(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                               double* scratch, int32_t scratchLen);
DspStatus FirUpsampleBlockAvx2(FirState* state, const double* in, int32_t n, int32_t factor, double* out,
                               double* scratch, int32_t scratchLen);

// ---- Fourier transform rows --------------------------------------------------------------------
// Plan checks shared by the rows' entries (DSP_OK when the plan and arrays may be used).
DspStatus FftCheck(const FftPlan* plan, const double* re, const double* im);

DspStatus FftForwardGeneric(const FftPlan* plan, double* re, double* im);
DspStatus FftInverseGeneric(const FftPlan* plan, double* re, double* im);
DspStatus FftForwardSse2(const FftPlan* plan, double* re, double* im);  // fft_sse2.cpp
DspStatus FftInverseSse2(const FftPlan* plan, double* re, double* im);
DspStatus FftForwardAvx2(const FftPlan* plan, double* re, double* im);  // fft_avx2.cpp, built alone with -mavx2
DspStatus FftInverseAvx2(const FftPlan* plan, double* re, double* im);
