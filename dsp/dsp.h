// The signal-processing primitives and their run time: status codes, 64-byte aligned blocks,
// lowpass design, FIR state, single-sample filtering and zero insertion. Plain portable C++:
// no host, no user interface, no platform header. Every primitive checks pointers, then sizes
// and ranges, then kind tags, and writes nothing when it fails.
#pragma once

#include <cstddef>
#include <cstdint>

using DspStatus = int32_t;
enum : DspStatus {
  DSP_OK = 0,
  DSP_BAD_SIZE = -6,        // a length, count or range argument is outside its range
  DSP_NULL_POINTER = -8,    // a required pointer is null (DesignLowpass: also no scratch memory)
  DSP_NO_MEMORY = -9,       // memory cannot be obtained (CreateFirState)
  DSP_WRONG_STATE = -17,    // the record does not carry the expected kind tag
  DSP_BAD_TAP_COUNT = -26,  // tap count 0 or less (CreateFirState)
  DSP_BAD_PHASE = -30,      // zero-insertion phase below 0 or not below the factor
  DSP_BAD_FACTOR = -31,     // zero-insertion factor 0 or less
};

// The name of a status ("DSP_BAD_SIZE"), or "DSP_UNKNOWN".
const char* DspStatusName(DspStatus status);

// ---- Aligned memory ------------------------------------------------------------------------
// Blocks start on a 64-byte boundary; the pointer-sized word below the start holds the address
// the heap returned. The heap is reached through two process-wide pointers, set at load to the
// standard heap functions.
using DspHeapAlloc = void* (*)(size_t size);
using DspHeapFree = void (*)(void* raw);
extern DspHeapAlloc g_dspHeapAlloc;
extern DspHeapFree g_dspHeapFree;

void* AlignedAlloc(int32_t size);     // null for size <= 0, for a padded size that does not fit, or no memory
double* AllocValues(int32_t count);   // AlignedAlloc(8 * count); null for count <= 0 or count >= 2^29
void AlignedFree(void* block);        // null is ignored

// ---- Implementation tables -----------------------------------------------------------------
// Each primitive's entry forwards to the row of its table chosen by one process-wide variant
// index. Row 0 is the generic scalar code.
enum DspVariant : int32_t {
  DSP_VARIANT_GENERIC = 0,
  DSP_VARIANT_COUNT
};
int32_t DspVariantIndex();
// Internal: forces a row (tests and benchmarks). Returns false and changes nothing for a row
// that does not exist or that this processor cannot run.
bool DspForceVariant(int32_t index);

// ---- Lowpass design ------------------------------------------------------------------------
// windowKind: 0 Bartlett, 1 Blackman form, 2 Hamming, 3 Hann, any other none.
DspStatus DesignLowpass(double cutoff, double* taps, int32_t tapCount, int32_t windowKind, int32_t normalise);

// ---- FIR state -----------------------------------------------------------------------------
constexpr uint32_t FIR_STATE_KIND = 0x46493133u;  // 'F' 'I' '1' '3' from the most significant byte

struct FirState {
  uint32_t kind;        // FIR_STATE_KIND
  double* taps;         // tapCount taps, reversed: taps[i] = h[tapCount - 1 - i]
  double* delayLine;    // doubled circular delay line, 2 * tapCount values
  int32_t tapCount;     // at least 1
  int32_t position;     // slot the next input is written to, 0 to tapCount - 1
  uint32_t ownsMemory;  // 1 when CreateFirState obtained the block
};
constexpr size_t kFirTapsOffset = 128;  // the taps area starts this many bytes into the block

DspStatus CreateFirState(FirState** state, const double* taps, int32_t tapCount, const double* delayLine);
DspStatus FreeFirState(FirState* state);

// ---- Single-sample FIR and zero insertion ---------------------------------------------------
DspStatus FirOneSample(double sample, double* out, FirState* state);
DspStatus InsertZeros(const double* src, int32_t srcLen, double* dst, int32_t* dstLen, int32_t factor,
                      const int32_t* phase);
