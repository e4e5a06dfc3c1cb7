// Correctly rounded cosine and sine in integer fixed-point arithmetic, and the IEEE square root.
// Nothing here uses floating-point arithmetic except reading the argument's bits and building the
// result's: the same argument gives the same bits on every compiler, target and processor.
//
// Method. |x| = M * 2^E exactly. Above pi/4 the argument is reduced by 2/pi taken to 1664 bits
// (enough for every finite double): y = |x| * 2/pi is formed as an exact integer product of M with
// the window of 2/pi's bits that can reach y mod 4, giving the quadrant q and the fraction f of y
// to the working precision; f is folded to [0, 1/2] and r = f * pi/2 lies in [0, pi/4]. Below
// pi/4, r = |x| exactly. The Taylor series of sin r or cos r (alternating, decreasing) is summed
// until its terms vanish. Every step truncates, and the whole error stays below 2^(10 - 32 L) at
// L fraction limbs of 32 bits; the value v found is the exact value to within that bound, so when
// v - bound and v + bound round to the same double, that double is the correctly rounded result.
// Otherwise the evaluation is repeated with more limbs (3, then 8, then 16).
#include "dsp/dsp_math.h"
#include "dsp/fp_rules.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TARVEX_SSE2_SQRT 1
#endif

namespace {

// 2/pi = sum of kTwoOverPi[j] * 2^-(32 (j + 1)), j = 0 to 51, truncated (1664 bits).
constexpr uint32_t kTwoOverPi[] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A,
    0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F, 0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF,
    0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D, 0xA9E39161, 0x5EE61B08, 0x6599855F, 0x14A06840, 0x8DFFD880,
    0x4D732731, 0x06061556, 0xCA73A8C9, 0x60E27BC0, 0x8C6B47C4, 0x19C367CD, 0xDCE8092A,
};
constexpr int kTwoOverPiLimbs = sizeof kTwoOverPi / sizeof kTwoOverPi[0];

// pi/2 = 1 + sum of kHalfPiFraction[j] * 2^-(32 (j + 1)), truncated (512 fraction bits).
constexpr uint32_t kHalfPiFraction[] = {
    0x921FB544, 0x42D18469, 0x898CC517, 0x01B839A2, 0x52049C11, 0x14CF98E8, 0x04177D4C, 0x76273644,
    0xA29410F3, 0x1C6809BB, 0xDF2A3367, 0x9A748636, 0x605614DB, 0xE4BE286E, 0x9FC26ADA, 0xDAA3848B,
};
constexpr int kHalfPiLimbs = sizeof kHalfPiFraction / sizeof kHalfPiFraction[0];

// Arguments from this one on are reduced; below it r is the argument itself (pi/4 = 0.785398...).
constexpr double kReduceFrom = 0.78125;

// A nonnegative fixed-point number: w[0] + w[1] 2^-32 + ... + w[L] 2^-32L (w[0] the integer part).
template <int L>
struct Fixed {
  uint32_t w[L + 1];
};

template <int L>
Fixed<L> Zero() {
  Fixed<L> z;
  for (uint32_t& v : z.w) v = 0;
  return z;
}

template <int L>
bool IsZero(const Fixed<L>& a) {
  for (uint32_t v : a.w) {
    if (v != 0) return false;
  }
  return true;
}

template <int L>
Fixed<L> Add(const Fixed<L>& a, const Fixed<L>& b) {
  Fixed<L> s;
  uint64_t carry = 0;
  for (int i = L; i >= 0; --i) {
    const uint64_t t = uint64_t{a.w[i]} + b.w[i] + carry;
    s.w[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  return s;
}

// a - b for a >= b.
template <int L>
Fixed<L> Sub(const Fixed<L>& a, const Fixed<L>& b) {
  Fixed<L> d;
  uint32_t borrow = 0;
  for (int i = L; i >= 0; --i) {
    const uint64_t t = uint64_t{a.w[i]} - b.w[i] - borrow;
    d.w[i] = static_cast<uint32_t>(t);
    borrow = static_cast<uint32_t>(t >> 63);
  }
  return d;
}

template <int L>
bool Less(const Fixed<L>& a, const Fixed<L>& b) {
  for (int i = 0; i <= L; ++i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
  }
  return false;
}

// a * b truncated to L fraction limbs (error below 2^-32L); the product's integer part must fit in
// one limb, as it does for the values here (all below 4).
template <int L>
Fixed<L> Mul(const Fixed<L>& a, const Fixed<L>& b) {
  uint32_t p[2 * L + 2] = {};  // p[k] weighs 2^-32k, k = 0 to 2L; p[2L + 1] stays 0
  for (int i = L; i >= 0; --i) {
    uint64_t carry = 0;
    for (int j = L; j >= 0; --j) {
      const uint64_t t = uint64_t{a.w[i]} * b.w[j] + p[i + j] + carry;
      p[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // What carries out of position i weighs 2^-32(i - 1): it belongs to p[i - 1] (zero for i = 0
    // as the integer part fits in one limb).
    if (i > 0) p[i - 1] = static_cast<uint32_t>(carry);
  }
  Fixed<L> r;
  for (int k = 0; k <= L; ++k) r.w[k] = p[k];
  return r;
}

// a / d truncated, d >= 1.
template <int L>
Fixed<L> DivSmall(const Fixed<L>& a, uint32_t d) {
  Fixed<L> q;
  uint64_t rem = 0;
  for (int i = 0; i <= L; ++i) {
    const uint64_t t = (rem << 32) | a.w[i];
    q.w[i] = static_cast<uint32_t>(t / d);
    rem = t % d;
  }
  return q;
}

// m * 2^shift placed into a, for a value m * 2^shift below 2 that is a multiple of 2^-32L.
template <int L>
Fixed<L> FromScaled(uint64_t m, int shift) {
  Fixed<L> a = Zero<L>();
  // Bit b of m sits at bit position b + shift + 32 L counted from the least significant bit of w[L].
  const int base = shift + 32 * L;
  for (int b = 0; b < 64; ++b) {
    if (((m >> b) & 1u) == 0) continue;
    const int pos = b + base;
    a.w[L - pos / 32] |= uint32_t{1} << (pos % 32);
  }
  return a;
}

// The double nearest a (ties to even) for 0 < a < 2, or 0 for a = 0. The results here are never
// below 2^-600, so they are always normal numbers.
template <int L>
double ToDouble(const Fixed<L>& a) {
  int lead = 0;
  while (lead <= L && a.w[lead] == 0) ++lead;
  if (lead > L) return 0.0;
  int lz = 0;
  while ((a.w[lead] & (uint32_t{0x80000000} >> lz)) == 0) ++lz;
  // 64 bits from the leading one on, and whether anything nonzero lies below them.
  uint64_t top = 0;
  int taken = 0;
  for (int i = lead; i <= L && taken < 96; ++i, taken += 32) {
    const uint64_t limb = a.w[i];
    const int at = 64 - (taken - lz) - 32;  // where this limb's least significant bit lands in top
    if (at >= 0) {
      top |= limb << at;
    } else if (at > -32) {
      top |= limb >> -at;
    }
  }
  // Bits below top: positions under lowest, counted from the least significant bit of w[L].
  const int lowest = 32 * (L - lead) + 31 - lz - 63;
  bool sticky = false;
  for (int i = L; i > lead && 32 * (L - i) < lowest; --i) {
    const int below = lowest - 32 * (L - i);  // bits of w[i] under top
    const uint32_t mask = below >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << below) - 1;
    sticky = sticky || (a.w[i] & mask) != 0;
  }
  uint64_t mant = top >> 11;
  const bool roundBit = ((top >> 10) & 1u) != 0;
  sticky = sticky || (top & 0x3FFu) != 0;
  int exponent = 31 - lz - 32 * lead;  // the leading one weighs 2^exponent
  if (roundBit && (sticky || (mant & 1u) != 0)) {
    ++mant;
    if (mant == (uint64_t{1} << 53)) {
      mant >>= 1;
      ++exponent;
    }
  }
  const uint64_t bits = (static_cast<uint64_t>(exponent + 1023) << 52) | (mant & ((uint64_t{1} << 52) - 1));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// |x| = q * pi/2 + (negative ? -r : r), with 0 <= r <= pi/4.
template <int L>
struct Reduced {
  Fixed<L> r;
  uint32_t q;
  bool negative;
};

// For finite |x| >= 2^-27, given as m * 2^e (m below 2^53).
template <int L>
Reduced<L> Reduce(uint64_t m, int e, bool small) {
  Reduced<L> out;
  out.q = 0;
  out.negative = false;
  if (small) {
    out.r = FromScaled<L>(m, e);
    return out;
  }
  // Terms of 2/pi's bits j with e - 32 (j + 1) >= 2 add multiples of 4 to y: skip those limbs.
  const int j0 = e >= 34 ? (e - 2) / 32 : 0;
  constexpr int K = L + 4;  // limbs of 2/pi taken: what is left out adds less than 2^-(32 L + 42) to y
  static_assert(K <= kTwoOverPiLimbs - 30, "the table covers the largest exponent");
  // z = m * window, little-endian limbs; y = z * 2^(e - 32 (j0 + K)) modulo 4.
  uint32_t z[K + 2] = {};
  const uint32_t mLimbs[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
  for (int i = 0; i < 2; ++i) {
    uint64_t carry = 0;
    for (int k = 0; k < K; ++k) {
      const uint64_t t = uint64_t{mLimbs[i]} * kTwoOverPi[j0 + K - 1 - k] + z[i + k] + carry;
      z[i + k] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    z[i + K] = static_cast<uint32_t>(carry);
  }
  const int s = 32 * (j0 + K) - e;           // fraction bits of z
  auto bits32 = [&z](int pos) -> uint32_t {  // bits pos to pos + 31 of z (pos >= 0), zero above z
    auto limb = [&z](int i) -> uint64_t { return i < K + 2 ? z[i] : 0u; };
    const uint64_t pair = (limb(pos / 32 + 1) << 32) | limb(pos / 32);
    return static_cast<uint32_t>(pair >> (pos % 32));
  };
  uint32_t q = bits32(s) & 3u;
  Fixed<L> f = Zero<L>();
  for (int k = 1; k <= L; ++k) f.w[k] = bits32(s - 32 * k);
  if ((f.w[1] & 0x80000000u) != 0) {  // f >= 1/2: measure from the next multiple of pi/2
    Fixed<L> one = Zero<L>();
    one.w[0] = 1;
    f = Sub(one, f);
    q = (q + 1) & 3u;
    out.negative = true;
  }
  Fixed<L> halfPi = Zero<L>();
  halfPi.w[0] = 1;
  for (int k = 1; k <= L && k <= kHalfPiLimbs; ++k) halfPi.w[k] = kHalfPiFraction[k - 1];
  out.r = Mul(f, halfPi);
  out.q = q;
  return out;
}

template <int L>
Fixed<L> SinSeries(const Fixed<L>& r) {
  const Fixed<L> r2 = Mul(r, r);
  Fixed<L> sum = r;
  Fixed<L> term = r;
  for (uint32_t k = 1;; ++k) {
    term = DivSmall(Mul(term, r2), (2 * k) * (2 * k + 1));
    if (IsZero(term)) break;
    sum = (k & 1u) != 0 ? Sub(sum, term) : Add(sum, term);
  }
  return sum;
}

template <int L>
Fixed<L> CosSeries(const Fixed<L>& r) {
  const Fixed<L> r2 = Mul(r, r);
  Fixed<L> sum = Zero<L>();
  sum.w[0] = 1;
  Fixed<L> term = sum;
  for (uint32_t k = 1;; ++k) {
    term = DivSmall(Mul(term, r2), (2 * k - 1) * (2 * k));
    if (IsZero(term)) break;
    sum = (k & 1u) != 0 ? Sub(sum, term) : Add(sum, term);
  }
  return sum;
}

// The magnitude of sin |x| or cos |x| at L limbs and its sign; true when the enclosure decides the
// rounding (*magnitude is then the correctly rounded |result|).
template <int L>
bool Evaluate(uint64_t m, int e, bool small, bool cosine, double* magnitude, bool* negative) {
  const Reduced<L> red = Reduce<L>(m, e, small);
  bool useCos;
  bool neg;
  switch (red.q) {
    case 0:
      useCos = cosine;
      neg = cosine ? false : red.negative;
      break;
    case 1:
      useCos = !cosine;
      neg = cosine ? !red.negative : false;
      break;
    case 2:
      useCos = cosine;
      neg = cosine ? true : !red.negative;
      break;
    default:
      useCos = !cosine;
      neg = cosine ? red.negative : true;
      break;
  }
  const Fixed<L> v = useCos ? CosSeries(red.r) : SinSeries(red.r);
  *negative = neg;
  *magnitude = ToDouble(v);
  Fixed<L> bound = Zero<L>();
  bound.w[L] = 1u << 10;  // 2^(10 - 32 L)
  if (Less(v, bound)) return false;
  return ToDouble(Sub(v, bound)) == ToDouble(Add(v, bound));
}

double Trig(double x, bool cosine) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool signNeg = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  if (field == 0x7FF) return x - x;  // infinity or NaN: NaN
  // Below 2^-26, sin x rounds to x and below 2^-27 cos x rounds to 1 (the next terms are under a
  // quarter of an ulp); this also covers zeros and subnormal numbers.
  if (!cosine && field < 1023 - 26) return x;
  if (cosine && field < 1023 - 27) return 1.0;
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = field - 1075;
  const double ax = signNeg ? -x : x;
  const bool small = ax < kReduceFrom;

  double magnitude;
  bool negative;
  if (!Evaluate<3>(m, e, small, cosine, &magnitude, &negative) &&
      !Evaluate<8>(m, e, small, cosine, &magnitude, &negative)) {
    Evaluate<16>(m, e, small, cosine, &magnitude, &negative);
  }
  if (!cosine && signNeg) negative = !negative;  // sin(-x) = -sin x; cos is even
  return negative ? -magnitude : magnitude;
}

}  // namespace

double DspCos(double x) { return Trig(x, true); }

double DspSin(double x) { return Trig(x, false); }

double DspSqrt(double x) {
#if defined(TARVEX_SSE2_SQRT)
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#else
  return __builtin_sqrt(x);
#endif
}
