// The report's spectral analysis (spectral_analysis.h).
#include "host/runner/report/spectral_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace report {

double Db20(double ratio) { return ratio > 0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }
double Db10(double ratio) { return ratio > 0 ? 10.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }

int FftSizeFor(int64_t n) {
  int64_t size = 4;
  while (size < n && size < kMaxFftSize) size *= 2;
  return size >= n ? static_cast<int>(size) : 0;
}

RealFft::RealFft(int size) : size_(size) {
  if (size < 4 || size > kMaxFftSize || (size & (size - 1)) != 0) return;
  const int half = size / 2;
  try {
    in_.assign(static_cast<size_t>(size), 0.0);
    work_.resize(static_cast<size_t>(half));
    twiddle_.resize(static_cast<size_t>(half));
    split_.resize(static_cast<size_t>(half / 2 + 1));
    reversed_.resize(static_cast<size_t>(half));
  } catch (const std::bad_alloc&) {
    return;
  }
  // exp(-2 pi i j / span) for the butterflies of each stage (spans 2 to half, stored one stage
  // after the other), exp(-2 pi i k / size) for the split; each from its own angle, so that no
  // error accumulates along the table.
  for (int span = 2; span <= half; span *= 2) {
    for (int j = 0; j < span / 2; ++j) twiddle_[span / 2 - 1 + j] = std::polar(1.0, -2.0 * kPi * j / span);
  }
  for (int k = 0; k <= half / 2; ++k) split_[k] = std::polar(1.0, -2.0 * kPi * k / size);
  int bits = 0;
  while ((1 << bits) < half) ++bits;
  for (int i = 0; i < half; ++i) {
    uint32_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
    reversed_[i] = r;
  }
  ok_ = true;
}

namespace {

// One stage of butterflies on `count` points: blocks of `span` points, w the span / 2 twiddles
// exp(-2 pi i j / span) of the stage, contiguous.
void Stage(std::complex<double>* z, int count, int span, const std::complex<double>* w) {
  const int m = span / 2;
  for (int start = 0; start < count; start += span) {
    std::complex<double>* a = z + start;
    std::complex<double>* b = a + m;
    for (int j = 0; j < m; ++j) {
      const double tr = b[j].real() * w[j].real() - b[j].imag() * w[j].imag();
      const double ti = b[j].real() * w[j].imag() + b[j].imag() * w[j].real();
      b[j] = {a[j].real() - tr, a[j].imag() - ti};
      a[j] = {a[j].real() + tr, a[j].imag() + ti};
    }
  }
}

// Points per block of the early stages, which run block by block while the block is in cache.
constexpr int kCacheBlock = 4096;

}  // namespace

void RealFft::Power(std::vector<double>& power) {
  const int half = size_ / 2;
  std::complex<double>* z = work_.data();
  for (int i = 0; i < half; ++i) z[reversed_[i]] = {in_[2 * i], in_[2 * i + 1]};
  // Decimation in time, in place; the stage of span s takes its twiddles from twiddle_[s / 2 - 1].
  const int block = std::min(half, kCacheBlock);
  for (int start = 0; start < half; start += block) {
    for (int span = 2; span <= block; span *= 2) Stage(z + start, block, span, &twiddle_[span / 2 - 1]);
  }
  for (int span = 2 * block; span <= half; span *= 2) Stage(z, half, span, &twiddle_[span / 2 - 1]);
  // Z_k = E_k + i O_k, where E and O are the transforms of the even and odd samples:
  // X_k = E_k + exp(-2 pi i k / N) O_k, with E_k = (Z_k + conj Z_(h-k)) / 2 and
  // O_k = (Z_k - conj Z_(h-k)) / 2i.
  power.resize(static_cast<size_t>(bins()));
  for (int k = 0; k <= half; ++k) {
    const std::complex<double> zk = z[k % half], zc = std::conj(z[(half - k) % half]);
    const double er = 0.5 * (zk.real() + zc.real()), ei = 0.5 * (zk.imag() + zc.imag());
    const double ort = 0.5 * (zk.imag() - zc.imag()), oi = -0.5 * (zk.real() - zc.real());
    const std::complex<double> w = k <= half / 2 ? split_[k] : -std::conj(split_[half - k]);
    const double xr = er + w.real() * ort - w.imag() * oi, xi = ei + w.real() * oi + w.imag() * ort;
    power[k] = xr * xr + xi * xi;
  }
}

Welch::Welch(int segment, int channels)
    : fft_(segment),
      window_(static_cast<size_t>(segment)),
      buffers_(channels, std::vector<double>(segment)),
      fill_(channels, 0),
      sums_(channels, std::vector<double>(static_cast<size_t>(segment / 2 + 1), 0.0)),
      segments_(channels, 0),
      leftOut_(channels, 0) {
  for (int i = 0; i < segment; ++i) window_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / segment);
}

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
      bool finite = true;
      for (int i = 0; i < segment && finite; ++i) finite = std::isfinite(buffer[i]);
      if (finite) {
        double* in = fft_.input();
        for (int i = 0; i < segment; ++i) in[i] = buffer[i] * window_[i];
        fft_.Power(power_);
        std::vector<double>& sum = sums_[channel];
        for (size_t k = 0; k < sum.size(); ++k) sum[k] += power_[k];
        ++segments_[channel];
      } else {
        ++leftOut_[channel];
      }
      std::memmove(buffer.data(), buffer.data() + hop, static_cast<size_t>(segment - hop) * sizeof(double));
      fill_[channel] = segment - hop;
    }
  }
}

void Welch::Begin() {
  const std::vector<double> zeros(static_cast<size_t>(fft_.size() / 2), 0.0);
  for (size_t c = 0; c < buffers_.size(); ++c) Feed(static_cast<int>(c), zeros.data(), fft_.size() / 2);
}

void Welch::Finish() {
  for (size_t c = 0; c < buffers_.size(); ++c) {
    const int hop = fft_.size() / 2;
    // The samples still waiting beyond the last whole hop need one more segment.
    const std::vector<double> zeros(static_cast<size_t>(fft_.size()), 0.0);
    Feed(static_cast<int>(c), zeros.data(), fill_[c] > hop ? fft_.size() - fill_[c] + hop : fft_.size() - fill_[c]);
  }
}

void Welch::Restart() { std::fill(fill_.begin(), fill_.end(), 0); }

std::vector<double> Welch::Mean(int channel) const {
  std::vector<double> mean(sums_[channel]);
  for (double& v : mean) v = segments_[channel] > 0 ? v / segments_[channel] : 0.0;
  return mean;
}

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
