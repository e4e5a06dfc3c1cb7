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
// is a circular convolution without any reordering. A real signal is transformed with zero
// imaginary parts; two real results come back at once as the real and imaginary parts of one
// inverse.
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
// The half layout of the spectrum X of 2 B real values, in the order of a forward transform of
// size 2 B (B a power of two from 8): places in blocks of four, and of X's B / 2 blocks only those
// that are not the conjugates of others, B / 4 + 1 stored blocks: the full spectrum's blocks 0 and
// 1 as stored blocks 0 and 1, and for each octave o = 4, 8 ... B / 2 of Z's places (below) its
// lower half, the full spectrum's blocks o / 2 to 3 o / 4 - 1, as stored blocks o / 4 + 1 to o / 2.
// The places not stored are conjugates: lane l of full block f (f from o / 2 to 3 o / 4 - 1) is
// the conjugate of lane 3 - l of full block 3 o / 2 - 1 - f. A stored block at out + c * stride
// holds the four real parts, then the four imaginary parts.
//
// Twice the spectrum X of 2 B real values x, from Z, the forward transform (in its order) of the
// B complex values z[m] = x[2m] + i x[2m + 1]: re and im hold Z (half = B places, a power of two
// from 2 to kFftMaxSize / 2), wr and wi the twiddle exp(-2 pi i k / 2B) for the frequency k Z has
// at each place. 2 X comes out in the half layout (for half 2 and 4, places 0 to 2 half - 1 in
// blocks 0 and 1). With Z' = conj Z[B - k], E = Z[k] + Z' and O = (Z[k] - Z') / i (twice the
// spectra of the even and of the odd values), place q of Z gives place 2q (frequency k) and
// 2q + 1 (frequency k + B): re = E + w O and E - w O, w O = (wr Or - wi Oi, wr Oi + wi Or), with
// E = (zr + cr, zi - ci), O = (zi + ci, cr - zr) where Z' = (cr, -ci) is read at place q's
// mirror: q itself for q = 0 and 1, and 3 * 2^j - 1 - q in the octave 2^j to 2^(j + 1) - 1. (The
// places of the upper half of an octave would give the conjugates of the lower half's, bit for
// bit: the twiddles of k and B - k are -conj of each other exactly, and E, O exchange likewise.)
// DSP_NULL_POINTER for a null array, DSP_BAD_SIZE for half not a power of two from 2 to
// kFftMaxSize / 2 or a stride below 8; nothing is written then.
DspStatus FftRealSplit(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                       double* out, int32_t stride);
// The sums of products of the fast path and their inverse transforms, in two steps that leave what
// it keeps. For each of filters filters f: out_f = the sum over t = 0 to terms - 1 of term t of a_f
// times term t of b, place by place over the count = 2 B places of a full spectrum (count a power
// of two from 8, plan's size); b in the half layout, a_f the filter's full spectrum arranged to
// meet it, out_f the full spectrum, split (real parts, then imaginary parts from count on), then
// put through the inverse transform's stages of half length 1 and 2 under plan. a_f starts at
// a + f * 2 * count * terms, out_f at out + f * 2 * count; b is a ring of terms slots, and term t
// of b is slot (first + t) modulo terms: value (c * terms + slot) * 8 + lane of stored block c (+ 4
// for the imaginary part). a_f is count / 8 units of 16 * terms values: unit 0 holds the runs (each
// terms slots of eight values, term t in slot t) of full blocks 0 and 1, met by stored blocks 0
// and 1; unit u from 1 holds the run of full block f and then the run of full block
// 3 o / 2 - 1 - f with its lanes reversed, where stored block c = u + 1 is full block f: the first
// meets stored block c, the second its conjugate, and its sums go back to their lanes. Every place
// starts from +0 and adds the terms in order of t, each product's two terms rounded first:
// re = ar * br - ai * bi, im = ar * bi + ai * br, which gives the bits the full spectrum of b would
// give. Then FftInverseUpperHalf on each out_f runs the other stages, the last one for the upper
// half of the places alone: places size / 2 to size - 1 then hold the bits FftInverse of the sums
// leaves there, the lower half partial values. out must not overlap a or b.
// DSP_NULL_POINTER for a null out, a, b or plan; DSP_BAD_SIZE for filters or terms 0 or less, count
// not a positive multiple of 8, first outside 0 to terms - 1, a plan below 8 places or of another
// size than count; DSP_WRONG_STATE for a plan without FFT_PLAN_KIND; the statuses of FftInverse for
// FftInverseUpperHalf, and DSP_BAD_SIZE for its plan below 8 places. Nothing is written then.
DspStatus SpectrumSumIntoInverse(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                 int32_t count, int32_t first, const FftPlan* plan);
DspStatus FftInverseUpperHalf(const FftPlan* plan, double* re, double* im);
