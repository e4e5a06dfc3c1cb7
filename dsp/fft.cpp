// The Fourier transform: plans (the twiddles, made from IEEE basic operations alone), the checks
// every row shares, and the generic scalar row of the transforms, of the real split and of the
// spectrum product. The passes are those of fft_passes.h over one lane of plain doubles; the
// vector rows (fft_sse2.cpp, fft_avx2.cpp) run the same passes over their vectors.
#include <new>

#include "dsp/dsp.h"
#include "dsp/dsp_internal.h"
#include "dsp/half_spectrum.h"
#include "dsp/dsp_math.h"
#include "dsp/fft_passes.h"
#include "dsp/fp_rules.h"

namespace {

constexpr size_t kPlanHeader = 64;  // the record, then the twiddles from this byte on

bool IsPowerOfTwoSize(int32_t size) { return size >= kFftMinSize && size <= kFftMaxSize && (size & (size - 1)) == 0; }

// cos and sin of 2 pi m / size for m = 0 to size / 4, by halving: each new point is the sum of
// its two neighbours, already made, scaled back onto the unit circle. Only +, *, / and the
// correctly rounded square root (DspSqrt, the processor's instruction) are used, so every target
// gets the same bits.
void QuarterCircle(int32_t size, double* c, double* s) {
  const int32_t q = size / 4;
  c[0] = 1.0;
  s[0] = 0.0;
  c[q] = 0.0;
  s[q] = 1.0;
  for (int32_t step = q; step >= 2; step /= 2) {
    const int32_t half = step / 2;
    for (int32_t m = half; m < q; m += step) {
      const double x = c[m - half] + c[m + half];
      const double y = s[m - half] + s[m + half];
      const double r = DspSqrt(x * x + y * y);
      c[m] = x / r;
      s[m] = y / r;
    }
  }
}

}  // namespace

DspStatus CreateFftPlan(FftPlan** plan, int32_t size) {
  if (plan == nullptr) return DSP_NULL_POINTER;
  if (!IsPowerOfTwoSize(size)) return DSP_BAD_SIZE;
  // Record, twiddles (2 * size) and the quarter circle's scratch (2 * (size / 4 + 1)).
  const int32_t quarter = size / 4 + 1;
  const int32_t bytes = static_cast<int32_t>(kPlanHeader) + 8 * (2 * size + 2 * quarter);
  unsigned char* block = static_cast<unsigned char*>(AlignedAlloc(bytes));
  if (block == nullptr) return DSP_NO_MEMORY;
  double* wr = reinterpret_cast<double*>(block + kPlanHeader);
  double* wi = wr + size;
  double* c = wi + size;
  double* s = c + quarter;
  QuarterCircle(size, c, s);
  const int32_t q = size / 4;
  wr[0] = 1.0;  // unused
  wi[0] = 0.0;
  for (int32_t h = 1; h <= size / 2; h *= 2) {
    const int32_t stride = size / (2 * h);  // exp(-i pi j / h) = exp(-2 pi i (j * stride) / size)
    for (int32_t j = 0; j < h; ++j) {
      const int32_t m = j * stride;  // below size / 2
      // Second quarter: cos(pi/2 + a) = -sin a, sin(pi/2 + a) = cos a, exactly.
      const double cosine = m <= q ? c[m] : -s[m - q];
      const double sine = m <= q ? s[m] : c[m - q];
      wr[h + j] = cosine;
      wi[h + j] = -sine;
    }
  }
  FftPlan* record = new (block) FftPlan;
  record->kind = FFT_PLAN_KIND;
  record->size = size;
  record->twiddleRe = wr;
  record->twiddleIm = wi;
  *plan = record;
  return DSP_OK;
}

DspStatus FreeFftPlan(FftPlan* plan) {
  if (plan == nullptr) return DSP_NULL_POINTER;
  if (plan->kind != FFT_PLAN_KIND) return DSP_WRONG_STATE;
  plan->kind = 0;
  AlignedFree(plan);
  return DSP_OK;
}

DspStatus FftCheck(const FftPlan* plan, const double* re, const double* im) {
  if (plan == nullptr || re == nullptr || im == nullptr) return DSP_NULL_POINTER;
  if (plan->kind != FFT_PLAN_KIND || !IsPowerOfTwoSize(plan->size) || plan->twiddleRe == nullptr ||
      plan->twiddleIm == nullptr) {
    return DSP_WRONG_STATE;
  }
  return DSP_OK;
}

DspStatus SpectrumCheck(const double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                        int32_t count, int32_t first) {
  if (out == nullptr || a == nullptr || b == nullptr) return DSP_NULL_POINTER;
  if (filters <= 0 || terms <= 0 || count <= 0 || count % 8 != 0 || first < 0 || first >= terms) return DSP_BAD_SIZE;
  return DSP_OK;
}

DspStatus FftUpperHalfCheck(const FftPlan* plan, const double* re, const double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  return plan->size >= 8 ? DSP_OK : DSP_BAD_SIZE;
}

DspStatus SpectrumIntoInverseCheck(const double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                   int32_t count, int32_t first, const FftPlan* plan) {
  const DspStatus status = SpectrumCheck(out, a, b, filters, terms, count, first);
  if (status != DSP_OK) return status;
  const DspStatus planStatus = FftUpperHalfCheck(plan, out, out);
  if (planStatus != DSP_OK) return planStatus;
  return plan->size == count ? DSP_OK : DSP_BAD_SIZE;
}

DspStatus FftForwardGeneric(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  Transform<ScalarLanes, FftDirection::kForward>(re, im, plan);
  return DSP_OK;
}

DspStatus FftInverseGeneric(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftCheck(plan, re, im);
  if (status != DSP_OK) return status;
  Transform<ScalarLanes, FftDirection::kInverse>(re, im, plan);
  return DSP_OK;
}

DspStatus SpectrumSumIntoInverseGeneric(double* out, const double* a, const double* b, int32_t filters, int32_t terms,
                                        int32_t count, int32_t first, const FftPlan* plan) {
  const DspStatus status = SpectrumIntoInverseCheck(out, a, b, filters, terms, count, first, plan);
  if (status != DSP_OK) return status;
  SumsIntoInverse<ScalarLanes>(out, a, b, filters, terms, count, first, plan);
  return DSP_OK;
}

DspStatus FftInverseUpperHalfGeneric(const FftPlan* plan, double* re, double* im) {
  const DspStatus status = FftUpperHalfCheck(plan, re, im);
  if (status != DSP_OK) return status;
  InverseUpperHalf<ScalarLanes>(re, im, plan);
  return DSP_OK;
}

DspStatus FftRealSplitCheck(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                            const double* out, int32_t stride) {
  if (re == nullptr || im == nullptr || wr == nullptr || wi == nullptr || out == nullptr) return DSP_NULL_POINTER;
  if (half < 2 || half > kFftMaxSize / 2 || (half & (half - 1)) != 0 || stride < 8) return DSP_BAD_SIZE;
  return DSP_OK;
}

namespace {

void SplitPlace(const double* re, const double* im, const double* wr, const double* wi, int32_t q, int32_t mirror,
                int32_t octave, double* out, int32_t stride) {
  const double zr = re[q], zi = im[q], cr = re[mirror], ci = im[mirror];
  const double er = zr + cr, ei = zi - ci;
  const double orr = zi + ci, oi = cr - zr;
  const double tr = wr[q] * orr - wi[q] * oi;
  const double ti = wr[q] * oi + wi[q] * orr;
  const int32_t p = 2 * q;  // p and p + 1 share a block of four
  double* to = out + static_cast<size_t>(HalfBlockOfPlace(q, octave)) * static_cast<size_t>(stride) + (p & 3);
  to[0] = er + tr;
  to[1] = er - tr;
  to[4] = ei + ti;
  to[5] = ei - ti;
}

}  // namespace

DspStatus FftRealSplitGeneric(const double* re, const double* im, const double* wr, const double* wi, int32_t half,
                              double* out, int32_t stride) {
  const DspStatus status = FftRealSplitCheck(re, im, wr, wi, half, out, stride);
  if (status != DSP_OK) return status;
  SplitPlace(re, im, wr, wi, 0, 0, 0, out, stride);
  SplitPlace(re, im, wr, wi, 1, 1, 0, out, stride);
  for (int32_t octave = 2; octave < half; octave *= 2) {
    const int32_t end = octave == 2 ? 4 : octave + octave / 2;  // the places the half layout keeps
    for (int32_t q = octave; q < end; ++q) SplitPlace(re, im, wr, wi, q, 3 * octave - 1 - q, octave, out, stride);
  }
  return DSP_OK;
}
