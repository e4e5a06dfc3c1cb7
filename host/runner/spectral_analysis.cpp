// The report's spectral analysis (spectral_analysis.h).
#include "host/runner/spectral_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace report {

// A zero, negative or NaN ratio fails the comparison and gives minus infinity, so callers must
// expect a non-finite result.
double Db20(double ratio) { return ratio > 0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }
double Db10(double ratio) { return ratio > 0 ? 10.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }

// The plan is tied to these two buffers, so callers fill the input in place before each Power
// call. A real input of size samples needs only size / 2 + 1 complex bins, as the rest mirror
// them.
RealFft::RealFft(int size) : size_(size) {
  in_ = fftw_alloc_real(static_cast<size_t>(size));
  out_ = fftw_alloc_complex(static_cast<size_t>(size / 2 + 1));
  if (in_ != nullptr && out_ != nullptr) plan_ = fftw_plan_dft_r2c_1d(size, in_, out_, FFTW_ESTIMATE);
}

RealFft::~RealFft() {
  if (plan_ != nullptr) fftw_destroy_plan(plan_);
  fftw_free(in_);
  fftw_free(out_);
}

void RealFft::Power(std::vector<double>& power) {
  fftw_execute(plan_);
  power.resize(static_cast<size_t>(bins()));
  for (int k = 0; k < bins(); ++k) power[k] = out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1];
}

Welch::Welch(int segment, int channels)
    : fft_(segment),
      window_(static_cast<size_t>(segment)),
      buffers_(channels, std::vector<double>(segment)),
      fill_(channels, 0),
      sums_(channels, std::vector<double>(static_cast<size_t>(segment / 2 + 1), 0.0)),
      segments_(channels, 0) {
  // Dividing by segment rather than segment - 1 makes windows half a segment apart add up to
  // exactly 1 when segment is even.
  for (int i = 0; i < segment; ++i) window_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / segment);
}

// Input may arrive in blocks of any length, as each channel keeps its own partial segment. With a
// segment of 8 and an empty buffer, 10 samples give one transform, 4 samples kept and 2 added, so
// the fill is 6.
void Welch::Feed(int channel, const double* x, int64_t n) {
  std::vector<double>& buffer = buffers_[channel];
  const int segment = fft_.size(), hop = segment / 2;
  while (n > 0) {
    const int64_t take = std::min<int64_t>(n, segment - fill_[channel]);
    std::memcpy(buffer.data() + fill_[channel], x, static_cast<size_t>(take) * sizeof(double));
    fill_[channel] += static_cast<int>(take);
    x += take;
    n -= take;
    if (fill_[channel] == segment) {
      double* in = fft_.input();
      for (int i = 0; i < segment; ++i) in[i] = buffer[i] * window_[i];
      fft_.Power(power_);
      std::vector<double>& sum = sums_[channel];
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += power_[k];
      ++segments_[channel];
      // The later half becomes the start of the next segment; the regions can overlap, hence
      // memmove.
      std::memmove(buffer.data(), buffer.data() + hop, static_cast<size_t>(segment - hop) * sizeof(double));
      fill_[channel] = segment - hop;
    }
  }
}

// Must run before the first samples: the half segment of zeros puts them under two overlapping
// windows, like later ones.
void Welch::Begin() {
  const std::vector<double> zeros(static_cast<size_t>(fft_.size() / 2), 0.0);
  for (size_t c = 0; c < buffers_.size(); ++c) Feed(static_cast<int>(c), zeros.data(), fft_.size() / 2);
}

void Welch::Finish() {
  for (size_t c = 0; c < buffers_.size(); ++c) {
    const int hop = fft_.size() / 2;
    // The samples still waiting beyond the last whole hop need one more segment.
    const std::vector<double> zeros(static_cast<size_t>(fft_.size()), 0.0);
    // With a segment of 8, a fill of 4 takes 4 zeros and one transform; a fill of 6 takes 2 + 4
    // zeros and two.
    Feed(static_cast<int>(c), zeros.data(), fill_[c] > hop ? fft_.size() - fill_[c] + hop : fft_.size() - fill_[c]);
  }
}

std::vector<double> Welch::Mean(int channel) const {
  std::vector<double> mean(sums_[channel]);
  for (double& v : mean) v = segments_[channel] > 0 ? v / segments_[channel] : 0.0;
  return mean;
}

// A sine of amplitude 1 centred on a bin reaches segment / 4 in magnitude: half for the window's
// mean, half for the one-sided spectrum. A segment of 8 gives 2 squared, or 4.
double Welch::FullScalePower() const { return std::pow(segment() / 2.0 / 2.0, 2.0); }

// |H(f)| of the taps at one frequency (cycles per output sample), summed directly.
double MagnitudeAt(const std::vector<double>& h, double f) {
  long double re = 0.0L, im = 0.0L;
  for (size_t n = 0; n < h.size(); ++n) {
    // The phase reduced to one turn before it is scaled, so that it stays exact for long filters.
    const long double turn = std::fmod(static_cast<long double>(f) * n, 1.0L);
    re += h[n] * std::cos(2.0L * kPi * turn);
    im -= h[n] * std::sin(2.0L * kPi * turn);
  }
  return static_cast<double>(std::sqrt(re * re + im * im));
}

}  // namespace report
