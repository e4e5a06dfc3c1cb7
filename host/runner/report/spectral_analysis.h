// The report's spectral analysis: a real-to-complex transform of a fixed power-of-two size (the
// runner's own radix-2 FFT, any size from 4 to kMaxFftSize), averaged power spectra (Welch) of
// signals streamed past, the magnitude of a filter at one frequency summed directly, and
// decibels. Knows nothing of the effect or the runner.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "host/runner/system/numbers.h"

namespace report {

// 20 log10 and 10 log10 of a ratio; minus infinity for a ratio of 0 or less.
double Db20(double ratio);
double Db10(double ratio);

constexpr int kMaxFftSize = 1 << 24;

// The smallest power of two of at least n (and at least 4), or 0 past kMaxFftSize.
int FftSizeFor(int64_t n);

// A real-to-complex transform of a fixed power-of-two size: X_k = sum x_n exp(-2 pi i k n / N)
// for k = 0 to N / 2, computed as a complex transform of N / 2 points (the even samples as the
// real part, the odd ones as the imaginary part) and one split pass.
class RealFft {
 public:
  // ok() is false for a size that is not a power of two from 4 to kMaxFftSize, or without memory.
  explicit RealFft(int size);

  bool ok() const { return ok_; }
  int size() const { return size_; }
  int bins() const { return size_ / 2 + 1; }
  double* input() { return in_.data(); }
  // |X_k|^2 of the input as it stands (the input is left as it was).
  void Power(std::vector<double>& power);

 private:
  int size_;
  bool ok_ = false;
  std::vector<double> in_;
  std::vector<std::complex<double>> work_, twiddle_, split_;
  std::vector<uint32_t> reversed_;
};

// Averaged power spectra (Welch): Hann-windowed segments, each half overlapping the one before,
// accumulated per channel as the signal streams past; a segment holding a NaN or an infinity is
// left out (counted), as it would make the whole spectrum NaN. Begin and Finish pad the signal with
// zeros, half a segment before and up to a whole one after, so that the windows of the segments
// covering every sample add up to exactly 1: the whole signal counts with the same weight.
class Welch {
 public:
  Welch(int segment, int channels);
  bool ok() const { return fft_.ok(); }
  int segment() const { return fft_.size(); }

  // Adds n samples of one channel; each whole segment goes into that channel's sum.
  void Feed(int channel, const double* x, int64_t n);

  // Zeros before the signal (half a segment) and after it (up to the end of the segment that
  // covers its last sample), on every channel.
  void Begin();
  void Finish();
  // Drops the samples that do not yet fill a segment, on every channel: the next segments start
  // afresh (a new excerpt of a signal).
  void Restart();

  // Mean |X_k|^2 of one channel's segments.
  std::vector<double> Mean(int channel) const;
  int segments(int channel) const { return segments_[channel]; }
  int leftOut(int channel) const { return leftOut_[channel]; }
  // A sine of amplitude A puts A × (sum of the window) / 2 into its bin: this scale turns a mean
  // power into dB relative to a full-scale sine.
  double FullScalePower() const;

 private:
  RealFft fft_;
  std::vector<double> window_;
  std::vector<std::vector<double>> buffers_;
  std::vector<int> fill_;
  std::vector<std::vector<double>> sums_;
  std::vector<int> segments_, leftOut_;
  std::vector<double> power_;
};

// |H(f)| of the taps at one frequency (cycles per output sample), summed directly.
double MagnitudeAt(const std::vector<double>& h, double f);

}  // namespace report
