// The sample-rate converter of the signal-processing layer: a linear-phase lowpass designed for a
// pair of rates and a quality preset, and a kernel that computes only the outputs it keeps. Plain
// portable functions returning DspStatus, with the rules of dsp/dsp.h: pointers are checked first,
// then sizes and ranges, then kind tags, and nothing is written on failure.
//
// Time. With L / M = outRate / inRate in lowest terms, output n sits at input time n M / L, in input
// samples: the filters are symmetric and centred there (no delay), and inputs before frame 0 and
// from the last frame on are zeros. F input frames give ceil(F L / M) outputs. Output n is a pure
// function of the input samples and n: any cut of the output range into calls, any start point,
// and slices computed on separate threads (each given the input span ResampleInputRange names)
// give the same bits, on every target and every processor row.
//
// Filters. fN, the lower Nyquist frequency, is min(inRate, outRate) / 2. Every filter is a
// Kaiser-windowed sinc h(u) = sin(pi c u) / (pi u) * w(u) for |u| < T / 2 (0 beyond), u in samples
// of its input, w(u) = I0(beta sqrt(1 - (2u / T)^2)) / I0(beta), I0 by its power series; for a band
// that passes to fp and stops from fs (cycles per input sample), c = fp + fs puts the half-amplitude
// point midway, and T = 8 ceil(D / 8) taps from Kaiser's estimate
// D = (A - 7.95) / (2.285 * 2 pi (fs - fp)), beta = 0.1102 (A - 8.7), at a design attenuation A
// 6 dB beyond the preset's level (Kaiser's estimates fall up to 4 dB short of it). The plan takes
// the cheaper of two forms (a fixed estimate of multiply-adds per output, from the rates and the
// preset alone, so the choice is the same everywhere):
//  - one stage (stages 1): a polyphase filter from inRate straight to outRate, fp = passband fN,
//    fs = fN. Phase p (0 <= p < L) holds the T taps of the outputs whose input time is q + p / L,
//    q an integer: tap t (0 to T - 1) weighs input q + 1 - T / 2 + t and is h(T / 2 - 1 - t + p / L).
//  - two stages (stages 2): the input up-sampled by U (2 when the input rate is below 4 fN, else 1)
//    to R = U inRate through the steep filter (fp = passband fN, fs = fN, at R), by overlap-save
//    transforms of N places on frames fixed at R (frame f makes outputs f B to f B + B - 1 at R,
//    B = N - T1 + 2), two real frames in one complex transform (at U 2 the forward one of N / 2
//    places over the frames' inputs alone, whose spectrum repeated is the stuffed frames'); then a
//    polyphase filter from R to outRate whose transition runs from passband fN to R - fN, where
//    the first image of the up-sampled signal begins: short (16 to 24 taps), since nothing lies
//    between fN and R - fN. Where outRate divides R, that stage has no taps and keeps output
//    n (R / outRate) at R (nothing from fN up is left to fold into the band); at R / outRate 2
//    only those outputs are made, by inverse transforms of N / 2.
// Phases 0 to L / 2 are computed, each side of the centre from one sine and one cosine of the
// layer (dsp/dsp_math.h) at its tap nearest the centre and a rotation by pi c per tap outwards;
// phase p above L / 2 is phase L - p reversed (h is even), and phases 0 and L / 2 are their own
// mirrors exactly, so each filter's phase is exactly linear. Only the layer's own sine, cosine and
// square root, its transform (dsp/dsp.h) and the four basic operations reach an output, so the
// bits are the same on every target.
//
// Presets, as measured by tests/dsp/resample_test.cpp for the conversions of its table (flat: the
// passband's deviation from unit gain; rejected: images, aliases and everything else a tone
// leaves besides itself, against the tone):
//   DSP_RESAMPLE_LOW      flat within +-0.01 dB to 0.80 fN, rejected at least  80 dB from fN
//   DSP_RESAMPLE_MEDIUM   flat within +-0.01 dB to 0.85 fN, rejected at least 100 dB from fN
//   DSP_RESAMPLE_HIGH     flat within +-0.01 dB to 0.90 fN, rejected at least 130 dB (the default)
//   DSP_RESAMPLE_MAX      flat within +-0.01 dB to 0.95 fN, rejected at least 150 dB
// At 44.1 -> 48 kHz: low and medium one stage of 56 and 96 taps per output; high and max two
// stages, the steep filter 360 and 832 taps at 88.2 kHz (transforms of 4096 and 8192 places), then
// 24 taps per output.
//
// Memory. A polyphase table holds L * T doubles (8 L T bytes): 44.1 -> 48 kHz low 72 KB, medium
// 123 KB, high and max 15 KB (80 * 24; their transformed stage 68 and 138 KB); 44.099 -> 48 kHz
// low 21.5 MB, medium 36.9 MB, high and max 4.6 MB (24000 * 24); 1 -> 192000 Hz 12 to 18 MB. Up
// to kResampleTableBudget values (256 MiB) the plan keeps the table; beyond it (one stage of
// 44.099 -> 48 kHz at max would take 160 MB, 1 -> 192000 Hz 283 MB) it keeps none and the kernel
// computes each phase when a call needs it, with the same bits and at far more cost per output. A
// pair whose filters would pass kResampleMaxTaps taps, or N kFftMaxSize, in both forms
// (192000 -> 1 Hz at any preset) is refused with DSP_TOO_LONG.
//
// Sums. Each polyphase output is one running sum from +0 over t = 0 to T - 1 in increasing t of
// tap * input, each product rounded before its add, never fused; every row adds in that order. The
// transforms are the layer's, whose rows give the same bits; the spectrum's product is
// (ar br - ai bi, ar bi + ai br), each product rounded first.
#pragma once

#include <cstdint>

#include "dsp/dsp.h"

enum DspResampleQuality : int32_t {
  DSP_RESAMPLE_LOW = 0,
  DSP_RESAMPLE_MEDIUM = 1,
  DSP_RESAMPLE_HIGH = 2,  // the default
  DSP_RESAMPLE_MAX = 3,
  DSP_RESAMPLE_QUALITY_COUNT = 4,
};

// The names of the presets, by preset.
inline constexpr const char* kDspResampleQualityNames[DSP_RESAMPLE_QUALITY_COUNT] = {"low", "medium", "high", "max"};

constexpr int32_t kResampleMaxTaps = 1 << 16;      // taps per output at most
constexpr int64_t kResampleTableBudget = 1 << 25;  // phase-table values kept at most (256 MiB)
// Output positions and the input positions they reach stay below this.
constexpr int64_t kResampleMaxPosition = int64_t{1} << 62;
constexpr int64_t kResampleMaxWork = int64_t{1} << 27;  // values of a call's work (1 GiB) below this

constexpr uint32_t RESAMPLE_PLAN_KIND = 0x52535031u;  // 'R' 'S' 'P' '1' from the most significant byte

// Read-only once made: any number of threads may run the kernel on one plan at once.
struct ResamplePlan {
  uint32_t kind;          // RESAMPLE_PLAN_KIND
  int32_t inRate;         // Hz, as given
  int32_t outRate;        // Hz, as given
  int32_t up;             // L = outRate / gcd
  int32_t down;           // M = inRate / gcd
  int32_t quality;        // DspResampleQuality
  int32_t tapCount;       // T taps per output, a multiple of 8; 0 when the rates are equal (a copy),
                          //   or in a two-stage plan's polyphase stage of L 1 (input n M kept)
  double passband;        // the flat band's edge as a fraction of fN
  double nyquist;         // fN in cycles per input sample
  double cutoff;          // c, twice the half-amplitude frequency in cycles per input sample
  double beta;            // the window's shape
  double inverseI0Beta;   // 1 / I0(beta)
  double stepSin;         // sin(pi c) and cos(pi c), the rotation from one tap to the next
  double stepCos;
  double* phases;         // L * T taps, phase after phase, or null when computed as needed
  // The two-stage form (stages 2): the input up-sampled by preUp to preRate Hz through the steep
  // filter by transforms, then the polyphase stage post from preRate; the fields above then
  // describe no filter (tapCount 0) and post holds the polyphase design.
  int32_t stages;         // 1 or 2
  int32_t preUp;          // U, 1 or 2
  int32_t preRate;        // R = U inRate
  int32_t preTapCount;    // T1: taps 0 to T1 - 2 at R, centred on tap T1 / 2 - 1
  int32_t preSize;        // N, the transforms' size
  int32_t preBlock;       // B = N - T1 + 2 outputs at R per frame
  double preCutoff;       // the steep filter's c, in cycles per sample at R
  double* preTaps;        // T1 values
  double* preSpectrum;    // 2 N: the transform of the taps times U / N, real parts then imaginary
                          //   (at U 2 the taps one place later, as the frames' inputs one earlier;
                          //   keeping one output in two, one place earlier)
  FftPlan* preTransform;  // size N
  // Size N / 2 where U is 2 or the polyphase stage keeps one output in two, else null: a stuffed
  // frame holds its inputs at every other place, so its transform is that of its inputs alone,
  // N / 2 places, repeated twice; every other output of a frame is the inverse of N / 2 of the sum
  // of its spectrum's two halves.
  FftPlan* preHalfTransform;
  ResamplePlan* post;     // the polyphase stage preRate -> outRate
};

// Designs the converter's filter for inRate -> outRate Hz at quality and builds its phase table.
//   plan null                                         DSP_NULL_POINTER
//   inRate or outRate 0 or less                       DSP_BAD_RATE
//   quality not a DspResampleQuality                  DSP_BAD_PRESET
//   neither form within kResampleMaxTaps taps (and,
//     for two stages, transforms of kFftMaxSize)      DSP_TOO_LONG
//   no memory for the record or the table             DSP_NO_MEMORY
// *plan is written only on success.
DspStatus CreateResamplePlan(ResamplePlan** plan, int32_t inRate, int32_t outRate, int32_t quality);
// Null is accepted; DSP_WRONG_STATE (and nothing freed) for a record without RESAMPLE_PLAN_KIND.
DspStatus FreeResamplePlan(ResamplePlan* plan);

// ceil(frames L / M): the outputs of a stream of frames input frames. DSP_NULL_POINTER, then
// DSP_BAD_SIZE for frames below 0 or at kResampleMaxPosition or more, or a length that would reach
// it; DSP_WRONG_STATE for a record without the kind.
DspStatus ResampleOutputLength(const ResamplePlan* plan, int64_t frames, int64_t* length);

// The input positions [*inFirst, *inEnd) that outputs [first, first + count) reach (they may lie
// before 0 or past the stream's end, where the inputs are zeros). DSP_NULL_POINTER, DSP_BAD_SIZE
// for first below 0, count 0 or less, or positions at kResampleMaxPosition or beyond;
// DSP_WRONG_STATE.
DspStatus ResampleInputRange(const ResamplePlan* plan, int64_t first, int32_t count, int64_t* inFirst, int64_t* inEnd);

// Values of work ResampleRun needs for calls of count outputs (any first), or -1 for a null or
// misshaped plan, count below 1, or kResampleMaxWork values or more. About count M / L values for
// the gathered inputs (twice that in the two-stage form, and one transform's 2 N), and the taps of
// one phase when the plan keeps no table. The kernel obtains no memory of its own.
int64_t ResampleWorkSize(const ResamplePlan* plan, int32_t count);

// Outputs [first, first + count) of one channel into out[0] to out[count - 1], for a stream of
// frames input frames. in[k] is the input at position inStart + k, k from 0 to inCount - 1, and
// must hold every position of ResampleInputRange that lies in [0, frames); positions outside
// [0, frames) are read as zeros whatever in holds there. work holds workLen values of the caller's
// (ResampleWorkSize(plan, count) at least; null when that is 0), which the call overwrites; in,
// out and work must not overlap. A plan may serve any number of threads at once, each with its
// own work.
//   plan, in or out null; work null where values are needed          DSP_NULL_POINTER
//   count 0 or less; first, frames or inCount below 0; positions at
//     kResampleMaxPosition or beyond; in not holding the positions;
//     workLen below ResampleWorkSize                                  DSP_BAD_SIZE
//   plan without RESAMPLE_PLAN_KIND or the shape the design gives     DSP_WRONG_STATE
// (work is checked after the plan, whose shape its size depends on.) Speed: a call of at least L
// outputs (of post's L in the two-stage form) gathers the inputs of its outputs so that each row
// runs many outputs of one phase together; calls of 24 L outputs and more run at the full speed of
// the row. The two-stage form transforms whole pairs of frames (2 B outputs at R) for each call:
// calls far shorter than that transform the frames at their ends again.
DspStatus ResampleRun(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount, int64_t frames,
                      int64_t first, int32_t count, double* out, double* work, int64_t workLen);

// The T taps of phase 0 <= phase < L of the polyphase filter (of a two-stage plan: of post, with
// its L and T) into taps, whether or not the plan keeps its table (the tests measure the design
// from them). DSP_NULL_POINTER, DSP_BAD_SIZE for a phase outside 0 to L - 1, DSP_WRONG_STATE;
// DSP_OK with nothing written for a filter of no taps (equal rates).
DspStatus ResamplePhaseTaps(const ResamplePlan* plan, int32_t phase, double* taps);
