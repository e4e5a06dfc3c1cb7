// The half layout of a real input's spectrum, internal to the signal-processing layer (its own
// files and its tests): how the fast path's input ring keeps only the non-redundant half of each
// window's spectrum, how the filter spectra are arranged at Start to meet it, the mappings every
// row's split and sums share, and the entries that make and read the layout (FftRealSplit,
// SpectrumSumIntoInverse, FftInverseUpperHalf) with their rows. Everything defined here is static:
// the AVX2 files include this header, and an inline copy they built could be the one the linker
// keeps for every other file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp.h"

// ---- The layout --------------------------------------------------------------------------------
// X is the spectrum of 2 B real values (B a power of two from 8) in the order the forward transform
// of size 2 B leaves it (dsp.h), cut into B / 2 blocks of four places: full block f is places 4 f to
// 4 f + 3. The layout stores only the B / 4 + 1 blocks that are not the conjugates of others:
//   - stored blocks 0 and 1 are full blocks 0 and 1;
//   - for each octave o = 4, 8 ... B / 2 of Z's places (Z, the transform of size B that FftRealSplit
//     starts from; octave o is places o to 2 o - 1, and Z's place q gives X's places 2q and 2q + 1),
//     its lower half gives full blocks o / 2 to 3 o / 4 - 1, stored as blocks o / 4 + 1 to o / 2.
// The places not stored are conjugates: lane l of full block f (f from o / 2 to 3 o / 4 - 1) is the
// conjugate of lane 3 - l of full block 3 o / 2 - 1 - f, bit for bit (the twiddles of k and B - k are
// -conj of each other exactly, so the upper half of an octave would give the conjugates of its lower
// half's places). A stored block is its four real parts, then its four imaginary parts; the fast
// path keeps a ring of terms slots of the layout, slot s of stored block c at (c * terms + s) * 8.
//
// A filter's full spectrum (count = 2 B places) is arranged at Start to meet that ring
// (ArrangeHalfUnits): count / 8 units, each two runs of terms slots of eight values (term t in slot
// t), 16 * terms values. Unit 0 holds the runs of full blocks 0 and 1, met by stored blocks 0 and 1.
// Unit u from 1 belongs to stored block c = u + 1 of octave o (c from o / 4 + 1 to o / 2), which is
// full block f = c + o / 4 - 1: its first run holds full block f and meets stored block c; its second
// holds full block 3 o / 2 - 1 - f with its lanes reversed and meets the conjugate of stored block c,
// and its sums go back to their lanes. From unit 1 on, one pass over a stored block's slots so
// makes the sums of both full blocks it stands for.

// Unit u of a filter's arrangement: the stored block both its runs meet and the full blocks they
// hold (mirror: the one met conjugated, lanes reversed, from unit 1 on).
struct HalfUnit {
  int32_t stored;  // the ring's block
  int32_t block;   // the full spectrum's block of the first run
  int32_t mirror;  // the full spectrum's block of the second run
};

static inline HalfUnit HalfUnitAt(int32_t u) {
  if (u == 0) return {0, 0, 1};
  const int32_t c = u + 1;
  int32_t octave = 4;
  while (c >= octave / 2 + 1) octave *= 2;
  const int32_t f = c + octave / 4 - 1;
  return {c, f, 3 * octave / 2 - 1 - f};
}

// The stored block that holds X's places 2q and 2q + 1, q a place of Z the layout keeps in octave
// octave (q below 4: octave 0 to 2; from 4, the lower half of its octave).
static inline int32_t HalfBlockOfPlace(int32_t q, int32_t octave) {
  return octave < 4 ? q >> 1 : (q >> 1) - octave / 4 + 1;
}

// Copies the split full spectrum split (size real parts, then size imaginary parts), times scale,
// into slot slot of a filter's units of terms slots.
static inline void ArrangeHalfUnits(const double* split, int32_t size, double* units, int32_t terms, int32_t slot,
                                    double scale) {
  const size_t run = static_cast<size_t>(terms) * 8;
  for (int32_t u = 0; u < size / 8; ++u) {
    const HalfUnit unit = HalfUnitAt(u);
    double* first = units + 2 * run * static_cast<size_t>(u) + static_cast<size_t>(slot) * 8;
    double* second = first + run;
    for (int32_t lane = 0; lane < 4; ++lane) {
      const int32_t at = 4 * unit.block + lane;
      const int32_t mirror = 4 * unit.mirror + (u == 0 ? lane : 3 - lane);
      first[lane] = split[at] * scale;
      first[4 + lane] = split[size + at] * scale;
      second[lane] = split[mirror] * scale;
      second[4 + lane] = split[size + mirror] * scale;
    }
  }
}

// ---- The entries -------------------------------------------------------------------------------
// Twice the spectrum X of 2 B real values x, in the half layout, from Z, the forward transform (in
// its order) of the B complex values z[m] = x[2m] + i x[2m + 1]: re and im hold Z (half = B places,
// a power of two from 2 to kFftMaxSize / 2), wr and wi the twiddle exp(-2 pi i k / 2B) for the
// frequency k Z has at each place; stored block c goes to out + c * stride (for half 2 and 4, places
// 0 to 2 half - 1 in blocks 0 and 1). With Z' = conj Z[B - k], E = Z[k] + Z' and O = (Z[k] - Z') / i
// (twice the spectra of the even and of the odd values), place q of Z gives place 2q (frequency k)
// and 2q + 1 (frequency k + B): E + w O and E - w O, w O = (wr Or - wi Oi, wr Oi + wi Or), with
// E = (zr + cr, zi - ci), O = (zi + ci, cr - zr) where Z' = (cr, -ci) is read at place q's mirror:
// q itself for q = 0 and 1, and 3 * 2^j - 1 - q in the octave 2^j to 2^(j + 1) - 1. Only the places
// the layout stores are made.
// DSP_NULL_POINTER for a null array, DSP_BAD_SIZE for half not a power of two from 2 to
// kFftMaxSize / 2 or a stride below 8; nothing is written then.
DspStatus FftRealSplit(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                       double* out, int32_t stride);
// The sums of products of the fast path and their inverse transforms, in two steps that leave what
// it keeps. For each of filters filters f: out_f = the sum over t = 0 to terms - 1 of term t of a_f
// times term t of b, place by place over the count = 2 B places of a full spectrum (count a power
// of two from 8, plan's size); b a ring of terms slots in the half layout, whose term t is slot
// (first + t) modulo terms; a_f the filter's units (above), from a + f * 2 * count * terms; out_f
// the full spectrum, from out + f * 2 * count, split (real parts, then imaginary parts from count
// on), then put through the inverse transform's stages of half length 1 and 2 under plan. Every
// place starts from +0 and adds the terms in order of t, each product's two terms rounded first:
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

// ---- Their rows --------------------------------------------------------------------------------
// The argument checks of FftRealSplit (DSP_OK when the arrays may be used).
DspStatus FftRealSplitCheck(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                            const double* out, int32_t stride);
// The argument checks of the sums of SpectrumSumIntoInverse (DSP_OK when the arrays may be used).
DspStatus SpectrumCheck(const double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                        int32_t count, int32_t first);
// The argument checks of SpectrumSumIntoInverse and FftInverseUpperHalf (DSP_OK when they may run).
DspStatus SpectrumIntoInverseCheck(const double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                   int32_t count, int32_t first, const FftPlan* plan);
DspStatus FftUpperHalfCheck(const FftPlan* plan, const double* re, const double* im);

DspStatus FftRealSplitGeneric(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                              double* out, int32_t stride);
DspStatus FftRealSplitSse2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride);  // fft_sse2.cpp
DspStatus FftRealSplitAvx2(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                           double* out, int32_t stride);  // fft_avx2.cpp
DspStatus SpectrumSumIntoInverseGeneric(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                        int32_t count, int32_t first, const FftPlan* plan);
DspStatus SpectrumSumIntoInverseSse2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan);
DspStatus SpectrumSumIntoInverseAvx2(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                     int32_t count, int32_t first, const FftPlan* plan);
DspStatus FftInverseUpperHalfGeneric(const FftPlan* plan, double* re, double* im);
DspStatus FftInverseUpperHalfSse2(const FftPlan* plan, double* re, double* im);
DspStatus FftInverseUpperHalfAvx2(const FftPlan* plan, double* re, double* im);
