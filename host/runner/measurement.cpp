// The report's measurements (measurement.h).
#include "host/runner/measurement.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/runner/sound_files.h"
#include "host/runner/spectral_analysis.h"

namespace report {

// Feeds one unit impulse at the first sample of every channel, then silence, and joins channel 0's
// output blocks until wanted samples are held. The block must be at least 1, since sample 0 of
// each input is written; a wanted of 0 or less gives an empty response and true.
bool MeasureImpulse(EffectBank& bank, int32_t up, int32_t block, int64_t wanted, std::vector<double>& response,
                    std::string& error) {
  const int64_t perBlock = int64_t{up} * block;
  std::vector<std::vector<double>> in(kDemoChannels, std::vector<double>(block, 0.0));
  std::vector<std::vector<double>> out(kDemoChannels, std::vector<double>(static_cast<size_t>(perBlock)));
  response.clear();
  bank.Start();
  for (int64_t b = 0; static_cast<int64_t>(response.size()) < wanted; ++b) {
    for (int c = 0; c < kDemoChannels; ++c) in[c][0] = b == 0 ? 1.0 : 0.0;
    if (!bank.Process(in, out, error)) {
      bank.Stop();
      return false;
    }
    // The last block is cut to what is still wanted: at up 4 and block 256, a wanted of 3000 takes
    // 1024, 1024 and then 952 samples.
    const int64_t take = std::min(perBlock, wanted - static_cast<int64_t>(response.size()));
    response.insert(response.end(), out[0].begin(), out[0].begin() + take);
  }
  bank.Stop();
  return true;
}

// Reads fig.upFactor and fig.tapCount, so both must be set beforehand. The order matters: the
// response is scaled and its end found, then refused if unusable, and only then measured, because
// later steps divide by its gain at 0 Hz, its energy and its peak.
bool AnalyseFilter(const std::vector<double>& output, Figures& fig, Response& plot, std::string& error) {
  const double up = fig.upFactor;
  std::vector<double> h(output.size());
  // Divided by the up factor, taps that sum to L sum to 1 here, so dcGainDb reads 0 dB for a
  // filter that keeps the level.
  for (size_t n = 0; n < h.size(); ++n) h[n] = output[n] / up;
  int64_t length = static_cast<int64_t>(h.size());
  // The response ends at the last tap: on the fast-convolution path the places from the tap count
  // on carry the transforms' rounding until the frame ends, not taps.
  if (fig.tapCount > 0 && length > fig.tapCount) length = fig.tapCount;
  while (length > 0 && h[static_cast<size_t>(length - 1)] == 0.0) --length;
  for (double v : h) {
    if (!std::isfinite(v)) {
      error = "the effect's impulse response is not finite";
      return false;
    }
  }
  long double sum = 0.0L;
  for (double v : h) sum += v;
  const double dc = static_cast<double>(std::fabs(sum));
  // Written as !(dc > 0) so that a NaN would be refused as well as a zero.
  if (length == 0 || !(dc > 0)) {
    error = "the effect's impulse response " + std::string(length == 0 ? "is silent" : "has no gain at 0 Hz") + " at " +
            std::to_string(fig.tapCount) + " taps (the design takes 5 taps or more): no filter to measure";
    return false;
  }
  h.resize(static_cast<size_t>(length));
  plot.taps = h;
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
  // The centre of the taps' energy. Taps 1, 2, 1 have energy 6 and moment 4 + 2 = 6, so the delay
  // is 1 sample, the same as symmetryCentre, (3 - 1) / 2.
  fig.groupDelay = static_cast<double>(moment / energy);
  fig.symmetryCentre = (length - 1) / 2.0;
  double deviation = 0.0;
  for (int64_t n = 0; n < length; ++n) deviation = std::max(deviation, std::fabs(h[n] - h[length - 1 - n]));
  // Relative to the largest tap, so the scale drops out: taps 1, 2, 1.1 deviate by 0.1 / 2 = 0.05.
  fig.symmetryDeviation = deviation / peak;

  // The response on a grid of at least 64 points per 1/N (and 65536 points in all), plus the
  // band edges summed directly.
  int fftSize = 65536;
  while (fftSize < 64 * length && fftSize < (1 << 21)) fftSize *= 2;
  // 769 taps need 49216 points and stay at 65536; 1537 taps need 98368 and get 131072. The size
  // stops growing at 2^21, so the copy below fits only while the response is no longer than that.
  RealFft fft(fftSize);
  if (!fft.ok()) {
    error = "no memory for an FFT of " + std::to_string(fftSize) + " points";
    return false;
  }
  std::fill(fft.input(), fft.input() + fftSize, 0.0);
  std::copy(h.begin(), h.end(), fft.input());
  std::vector<double> power;
  fft.Power(power);
  plot.f.resize(power.size());
  plot.db.resize(power.size());
  for (size_t k = 0; k < power.size(); ++k) {
    // Frequencies are fractions of the output rate, the unit the band edges below use too.
    plot.f[k] = static_cast<double>(k) / fftSize;
    plot.db[k] = Db10(power[k] / (dc * dc));
  }
  // The input's rate is 1 / up of the output's, and its first image mirrors the passband around
  // that point. At up 2 the image's upper edge would lie past 0.5, the output's Nyquist frequency,
  // and is held there.
  fig.passbandEdge = kBandFraction / up;
  fig.imageFrom = (1.0 - kBandFraction) / up;
  fig.imageTo = std::min(0.5, (1.0 + kBandFraction) / up);
  // The maximum starts at 0 dB, the gain at 0 Hz, and the edges are summed directly because they
  // need not fall on a grid point.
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
  fig.passbandRippleDb = passMax - passMin;
  fig.imageAttenuationDb = -imageMax;
  return true;
}

// Expects fig's up factor, block length, tap count and both rates to be set, and appends to the
// spectra, which should therefore come in empty.
bool MeasureDemo(EffectBank& bank, Figures& fig, Spectra& spectra, std::string& error) {
  const int32_t up = fig.upFactor, block = fig.blockLength;
  InputSound input;
  input.OpenDemo();
  Welch inWelch(kSegmentInput, kDemoChannels), outWelch(FftSizeFor(int64_t{kSegmentInput} * up), kDemoChannels);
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
  // Counts the zero frames fed so far. With 769 taps at up 4 the tail is 193: a last block of 256
  // holding 100 signal frames supplies 156 of them, so one more block follows.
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
    flushed += block - n;
  }
  bank.Stop();
  inWelch.Finish();
  outWelch.Finish();
  fig.demoFrames = frames;
  fig.processSeconds = std::chrono::duration<double>(busy).count();
  if (fig.processSeconds > 0) {
    fig.outputSamplesPerSecond = static_cast<double>(frames) * up * kDemoChannels / fig.processSeconds;
    // Seconds of signal per second of processing: 10 s processed in 0.05 s gives 200.
    fig.realTimeFactor = static_cast<double>(frames) / InputSound::kDemoRate / fig.processSeconds;
  }

  // Energy below and above the input's Nyquist frequency; its own bin counts to neither.
  const double binHz = static_cast<double>(fig.outputRate) / outWelch.segment();
  const double nyquist = fig.inputRate / 2.0;
  // The extra last slot pools the energy of all channels.
  long double below[kDemoChannels + 1] = {}, above[kDemoChannels + 1] = {};
  std::vector<double> outputSum, inputSum;
  for (int c = 0; c < kDemoChannels; ++c) {
    const std::vector<double> mean = outWelch.Mean(c), inMean = inWelch.Mean(c);
    // Only the first channel's pass fills these with zeros; later passes keep the sums.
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
  auto rejection = [](long double b, long double a) {
    return a > 0 ? static_cast<double>(10.0L * std::log10(b / a)) : std::numeric_limits<double>::infinity();
  };
  fig.rejectionTonesDb = rejection(below[0], above[0]);
  fig.rejectionSweepDb = rejection(below[1], above[1]);
  // Taken from the pooled energies, not as an average of the channels' decibels.
  fig.rejectionDb = rejection(below[kDemoChannels], above[kDemoChannels]);

  for (size_t k = 0; k < inputSum.size(); ++k) {
    spectra.inputHz.push_back(k * static_cast<double>(fig.inputRate) / inWelch.segment());
    // The channels' powers are summed, not averaged, so two equal channels read 3 dB above one
    // alone.
    spectra.inputDb.push_back(Db10(inputSum[k] / inWelch.FullScalePower()));
  }
  for (size_t k = 0; k < outputSum.size(); ++k) {
    spectra.outputHz.push_back(k * binHz);
    spectra.outputDb.push_back(Db10(outputSum[k] / outWelch.FullScalePower()));
  }
  return true;
}

}  // namespace report
