// Windowed-sinc lowpass design: the ideal impulse response centred in the array, one of four
// windows, optional unit gain at zero frequency. The sinusoid and the window cosines come from
// recurrences, so a design of any length costs a handful of cosine evaluations. Keeps no state.
// The cosines and the square root are the layer's own (dsp/dsp_math.h), never the platform
// library's: the taps are the same bits on every target.
#include <cstring>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/dsp_math.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// |v| by clearing the sign bit: exact, and no x87 instruction or library call on any target.
double Magnitude(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= ~(uint64_t{1} << 63);
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Window weights over the lower half, taps[0] to taps[m - 1]; kinds outside DspWindowKind weigh nothing.
void ApplyWindow(double* taps, int32_t n, int32_t m, int32_t windowKind) {
  if (windowKind == DSP_WINDOW_BARTLETT) {
    const double step = 2.0 / (n - 1);
    double w = 0.0;
    taps[0] = 0.0;
    for (int32_t k = 1; k < m; ++k) {
      w = w + step;
      taps[k] = taps[k] * w;
    }
    return;
  }
  if (windowKind < DSP_WINDOW_BLACKMAN || windowKind > DSP_WINDOW_HANN) return;

  // C[k] = cos(2*pi*k / (n - 1)) by rotation: one cosine and one square root for the whole window.
  const double theta = kTwoPi / (n - 1);
  const double b = DspCos(theta);
  const double sigma = DspSqrt(1.0 - b * b);
  double a0 = 0.0;
  double a2 = 0.0;
  if (windowKind == DSP_WINDOW_BLACKMAN) {
    const double q = 0.5 / DspCos(kPi / (n - 1));
    const double alpha = -(q * q);
    a0 = (alpha + 1.0) * 0.5;
    a2 = alpha * 0.5;
  }
  double c = 1.0;
  double s = 0.0;
  for (int32_t k = 0; k < m; ++k) {
    double w;
    if (windowKind == DSP_WINDOW_BLACKMAN) {
      w = a0 - 0.5 * c - a2 * (2.0 * c * c - 1.0);
    } else if (windowKind == DSP_WINDOW_HAMMING) {
      w = 0.54 - 0.46 * c;
    } else {
      w = 0.5 - 0.5 * c;
    }
    taps[k] = taps[k] * w;
    const double nextC = b * c - sigma * s;
    const double nextS = sigma * c + b * s;
    c = nextC;
    s = nextS;
  }
}

}  // namespace

DspStatus DesignLowpassGeneric(double cutoff, double* taps, int32_t tapCount, int32_t windowKind, int32_t normalise) {
  if (taps == nullptr) return DSP_NULL_POINTER;
  if (tapCount < 5) return DSP_BAD_SIZE;
  // Written as the accepted interval so that a NaN cutoff is refused too.
  if (!(cutoff > 0.0 && cutoff < 0.5)) return DSP_BAD_SIZE;

  const int32_t n = tapCount;
  const int32_t m = n / 2;
  double* s = AllocValues(m + 1);
  if (s == nullptr) return DSP_NULL_POINTER;

  const bool odd = (n & 1) != 0;
  double phi;
  double d;
  if (odd) {
    taps[m] = cutoff + cutoff;
    phi = cutoff < 0.25 ? (cutoff + 0.75) * kTwoPi : (cutoff - 0.25) * kTwoPi;
    d = kPi;
  } else {
    phi = (cutoff + 1.5) * kPi;
    d = kPi / 2.0;
  }

  // s[k] = cos(phi + k * omega) for k = 0 to m, never past the m + 1 scratch values (m >= 2 here).
  const double omega = kTwoPi * cutoff;
  const double c2 = 2.0 * DspCos(omega);
  s[0] = DspCos(phi);
  s[1] = DspCos(phi + omega);
  s[2] = c2 * s[1] - s[0];
  if (m >= 3) s[3] = c2 * s[2] - s[1];
  const double c4 = c2 * c2 - 2.0;
  for (int32_t k = 4; k <= m; ++k) s[k] = c4 * s[k - 2] - s[k - 4];

  for (int32_t i = 1; i <= m; ++i) {
    taps[m - i] = s[i - 1] / d;
    d = d + kPi;
  }
  for (int32_t k = n - m; k < n; ++k) taps[k] = 0.0;

  ApplyWindow(taps, n, m, windowKind);

  if (normalise != DSP_NOT_NORMALISED) {
    double sum = 0.0;
    for (int32_t k = 0; k < m; ++k) sum = sum + taps[k];
    double g;
    if (odd) {
      const double total = sum + (sum + taps[m]);
      g = 1.0 / Magnitude(total);
      taps[m] = taps[m] * g;
    } else {
      g = 1.0 / Magnitude(sum + sum);
    }
    for (int32_t k = 0; k < m; ++k) taps[k] = taps[k] * g;
  }

  for (int32_t j = 0; j < m; ++j) taps[n - 1 - j] = taps[j];

  AlignedFree(s);
  return DSP_OK;
}
