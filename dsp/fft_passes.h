// The passes of the Fourier transform, written once over a vector of lanes: each row's file
// includes this with its own lane type (dsp/lanes.h) and gets its row's transforms from the same
// source. Every lane does the generic row's scalar operations in the same order, each product
// rounded before its add and never fused, so all rows give the same bits. Everything here has
// internal linkage: each file compiles its own copy with its own instruction set, and no copy can
// stand in for another's at link time.
//
// The lane types of the rows (ScalarLanes, Sse2Lanes, Avx2Lanes) are dsp/lanes.h's.
//
// The transform is the radix-2 one described in dsp.h: stage h (h = size / 2 down to 1 forward,
// 1 up to size / 2 inverse) takes the pairs (g + j, g + j + h) of every group g of 2 h places with
// the twiddle exp(-i pi j / h). (Two stages fused into one pass over memory would need the eight
// vectors of four complex values at once: with the eight vector registers of 32-bit x86 they spill,
// and measured slower than two passes.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"
#include "dsp/half_spectrum.h"
#include "dsp/lanes.h"

namespace {

enum class FftDirection { kForward, kInverse };

// One butterfly over the pair (x, y) with twiddle w. Forward (decimation in frequency): x + y, and
// (x - y) w. Inverse (decimation in time): t = y conj(w), then x + t and x - t.
template <class Lanes, FftDirection D>
inline __attribute__((always_inline)) void Butterfly(typename Lanes::V& xr, typename Lanes::V& xi,
                                                     typename Lanes::V& yr, typename Lanes::V& yi, typename Lanes::V wr,
                                                     typename Lanes::V wi) {
  using L = Lanes;
  if constexpr (D == FftDirection::kForward) {
    const typename L::V dr = L::Sub(xr, yr), di = L::Sub(xi, yi);
    xr = L::Add(xr, yr);
    xi = L::Add(xi, yi);
    yr = L::Sub(L::Mul(dr, wr), L::Mul(di, wi));
    yi = L::Add(L::Mul(dr, wi), L::Mul(di, wr));
  } else {
    const typename L::V tr = L::Add(L::Mul(yr, wr), L::Mul(yi, wi));
    const typename L::V ti = L::Sub(L::Mul(yi, wr), L::Mul(yr, wi));
    yr = L::Sub(xr, tr);
    yi = L::Sub(xi, ti);
    xr = L::Add(xr, tr);
    xi = L::Add(xi, ti);
  }
}

// Stage h, h a multiple of kWidth: kWidth neighbouring pairs per step.
template <class Lanes, FftDirection D>
void RadixTwoPass(double* re, double* im, int32_t size, int32_t h, const FftPlan* plan) {
  using L = Lanes;
  const double* wr = plan->twiddleRe + h;
  const double* wi = plan->twiddleIm + h;
  for (int32_t g = 0; g < size; g += 2 * h) {
    double* ar = re + g;
    double* ai = im + g;
    for (int32_t j = 0; j < h; j += L::kWidth) {
      typename L::V xr = L::Load(ar + j), xi = L::Load(ai + j);
      typename L::V yr = L::Load(ar + h + j), yi = L::Load(ai + h + j);
      Butterfly<L, D>(xr, xi, yr, yi, L::Load(wr + j), L::Load(wi + j));
      L::Store(ar + j, xr);
      L::Store(ai + j, xi);
      L::Store(ar + h + j, yr);
      L::Store(ai + h + j, yi);
    }
  }
}

// The butterflies of stage H (1, or 2 in vectors of four lanes), below the vector's width, on the
// 2 kWidth neighbouring places held in a (the first kWidth) and b, in place: the pairs are taken
// apart and put back by Pairs (H = 1: the even and the odd places) or Halves (H = 2: the first and
// second halves of groups of four); w is the stage's twiddle of each pair's place within its group.
template <class Lanes, FftDirection D, int32_t H>
inline __attribute__((always_inline)) void NarrowButterflies(typename Lanes::V& ar, typename Lanes::V& ai,
                                                             typename Lanes::V& br, typename Lanes::V& bi,
                                                             typename Lanes::V wr, typename Lanes::V wi) {
  using L = Lanes;
  typename L::V xr, yr, xi, yi;
  if constexpr (H == 1) {
    L::Pairs(ar, br, xr, yr);
    L::Pairs(ai, bi, xi, yi);
  } else {
    L::Halves(ar, br, xr, yr);
    L::Halves(ai, bi, xi, yi);
  }
  Butterfly<L, D>(xr, xi, yr, yi, wr, wi);
  if constexpr (H == 1) {
    L::Pairs(xr, yr, ar, br);
    L::Pairs(xi, yi, ai, bi);
  } else {
    L::Halves(xr, yr, ar, br);
    L::Halves(xi, yi, ai, bi);
  }
}

// The twiddles of stage H below the vector's width, one per lane (NarrowButterflies).
template <class Lanes, int32_t H>
inline void NarrowTwiddles(const FftPlan* plan, typename Lanes::V& wr, typename Lanes::V& wi) {
  if constexpr (H == 1) {
    wr = Lanes::Set1(plan->twiddleRe[1]);
    wi = Lanes::Set1(plan->twiddleIm[1]);
  } else {
    wr = Lanes::Set2(plan->twiddleRe + 2);
    wi = Lanes::Set2(plan->twiddleIm + 2);
  }
}

// Stage H below the vector's width, 2 kWidth neighbouring places per step.
template <class Lanes, FftDirection D, int32_t H>
void RadixTwoPassNarrow(double* re, double* im, int32_t size, const FftPlan* plan) {
  using L = Lanes;
  typename L::V wr, wi;
  NarrowTwiddles<L, H>(plan, wr, wi);
  for (int32_t g = 0; g < size; g += 2 * L::kWidth) {
    typename L::V ar = L::Load(re + g), br = L::Load(re + g + L::kWidth);
    typename L::V ai = L::Load(im + g), bi = L::Load(im + g + L::kWidth);
    NarrowButterflies<L, D, H>(ar, ai, br, bi, wr, wi);
    L::Store(re + g, ar);
    L::Store(re + g + L::kWidth, br);
    L::Store(im + g, ai);
    L::Store(im + g + L::kWidth, bi);
  }
}

// One stage of half length h in the lanes' vectors.
template <class Lanes, FftDirection D>
void Stage(double* re, double* im, int32_t size, int32_t h, const FftPlan* plan) {
  if (h == 1) {
    RadixTwoPassNarrow<Lanes, D, 1>(re, im, size, plan);
  } else if (h >= Lanes::kWidth) {
    RadixTwoPass<Lanes, D>(re, im, size, h, plan);
  } else {
    if constexpr (Lanes::kWidth == 4) RadixTwoPassNarrow<Lanes, D, 2>(re, im, size, plan);  // h = 2
  }
}

// The whole transform in place: the stages from h = size / 2 down to 1 forward, from 1 up
// inverse. size is a power of two of at least 2 kWidth.
template <class Lanes, FftDirection D>
void Transform(double* re, double* im, const FftPlan* plan) {
  const int32_t size = plan->size;
  if constexpr (D == FftDirection::kForward) {
    for (int32_t h = size / 2; h >= 1; h /= 2) Stage<Lanes, D>(re, im, size, h, plan);
  } else {
    for (int32_t h = 1; h <= size / 2; h *= 2) Stage<Lanes, D>(re, im, size, h, plan);
  }
}

// One term of a sum of the half layout: re += a b, im likewise, each product's terms rounded
// first; kConjugate: a times the conjugate of b, re += ar br + ai bi, im += ai br - ar bi (the bits
// of ar br - ai (-bi) and ar (-bi) + ai br).
template <class Lanes, bool kConjugate>
inline __attribute__((always_inline)) void AddTerm(typename Lanes::V ar, typename Lanes::V ai, typename Lanes::V br,
                                                   typename Lanes::V bi, typename Lanes::V& re, typename Lanes::V& im) {
  using L = Lanes;
  if constexpr (kConjugate) {
    re = L::Add(re, L::Add(L::Mul(ar, br), L::Mul(ai, bi)));
    im = L::Add(im, L::Sub(L::Mul(ai, br), L::Mul(ar, bi)));
  } else {
    re = L::Add(re, L::Sub(L::Mul(ar, br), L::Mul(ai, bi)));
    im = L::Add(im, L::Add(L::Mul(ar, bi), L::Mul(ai, br)));
  }
}

// One sum of the half layout over the terms, kWidth lanes from lane g of a block: filter run a
// against the ring's block b (term t meets slot first + t, modulo terms) or its conjugate, each
// place from +0 in the order of t.
template <class Lanes, bool kConjugate>
inline __attribute__((always_inline)) void HalfSum(const double* a, const double* b, int32_t terms, int32_t first,
                                                   int32_t g, typename Lanes::V& re, typename Lanes::V& im) {
  using L = Lanes;
  re = L::Zero();
  im = L::Zero();
  int32_t slot = first;
  for (int32_t t = 0; t < terms; ++t) {
    const double* at = a + t * 8 + g;
    const double* bt = b + slot * 8 + g;
    AddTerm<L, kConjugate>(L::Load(at), L::Load(at + 4), L::Load(bt), L::Load(bt + 4), re, im);
    slot = slot + 1 == terms ? 0 : slot + 1;
  }
}

// Lanes 0 to kWidth - 1 of v in reverse order (the mirror block's lanes).
template <class Lanes>
inline typename Lanes::V ReverseLanes(typename Lanes::V v) {
  if constexpr (Lanes::kWidth == 1) {
    return v;
  } else {
    return Lanes::Reverse(v);
  }
}

// The sums of one filter in the half layout into the full spectrum out (count places, split),
// kWidth lanes at a time. Not inlined: in the filter loop beside the inverse's stages, GCC leaves
// the sums' loop too few registers for its pointers and keeps them on the stack (the 128-bit row
// measured 6 to 14 % slower).
template <class Lanes>
__attribute__((noinline)) void HalfSums(double* out, const double* a, const double* b, int32_t terms, int32_t count,
                                        int32_t first) {
  using L = Lanes;
  const size_t run = static_cast<size_t>(terms) * 8;
  for (int32_t u = 0; u < count / 8; ++u) {
    const HalfUnit unit = HalfUnitAt(u);
    const double* au = a + 2 * run * static_cast<size_t>(u);
    const double* bu = b + run * static_cast<size_t>(unit.stored);
    for (int32_t g = 0; g < 4; g += L::kWidth) {
      typename L::V re, im;
      HalfSum<L, false>(au, bu, terms, first, g, re, im);
      L::Store(out + 4 * unit.block + g, re);
      L::Store(out + count + 4 * unit.block + g, im);
      if (u == 0) {
        HalfSum<L, false>(au + run, bu + run, terms, first, g, re, im);
        L::Store(out + 4 * unit.mirror + g, re);
        L::Store(out + count + 4 * unit.mirror + g, im);
      } else {
        HalfSum<L, true>(au + run, bu, terms, first, g, re, im);
        const int32_t lane = 4 - L::kWidth - g;
        L::Store(out + 4 * unit.mirror + lane, ReverseLanes<L>(re));
        L::Store(out + count + 4 * unit.mirror + lane, ReverseLanes<L>(im));
      }
    }
  }
}

// The inverse transform in two parts around a sum of products (SpectrumSumIntoInverse and
// FftInverseUpperHalf in half_spectrum.h): its stages of half length 1 and 2, then the others, the last one
// (h = size / 2) for the second place of each pair alone, x - y conj(w), which is all the fast path
// keeps. Butterfly makes both places; the first one's sums are never stored and so never made.
template <class Lanes>
void InverseFirstStages(double* re, double* im, const FftPlan* plan) {
  Stage<Lanes, FftDirection::kInverse>(re, im, plan->size, 1, plan);
  Stage<Lanes, FftDirection::kInverse>(re, im, plan->size, 2, plan);
}

template <class Lanes>
void InverseUpperHalf(double* re, double* im, const FftPlan* plan) {
  using L = Lanes;
  const int32_t size = plan->size;
  const int32_t h = size / 2;
  for (int32_t s = 4; s < h; s *= 2) Stage<L, FftDirection::kInverse>(re, im, size, s, plan);
  const double* wr = plan->twiddleRe + h;
  const double* wi = plan->twiddleIm + h;
  for (int32_t j = 0; j < h; j += L::kWidth) {
    typename L::V xr = L::Load(re + j), xi = L::Load(im + j);
    typename L::V yr = L::Load(re + h + j), yi = L::Load(im + h + j);
    Butterfly<L, FftDirection::kInverse>(xr, xi, yr, yi, L::Load(wr + j), L::Load(wi + j));
    L::Store(re + h + j, yr);
    L::Store(im + h + j, yi);
  }
}

// SpectrumSumIntoInverse for a row that puts the sums through the first stages in memory: each
// filter's sums, then InverseFirstStages on them.
template <class Lanes>
void SumsIntoInverse(double* out, const double* a, const double* b, int32_t filters, int32_t terms, int32_t count,
                     int32_t first, const FftPlan* plan) {
  const size_t spectrum = 2 * static_cast<size_t>(count);
  for (int32_t f = 0; f < filters; ++f) {
    double* o = out + f * spectrum;
    HalfSums<Lanes>(o, a + f * spectrum * terms, b, terms, count, first);
    InverseFirstStages<Lanes>(o, o + count, plan);
  }
}

#if defined(__SSE2__)
// The split of a real input's spectrum (FftRealSplit in half_spectrum.h) for places q to q + kWidth - 1 of
// Z (q a multiple of kWidth, and even) in octave octave, whose mirrors' values c come in the same
// lanes: places 2q and on of the full spectrum, blocked (kWidth / 2 blocks of four) in the half
// layout's stored blocks.
template <class Lanes>
inline __attribute__((always_inline)) void SplitPlaces(const double* re, const double* im, const double* wr,
                                                       const double* wi, int32_t q, int32_t octave,
                                                       typename Lanes::V cr, typename Lanes::V ci, double* out,
                                                       int32_t stride) {
  using L = Lanes;
  using V = typename L::V;
  const V zr = L::Load(re + q), zi = L::Load(im + q);
  const V er = L::Add(zr, cr), ei = L::Sub(zi, ci);
  const V orr = L::Add(zi, ci), oi = L::Sub(cr, zr);
  const V vr = L::Load(wr + q), vi = L::Load(wi + q);
  const V tr = L::Sub(L::Mul(vr, orr), L::Mul(vi, oi));
  const V ti = L::Add(L::Mul(vr, oi), L::Mul(vi, orr));
  double* to = out + static_cast<size_t>(HalfBlockOfPlace(q, octave)) * static_cast<size_t>(stride);
  L::StoreBlocks(to, static_cast<size_t>(stride), L::Add(er, tr), L::Sub(er, tr));
  L::StoreBlocks(to + 4, static_cast<size_t>(stride), L::Add(ei, ti), L::Sub(ei, ti));
}

// The octaves from first to below last (first at least kWidth), the places the half layout stores:
// all of octave 2, the lower half of the others. The mirrors of q to q + kWidth - 1 are
// 3 octave - 1 - q down, loaded together and reversed.
template <class Lanes>
void SplitOctaves(const double* re, const double* im, const double* wr, const double* wi, int32_t last, double* out,
                  int32_t stride, int32_t first) {
  using L = Lanes;
  for (int32_t octave = first; octave < last; octave *= 2) {
    const int32_t end = octave == 2 ? 4 : octave + octave / 2;
    for (int32_t q = octave; q < end; q += L::kWidth) {
      const int32_t m = 3 * octave - L::kWidth - q;
      SplitPlaces<L>(re, im, wr, wi, q, octave, L::Reverse(L::Load(re + m)), L::Reverse(L::Load(im + m)), out, stride);
    }
  }
}
#endif

}  // namespace
