// The lane types of the rows: one double for the generic row (ScalarLanes), a 128-bit vector of
// two (Sse2Lanes, where SSE2 is compiled for) and a 256-bit vector of four (Avx2Lanes, where AVX2
// is). The Fourier transform's passes (dsp/fft_passes.h) and the block filter's kernel
// (dsp/fir_block_kernel.h) are written once over them; each row's file includes them with its
// own instruction set. Everything here has internal linkage, so no file's copy can stand in for
// another's at link time.
//
// A Lanes type provides, for its vector V of kWidth doubles: Load and Store (unaligned), Set1,
// Broadcast (one value from memory into every lane), Zero, Add, Sub, Mul (each operation rounded
// on its own, never fused), Scatter (lane i to out[i * stride]), and Pairs, which takes two
// vectors of kWidth neighbouring values apart into the even places and the odd ones (in the same,
// otherwise free, order of lanes) and, applied to those, puts them back. The vector ones also have
// Reverse (the lanes in reverse order) and StoreBlocks (the split's stores, dsp/fft_passes.h);
// Avx2Lanes has Halves, the same as Pairs for the first and second halves of groups of four, and
// Set2 for the transform's stage of half length 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/fp_rules.h"

#if defined(__AVX2__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One lane: the generic row.
struct ScalarLanes {
  using V = double;
  static constexpr int32_t kWidth = 1;
  static V Load(const double* p) { return *p; }
  static void Store(double* p, V v) { *p = v; }
  static V Set1(double x) { return x; }
  static V Broadcast(const double* p) { return *p; }
  static V Zero() { return 0.0; }
  static V Add(V a, V b) { return a + b; }
  static V Sub(V a, V b) { return a - b; }
  static V Mul(V a, V b) { return a * b; }
  static void Pairs(V a, V b, V& x, V& y) {
    x = a;
    y = b;
  }
  static void Scatter(double* out, size_t stride, V v) {
    static_cast<void>(stride);
    *out = v;
  }
};

#if defined(__SSE2__)
// Two lanes: the 128-bit row.
struct Sse2Lanes {
  using V = __m128d;
  static constexpr int32_t kWidth = 2;
  static V Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
  static V Set1(double x) { return _mm_set1_pd(x); }
  static V Broadcast(const double* p) { return _mm_load1_pd(p); }
  static V Zero() { return _mm_setzero_pd(); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
  // a = p[0..1], b = p[2..3]: x = (p[0], p[2]), y = (p[1], p[3]).
  static void Pairs(V a, V b, V& x, V& y) {
    x = _mm_unpacklo_pd(a, b);
    y = _mm_unpackhi_pd(a, b);
  }
  static V Reverse(V x) { return _mm_shuffle_pd(x, x, 1); }
  // Lane 0 to out[0], lane 1 to out[stride].
  static void Scatter(double* out, size_t stride, V v) {
    _mm_storel_pd(out, v);
    _mm_storeh_pd(out + stride, v);
  }
  // Places 2q to 2q + 3 of the split (one block of four): p (the sums) at the even places, m at
  // the odd ones.
  static void StoreBlocks(double* to, size_t stride, V p, V m) {
    static_cast<void>(stride);
    _mm_storeu_pd(to, _mm_unpacklo_pd(p, m));
    _mm_storeu_pd(to + 2, _mm_unpackhi_pd(p, m));
  }
};
#endif

#if defined(__AVX2__)
// Four lanes: the 256-bit row.
struct Avx2Lanes {
  using V = __m256d;
  static constexpr int32_t kWidth = 4;
  static V Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V Set1(double x) { return _mm256_set1_pd(x); }
  static V Broadcast(const double* p) { return _mm256_broadcast_sd(p); }
  static V Zero() { return _mm256_setzero_pd(); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  // a = p[0..3], b = p[4..7]: x = (p[0], p[4], p[2], p[6]), y = (p[1], p[5], p[3], p[7]).
  static void Pairs(V a, V b, V& x, V& y) {
    x = _mm256_unpacklo_pd(a, b);
    y = _mm256_unpackhi_pd(a, b);
  }
  // Two groups of four, a = p[0..3], b = p[4..7]: x = (p[0], p[1], p[4], p[5]),
  // y = (p[2], p[3], p[6], p[7]).
  static void Halves(V a, V b, V& x, V& y) {
    x = _mm256_permute2f128_pd(a, b, 0x20);
    y = _mm256_permute2f128_pd(a, b, 0x31);
  }
  // (p[0], p[1], p[0], p[1]).
  static V Set2(const double* p) { return _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(p)); }
  static V Reverse(V x) { return _mm256_permute4x64_pd(x, 0x1B); }
  // Lane i to out[i * stride].
  static void Scatter(double* out, size_t stride, V v) {
    const __m128d lo = _mm256_castpd256_pd128(v);
    const __m128d hi = _mm256_extractf128_pd(v, 1);
    _mm_storel_pd(out, lo);
    _mm_storeh_pd(out + stride, lo);
    _mm_storel_pd(out + 2 * stride, hi);
    _mm_storeh_pd(out + 3 * stride, hi);
  }
  // Places 2q to 2q + 7 of the split (two blocks of four, stride apart).
  static void StoreBlocks(double* to, size_t stride, V p, V m) {
    const V lo = _mm256_unpacklo_pd(p, m), hi = _mm256_unpackhi_pd(p, m);
    _mm256_storeu_pd(to, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(to + stride, _mm256_permute2f128_pd(lo, hi, 0x31));
  }
};
#endif

}  // namespace
