// The fast-convolution path: the partition plan, the filter spectra made at
// Start, and the per-frame work of each level. The transforms and the spectrum products go
// through the implementation tables, whose rows give the same bits. Allocates only in
// CreateFastConv.
#include "dsp/fastconv.h"

#include "dsp/dsp_internal.h"
#include "dsp/fp_rules.h"
#include "dsp/half_spectrum.h"

#include <initializer_list>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct FastLevel {
  int32_t block = 0;        // B
  int32_t size = 0;         // 2 B, the transform size
  int32_t partitions = 0;   // K
  int32_t newest = 0;       // ring slot of the newest input spectrum
  FftPlan* plan = nullptr;  // size 2 B: the filter spectra and the inverse transforms
  FftPlan* half = nullptr;  // size B: the input window's transform, two real values per place
  // For place q of the half transform's output: the twiddle exp(-2 pi i k / 2B), k the frequency
  // at place q (see MakeFrame).
  double* splitRe = nullptr;
  double* splitIm = nullptr;
  // Spectra are blocked (see SpectrumSumIntoInverse): for each block of four places, every
  // partition's values together, so that one sum of products reads runs of memory.
  double* spectra = nullptr;  // pairs arrays of units of K slots (2 * size * K values each)
  double* inputs = nullptr;   // a ring of K input spectra in the half layout (size / 8 + 1 blocks)
  double* work = nullptr;     // 2 * size values per pair served at once (one or two): transforms in split form
  double* tail = nullptr;     // block x factor values: the current frame's share, place i L + r
};

}  // namespace

struct FastConvState {
  int32_t factor = 0;
  int32_t pairs = 0;
  int32_t levels = 0;
  FastLevel level[kFastMaxLevels];
  double* memory = nullptr;
  int64_t values = 0;
};

FastConvPlan FastConvPlanFor(int32_t factor, int32_t tapCount) {
  FastConvPlan plan;
  if (factor < 2 || tapCount < 2) return plan;
  const int32_t longest = PhaseTapCount(tapCount, factor, 0);  // M
  // The head and the levels' blocks for M taps per sub-filter, measured in bench/ (tarvex-rows'
  // cases and the lengths between, factors 2 to 16, host block 512; the choice is the same for
  // all of them). Each level costs a forward transform (shared by the L sub-filters), an inverse
  // per pair and a pass over the outputs, whatever its partitions; each partition costs a sum of
  // products. So: a 32-tap head and 32-sample partitions up to 384 taps; a 64-tap head and
  // 64-sample partitions up to 1024; then a second level: 256-sample partitions above a 32-tap
  // head and 32-sample partitions up to 4096, and beyond that 512-sample partitions above a 64-tap
  // head and 64-sample ones. No block is above 512: the largest frame is made in the call it
  // starts in and stays far below a direct call's work.
  int32_t blocks[kFastMaxLevels] = {};
  int32_t levels = 0;
  if (longest <= 384) {
    blocks[levels++] = 32;
  } else if (longest <= 1024) {
    blocks[levels++] = 64;
  } else if (longest <= 4096) {
    blocks[levels++] = 32;
    blocks[levels++] = 256;
  } else {
    blocks[levels++] = 64;
    blocks[levels++] = 512;
  }
  // The direct head covers the first block of taps; a sub-filter no longer has no partitions.
  // Whether the partitions pay is the engine's crossover (EngineFastCrossover).
  if (longest <= blocks[0]) return plan;
  plan.levels = levels;
  for (int32_t l = 0; l < levels; ++l) {
    plan.block[l] = blocks[l];
    const int32_t end = l + 1 < levels ? blocks[l + 1] : longest;  // level l covers taps block[l] to end - 1
    plan.partitions[l] = (end + blocks[l] - 1) / blocks[l] - 1;
  }
  return plan;
}

int32_t FastConvKeep(const FastConvPlan& plan) { return plan.levels > 0 ? 2 * plan.block[plan.levels - 1] : 0; }

void FreeFastConv(FastConvState* state) {
  if (state == nullptr) return;
  for (int32_t l = 0; l < state->levels; ++l) {
    if (state->level[l].plan != nullptr) FreeFftPlan(state->level[l].plan);
    if (state->level[l].half != nullptr) FreeFftPlan(state->level[l].half);
  }
  AlignedFree(state->memory);
  state->~FastConvState();
  AlignedFree(state);
}

FastConvState* CreateFastConv(const double* h, int32_t tapCount, int32_t factor, const FastConvPlan& plan) {
  if (h == nullptr || plan.levels <= 0 || plan.levels > kFastMaxLevels || factor < 2) return nullptr;
  void* raw = AlignedAlloc(static_cast<int32_t>(sizeof(FastConvState)));
  if (raw == nullptr) return nullptr;
  FastConvState* state = new (raw) FastConvState;
  state->factor = factor;
  state->pairs = (factor + 1) / 2;
  state->levels = plan.levels;

  const int64_t served = state->pairs < 2 ? 1 : 2;  // pairs whose sums share a pass over the ring
  int64_t values = 0;
  for (int32_t l = 0; l < plan.levels; ++l) {
    const int64_t size = 2 * int64_t{plan.block[l]};
    const int64_t k = plan.partitions[l];
    values += state->pairs * k * 2 * size + k * (size + 8) + 2 * size * served + int64_t{plan.block[l]} * factor + size;
  }
  if (values >= kMaxValues) {
    FreeFastConv(state);
    return nullptr;
  }
  state->memory = AllocValues(static_cast<int32_t>(values));
  if (state->memory == nullptr) {
    FreeFastConv(state);
    return nullptr;
  }
  state->values = values;
  for (int64_t i = 0; i < values; ++i) state->memory[i] = 0.0;

  double* at = state->memory;
  for (int32_t l = 0; l < plan.levels; ++l) {
    FastLevel& level = state->level[l];
    level.block = plan.block[l];
    level.size = 2 * plan.block[l];
    level.partitions = plan.partitions[l];
    if (CreateFftPlan(&level.plan, level.size) != DSP_OK) {
      level.plan = nullptr;
      FreeFastConv(state);
      return nullptr;
    }
    if (CreateFftPlan(&level.half, level.block) != DSP_OK) {
      level.half = nullptr;
      FreeFastConv(state);
      return nullptr;
    }
    const size_t entries = 2 * static_cast<size_t>(level.size) * static_cast<size_t>(level.partitions);
    level.spectra = at;
    at += entries * static_cast<size_t>(state->pairs);
    level.inputs = at;
    at += static_cast<size_t>(level.size + 8) * static_cast<size_t>(level.partitions);
    level.work = at;
    at += 2 * static_cast<size_t>(level.size) * static_cast<size_t>(served);
    level.tail = at;
    at += static_cast<size_t>(level.block) * static_cast<size_t>(factor);
    level.splitRe = at;
    level.splitIm = at + level.block;
    at += 2 * static_cast<size_t>(level.block);
    level.newest = 0;

    // The half transform leaves frequency k at place q = the bit reversal of k (over log2 B
    // bits); the full plan's twiddles at 2B / 2 + k are exp(-2 pi i k / 2B).
    int32_t bits = 0;
    while ((1 << bits) < level.block) ++bits;
    for (int32_t q = 0; q < level.block; ++q) {
      int32_t k = 0;
      for (int32_t bit = 0; bit < bits; ++bit) k |= ((q >> bit) & 1) << (bits - 1 - bit);
      level.splitRe[q] = level.plan->twiddleRe[level.block + k];
      level.splitIm[q] = level.plan->twiddleIm[level.block + k];
    }

    // Partition p (1 to K) holds taps p B to p B + B - 1 of sub-filters 2P (real) and 2P + 1
    // (imaginary), zero-padded to 2 B; the inverse's division by 2 B, the gain L and the half of
    // the input spectrum's split (MakeFrame makes twice the spectrum) folded in.
    const double scale = static_cast<double>(factor) / static_cast<double>(2 * level.size);
    for (int32_t pair = 0; pair < state->pairs; ++pair) {
      for (int32_t p = 1; p <= level.partitions; ++p) {
        double* re = level.work;
        double* im = re + level.size;
        for (int32_t i = 0; i < level.block; ++i) {
          const int64_t j = int64_t{p} * level.block + i;
          const int64_t t0 = 2 * int64_t{pair} + j * factor;
          const int64_t t1 = t0 + 1;
          re[i] = t0 < tapCount ? h[t0] : 0.0;
          im[i] = (2 * pair + 1 < factor && t1 < tapCount) ? h[t1] : 0.0;
        }
        for (int32_t i = level.block; i < level.size; ++i) re[i] = im[i] = 0.0;
        FftForward(level.plan, re, im);
        ArrangeHalfUnits(re, level.size, level.spectra + entries * static_cast<size_t>(pair), level.partitions, p - 1,
                         scale);
      }
    }
  }
  return state;
}

namespace {

// Copies are moves of whole values, and the sums are the same additions in the same order
// whether two places go through one 128-bit vector or one at a time: these loops give the same
// bits with or without SSE2.

// re[m] = x[2m], im[m] = x[2m + 1] for m = 0 to count - 1 (count even).
void Deinterleave(const double* x, int32_t count, double* re, double* im) {
  int32_t m = 0;
#if defined(__SSE2__)
  for (; m + 2 <= count; m += 2) {
    const __m128d a = _mm_loadu_pd(x + 2 * m), b = _mm_loadu_pd(x + 2 * m + 2);
    _mm_storeu_pd(re + m, _mm_unpacklo_pd(a, b));
    _mm_storeu_pd(im + m, _mm_unpackhi_pd(a, b));
  }
#endif
  for (; m < count; ++m) {
    re[m] = x[2 * m];
    im[m] = x[2 * m + 1];
  }
}

// to[i * stride] = re[i], to[i * stride + 1] = im[i] for i = 0 to count - 1.
void Interleave(const double* re, const double* im, int32_t count, double* to, int32_t stride) {
  int32_t i = 0;
  const size_t step = static_cast<size_t>(stride);
#if defined(__SSE2__)
  for (; i + 2 <= count; i += 2, to += 2 * step) {
    const __m128d r = _mm_loadu_pd(re + i), m = _mm_loadu_pd(im + i);
    _mm_storeu_pd(to, _mm_unpacklo_pd(r, m));
    _mm_storeu_pd(to + step, _mm_unpackhi_pd(r, m));
  }
#endif
  for (; i < count; ++i, to += step) {
    to[0] = re[i];
    to[1] = im[i];
  }
}

// to[i * stride] += re[i], to[i * stride + 1] += im[i] for i = 0 to count - 1.
void AddInterleaved(const double* re, const double* im, int32_t count, double* to, int32_t stride) {
  int32_t i = 0;
  const size_t step = static_cast<size_t>(stride);
#if defined(__SSE2__)
  for (; i + 2 <= count; i += 2, to += 2 * step) {
    const __m128d r = _mm_loadu_pd(re + i), m = _mm_loadu_pd(im + i);
    _mm_storeu_pd(to, _mm_add_pd(_mm_loadu_pd(to), _mm_unpacklo_pd(r, m)));
    _mm_storeu_pd(to + step, _mm_add_pd(_mm_loadu_pd(to + step), _mm_unpackhi_pd(r, m)));
  }
#endif
  for (; i < count; ++i, to += step) {
    to[0] = to[0] + re[i];
    to[1] = to[1] + im[i];
  }
}

// o[i] = o[i] + t[i] for i = 0 to count - 1.
void AddShare(double* o, const double* t, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 2 <= count; i += 2) _mm_storeu_pd(o + i, _mm_add_pd(_mm_loadu_pd(o + i), _mm_loadu_pd(t + i)));
#endif
  for (; i < count; ++i) o[i] = o[i] + t[i];
}

// Twice the spectrum of the 2 B real values of window, into the ring's newest slot in the order
// the full transform leaves it: the values go into the half transform as B complex ones,
// z[m] = x[2m] + i x[2m + 1], and FftRealSplit makes the full spectrum from it (half the
// transform's work of putting them in as 2 B values with zero imaginary parts).
void SpectrumOfWindow(FastLevel& level, const double* window) {
  const int32_t b = level.block;
  double* re = level.work;
  double* im = re + b;
  Deinterleave(window, b, re, im);
  FftForward(level.half, re, im);
  FftRealSplit(re, im, level.splitRe, level.splitIm, b, level.inputs + static_cast<size_t>(level.newest) * 8,
               level.partitions * 8);
}

// The share of the frame that starts at window's end: window[0] to window[2B - 1] are the 2 B
// inputs before it. It goes into the level's tail, or with addTo straight onto addTo[0] to
// addTo[B L - 1] (place i L + r), the same sums the tail would give them.
void MakeFrame(FastConvState* state, FastLevel& level, const double* window, double* addTo) {
  const int32_t size = level.size;
  const size_t entries = 2 * static_cast<size_t>(size) * static_cast<size_t>(level.partitions);
  level.newest = level.newest == 0 ? level.partitions - 1 : level.newest - 1;
  SpectrumOfWindow(level, window);

  // Partition p (term p - 1) meets the spectrum of p - 1 frames back: the ring is filled downward,
  // so the terms read it upward from its newest.
  const int32_t factor = state->factor;
  const int32_t b = level.block;
  double* tail = level.tail;
  // Two pairs at a time share each pass over the input spectra.
  for (int32_t pair = 0; pair < state->pairs; pair += 2) {
    const int32_t filters = state->pairs - pair < 2 ? 1 : 2;
    SpectrumSumIntoInverse(level.work, level.spectra + entries * static_cast<size_t>(pair), level.inputs, filters,
                           level.partitions, size, level.newest, level.plan);
    for (int32_t f = 0; f < filters; ++f) {
      double* re = level.work + 2 * static_cast<size_t>(size) * f;
      double* im = re + size;
      FftInverseUpperHalf(level.plan, re, im);
      // Sub-filters r0 and r0 + 1 fill neighbouring places: one pass stores (or adds) both.
      const int32_t r0 = 2 * (pair + f);
      const double* fromRe = re + b;
      const double* fromIm = im + b;
      if (addTo != nullptr) {
        double* to = addTo + r0;
        if (r0 + 1 < factor) {
          AddInterleaved(fromRe, fromIm, b, to, factor);
        } else {
          for (int32_t i = 0; i < b; ++i, to += factor) to[0] = to[0] + fromRe[i];
        }
        continue;
      }
      double* to = tail + r0;
      if (r0 + 1 < factor) {
        Interleave(fromRe, fromIm, b, to, factor);
      } else {
        for (int32_t i = 0; i < b; ++i, to += factor) to[0] = fromRe[i];
      }
    }
  }
}

}  // namespace

void FastConvAdd(FastConvState* state, const double* x, int64_t streamPos, int32_t n, double* out) {
  const size_t factor = static_cast<size_t>(state->factor);
  // Level by level, in level order, so that every output gets (... (kernel + share 0) + share 1
  // ...). Each level makes its frame at the frame's first input; a frame that lies whole in the
  // call adds its share straight onto the outputs, one begun in an earlier call or ending in a
  // later one goes through the level's tail.
  for (int32_t l = 0; l < state->levels; ++l) {
    FastLevel& level = state->level[l];
    int32_t k = 0;
    while (k < n) {
      // The place within the frame (block is a power of two).
      const int32_t offset = static_cast<int32_t>((streamPos + k) & (level.block - 1));
      double* o = out + static_cast<size_t>(k) * factor;
      if (offset == 0 && n - k >= level.block) {
        MakeFrame(state, level, x + k - level.size, o);
        k += level.block;
        continue;
      }
      if (offset == 0) MakeFrame(state, level, x + k - level.size, nullptr);
      const int32_t run = level.block - offset < n - k ? level.block - offset : n - k;
      AddShare(o, level.tail + static_cast<size_t>(offset) * factor, static_cast<size_t>(run) * factor);
      k += run;
    }
  }
}
