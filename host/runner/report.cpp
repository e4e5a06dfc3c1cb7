/*
 * Measures the filter of an up-sampling effect and what that filter does to a demo signal, then
 * writes the figures and two plots to a folder. WriteReport configures one effect bank and sends
 * it first an impulse, whose output AnalyseFilter treats as the filter's taps, and then the demo
 * sound, whose input and output spectra are gathered by two Welch accumulators. The steps share
 * one Figures record: the rates, tap count and block length must be set before the measurements
 * read them, and the text, JSON and SVG builders run once it is full. Both measurements start and
 * stop the bank themselves, including when Process fails.
 */
#include "host/runner/report.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/runner/effect_bank.h"
#include "host/runner/options.h"
#include "host/runner/sound_files.h"
#include "host/runner/svg_plot.h"
#include "tarvex_version.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The passband and the image band as fractions of the input's band: 0.45 of the input rate on
// each side of every multiple of it.
constexpr double kBandFraction = 0.45;
// Input samples per analysis segment of the demo's spectra (5.9 Hz per bin at 48 kHz); the
// output's segments are up factor times longer, so both spectra have the same bins in Hz.
constexpr int kSegmentInput = 8192;
// Used for the impulse measurement as well as the demo, because the bank is configured once with
// this channel count and every Process call must supply matching buffers.
constexpr int kDemoChannels = 2;
constexpr int kPlotColumns = 1400;

// Marks a figure that has not been measured: DbText prints it as "not measured" and JsonNumber as
// null.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double Db20(double ratio) { return ratio > 0 ? 20.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }
double Db10(double ratio) { return ratio > 0 ? 10.0 * std::log10(ratio) : -std::numeric_limits<double>::infinity(); }

// One FFTW real-to-complex transform of a fixed size, with its own aligned arrays.
class RealFft {
 public:
  // A failed allocation leaves plan_ null instead of throwing, so callers must test ok() before
  // they use input() or Power(). FFTW_ESTIMATE chooses a plan without running trial transforms,
  // which keeps construction quick even for millions of points.
  explicit RealFft(int size) : size_(size) {
    in_ = fftw_alloc_real(static_cast<size_t>(size));
    out_ = fftw_alloc_complex(static_cast<size_t>(size / 2 + 1));
    if (in_ != nullptr && out_ != nullptr) plan_ = fftw_plan_dft_r2c_1d(size, in_, out_, FFTW_ESTIMATE);
  }
  ~RealFft() {
    if (plan_ != nullptr) fftw_destroy_plan(plan_);
    fftw_free(in_);
    fftw_free(out_);
  }
  // The object owns raw FFTW memory and a plan bound to those exact arrays; a copy would free both
  // a second time.
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  bool ok() const { return plan_ != nullptr; }
  int size() const { return size_; }
  // A real signal's spectrum is mirrored about the Nyquist frequency, so FFTW returns just the
  // non-negative half: 8192 points give 4097 bins.
  int bins() const { return size_ / 2 + 1; }
  double* input() { return in_; }
  // |X_k|^2 of the input as it stands.
  void Power(std::vector<double>& power) {
    fftw_execute(plan_);
    power.resize(static_cast<size_t>(bins()));
    for (int k = 0; k < bins(); ++k) power[k] = out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1];
  }

 private:
  int size_;
  double* in_ = nullptr;
  fftw_complex* out_ = nullptr;
  fftw_plan plan_ = nullptr;
};

// Averaged power spectra (Welch): Hann-windowed segments, each half overlapping the one before,
// accumulated per channel as the signal streams past. Begin and Finish pad the signal with
// zeros, half a segment before and up to a whole one after, so that the windows of the segments
// covering every sample add up to exactly 1: the whole signal counts with the same weight.
class Welch {
 public:
  // The segment must be even, since hops are half of it. Dividing by segment rather than segment -
  // 1 makes the window periodic, so w[i] + w[i + segment / 2] is exactly 1 and half-overlapped
  // segments weight samples evenly; the symmetric form would leave a small ripple.
  Welch(int segment, int channels)
      : fft_(segment), window_(static_cast<size_t>(segment)), buffers_(channels, std::vector<double>(segment)),
        fill_(channels, 0), sums_(channels, std::vector<double>(static_cast<size_t>(segment / 2 + 1), 0.0)),
        segments_(channels, 0) {
    for (int i = 0; i < segment; ++i) window_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / segment);
  }
  bool ok() const { return fft_.ok(); }
  int segment() const { return fft_.size(); }

  // Takes chunks of any length, so block sizes need not relate to the segment. Samples collect in
  // the channel's buffer until it is full; one chunk may complete several segments or none.
  void Feed(int channel, const double* x, int64_t n) {
    std::vector<double>& buffer = buffers_[channel];
    const int segment = fft_.size(), hop = segment / 2;
    while (n > 0) {
      const int64_t take = std::min<int64_t>(n, segment - fill_[channel]);
      std::memcpy(buffer.data() + fill_[channel], x, static_cast<size_t>(take) * sizeof(double));
      fill_[channel] += static_cast<int>(take);
      x += take;
      n -= take;
      if (fill_[channel] == segment) {
        // The windowed samples go to the FFT's array and the buffer stays unwindowed, because its
        // second half is also the first half of the next segment. All channels can share one FFT,
        // as the whole input is overwritten before each transform.
        double* in = fft_.input();
        for (int i = 0; i < segment; ++i) in[i] = buffer[i] * window_[i];
        fft_.Power(power_);
        std::vector<double>& sum = sums_[channel];
        for (size_t k = 0; k < sum.size(); ++k) sum[k] += power_[k];
        ++segments_[channel];
        // Keeps the newer half for the next segment. From here on the fill level never falls below
        // half a segment, which the padding in Finish relies on.
        std::memmove(buffer.data(), buffer.data() + hop, static_cast<size_t>(segment - hop) * sizeof(double));
        fill_[channel] = segment - hop;
      }
    }
  }

  // Call once, before the signal. Half a segment of zeros puts the first real sample at the middle
  // of the first window, where the weight is 1; without it the signal's start would be faded in
  // and counted less.
  void Begin() {
    const std::vector<double> zeros(static_cast<size_t>(fft_.size() / 2), 0.0);
    for (size_t c = 0; c < buffers_.size(); ++c) Feed(static_cast<int>(c), zeros.data(), fft_.size() / 2);
  }
  // Call once, after the signal and before Mean. With a segment of 8192, a fill of exactly 4096
  // needs 4096 zeros for one last segment. A fill of 5000 needs 3192 to complete the current
  // segment and 4096 more for the one after it, 7288 in all.
  void Finish() {
    for (size_t c = 0; c < buffers_.size(); ++c) {
      const int hop = fft_.size() / 2;
      // The samples still waiting beyond the last whole hop need one more segment.
      const std::vector<double> zeros(static_cast<size_t>(fft_.size()), 0.0);
      Feed(static_cast<int>(c), zeros.data(), fill_[c] > hop ? fft_.size() - fill_[c] + hop : fft_.size() - fill_[c]);
    }
  }

  // Mean |X_k|^2 of one channel's segments.
  std::vector<double> Mean(int channel) const {
    // A channel without a completed segment yields zeros instead of a division by zero.
    std::vector<double> mean(sums_[channel]);
    for (double& v : mean) v = segments_[channel] > 0 ? v / segments_[channel] : 0.0;
    return mean;
  }
  int segments(int channel) const { return segments_[channel]; }
  // A sine of amplitude A puts A × (sum of the window) / 2 into its bin: this scale turns a mean
  // power into dB relative to a full-scale sine.
  double FullScalePower() const { return std::pow(segment() / 2.0 / 2.0, 2.0); }

 private:
  RealFft fft_;
  std::vector<double> window_;
  std::vector<std::vector<double>> buffers_;
  std::vector<int> fill_;
  std::vector<std::vector<double>> sums_;
  std::vector<int> segments_;
  std::vector<double> power_;
};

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

// Everything the report prints. Band edges are fractions of the output rate, and delays and
// lengths count output samples. Fields that start as NaN stay so until measured, which keeps a
// missing result distinct from a true zero.
struct Figures {
  std::string effectName, pluginPath;
  int32_t upFactor = 0, tapCount = 0, blockLength = 0;
  int inputRate = 0, outputRate = 0;
  double passbandEdge = 0, imageFrom = 0, imageTo = 0;
  double passbandRippleDb = kNaN, imageAttenuationDb = kNaN, dcGainDb = kNaN;
  int64_t impulseLength = 0;
  double groupDelay = kNaN, symmetryCentre = kNaN, symmetryDeviation = kNaN;
  int64_t demoFrames = 0;
  double rejectionTonesDb = kNaN, rejectionSweepDb = kNaN, rejectionDb = kNaN;
  double processSeconds = 0, outputSamplesPerSecond = kNaN, realTimeFactor = kNaN;
};

// The response of the filter, for the plot: dB relative to 0 Hz on the FFT's bins.
struct Response {
  std::vector<double> f, db;
};

// Feeds 1.0 followed by zeros through the started effect and keeps the first `wanted` outputs.
bool MeasureImpulse(EffectBank& bank, int32_t up, int32_t block, int64_t wanted, std::vector<double>& response,
                    std::string& error) {
  // One call turns block input samples into up × block output samples per channel; the product is
  // formed in 64 bits.
  const int64_t perBlock = int64_t{up} * block;
  std::vector<std::vector<double>> in(kDemoChannels, std::vector<double>(block, 0.0));
  std::vector<std::vector<double>> out(kDemoChannels, std::vector<double>(static_cast<size_t>(perBlock)));
  response.clear();
  bank.Start();
  for (int64_t b = 0; static_cast<int64_t>(response.size()) < wanted; ++b) {
    // The impulse is the first sample of the first block alone; clearing that sample afterwards
    // makes all later input silent. Both channels receive it, but only channel 0's output is kept.
    for (int c = 0; c < kDemoChannels; ++c) in[c][0] = b == 0 ? 1.0 : 0.0;
    if (!bank.Process(in, out, error)) {
      bank.Stop();
      return false;
    }
    // The last block is cut so that exactly the wanted number of samples is kept. For example,
    // with 322 wanted and 256 per block, the second pass takes 66.
    const int64_t take = std::min(perBlock, wanted - static_cast<int64_t>(response.size()));
    response.insert(response.end(), out[0].begin(), out[0].begin() + take);
  }
  bank.Stop();
  return true;
}

// Expects the output of a unit impulse and the up factor and tap count already in fig. Fills the
// filter figures and the plot's curve, or fails if the response is not finite, is silent or has no
// gain at 0 Hz, since the later divisions need a non-zero sum and peak.
bool AnalyseFilter(const std::vector<double>& output, Figures& fig, Response& plot, std::string& error) {
  const double up = fig.upFactor;
  std::vector<double> h(output.size());
  // An interpolator needs a gain equal to its up factor to keep the signal's level, because only
  // one in that many of its filter's input samples is non-zero. With an up factor of 4, taps that
  // sum to 4 become a gain of 1, or 0 dB.
  for (size_t n = 0; n < h.size(); ++n) h[n] = output[n] / up;
  int64_t length = static_cast<int64_t>(h.size());
  // The response ends at the last tap: on the fast-convolution row the places from the tap count
  // on carry the transforms' rounding until the frame ends, not taps.
  if (fig.tapCount > 0 && length > fig.tapCount) length = fig.tapCount;
  while (length > 0 && h[static_cast<size_t>(length - 1)] == 0.0) --length;
  // Checked before anything is computed, because a NaN would slip through the std::max comparisons
  // below without changing them. Places beyond the trimmed length are tested too.
  for (double v : h) {
    if (!std::isfinite(v)) {
      error = "the effect's impulse response is not finite";
      return false;
    }
  }
  long double sum = 0.0L;
  for (double v : h) sum += v;
  // The magnitude is taken so that a filter with inverted polarity can still be measured. All
  // later levels are relative to this value.
  const double dc = static_cast<double>(std::fabs(sum));
  if (length == 0 || !(dc > 0)) {
    error = "the effect's impulse response " + std::string(length == 0 ? "is silent" : "has no gain at 0 Hz") +
            " at " + std::to_string(fig.tapCount) + " taps (the design takes 5 taps or more): no filter to measure";
    return false;
  }
  // Trimmed before the symmetry test, which pairs sample n with length - 1 - n; trailing zeros
  // would shift every pair.
  h.resize(static_cast<size_t>(length));
  fig.impulseLength = length;
  fig.dcGainDb = Db20(dc);

  // Group delay and symmetry.
  long double energy = 0.0L, moment = 0.0L;
  double peak = 0.0;
  for (int64_t n = 0; n < length; ++n) {
    const long double e = static_cast<long double>(h[n]) * h[n];
    energy += e;
    moment += e * n;
    peak = std::max(peak, std::fabs(h[n]));
  }
  // The centre of the response's energy, which for a symmetric filter is its constant group delay.
  // A symmetric response of 129 samples gives 64, the same as symmetryCentre.
  fig.groupDelay = static_cast<double>(moment / energy);
  fig.symmetryCentre = (length - 1) / 2.0;
  double deviation = 0.0;
  for (int64_t n = 0; n < length; ++n) deviation = std::max(deviation, std::fabs(h[n] - h[length - 1 - n]));
  // Relative to the largest tap, so that the figure does not depend on the filter's length or
  // gain.
  fig.symmetryDeviation = deviation / peak;

  // The response on a grid of at least 64 points per 1/N (and 65536 points in all), plus the
  // band edges summed directly.
  int fftSize = 65536;
  while (fftSize < 64 * length && fftSize < (1 << 21)) fftSize *= 2;
  RealFft fft(fftSize);
  if (!fft.ok()) {
    error = "no memory for an FFT of " + std::to_string(fftSize) + " points";
    return false;
  }
  // The FFTW array starts uninitialised, so it is cleared before the taps are copied in. The zeros
  // after the taps add no information; they only sample the same response on a finer grid.
  std::fill(fft.input(), fft.input() + fftSize, 0.0);
  std::copy(h.begin(), h.end(), fft.input());
  std::vector<double> power;
  fft.Power(power);
  plot.f.resize(power.size());
  plot.db.resize(power.size());
  for (size_t k = 0; k < power.size(); ++k) {
    plot.f[k] = static_cast<double>(k) / fftSize;
    plot.db[k] = Db10(power[k] / (dc * dc));
  }
  // For an up factor of 4 the passband ends at 0.1125 and the first image band runs from 0.1375 to
  // 0.3625 of the output rate. For 2 the upper edge would be 0.725, so it is held at 0.5, the
  // output's Nyquist frequency.
  fig.passbandEdge = kBandFraction / up;
  fig.imageFrom = (1.0 - kBandFraction) / up;
  fig.imageTo = std::min(0.5, (1.0 + kBandFraction) / up);
  // The extremes start from the directly summed band edges, where a low-pass filter is often at
  // its worst and where the grid may have no point. The maximum also starts at 0 dB, the level at
  // 0 Hz by definition.
  double passMax = 0.0, passMin = Db20(MagnitudeAt(h, fig.passbandEdge) / dc);
  passMax = std::max(passMax, passMin);
  double imageMax = std::max(Db20(MagnitudeAt(h, fig.imageFrom) / dc), Db20(MagnitudeAt(h, fig.imageTo) / dc));
  for (size_t k = 0; k < power.size(); ++k) {
    if (plot.f[k] <= fig.passbandEdge) {
      passMax = std::max(passMax, plot.db[k]);
      passMin = std::min(passMin, plot.db[k]);
    }
    if (plot.f[k] >= fig.imageFrom && plot.f[k] <= fig.imageTo) imageMax = std::max(imageMax, plot.db[k]);
  }
  // Ripple is the full span from lowest to highest: +0.01 and -0.02 dB give 0.03 dB. Attenuation
  // is set by the highest point of the image band, so a peak at -95 dB is reported as 95 dB.
  fig.passbandRippleDb = passMax - passMin;
  fig.imageAttenuationDb = -imageMax;
  return true;
}

struct Spectra {
  std::vector<double> inputHz, inputDb, outputHz, outputDb;
};

// Streams the demo signal through the effect: times Process alone, and gathers the spectra of
// the input and the output.
bool MeasureDemo(EffectBank& bank, Figures& fig, Spectra& spectra, std::string& error) {
  const int32_t up = fig.upFactor, block = fig.blockLength;
  InputSound input;
  input.OpenDemo();
  // The output's segment grows with the up factor, so both spectra cover the same stretch of time
  // per segment and bin k is the same frequency in both.
  Welch inWelch(kSegmentInput, kDemoChannels), outWelch(kSegmentInput * up, kDemoChannels);
  if (!inWelch.ok() || !outWelch.ok()) {
    error = "no memory for the spectra at up factor " + std::to_string(up);
    return false;
  }
  std::vector<double> interleaved(static_cast<size_t>(block) * kDemoChannels);
  std::vector<std::vector<double>> in(kDemoChannels, std::vector<double>(block));
  std::vector<std::vector<double>> out(kDemoChannels, std::vector<double>(static_cast<size_t>(block) * up));
  std::chrono::steady_clock::duration busy{};
  int64_t frames = 0;
  // After the signal, zeros until the filter has let out all it holds: a response cut short would
  // spread its last values over the whole spectrum. Only the signal's blocks are timed.
  const int64_t tail = int64_t{fig.tapCount} / up + 1;
  int64_t flushed = 0;
  inWelch.Begin();
  outWelch.Begin();
  bank.Start();
  while (flushed < tail) {
    // Every block goes whole into the spectra: the zeros that pad the signal's last block are
    // already part of the tail.
    const int64_t n = frames == input.frames() ? 0 : std::max<int64_t>(0, input.Read(interleaved.data(), block, error));
    for (int c = 0; c < kDemoChannels; ++c) {
      for (int64_t i = 0; i < block; ++i) in[c][i] = i < n ? interleaved[i * kDemoChannels + c] : 0.0;
    }
    // The clock runs around Process alone, leaving out reading, de-interleaving and the spectra.
    const auto begin = std::chrono::steady_clock::now();
    const bool processed = bank.Process(in, out, error);
    if (n > 0) busy += std::chrono::steady_clock::now() - begin;
    if (!processed) {
      bank.Stop();
      return false;
    }
    for (int c = 0; c < kDemoChannels; ++c) {
      inWelch.Feed(c, in[c].data(), block);
      outWelch.Feed(c, out[c].data(), int64_t{block} * up);
    }
    frames += n;
    // Zeros that fill up the signal's last block count towards the tail: with blocks of 256 and
    // 100 frames left, 156 are already flushed.
    flushed += block - n;
  }
  bank.Stop();
  inWelch.Finish();
  outWelch.Finish();
  fig.demoFrames = frames;
  fig.processSeconds = std::chrono::duration<double>(busy).count();
  // If the clock saw no time pass, both speeds stay NaN rather than infinite. At 48 kHz, 480000
  // frames in 0.5 s is a real-time factor of 20; with an up factor of 4 and two channels it is
  // 7.68 million output samples per second.
  if (fig.processSeconds > 0) {
    fig.outputSamplesPerSecond = static_cast<double>(frames) * up * kDemoChannels / fig.processSeconds;
    fig.realTimeFactor = static_cast<double>(frames) / InputSound::kDemoRate / fig.processSeconds;
  }

  // Energy below and above the input's Nyquist frequency; its own bin counts to neither.
  const double binHz = static_cast<double>(fig.outputRate) / outWelch.segment();
  const double nyquist = fig.inputRate / 2.0;
  // One slot per channel and a last one for the sum of the channels.
  long double below[kDemoChannels + 1] = {}, above[kDemoChannels + 1] = {};
  std::vector<double> outputSum, inputSum;
  for (int c = 0; c < kDemoChannels; ++c) {
    const std::vector<double> mean = outWelch.Mean(c), inMean = inWelch.Mean(c);
    // Only the first pass grows the sums from empty to zeros; later passes find the size already
    // right and keep what has been added.
    outputSum.resize(mean.size(), 0.0);
    inputSum.resize(inMean.size(), 0.0);
    for (size_t k = 0; k < mean.size(); ++k) {
      const double hz = k * binHz;
      if (hz < nyquist) below[c] += mean[k];
      if (hz > nyquist) above[c] += mean[k];
      outputSum[k] += mean[k];
    }
    for (size_t k = 0; k < inMean.size(); ++k) inputSum[k] += inMean[k];
    below[kDemoChannels] += below[c];
    above[kDemoChannels] += above[c];
  }
  // No energy above Nyquist gives plus infinity, which DbText words as no measurable image energy.
  // Energies of 1 below and 1e-10 above give 100 dB.
  auto rejection = [](long double b, long double a) {
    return a > 0 ? static_cast<double>(10.0L * std::log10(b / a)) : std::numeric_limits<double>::infinity();
  };
  fig.rejectionTonesDb = rejection(below[0], above[0]);
  fig.rejectionSweepDb = rejection(below[1], above[1]);
  fig.rejectionDb = rejection(below[kDemoChannels], above[kDemoChannels]);

  // These curves add the power of both channels, so equal sines in both read 3 dB higher than one
  // alone. Each spectrum is scaled by its own segment's full-scale power, so a tone that keeps its
  // amplitude has the same level in both despite the different FFT sizes.
  for (size_t k = 0; k < inputSum.size(); ++k) {
    spectra.inputHz.push_back(k * static_cast<double>(fig.inputRate) / inWelch.segment());
    spectra.inputDb.push_back(Db10(inputSum[k] / inWelch.FullScalePower()));
  }
  for (size_t k = 0; k < outputSum.size(); ++k) {
    spectra.outputHz.push_back(k * binHz);
    spectra.outputDb.push_back(Db10(outputSum[k] / outWelch.FullScalePower()));
  }
  return true;
}

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf never writes past this array; a result longer than 511 characters is cut there. Text
  // of unknown length, such as the folder in Table, is better appended to the string directly.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// "12.34 dB", or what an infinite figure means.
std::string DbText(double v, int decimals = 2) {
  if (std::isinf(v) && v > 0) return "no measurable image energy";
  if (!std::isfinite(v)) return "not measured";
  return Format("%.*f dB", decimals, v);
}

// Labels that contain numbers are formatted first and then padded to 44 columns as a whole, so the
// values line up whatever the numbers' widths.
std::string Table(const Figures& f, const std::string& folder) {
  std::string t;
  t += Format("tarvex-run report: \"%s\", up factor %d, %d taps, block %d\n", f.effectName.c_str(), f.upFactor,
              f.tapCount, f.blockLength);
  t += "  filter, from the effect's impulse response (frequencies as fractions of the output rate):\n";
  t += Format("    %-44s %s\n", Format("passband ripple, 0 to %.4f", f.passbandEdge).c_str(),
              DbText(f.passbandRippleDb, 3).c_str());
  t += Format("    %-44s %s (smallest, relative to 0 Hz)\n",
              Format("image band attenuation, %.4f to %.4f", f.imageFrom, f.imageTo).c_str(),
              DbText(f.imageAttenuationDb).c_str());
  t += Format("    %-44s %s\n", "gain at 0 Hz", DbText(f.dcGainDb, 4).c_str());
  t += Format("    %-44s %.3f output samples ((N - 1) / 2 = %.1f)\n", "group delay", f.groupDelay,
              (f.tapCount - 1) / 2.0);
  t += Format("    %-44s %lld samples, symmetric to %.1e of its peak\n", "impulse response",
              static_cast<long long>(f.impulseLength), f.symmetryDeviation);
  t += Format("  demo signal, %d Hz stereo, %.3f s, up-sampled to %d Hz:\n", f.inputRate,
              static_cast<double>(f.demoFrames) / f.inputRate, f.outputRate);
  t += Format("    %-44s %s (tones %s, sweep %s)\n", Format("image rejection, energy above %d Hz", f.inputRate / 2).c_str(),
              DbText(f.rejectionDb, 1).c_str(), DbText(f.rejectionTonesDb, 1).c_str(),
              DbText(f.rejectionSweepDb, 1).c_str());
  t += Format("    %-44s %.4g output samples/s, real-time factor %.1f (stereo at %d Hz)\n", "throughput of Process",
              f.outputSamplesPerSecond, f.realTimeFactor, f.inputRate);
  t += "  pictures: " + folder + "/magnitude.svg, " + folder + "/spectra.svg\n";
  return t;
}

// JSON has no infinity or NaN, so both become null. Seventeen significant digits are enough to
// read back the identical double.
std::string JsonNumber(double v) { return std::isfinite(v) ? Format("%.17g", v) : "null"; }

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += Format("\\u%04x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Json(const Figures& f) {
  // An array rather than a map, so the fields appear in the file in this order. The values are
  // already JSON text; new strings must go through JsonString and new doubles through JsonNumber.
  const std::pair<const char*, std::string> fields[] = {
      {"version", JsonString(TARVEX_VERSION)},
      {"effect", JsonString(f.effectName)},
      {"plugin", JsonString(f.pluginPath)},
      {"up_factor", std::to_string(f.upFactor)},
      {"taps", std::to_string(f.tapCount)},
      {"block", std::to_string(f.blockLength)},
      {"input_rate_hz", std::to_string(f.inputRate)},
      {"output_rate_hz", std::to_string(f.outputRate)},
      {"passband_edge", JsonNumber(f.passbandEdge)},
      {"passband_ripple_db", JsonNumber(f.passbandRippleDb)},
      {"image_band_from", JsonNumber(f.imageFrom)},
      {"image_band_to", JsonNumber(f.imageTo)},
      {"image_attenuation_db", JsonNumber(f.imageAttenuationDb)},
      {"dc_gain_db", JsonNumber(f.dcGainDb)},
      {"impulse_response_length", std::to_string(f.impulseLength)},
      {"group_delay_samples", JsonNumber(f.groupDelay)},
      {"symmetry_centre_samples", JsonNumber(f.symmetryCentre)},
      {"symmetry_deviation", JsonNumber(f.symmetryDeviation)},
      {"demo_frames", std::to_string(f.demoFrames)},
      {"image_rejection_db", JsonNumber(f.rejectionDb)},
      {"image_rejection_tones_db", JsonNumber(f.rejectionTonesDb)},
      {"image_rejection_sweep_db", JsonNumber(f.rejectionSweepDb)},
      {"process_seconds", JsonNumber(f.processSeconds)},
      {"output_samples_per_second", JsonNumber(f.outputSamplesPerSecond)},
      {"realtime_factor", JsonNumber(f.realTimeFactor)},
  };
  std::string j = "{\n";
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    j += std::string("  \"") + fields[i].first + "\": " + fields[i].second + (i + 1 < sizeof fields / sizeof fields[0] ? ",\n" : "\n");
  }
  return j + "}\n";
}

std::string MagnitudeSvg(const Figures& f, const Response& r) {
  Plot plot;
  plot.title = Format("Magnitude response: up factor %d, %d taps", f.upFactor, f.tapCount);
  plot.xLabel = "frequency (fraction of the output rate)";
  plot.yLabel = "magnitude (dB relative to 0 Hz)";
  plot.xMin = 0.0;
  plot.xMax = 0.5;
  plot.yMax = 10.0;
  const double depth = std::isfinite(f.imageAttenuationDb) ? f.imageAttenuationDb : 100.0;
  // Leaves at least 40 dB below the measured attenuation, rounded up to a multiple of 20 and held
  // between 80 and 200. An attenuation of 92.3 dB gives 132.3, hence a floor of -140 dB; an
  // infinite one is treated as 100 and gives the same floor.
  plot.yMin = -std::min(200.0, std::max(80.0, 20.0 * std::ceil((depth + 40.0) / 20.0)));
  plot.bands.push_back({0.0, f.passbandEdge, "passband", "#2ca02c"});
  plot.bands.push_back({f.imageFrom, f.imageTo, "first image band", "#d62728"});
  PlotSeries s{"|H(f)|, measured", "#1f77b4", {}, {}};
  ReduceForDrawing(r.f, r.db, plot.xMin, plot.xMax, kPlotColumns, s.x, s.y);
  plot.series.push_back(std::move(s));
  // The input's Nyquist frequency on this axis, midway between the passband edge and the start of
  // the image band: 0.125 for an up factor of 4.
  plot.markers.push_back({0.5 / f.upFactor, "input Nyquist", "#9467bd"});
  return RenderSvg(plot);
}

std::string SpectraSvg(const Figures& f, const Spectra& sp) {
  Plot plot;
  plot.title = Format("Demo signal spectra: %d Hz in, %d Hz out (both channels)", f.inputRate, f.outputRate);
  plot.xLabel = "frequency (kHz)";
  plot.yLabel = "power (dB relative to a full-scale sine)";
  plot.xMin = 0.0;
  plot.xMax = f.outputRate / 2000.0;
  double peak = -std::numeric_limits<double>::infinity();
  for (double v : sp.outputDb) peak = std::max(peak, v);
  for (double v : sp.inputDb) peak = std::max(peak, v);
  // The top is the next multiple of 10 at or above the peak, plus 10 dB of headroom: a peak of
  // -3.2 dB gives 10, and the axis then runs down to -190. If both spectra are empty the peak is
  // minus infinity and the top is fixed at 10.
  plot.yMax = std::isfinite(peak) ? 10.0 * std::ceil(peak / 10.0) + 10.0 : 10.0;
  plot.yMin = plot.yMax - 200.0;
  std::vector<double> kHz;
  PlotSeries input{"input", "#ff7f0e", {}, {}}, output{"output", "#1f77b4", {}, {}};
  for (double hz : sp.inputHz) kHz.push_back(hz / 1000.0);
  ReduceForDrawing(kHz, sp.inputDb, plot.xMin, plot.xMax, kPlotColumns, input.x, input.y);
  kHz.clear();
  for (double hz : sp.outputHz) kHz.push_back(hz / 1000.0);
  ReduceForDrawing(kHz, sp.outputDb, plot.xMin, plot.xMax, kPlotColumns, output.x, output.y);
  plot.series.push_back(std::move(output));
  plot.series.push_back(std::move(input));
  plot.markers.push_back({f.inputRate / 2000.0, "input Nyquist", "#9467bd"});
  return RenderSvg(plot);
}

}  // namespace

bool WriteReport(const RunOptions& options, std::string& error) {
  // Declared before the bank, so it is destroyed after it.
  PluginModule module;
  EffectBank bank;
  ConfiguredSettings held;
  Figures fig;
  if (!OpenConfiguredBank(options, kDemoChannels, module, fig.pluginPath, bank, held, error)) return false;
  if (!bank.CheckCalls(error)) return false;
  fig.effectName = bank.effectName();
  // The up factor and tap count come from held, filled in while the bank was opened, while the
  // block length comes straight from the options.
  fig.upFactor = held.upFactor;
  fig.tapCount = held.tapCount;
  fig.blockLength = options.blockLength;
  fig.inputRate = InputSound::kDemoRate;
  fig.outputRate = InputSound::kDemoRate * fig.upFactor;
  // The limit covers output samples of all channels in one block, so the longest allowed block
  // shrinks as the up factor grows. The product starts from a 64-bit value so that it cannot wrap
  // before the comparison.
  if (int64_t{kDemoChannels} * fig.upFactor * fig.blockLength > kMaxBlockSamples) {
    error = "--block " + std::to_string(fig.blockLength) + " is too long for the report's " +
            std::to_string(kDemoChannels) + " channels at up factor " + std::to_string(fig.upFactor) + " (at most " +
            std::to_string(kMaxBlockSamples / (int64_t{kDemoChannels} * fig.upFactor)) + ")";
    return false;
  }

  // The folder is checked and made ready before the measurement, and filled only after it.
  StagedFolder folder;
  if (!folder.Create(options.reportPath, error)) return false;

  // Twice the tap count and more: the response must be seen to end.
  std::vector<double> impulse;
  if (!MeasureImpulse(bank, fig.upFactor, fig.blockLength, 2 * int64_t{fig.tapCount} + 64, impulse, error)) return false;
  Response response;
  if (!AnalyseFilter(impulse, fig, response, error)) return false;
  Spectra spectra;
  if (!MeasureDemo(bank, fig, spectra, error)) return false;
  // The calls are checked again after the measurements and before any file is written, so a
  // failure reported here leaves no new report behind.
  if (!bank.CheckCalls(error)) return false;

  const std::string table = Table(fig, options.reportPath);
  if (!folder.Write("report.txt", table, error) ||
      !folder.Write("report.json", Json(fig), error) ||
      !folder.Write("magnitude.svg", MagnitudeSvg(fig, response), error) ||
      !folder.Write("spectra.svg", SpectraSvg(fig, spectra), error) || !folder.Commit(error)) {
    return false;
  }
  // Printed only once Commit has succeeded, so the table on standard output implies that the files
  // it names were written.
  std::fputs(table.c_str(), stdout);
  return true;
}
