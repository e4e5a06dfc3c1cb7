// The fast-convolution path of the stream engine, internal to the signal-processing layer.
//
// The filter of N taps up-sampling by L is L sub-filters g_r[j] = h[r + j L] of at most
// M = floor((N - 1) / L) + 1 taps, each run on the input at its own rate; output k L + r is
// L * (g_r * x)[k]. Each sub-filter is cut by its tap index j into a head, j below the first
// level's block B_0 (block[0]), which the engine's direct kernel computes sample by sample, and
// one or two levels of uniform FFT partitions: level l has block B_l and covers j from B_l to
// B_(l+1) (the last level to M) in K_l partitions of B_l taps. A partition starting at tap p B
// (p from 1) reaches inputs at least B places back, so its share of the frame of B outputs
// starting at stream position f B needs only inputs before f B: it is made at the frame's first
// input, and no latency is added.
//
// At that moment a level takes the window of the 2 B real inputs before the frame as B complex
// values z[m] = x[2m] + i x[2m + 1], transforms them at size B, and FftRealSplit makes from that
// twice the window's spectrum of size 2 B, in the half layout (dsp/half_spectrum.h), in the
// newest slot of a ring of the last K. Each pair of sub-filters (r, r + 1) has, per partition,
// the size-2B spectrum of g_r + i g_(r+1) (an odd L's last sub-filter alone in the real part),
// scaled at Start by L / 4B (the inverse's 1 / 2B, the gain L and the split's factor 2) and
// arranged to meet the half layout. SpectrumSumIntoInverse sums, over the K partitions, filter
// spectrum times input spectrum into the full spectrum and FftInverseUpperHalf transforms it back,
// making only its upper half: those B values carry sub-filter r in their real parts and r + 1 in
// their imaginary parts, the frame's share (overlap-save). Frames sit at stream positions that are
// multiples of B, so the bits do not depend on how the host cuts the stream, and the plan depends
// on (L, N) alone. After K + 2 frames of silence a level's windows, spectra and shares are exact
// zeros.
#pragma once

#include "dsp/dsp.h"

constexpr int32_t kFastMaxLevels = 2;

struct FastConvPlan {
  int32_t levels = 0;                       // 0: the direct form runs
  int32_t block[kFastMaxLevels] = {};       // B_l; the head is block[0] taps of each sub-filter
  int32_t partitions[kFastMaxLevels] = {};  // K_l
};

// The partition plan for L and N, fixed by them alone: a direct head of block[0] taps and the
// levels above it. No levels when the head covers the whole sub-filter. Whether the engine runs
// the plan is its crossover (EngineFastCrossover, dsp/engine.h).
FastConvPlan FastConvPlanFor(int32_t factor, int32_t tapCount);

struct FastConvState;

// Builds the levels' filter spectra from the N designed taps h. Null when memory cannot be had
// or the plan has no levels.
FastConvState* CreateFastConv(const double* h, int32_t tapCount, int32_t factor, const FastConvPlan& plan);
void FreeFastConv(FastConvState* state);

// Inputs the levels' windows need before each block (2 B of the largest level).
int32_t FastConvKeep(const FastConvPlan& plan);

// Adds every level's share to out (factor * n values, place k L + r) for the n inputs x[0] to
// x[n - 1] at stream positions streamPos on; x[-FastConvKeep(plan)] to x[-1] are the inputs
// before them (zeros before the stream's start).
void FastConvAdd(FastConvState* state, const double* x, int64_t streamPos, int32_t n, double* out);
