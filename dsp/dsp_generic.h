// Row 0 of the implementation tables: the generic scalar code of each primitive. Internal to the
// signal-processing layer and its tests; callers go through the entry points of dsp/dsp.h.
#pragma once

#include <cstddef>

#include "dsp/dsp.h"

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

// Byte count of the FirState block for tapCount taps (record, taps area, delay line), or -1 when
// tapCount is below 1 or the block would not fit in a signed 32-bit size.
int64_t FirStateBlockSize(int32_t tapCount);
