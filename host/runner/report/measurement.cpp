// The report's measurements (measurement.h).
#include "host/runner/report/measurement.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "dsp/resample.h"
#include "host/runner/convert/converter_stream.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/report/report_text.h"
#include "host/runner/report/spectral_analysis.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/system/text.h"

namespace report {

void ChooseExcerpts(int64_t frames, int rate, int32_t up, int channels, Figures& fig) {
  // The output's segments span at most 2 × kSegmentInput input frames; an excerpt holds several.
  constexpr int64_t kLeastExcerpt = 8 * int64_t{kSegmentInput};
  int64_t budget = std::min<int64_t>(int64_t{kMaxAnalysedSeconds} * rate,
                                     kMaxAnalysedOutputSamples / (int64_t{up} * std::max(1, channels)));
  budget = std::max(budget, kLeastExcerpt);
  fig.excerptStarts.clear();
  if (frames <= budget) {
    fig.whole = true;
    fig.excerptStarts.push_back(0);
    fig.excerptFrames = frames;
    return;
  }
  fig.whole = false;
  const int64_t count = std::max<int64_t>(1, std::min<int64_t>(kMostExcerpts, budget / kLeastExcerpt));
  fig.excerptFrames = budget / count;
  // Centred on (i + 1/2) / count of the file.
  for (int64_t i = 0; i < count; ++i) {
    const int64_t centre = static_cast<int64_t>((static_cast<long double>(i) + 0.5L) * frames / count);
    fig.excerptStarts.push_back(
        std::max<int64_t>(0, std::min(frames - fig.excerptFrames, centre - fig.excerptFrames / 2)));
  }
}

bool MeasureImpulse(EffectBank& bank, int channels, int32_t up, int32_t block, int64_t wanted,
                    std::vector<double>& response, std::string& error) {
  const int64_t perBlock = int64_t{up} * block;
  std::vector<std::vector<double>> in(channels, std::vector<double>(block, 0.0));
  std::vector<std::vector<double>> out(channels, std::vector<double>(static_cast<size_t>(perBlock)));
  response.clear();
  bank.Start();
  for (int64_t b = 0; static_cast<int64_t>(response.size()) < wanted; ++b) {
    for (int c = 0; c < channels; ++c) in[c][0] = b == 0 ? 1.0 : 0.0;
    if (!bank.Process(in, out, error)) {
      bank.Stop();
      return false;
    }
    const int64_t take = std::min(perBlock, wanted - static_cast<int64_t>(response.size()));
    response.insert(response.end(), out[0].begin(), out[0].begin() + take);
  }
  bank.Stop();
  return true;
}

namespace {

// The group delay (the centroid of the squared taps) and how symmetric the taps are.
void TimeFigures(const std::vector<double>& h, Figures& fig) {
  const int64_t length = static_cast<int64_t>(h.size());
  long double energy = 0.0L, moment = 0.0L;
  double peak = 0.0;
  for (int64_t n = 0; n < length; ++n) {
    const long double e = static_cast<long double>(h[n]) * h[n];
    energy += e;
    moment += e * n;
    peak = std::max(peak, std::fabs(h[n]));
  }
  fig.groupDelay = static_cast<double>(moment / energy);
  // The centroid carries the sums' rounding (about 1e-15 of it): an output delay within that of
  // none is none, so that an aligned odd tap count reads 0, not -0.000.
  fig.outputDelay = fig.groupDelay - static_cast<double>(fig.alignedSkip);
  if (std::fabs(fig.outputDelay) < 1e-9 * (1.0 + fig.groupDelay)) fig.outputDelay = 0.0;
  fig.symmetryCentre = (length - 1) / 2.0;
  double deviation = 0.0;
  for (int64_t n = 0; n < length; ++n) deviation = std::max(deviation, std::fabs(h[n] - h[length - 1 - n]));
  fig.symmetryDeviation = deviation / peak;
}

// The magnitude response relative to the gain at 0 Hz (dc), for the plot, and from it the
// passband ripple and the image band attenuation.
bool FrequencyFigures(const std::vector<double>& h, double dc, Figures& fig, Response& plot, std::string& error) {
  const double up = fig.upFactor;
  const int64_t length = static_cast<int64_t>(h.size());
  // The response on a grid of at least kPointsPerTap points per 1/N (and kLeastResponsePoints in
  // all, kMostResponsePoints at the most), plus the band edges summed directly.
  constexpr int kPointsPerTap = 64, kLeastResponsePoints = 65536, kMostResponsePoints = 1 << 21;
  int fftSize = kLeastResponsePoints;
  while (fftSize < kPointsPerTap * length && fftSize < kMostResponsePoints) fftSize *= 2;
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
    plot.f[k] = static_cast<double>(k) / fftSize;
    plot.db[k] = Db10(power[k] / (dc * dc));
  }
  fig.passbandEdge = kBandFraction / up;
  fig.imageFrom = (1.0 - kBandFraction) / up;
  fig.imageTo = std::min(0.5, (1.0 + kBandFraction) / up);
  double passMax = 0.0, passMin = Db20(MagnitudeAt(h, fig.passbandEdge) / dc);
  passMax = std::max(passMax, passMin);
  double imageMax = std::max(Db20(MagnitudeAt(h, fig.imageFrom) / dc), Db20(MagnitudeAt(h, fig.imageTo) / dc));
  // Above the input's Nyquist frequency, from it on: its ends summed directly, the grid between.
  fig.imagesFrom = 0.5 / up;
  double imagesMax = Db20(MagnitudeAt(h, fig.imagesFrom) / dc), imagesAt = fig.imagesFrom;
  const double top = Db20(MagnitudeAt(h, 0.5) / dc);
  if (top > imagesMax) {
    imagesMax = top;
    imagesAt = 0.5;
  }
  for (size_t k = 0; k < power.size(); ++k) {
    if (plot.f[k] <= fig.passbandEdge) {
      passMax = std::max(passMax, plot.db[k]);
      passMin = std::min(passMin, plot.db[k]);
    }
    if (plot.f[k] >= fig.imageFrom && plot.f[k] <= fig.imageTo) imageMax = std::max(imageMax, plot.db[k]);
    if (plot.f[k] > fig.imagesFrom && plot.db[k] > imagesMax) {
      imagesMax = plot.db[k];
      imagesAt = plot.f[k];
    }
  }
  fig.passbandRippleDb = passMax - passMin;
  fig.imageAttenuationDb = -imageMax;
  fig.imagesAttenuationDb = -imagesMax;
  fig.imagesWeakestAt = imagesAt;
  return true;
}

}  // namespace

bool AnalyseFilter(const std::vector<double>& output, Figures& fig, Response& plot, std::string& error) {
  const double up = fig.upFactor;
  std::vector<double> h(output.size());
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
  if (length == 0 || !(dc > 0)) {
    error = "the effect's impulse response " + std::string(length == 0 ? "is silent" : "has no gain at 0 Hz") + " at " +
            std::to_string(fig.tapCount) + " taps (the design takes 5 taps or more): no filter to measure";
    return false;
  }
  h.resize(static_cast<size_t>(length));
  plot.taps = h;
  fig.impulseLength = length;
  fig.dcGainDb = Db20(dc);
  TimeFigures(h, fig);
  return FrequencyFigures(h, dc, fig, plot, error);
}

namespace {

// What the excerpts streamed through the effect gather: the spectra in and out, the time spent
// in Process, the input frames measured, the peaks and the output samples beyond full scale.
struct Gathered {
  Gathered(int32_t up, int channels)
      : in(kSegmentInput, channels), out(FftSizeFor(int64_t{kSegmentInput} * up), channels) {}
  Welch in, out;
  std::chrono::steady_clock::duration busy{};
  int64_t measured = 0;
  double inPeak = 0.0, outPeak = 0.0;
  int64_t clipped = 0;
  int64_t nonFiniteIn = 0, nonFiniteOut = 0, firstFrame = -1;
  int firstChannel = -1;
};

// One block's worth of the file's frames and of the effect's input and output, per channel.
struct Blocks {
  Blocks(int32_t block, int32_t up, int channels, int fileChannels)
      : interleaved(static_cast<size_t>(block) * fileChannels),
        in(channels, std::vector<double>(block)),
        out(channels, std::vector<double>(static_cast<size_t>(block) * up)) {}
  std::vector<double> interleaved;
  std::vector<std::vector<double>> in, out;
};

// Adds the block's input frames [inFrom, inFrom + inCount) and its outputs [outFrom, outFrom +
// outCount) to the spectra and the peaks.
void GatherBlock(const Blocks& b, int64_t inFrom, int64_t inCount, int64_t outFrom, int64_t outCount, Gathered& g) {
  for (size_t c = 0; c < b.in.size(); ++c) {
    const double* x = b.in[c].data() + inFrom;
    const double* y = b.out[c].data() + outFrom;
    if (inCount > 0) g.in.Feed(static_cast<int>(c), x, inCount);
    if (outCount > 0) g.out.Feed(static_cast<int>(c), y, outCount);
    for (int64_t i = 0; i < inCount; ++i) g.inPeak = std::max(g.inPeak, std::fabs(x[i]));
    for (int64_t i = 0; i < outCount; ++i) {
      const double v = std::fabs(y[i]);
      g.outPeak = std::max(g.outPeak, v);
      g.clipped += v > 1.0;
      g.nonFiniteOut += !std::isfinite(v);
    }
  }
}

// The part of [from, to) inside [blockFrom, blockTo), as a start relative to blockFrom and a count.
void Overlap(int64_t from, int64_t to, int64_t blockFrom, int64_t blockTo, int64_t& start, int64_t& count) {
  const int64_t lo = std::max(from, blockFrom), hi = std::min(to, blockTo);
  start = lo - blockFrom;
  count = std::max<int64_t>(0, hi - lo);
}

// Counts the NaN and infinite samples among the block's first n frames (from the input's frame
// `at`) and keeps the earliest.
void NoteNonFinite(const Blocks& b, int64_t n, int64_t at, Gathered& g) {
  for (size_t c = 0; c < b.in.size(); ++c) {
    for (int64_t i = 0; i < n; ++i) {
      if (std::isfinite(b.in[c][i])) continue;
      ++g.nonFiniteIn;
      if (g.firstFrame < 0 || at + i < g.firstFrame) {
        g.firstFrame = at + i;
        g.firstChannel = static_cast<int>(c);
      }
    }
  }
}

// Streams the excerpt from `start` through the effect, after enough of the signal before it to
// fill the filter, or the whole signal followed by zeros.
bool StreamExcerpt(EffectBank& bank, InputSound& input, const Figures& fig, int64_t start, Blocks& b, Gathered& g,
                   std::string& error) {
  const int32_t up = fig.upFactor, block = fig.blockLength;
  const int fileChannels = input.channels();
  // Input frames that fill the filter before an excerpt, so that it is measured as in a whole run.
  const int64_t fill = int64_t{fig.tapCount} / up + 1;
  const int64_t preroll = fig.whole ? 0 : std::min(start, fill);
  const int64_t first = fig.whole ? 0 : start - preroll;  // the input's frame read first
  if (!fig.whole && !input.Seek(first, error)) return false;
  g.in.Restart();
  g.out.Restart();
  if (fig.whole) {
    g.in.Begin();
    g.out.Begin();
  }
  // The whole signal is followed by zeros until the filter has let out all it holds (a
  // response cut short would spread its last values over the whole spectrum), and every output
  // is measured. An excerpt's output is measured over the same stretch of signal as its input:
  // the outputs of its frames lag them by the filter's delay, so they are taken that much later
  // and the signal after the excerpt is read for them (zeros past its end). Its last part short
  // of a segment is left out.
  const int64_t lag = fig.whole ? 0 : std::max<int64_t>(0, std::llround(fig.groupDelay));
  const int64_t excerptEnd = preroll + fig.excerptFrames;  // in frames streamed
  const int64_t outFrom = preroll * up + lag, outTo = excerptEnd * up + lag;
  const int64_t tail = fig.whole ? fill : 0;
  int64_t read = 0, flushed = 0;
  int64_t wanted = excerptEnd + (lag + up - 1) / up;
  bank.Start();
  while (read < wanted || flushed < tail || (!fig.whole && (read + flushed) * up < outTo)) {
    const int64_t at = read + flushed;  // the block's first frame streamed
    const int64_t take = std::min<int64_t>(block, wanted - read);
    const int64_t n = take > 0 ? input.Read(b.interleaved.data(), take, error) : 0;
    if (n < 0) {
      bank.Stop();
      return false;
    }
    if (n < take) wanted = read + n;  // the signal ends here
    Deinterleave(b.interleaved.data(), fileChannels, n, block, b.in);
    NoteNonFinite(b, n, first + read, g);
    const auto begin = std::chrono::steady_clock::now();
    const bool processed = bank.Process(b.in, b.out, error);
    if (n > 0) g.busy += std::chrono::steady_clock::now() - begin;
    if (!processed) {
      bank.Stop();
      return false;
    }
    if (fig.whole) {
      GatherBlock(b, 0, block, 0, int64_t{block} * up, g);
    } else {
      // Blocks of the preroll fill the filter and are not measured.
      int64_t inStart, inCount, outStart, outCount;
      Overlap(preroll, excerptEnd, at, at + n, inStart, inCount);
      Overlap(outFrom, outTo, at * up, (at + block) * up, outStart, outCount);
      GatherBlock(b, inStart, inCount, outStart, outCount, g);
    }
    g.measured += std::max<int64_t>(0, n - std::max<int64_t>(0, std::min<int64_t>(block, preroll - read)));
    read += n;
    flushed += block - n;
  }
  bank.Stop();
  if (fig.whole) {
    g.in.Finish();
    g.out.Finish();
  }
  return true;
}

// The throughput of Process, the peaks and the clipped samples.
void FigureLevels(const Gathered& g, Figures& fig) {
  fig.demoFrames = fig.inputFile.empty() ? g.measured : 0;
  fig.processSeconds = std::chrono::duration<double>(g.busy).count();
  if (fig.processSeconds > 0) {
    fig.outputSamplesPerSecond =
        static_cast<double>(g.measured) * fig.upFactor * fig.analysedChannels / fig.processSeconds;
    fig.realTimeFactor = static_cast<double>(g.measured) / fig.inputRate / fig.processSeconds;
  }
  fig.nonFiniteInput = g.nonFiniteIn;
  fig.nonFiniteOutput = g.nonFiniteOut;
  fig.firstNonFiniteFrame = g.firstFrame;
  fig.firstNonFiniteChannel = g.firstChannel;
  // A NaN is lost in a maximum and an infinity is one: neither peak nor count measures the signal.
  if (fig.Poisoned()) return;
  fig.inputPeakDbfs = Db20(g.inPeak);
  fig.outputPeakDbfs = Db20(g.outPeak);
  fig.clippedSamples = g.clipped;
}

// The image rejection and the loudest image from the spectra, and the spectra for the pictures.
void FigureSpectra(const Gathered& g, Figures& fig, Spectra& spectra) {
  const int channels = fig.analysedChannels;
  // Energy below and above the input's Nyquist frequency; its own bin counts to neither.
  const double binHz = static_cast<double>(fig.outputRate) / g.out.segment();
  const double nyquist = fig.inputRate / 2.0;
  std::vector<long double> below(static_cast<size_t>(channels) + 1, 0.0L), above(below);
  std::vector<double> outputSum, inputSum;
  for (int c = 0; c < channels; ++c) {
    const std::vector<double> mean = g.out.Mean(c), inMean = g.in.Mean(c);
    outputSum.resize(mean.size(), 0.0);
    inputSum.resize(inMean.size(), 0.0);
    for (size_t k = 0; k < mean.size(); ++k) {
      const double hz = k * binHz;
      if (hz < nyquist) below[c] += mean[k];
      if (hz > nyquist) above[c] += mean[k];
      outputSum[k] += mean[k];
    }
    for (size_t k = 0; k < inMean.size(); ++k) inputSum[k] += inMean[k];
    below[channels] += below[c];
    above[channels] += above[c];
  }
  auto rejection = [](long double b, long double a) {
    return a > 0 ? static_cast<double>(10.0L * std::log10(b / a)) : std::numeric_limits<double>::infinity();
  };
  // The demo's channels are its tones and its sweep.
  if (fig.inputFile.empty() && channels == kDemoChannels) {
    fig.rejectionTonesDb = rejection(below[0], above[0]);
    fig.rejectionSweepDb = rejection(below[1], above[1]);
  }
  fig.rejectionDb = rejection(below[channels], above[channels]);

  for (size_t k = 0; k < inputSum.size(); ++k) {
    spectra.inputHz.push_back(k * static_cast<double>(fig.inputRate) / g.in.segment());
    spectra.inputDb.push_back(Db10(inputSum[k] / g.in.FullScalePower()));
  }
  double imagePeak = 0.0;
  for (size_t k = 0; k < outputSum.size(); ++k) {
    spectra.outputHz.push_back(k * binHz);
    spectra.outputDb.push_back(Db10(outputSum[k] / g.out.FullScalePower()));
    // The loudest image component, one channel's worth (the sum over channels / channels).
    if (k * binHz > nyquist) imagePeak = std::max(imagePeak, outputSum[k] / channels);
  }
  fig.imagePeakDbfs = Db10(imagePeak / g.out.FullScalePower());
  // The spectra are those of the segments free of NaN and infinity, not of the part measured.
  if (fig.Poisoned()) {
    fig.rejectionTonesDb = fig.rejectionSweepDb = fig.rejectionDb = fig.imagePeakDbfs = kNaN;
  }
}

}  // namespace

bool MeasureSignal(EffectBank& bank, InputSound& input, Figures& fig, Spectra& spectra, std::string& error) {
  Gathered gathered(fig.upFactor, fig.analysedChannels);
  if (!gathered.in.ok() || !gathered.out.ok()) {
    error = "no memory for the spectra at up factor " + std::to_string(fig.upFactor);
    return false;
  }
  Blocks blocks(fig.blockLength, fig.upFactor, fig.analysedChannels, input.channels());
  for (int64_t start : fig.excerptStarts) {
    if (!StreamExcerpt(bank, input, fig, start, blocks, gathered, error)) return false;
  }
  FigureLevels(gathered, fig);
  FigureSpectra(gathered, fig, spectra);
  int segments = 0, leftOut = 0;
  for (int c = 0; c < fig.analysedChannels; ++c) {
    segments += gathered.out.segments(c);
    leftOut += gathered.out.leftOut(c);
  }
  if (segments == 0) {
    error = leftOut > 0 ? OneLineText(fig.inputFile) + ": every segment of the output measured holds NaN or infinite " +
                              "samples (" + NonFiniteText(fig) + "): no spectrum to measure"
                        : "the part of the input analysed is too short for a spectrum";
    return false;
  }
  return true;
}

namespace {

// The part of the signal measured and what it is measured with, when it runs through the
// converter.
struct Converted {
  const ResamplePlan& plan;
  InputSound& input;
  const Figures& fig;
  Gathered& g;
  // The input held, per analysed channel: positions [windowStart, windowStart + size).
  std::vector<std::vector<double>> window;
  int64_t windowStart = 0, readTo = 0;
};

// Reads the input up to position `to` (the file's frames at most) into the window, after dropping
// what lies before `from`; the frames of [measureFrom, measureTo) go into the input's spectrum.
bool ReadUpTo(Converted& cv, int64_t from, int64_t to, int64_t measureFrom, int64_t measureTo, Blocks& b,
              std::string& error) {
  const int64_t drop =
      std::min<int64_t>(std::max<int64_t>(0, from - cv.windowStart), static_cast<int64_t>(cv.window[0].size()));
  for (std::vector<double>& w : cv.window) w.erase(w.begin(), w.begin() + drop);
  cv.windowStart += drop;
  const int block = static_cast<int>(b.in[0].size());
  while (cv.readTo < to) {
    const int64_t take = std::min<int64_t>(block, to - cv.readTo);
    const int64_t n = cv.input.Read(b.interleaved.data(), take, error);
    if (n < 0) return false;
    if (n < take) {
      error = OneLineText(cv.fig.inputFile.empty() ? "the demo signal" : cv.fig.inputFile) + ": ended at frame " +
              std::to_string(cv.readTo + n) + " of its " + std::to_string(cv.fig.inputFrames);
      return false;
    }
    Deinterleave(b.interleaved.data(), cv.input.channels(), n, block, b.in);
    NoteNonFinite(b, n, cv.readTo, cv.g);
    int64_t inStart, inCount;
    Overlap(measureFrom, measureTo, cv.readTo, cv.readTo + n, inStart, inCount);
    GatherBlock(b, inStart, inCount, 0, 0, cv.g);
    for (size_t c = 0; c < cv.window.size(); ++c) {
      cv.window[c].insert(cv.window[c].end(), b.in[c].begin(), b.in[c].begin() + n);
    }
    cv.readTo += n;
  }
  return true;
}

// The frames [start, start + frames) through the converter: their outputs and the input they
// read, from the file's frame the first output reaches.
bool ConvertExcerpt(Converted& cv, int64_t start, int64_t frames, Blocks& b, std::vector<double>& work,
                    std::string& error) {
  const ResamplePlan& plan = cv.plan;
  const int64_t total = cv.fig.inputFrames;
  int64_t o1 = 0, o2 = 0, inFirst = 0, inEnd = 0;
  if (ResampleOutputLength(&plan, start, &o1) != DSP_OK || ResampleOutputLength(&plan, start + frames, &o2) != DSP_OK) {
    error = "the report's part of the signal is past what the converter reaches";
    return false;
  }
  const int32_t slice = SliceOutputs(plan);
  for (int64_t o = o1; o < o2;) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(slice, o2 - o));
    const DspStatus s = ResampleInputRange(&plan, o, n, &inFirst, &inEnd);
    if (s != DSP_OK) {
      error = std::string("the converter's input range failed (") + DspStatusName(s) + ")";
      return false;
    }
    const int64_t from = std::min(total, std::max<int64_t>(0, inFirst)),
                  to = std::min(total, std::max<int64_t>(0, inEnd));
    if (o == o1) {
      // The excerpt's first reach: the window starts afresh there.
      if (!cv.input.Seek(from, error)) return false;
      for (std::vector<double>& w : cv.window) w.clear();
      cv.windowStart = cv.readTo = from;
    }
    if (!ReadUpTo(cv, from, to, start, start + frames, b, error)) return false;
    for (size_t c = 0; c < cv.window.size(); ++c) {
      const std::vector<double>& w = cv.window[c];
      const double none = 0.0;
      const auto begin = std::chrono::steady_clock::now();
      const DspStatus run =
          ResampleRun(&plan, w.empty() ? &none : w.data(), cv.windowStart, static_cast<int64_t>(w.size()), total, o, n,
                      b.out[c].data(), work.empty() ? nullptr : work.data(), static_cast<int64_t>(work.size()));
      cv.g.busy += std::chrono::steady_clock::now() - begin;
      if (run != DSP_OK) {
        error = std::string("the converter failed (") + DspStatusName(run) + ")";
        return false;
      }
    }
    // GatherBlock's input part is empty here: it takes the outputs alone.
    GatherBlock(b, 0, 0, 0, n, cv.g);
    o += n;
  }
  cv.g.measured += frames;
  return true;
}

}  // namespace

bool MeasureConvertedSignal(const ResamplePlan& plan, InputSound& input, Figures& fig, Spectra& spectra,
                            int64_t& outputFrames, std::string& error) {
  // The output's segments as fine as the input's or finer: as at an up factor of ceil(L / M).
  const int32_t up = static_cast<int32_t>((int64_t{plan.up} + plan.down - 1) / plan.down);
  Gathered gathered(up, fig.analysedChannels);
  if (!gathered.in.ok() || !gathered.out.ok()) {
    error = "no memory for the spectra at " + std::to_string(plan.up) + " / " + std::to_string(plan.down);
    return false;
  }
  const int32_t slice = SliceOutputs(plan);
  const int64_t workSize = ResampleWorkSize(&plan, slice);
  if (workSize < 0 || ResampleOutputLength(&plan, fig.inputFrames, &outputFrames) != DSP_OK) {
    error = "the converter's slices do not fit its calls";
    return false;
  }
  std::vector<double> work(static_cast<size_t>(workSize));
  // Blocks of the input read at a time and of a slice's outputs.
  constexpr int32_t kReadBlock = 1 << 14;
  Blocks blocks(kReadBlock, 1, fig.analysedChannels, input.channels());
  for (std::vector<double>& out : blocks.out) out.resize(static_cast<size_t>(slice));
  Converted cv{plan, input, fig, gathered, std::vector<std::vector<double>>(fig.analysedChannels)};
  for (int64_t start : fig.excerptStarts) {
    gathered.in.Restart();
    gathered.out.Restart();
    if (fig.whole) {
      gathered.in.Begin();
      gathered.out.Begin();
    }
    if (!ConvertExcerpt(cv, start, fig.excerptFrames, blocks, work, error)) return false;
    if (fig.whole) {
      gathered.in.Finish();
      gathered.out.Finish();
    }
  }
  FigureLevels(gathered, fig);
  if (fig.processSeconds > 0) {
    // Outputs per input frame: L / M.
    fig.outputSamplesPerSecond =
        static_cast<double>(gathered.measured) * plan.up / plan.down * fig.analysedChannels / fig.processSeconds;
  }
  FigureSpectra(gathered, fig, spectra);
  int segments = 0;
  for (int c = 0; c < fig.analysedChannels; ++c) segments += gathered.out.segments(c);
  if (segments == 0) {
    error =
        "the part of the input analysed is too short for a spectrum, or every segment of it holds NaN or infinite "
        "samples";
    return false;
  }
  return true;
}

}  // namespace report
