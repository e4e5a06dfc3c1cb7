// The converter's kernel frame, shared by every row: the arithmetic of positions, the checks, the
// gathering of the inputs, the calls of the row's kernel; and the generic scalar kernel. The frame
// never touches vector registers; the vector kernels live in their own files.
#include <cstring>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/resample.h"
#include "dsp/resample_internal.h"

namespace {

// The shape CreateResamplePlan gives a polyphase design.
bool PolyphaseShaped(const ResamplePlan* plan) {
  if (plan->kind != RESAMPLE_PLAN_KIND || plan->stages != 1) return false;
  if (plan->up < 1 || plan->down < 1) return false;
  const int32_t T = plan->tapCount;
  if (T < 0 || T > kResampleMaxTaps || T % 8 != 0) return false;
  // No taps: a copy (equal rates) or, in a two-stage plan's polyphase stage, every M-th input.
  return T != 0 ? plan->up != plan->down : plan->up == 1;
}

// The shape CreateResamplePlan gives any plan: a polyphase design, or the two-stage form with its
// transform, spectrum and polyphase stage.
bool PlanShaped(const ResamplePlan* plan) {
  if (plan->kind != RESAMPLE_PLAN_KIND || plan->up < 1 || plan->down < 1) return false;
  if (plan->stages == 1) return PolyphaseShaped(plan);
  if (plan->stages != 2 || plan->post == nullptr || !PolyphaseShaped(plan->post)) return false;
  if (plan->preUp < 1 || plan->preUp > 2 || plan->preTransform == nullptr || plan->preSpectrum == nullptr) return false;
  const int32_t N = plan->preSize;
  const bool halves = plan->post->tapCount == 0 && plan->post->down == 2;
  if (plan->preUp == 2 && halves) return false;
  if ((plan->preUp == 2 || halves) != (plan->preHalfTransform != nullptr)) return false;
  if (plan->preHalfTransform != nullptr && plan->preHalfTransform->size != N / 2) return false;
  return plan->preTransform->size == N && plan->preTapCount >= 8 && plan->preTapCount % 8 == 0 &&
         plan->preBlock == N - (plan->preTapCount - 2) && plan->preBlock >= N / 2;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Output n's input time: n M / L = q + p / L. False when q reaches kResampleMaxPosition.
bool InputTime(const ResamplePlan& plan, int64_t n, int64_t* q, int32_t* p) {
  int64_t rest = 0;
  *q = MulDivFloor(n, plan.down, plan.up, &rest);
  *p = static_cast<int32_t>(rest);
  return *q < kResampleMaxPosition - kResampleMaxTaps;
}

// The inputs a polyphase design's outputs [first, first + count) reach; first >= 0, count >= 1.
bool PolyphaseRange(const ResamplePlan& plan, int64_t first, int32_t count, int64_t* inFirst, int64_t* inEnd) {
  if (first >= kResampleMaxPosition - count) return false;
  int64_t qa = 0, qb = 0;
  int32_t p = 0;
  if (!InputTime(plan, first, &qa, &p) || !InputTime(plan, first + count - 1, &qb, &p)) return false;
  const int32_t half = plan.tapCount / 2;
  *inFirst = qa + 1 - half;
  *inEnd = qb + half + 1;
  if (plan.tapCount == 0) *inFirst = qa;
  return true;
}

// The transformed stage's frame pairs g0 to g1 that hold a two-stage plan's positions [a, b) at R
// (frames 2 g and 2 g + 1, outputs 2 g B to 2 g B + 2 B - 1), and the inputs they reach: frame f
// transforms the stuffed places f B - H1 to f B + B + H1 - 1, the input i at place U i.
struct Pairs {
  int64_t g0, g1;
  int64_t inFirst, inEnd;
};

Pairs PairsFor(const ResamplePlan& plan, int64_t a, int64_t b) {
  const int64_t pair = 2 * int64_t{plan.preBlock};
  const int64_t reach = plan.preTapCount / 2 - 1;
  Pairs r;
  r.g0 = FloorDiv(a, pair);
  r.g1 = FloorDiv(b - 1, pair);
  r.inFirst = CeilDiv(r.g0 * pair - reach, plan.preUp);
  r.inEnd = CeilDiv((r.g1 + 1) * pair + reach, plan.preUp);
  return r;
}

// The inputs outputs [first, first + count) of any plan reach.
bool NeededRange(const ResamplePlan& plan, int64_t first, int32_t count, int64_t* inFirst, int64_t* inEnd) {
  if (plan.stages == 1) return PolyphaseRange(plan, first, count, inFirst, inEnd);
  int64_t a = 0, b = 0;
  if (!PolyphaseRange(*plan.post, first, count, &a, &b)) return false;
  const Pairs pairs = PairsFor(plan, a, b);
  *inFirst = pairs.inFirst;
  *inEnd = pairs.inEnd;
  return pairs.inEnd < kResampleMaxPosition / 2;
}

// What a stream holds at position s: in[s - inStart] where s lies in [begin, end), zeros elsewhere.
struct Stream {
  const double* in;
  int64_t inStart;
  int64_t begin;
  int64_t end;
  double At(int64_t s) const { return s >= begin && s < end ? in[s - inStart] : 0.0; }
};

// The smallest value from v on that is 8 modulo 16: gathered streams of that length start on 64-byte
// boundaries and lie an odd multiple of 64 bytes apart, never a multiple of 4096 (where the loads of
// neighbouring rows would contend for the same cache sets).
int64_t StreamLength(int64_t v) { return v + ((8 - v % 16) + 16) % 16; }

// Work is handed out in runs of whole 64-byte lines.
int64_t Lines(int64_t values) { return (values + 7) / 8 * 8; }

struct Arena {
  double* next;
  double* Take(int64_t values) {
    double* p = next;
    next += values;
    return p;
  }
};

// The most inputs a polyphase design's count outputs reach: q moves by at most
// floor((count - 1) M / L) + 1 over them, and each reaches T.
int64_t SpanBound(const ResamplePlan& plan, int32_t count) {
  return (int64_t{count} - 1) * plan.down / plan.up + 2 + plan.tapCount;
}

// The work of a polyphase design's call of count outputs, in values (each run whole lines). The
// gathering is decided by count and the bound of the span alone, so that the size is known before
// the call; the gathered streams have the length the bound gives.
struct PolyLayout {
  bool gather = false;
  int64_t streamLen = 0;
  int64_t taps = 0, values = 0, offsets = 0, classes = 0;
  int64_t Total() const { return taps + values + offsets + classes; }
};

PolyLayout PolyphaseLayout(const ResamplePlan& plan, int32_t count) {
  PolyLayout layout;
  const int32_t T = plan.tapCount;
  if (T == 0) return layout;
  const int64_t span = SpanBound(plan, count);
  layout.streamLen = StreamLength((span - 1) / plan.down + 1);
  layout.gather = count >= plan.up && span < (int64_t{1} << 26) && layout.streamLen * plan.down < (int64_t{1} << 26) &&
                  plan.up < (1 << 25);
  layout.taps = plan.phases == nullptr ? Lines(T) : 0;
  layout.values = Lines(layout.gather ? layout.streamLen * plan.down : T);
  layout.offsets = Lines(((layout.gather ? span : T) + 1) / 2);  // int32 offsets, two a value
  layout.classes = layout.gather ? Lines(plan.up) : 0;            // a phase and a row per class
  return layout;
}

// ... and of a two-stage plan: the transformed stage's outputs for the most frame pairs the
// polyphase stage's span can meet, one transform's two arrays, and the polyphase stage's work.
struct TwoLayout {
  int64_t mid = 0, transform = 0;
  PolyLayout post;
  int64_t Total() const { return mid + transform + post.Total(); }
};

TwoLayout TwoStageLayout(const ResamplePlan& plan, int32_t count) {
  TwoLayout layout;
  const int64_t pair = 2 * int64_t{plan.preBlock};
  const int64_t span = SpanBound(*plan.post, count);
  layout.mid = Lines(((span - 1) / pair + 2) * pair);
  layout.transform = Lines(2 * int64_t{plan.preSize});
  layout.post = PolyphaseLayout(*plan.post, count);
  return layout;
}

int64_t WorkValues(const ResamplePlan& plan, int32_t count) {
  return plan.stages == 2 ? TwoStageLayout(plan, count).Total() : PolyphaseLayout(plan, count).Total();
}

// Outputs [first, first + count) of a polyphase design from the stream, whose span covers the
// inputs [needFirst, needEnd) the outputs reach wherever they lie inside the stream.
void PolyphaseRun(const ResamplePlan* plan, const Stream& stream, int64_t needFirst, int64_t needEnd, int64_t first,
                  int32_t count, double* out, ResampleKernel kernel, Arena arena) {
  const int32_t T = plan->tapCount;
  if (T == 0) {
    // Output k is stream position (first + k) M (M 1 but in a two-stage plan's polyphase stage):
    // zeros before the stream's span and from its end, the stream's values between.
    const int64_t M = plan->down;
    auto clamp = [count](int64_t k) { return k < 0 ? 0 : k > count ? count : static_cast<int32_t>(k); };
    const int32_t lo = clamp(CeilDiv(stream.begin, M) - first);
    const int32_t hi = lo > clamp(CeilDiv(stream.end, M) - first) ? lo : clamp(CeilDiv(stream.end, M) - first);
    for (int32_t k = 0; k < lo; ++k) out[k] = 0.0;
    const int64_t base = first * M - stream.inStart;  // in[base + k M] is output k's
    if (M == 1) {
      for (int32_t k = lo; k < hi; ++k) out[k] = stream.in[base + k];
    } else {
      for (int32_t k = lo; k < hi; ++k) out[k] = stream.in[base + k * M];
    }
    for (int32_t k = hi; k < count; ++k) out[k] = 0.0;
    return;
  }
  const int32_t L = plan->up;
  const int32_t M = plan->down;
  const int32_t half = T / 2;

  // The work of the call, laid out as ResampleWorkSize sized it: the taps of a phase when the plan
  // keeps no table, and either the gathered inputs with their row offsets (a call of L outputs or
  // more, whose outputs of one phase run together) or one window and the offsets 0 to T - 1.
  const int64_t spanLen = needEnd - needFirst;
  const PolyLayout layout = PolyphaseLayout(*plan, count);
  const bool gather = layout.gather;
  const int64_t streamLen = layout.streamLen;
  double* tapsBuffer = arena.Take(layout.taps);
  double* values = arena.Take(layout.values);
  int32_t* offsets = reinterpret_cast<int32_t*>(arena.Take(layout.offsets));
  int32_t* classPhase = reinterpret_cast<int32_t*>(arena.Take(layout.classes));
  int32_t* classRow = layout.gather ? classPhase + L : nullptr;
  auto phaseTaps = [&](int32_t p) -> const double* {
    if (plan->phases != nullptr) return plan->phases + static_cast<size_t>(p) * static_cast<size_t>(T);
    ComputeResamplePhase(*plan, p, tapsBuffer);
    return tapsBuffer;
  };

  if (gather) {
    // Input needFirst + s goes to stream s mod M, place s / M: the inputs of output n + j L are
    // those of output n moved by j M, so lane j of a phase's outputs is place j further on.
    const int64_t a = needFirst > stream.begin ? needFirst : stream.begin;
    const int64_t b = needEnd < stream.end ? needEnd : stream.end;
    const int32_t n = static_cast<int32_t>(spanLen);
    const int32_t lo = a - needFirst < n ? static_cast<int32_t>(a - needFirst) : n;
    const int32_t hi = b > a ? static_cast<int32_t>(b - needFirst) : lo;
    const int64_t base = needFirst - stream.inStart;  // in[base + s] is input needFirst + s
    const int32_t len = static_cast<int32_t>(streamLen);
    int32_t r = 0;
    int32_t row = 0;  // r * len + place
    auto step = [&] {
      row += len;
      if (++r == M) {
        r = 0;
        row -= M * len - 1;
      }
    };
    int32_t s = 0;
    for (; s < lo; ++s, step()) {
      offsets[s] = row;
      values[row] = 0.0;
    }
    for (; s < hi; ++s, step()) {
      offsets[s] = row;
      values[row] = stream.in[base + s];
    }
    for (; s < n; ++s, step()) {
      offsets[s] = row;
      values[row] = 0.0;
    }
    // Each class k (outputs first + k + j L, j = 0 to lanes_k - 1) has one phase and its first row.
    const int32_t classes = count < L ? count : L;
    int64_t q = 0;
    int32_t p = 0;
    InputTime(*plan, first, &q, &p);
    const int32_t stepWhole = M / L;
    const int32_t stepPart = M % L;
    for (int32_t k = 0; k < classes; ++k) {
      classPhase[k] = p;
      classRow[k] = static_cast<int32_t>(q + 1 - half - needFirst);
      q += stepWhole;
      p += stepPart;
      if (p >= L) {
        p -= L;
        ++q;
      }
    }
    // With a table, lane block after lane block, every class in turn: neighbouring classes read
    // nearly the same rows, which stay in the cache. Phases computed as needed go class by class,
    // so that each is computed once.
    const int32_t mostLanes = (count - 1) / L + 1;
    const bool byBlock = plan->phases != nullptr;
    const int32_t blockLanes = byBlock ? kResampleLaneBlock : mostLanes;
    for (int32_t outer = 0; outer < (byBlock ? mostLanes : classes); outer += byBlock ? blockLanes : 1) {
      for (int32_t inner = 0; inner < (byBlock ? classes : 1); ++inner) {
        const int32_t k = byBlock ? inner : outer;
        const int32_t j0 = byBlock ? outer : 0;
        const int32_t lanes = (count - 1 - k) / L + 1;
        if (j0 >= lanes) continue;
        int32_t start = j0;
        int32_t n = lanes - j0 < blockLanes ? lanes - j0 : blockLanes;
        // A last part shorter than a block is made as the block that ends the lanes: the lanes
        // made again get the same sums, so the same bits.
        if (n < blockLanes && lanes >= blockLanes) {
          start = lanes - blockLanes;
          n = blockLanes;
        }
        const ResampleJob job = {phaseTaps(classPhase[k]), values + start, offsets + classRow[k],
                                 out + k + static_cast<ptrdiff_t>(start) * L, L, T, n};
        kernel(job);
      }
    }
  } else {
    for (int32_t t = 0; t < T; ++t) offsets[t] = t;
    for (int32_t k = 0; k < count; ++k) {
      int64_t q = 0;
      int32_t p = 0;
      InputTime(*plan, first + k, &q, &p);
      const int64_t s0 = q + 1 - half;
      const double* x;
      if (s0 >= stream.begin && s0 + T <= stream.end) {
        x = stream.in + (s0 - stream.inStart);
      } else {
        for (int32_t t = 0; t < T; ++t) values[t] = stream.At(s0 + t);
        x = values;
      }
      const ResampleJob job = {phaseTaps(p), x, offsets, out + k, 1, T, 1};
      kernel(job);
    }
  }
}

// Outputs [first, first + count) of a two-stage plan: the frame pairs of the transformed stage that
// hold the positions at R the polyphase stage reaches, each pair one forward transform of its two
// stuffed frames (the first as real parts, the second as imaginary), the product with the steep
// filter's spectrum and one inverse transform, whose real and imaginary parts carry the two frames'
// outputs (the spectrum of a real filter multiplies both alike); then the polyphase stage over
// them. Frames lie on fixed places at R, so every output's bits depend on the stream alone.
void TwoStageRun(const ResamplePlan& plan, const Stream& stream, int64_t first, int32_t count, double* out,
                 ResampleKernel kernel, Arena arena) {
  const ResamplePlan& post = *plan.post;
  int64_t a = 0, b = 0;
  PolyphaseRange(post, first, count, &a, &b);
  const Pairs pairs = PairsFor(plan, a, b);
  const int32_t N = plan.preSize;
  const int32_t B = plan.preBlock;
  const int32_t reach = plan.preTapCount / 2 - 1;
  const int32_t U = plan.preUp;
  const bool halves = post.tapCount == 0 && post.down == 2;
  const TwoLayout layout = TwoStageLayout(plan, count);
  double* mid = arena.Take(layout.mid);
  double* work = arena.Take(layout.transform);
  double* re = work;
  double* im = work + N;
  const double* sr = plan.preSpectrum;
  const double* si = plan.preSpectrum + N;
  for (int64_t g = pairs.g0; g <= pairs.g1; ++g) {
    if (U == 2) {
      // The frame's places moved one down: its inputs at the even places 2 m, m = 0 to N / 2 - 1,
      // input i0 + m, and zeros between. The transform of N places is the transform of the
      // N / 2 inputs alone, repeated (frequency k is their k mod N / 2); in the transforms'
      // bit-reversed order, places 2 q and 2 q + 1 of it hold place q of theirs.
      const int32_t n = N / 2;
      for (int32_t half = 0; half < 2; ++half) {
        double* w = half == 0 ? re : im;
        const int64_t i0 = ((2 * g + half) * B - reach + 1) / 2;
        const int64_t lo = i0 > stream.begin ? i0 : stream.begin;
        const int64_t hi = i0 + n < stream.end ? i0 + n : stream.end;
        int32_t m = 0;
        for (; m < n && i0 + m < lo; ++m) w[m] = 0.0;
        if (hi > lo) {
          const double* from = stream.in + (lo - stream.inStart);
          const int32_t count = static_cast<int32_t>(hi - lo);
          for (int32_t c = 0; c < count; ++c) w[m + c] = from[c];
          m += count;
        }
        for (; m < n; ++m) w[m] = 0.0;
      }
      FftForward(plan.preHalfTransform, re, im);
      // From the top down, so that place q is read before places 2 q and 2 q + 1 are written.
      for (int32_t q = n - 1; q >= 0; --q) {
        const double yr = re[q], yi = im[q];
        const int32_t k = 2 * q;
        re[k + 1] = yr * sr[k + 1] - yi * si[k + 1];
        im[k + 1] = yr * si[k + 1] + yi * sr[k + 1];
        re[k] = yr * sr[k] - yi * si[k];
        im[k] = yr * si[k] + yi * sr[k];
      }
    } else {
      for (int32_t half = 0; half < 2; ++half) {
        double* w = half == 0 ? re : im;
        const int64_t place = (2 * g + half) * B - reach;  // the place of w[0]
        const int64_t lo = place > stream.begin ? place : stream.begin;
        const int64_t hi = place + N < stream.end ? place + N : stream.end;
        for (int32_t k = 0; k < N; ++k) w[k] = 0.0;
        for (int64_t i = lo; i < hi; ++i) w[i - place] = stream.in[i - stream.inStart];
      }
      FftForward(plan.preTransform, re, im);
      for (int32_t k = 0; k < N; ++k) {
        const double r = re[k] * sr[k] - im[k] * si[k];
        const double m = re[k] * si[k] + im[k] * sr[k];
        re[k] = r;
        im[k] = m;
      }
    }
    double* to = mid + (g - pairs.g0) * 2 * B;
    if (halves) {
      // Only the even outputs at R are kept, the even places k of the frames' outputs (B is even),
      // at place reach + k - 1 of the inverse with the taps one place down: the inverse's even
      // places are the inverse of N / 2 of the sums of the spectrum's halves, frequencies k and
      // k + N / 2, which lie at places 2 q and 2 q + 1 in the bit-reversed order. The odd outputs
      // are never made (nor read).
      for (int32_t q = 0; q < N / 2; ++q) {
        re[q] = re[2 * q] + re[2 * q + 1];
        im[q] = im[2 * q] + im[2 * q + 1];
      }
      FftInverse(plan.preHalfTransform, re, im);
      for (int32_t k = 0; k < B; k += 2) {
        to[k] = re[(reach - 1 + k) / 2];
        to[B + k] = im[(reach - 1 + k) / 2];
      }
    } else {
      FftInverse(plan.preTransform, re, im);
      for (int32_t k = 0; k < B; ++k) {
        to[k] = re[reach + k];
        to[B + k] = im[reach + k];
      }
    }
  }
  const int64_t midFirst = pairs.g0 * 2 * B;
  const Stream inner = {mid, midFirst, -kResampleMaxPosition, kResampleMaxPosition};
  PolyphaseRun(&post, inner, a, b, first, count, out, kernel, arena);
}

}  // namespace

DspStatus ResampleOutputLength(const ResamplePlan* plan, int64_t frames, int64_t* length) {
  if (plan == nullptr || length == nullptr) return DSP_NULL_POINTER;
  if (frames < 0 || frames >= kResampleMaxPosition) return DSP_BAD_SIZE;
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  int64_t rest = 0;
  int64_t n = MulDivFloor(frames, plan->up, plan->down, &rest);
  if (rest != 0) ++n;
  if (n >= kResampleMaxPosition) return DSP_BAD_SIZE;
  *length = n;
  return DSP_OK;
}

DspStatus ResampleInputRange(const ResamplePlan* plan, int64_t first, int32_t count, int64_t* inFirst, int64_t* inEnd) {
  if (plan == nullptr || inFirst == nullptr || inEnd == nullptr) return DSP_NULL_POINTER;
  if (first < 0 || count <= 0 || first >= kResampleMaxPosition) return DSP_BAD_SIZE;
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  int64_t a = 0, b = 0;
  if (!NeededRange(*plan, first, count, &a, &b)) return DSP_BAD_SIZE;
  *inFirst = a;
  *inEnd = b;
  return DSP_OK;
}

DspStatus ResamplePhaseTaps(const ResamplePlan* plan, int32_t phase, double* taps) {
  if (plan == nullptr || taps == nullptr) return DSP_NULL_POINTER;
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  const ResamplePlan* poly = plan->stages == 2 ? plan->post : plan;
  if (phase < 0 || phase >= poly->up) return DSP_BAD_SIZE;
  const int32_t T = poly->tapCount;
  if (T == 0) return DSP_OK;
  if (poly->phases != nullptr) {
    std::memcpy(taps, poly->phases + static_cast<size_t>(phase) * static_cast<size_t>(T), sizeof(double) * T);
  } else {
    ComputeResamplePhase(*poly, phase, taps);
  }
  return DSP_OK;
}

int64_t ResampleWorkSize(const ResamplePlan* plan, int32_t count) {
  if (plan == nullptr || count < 1 || !PlanShaped(plan)) return -1;
  const int64_t values = WorkValues(*plan, count);
  return values < kResampleMaxWork ? values : -1;
}

DspStatus ResampleRunFrame(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                           int64_t frames, int64_t first, int32_t count, double* out, double* work, int64_t workLen,
                           ResampleKernel kernel) {
  if (plan == nullptr || in == nullptr || out == nullptr) return DSP_NULL_POINTER;
  if (count <= 0 || first < 0 || frames < 0 || inCount < 0) return DSP_BAD_SIZE;
  if (first >= kResampleMaxPosition || frames >= kResampleMaxPosition || inCount >= kResampleMaxPosition ||
      inStart <= -kResampleMaxPosition || inStart >= kResampleMaxPosition) {
    return DSP_BAD_SIZE;
  }
  if (!PlanShaped(plan)) return DSP_WRONG_STATE;
  int64_t needFirst = 0, needEnd = 0;
  if (!NeededRange(*plan, first, count, &needFirst, &needEnd)) return DSP_BAD_SIZE;
  {
    const int64_t a = needFirst > 0 ? needFirst : 0;
    const int64_t b = needEnd < frames ? needEnd : frames;
    if (a < b && (inStart > a || inStart + inCount < b)) return DSP_BAD_SIZE;
  }
  const int64_t need = WorkValues(*plan, count);
  if (need >= kResampleMaxWork) return DSP_BAD_SIZE;
  if (need > 0 && work == nullptr) return DSP_NULL_POINTER;
  if (workLen < need) return DSP_BAD_SIZE;
  const Stream stream = {in, inStart, 0, frames};
  const Arena arena = {work};
  if (plan->stages == 1) {
    PolyphaseRun(plan, stream, needFirst, needEnd, first, count, out, kernel, arena);
  } else {
    TwoStageRun(*plan, stream, first, count, out, kernel, arena);
  }
  return DSP_OK;
}

void ResampleKernelGeneric(const ResampleJob& job) {
  for (int32_t j = 0; j < job.lanes; ++j) {
    double sum = 0.0;
    for (int32_t t = 0; t < job.tapCount; ++t) sum = sum + job.taps[t] * job.x[job.rowOffset[t] + j];
    job.out[j * job.outStride] = sum;
  }
}

DspStatus ResampleRunGeneric(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                             int64_t frames, int64_t first, int32_t count, double* out, double* work,
                             int64_t workLen) {
  return ResampleRunFrame(plan, in, inStart, inCount, frames, first, count, out, work, workLen,
                          &ResampleKernelGeneric);
}

DspStatus ResampleRunSse2(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                          int64_t frames, int64_t first, int32_t count, double* out, double* work,
                          int64_t workLen) {
  return ResampleRunFrame(plan, in, inStart, inCount, frames, first, count, out, work, workLen,
                          &ResampleKernelSse2);
}

DspStatus ResampleRunAvx2(const ResamplePlan* plan, const double* in, int64_t inStart, int64_t inCount,
                          int64_t frames, int64_t first, int32_t count, double* out, double* work,
                          int64_t workLen) {
  return ResampleRunFrame(plan, in, inStart, inCount, frames, first, count, out, work, workLen,
                          &ResampleKernelAvx2);
}
