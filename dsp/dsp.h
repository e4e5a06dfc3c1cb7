// The signal-processing primitives and their run time: status codes, 64-byte aligned blocks,
// lowpass design, FIR state, single-sample filtering, zero insertion and the Fourier transform
// the fast-convolution path runs on. Plain portable C++:
// no host, no user interface, no platform header. Every primitive checks pointers, then sizes
// and ranges, then kind tags, and writes nothing when it fails.
#pragma once

#include <cstddef>
#include <cstdint>

// A typed enumeration, so that a switch over it (DspStatusName) that leaves a status out does not
// compile (-Wswitch); its values are the signed 32-bit codes, and it travels as an int32.
enum DspStatus : int32_t {
  DSP_OK = 0,
  DSP_BAD_SIZE = -6,        // a length, count or range argument is outside its range
  DSP_NULL_POINTER = -8,    // a required pointer is null (DesignLowpass: also no scratch memory)
  DSP_NO_MEMORY = -9,       // memory cannot be obtained (CreateFirState)
  DSP_WRONG_STATE = -17,    // the record does not carry the expected kind tag
  DSP_BAD_TAP_COUNT = -26,  // tap count 0 or less (CreateFirState)
  DSP_BAD_PHASE = -30,      // zero-insertion phase below 0 or not below the factor
  DSP_BAD_FACTOR = -31,     // zero-insertion factor 0 or less
  DSP_NOT_EXACT = -33,      // the block filter cannot reproduce the per-sample filter bit for bit here
  DSP_BAD_RATE = -35,       // a sample rate 0 or less (CreateResamplePlan)
  DSP_BAD_PRESET = -36,     // not one of the converter's quality presets (CreateResamplePlan)
  DSP_TOO_LONG = -37,       // the converter's filter for this pair of rates would pass kResampleMaxTaps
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

void* AlignedAlloc(int32_t size);    // null for size <= 0, for a padded size that does not fit, or no memory
double* AllocValues(int32_t count);  // AlignedAlloc(8 * count); null for count <= 0 or count >= 2^29
void AlignedFree(void* block);       // null is ignored

// ---- Implementation tables -----------------------------------------------------------------
// Each primitive's entry forwards to the row of its table chosen by one process-wide variant
// index. Row 0 is the generic scalar code; every other row gives bit for bit the results of row 0.
// The index is chosen once at load: the highest row this processor (and, for the 256-bit row,
// the operating system's saving of those registers) can run. Nothing else sets it.
enum DspVariant : int32_t {
  DSP_VARIANT_GENERIC = 0,  // plain scalar code
  DSP_VARIANT_SSE2 = 1,     // 128-bit vectors, 2 doubles
  DSP_VARIANT_AVX2 = 2,     // 256-bit vectors, 4 doubles; separate multiply and add, never fused
  DSP_VARIANT_COUNT
};
int32_t DspVariantIndex();
// "generic", "sse2", "avx2", or "unknown" for an index outside the tables.
const char* DspVariantName(int32_t index);
// Whether this processor can run the row (false for an index outside the tables).
bool DspVariantRunsHere(int32_t index);

// ---- Lowpass design ------------------------------------------------------------------------
// The window kinds of DesignLowpass. Any other value weighs nothing (no window).
enum DspWindowKind : int32_t {
  DSP_WINDOW_BARTLETT = 0,
  DSP_WINDOW_BLACKMAN = 1,  // the Blackman form
  DSP_WINDOW_HAMMING = 2,
  DSP_WINDOW_HANN = 3,
  DSP_WINDOW_COUNT = 4,
};
// The one table of the kinds' names, by kind, as tarvex-design takes them.
inline constexpr const char* kDspWindowNames[DSP_WINDOW_COUNT] = {"bartlett", "blackman", "hamming", "hann"};
static_assert(kDspWindowNames[DSP_WINDOW_COUNT - 1] != nullptr, "every window kind has its name");
// normalise: DSP_NOT_NORMALISED leaves the gain at zero frequency as the windowed sinc gives it;
// any other value scales the taps to unit gain there.
constexpr int32_t DSP_NOT_NORMALISED = 0;
constexpr int32_t DSP_NORMALISED = 1;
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

// ---- Fast Fourier transform ------------------------------------------------------------------
// Complex transforms of a power-of-two size, in place on split arrays (real parts, imaginary
// parts). The forward transform takes its input in natural order and leaves the spectrum in
// bit-reversed order; the inverse takes a spectrum in bit-reversed order and leaves the signal
// in natural order, not divided by the size. A product of two spectra taken place by place is
// therefore the product of the spectra in whatever order they lie, and forward, product, inverse
// is a circular convolution without any reordering. A real signal may be transformed with zero
// imaginary parts; two real results come back at once as the real and imaginary parts of one
// inverse. (The fast path instead puts 2 B real values in as B complex ones, splits the result
// into the half of the size-2B spectrum that is not redundant, and sums its products over that
// half: the layer's own, in dsp/half_spectrum.h.)
//
// Every row gives the generic row's bits: the same radix-2 butterflies (forward: decimation in
// frequency, sums and differences then the difference times the twiddle; inverse: decimation in
// time with the conjugate twiddle), each product rounded before its add, never fused. The
// twiddles are made at plan time from IEEE basic operations alone (sums, products, quotients and
// the correctly rounded square root, by halving angles from the exact points of the unit
// circle), so they are the same bits on every target.
constexpr uint32_t FFT_PLAN_KIND = 0x46465431u;  // 'F' 'F' 'T' '1' from the most significant byte
constexpr int32_t kFftMinSize = 4;
constexpr int32_t kFftMaxSize = 1 << 16;

struct FftPlan {
  uint32_t kind;      // FFT_PLAN_KIND
  int32_t size;       // kFftMinSize to kFftMaxSize, a power of two
  double* twiddleRe;  // size values: for each half length h = 1, 2, 4 ... size / 2, from index h,
  double* twiddleIm;  //   the h twiddles exp(-i pi j / h), j = 0 to h - 1 (index 0 unused)
};

// DSP_NULL_POINTER for a null plan address (or no memory: DSP_NO_MEMORY), DSP_BAD_SIZE for a size
// that is not a power of two from kFftMinSize to kFftMaxSize.
DspStatus CreateFftPlan(FftPlan** plan, int32_t size);
DspStatus FreeFftPlan(FftPlan* plan);
// DSP_NULL_POINTER for a null plan or array, DSP_WRONG_STATE for a plan without FFT_PLAN_KIND or
// the shape CreateFftPlan gives; nothing is written then.
DspStatus FftForward(const FftPlan* plan, double* re, double* im);
DspStatus FftInverse(const FftPlan* plan, double* re, double* im);
