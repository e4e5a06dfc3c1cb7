// The report's measurements of the effect as the host runs it: its impulse response (and from
// it the filter's magnitude response, passband ripple, image band attenuation, group delay and
// symmetry), and the demo signal streamed through it (image rejection from the spectra in and
// out, and the throughput of Process).
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/runner/effects/effect_bank.h"
#include "host/runner/sound/input_sound.h"

namespace report {

// The passband and the image band as fractions of the input's band: 0.45 of the input rate on
// each side of every multiple of it.
constexpr double kBandFraction = 0.45;
// Input samples per analysis segment of the demo's spectra (5.9 Hz per bin at 48 kHz); the
// output's segments are the power of two of at least up factor times as long, so that the
// output's bins are as fine as the input's or finer.
constexpr int kSegmentInput = 8192;
constexpr int kDemoChannels = 2;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

  // The signal measured: the demo, or the user's file (inputFile not empty).
  std::string inputFile, inputFormat;
  int inputChannels = 0, analysedChannels = 0;
  int64_t inputFrames = 0;
  // The part analysed: the whole signal (one excerpt from frame 0 of all its frames), or
  // excerpts of excerptFrames each, starting at excerptStarts, spread evenly over a long file.
  std::vector<int64_t> excerptStarts;
  int64_t excerptFrames = 0;
  bool whole = true;
  // Levels in the part analysed, in dB relative to full scale (a sample of 1.0), and the output
  // samples beyond full scale (which an integer output clips).
  double inputPeakDbfs = kNaN, outputPeakDbfs = kNaN, imagePeakDbfs = kNaN;
  int64_t clippedSamples = 0;
};

// The longest part of a file the report analyses, in seconds, and the most output samples
// (all analysed channels together); and the most channels it analyses (the first ones).
constexpr int kMaxAnalysedSeconds = 60;
constexpr int64_t kMaxAnalysedOutputSamples = int64_t{48} << 20;
constexpr int kMaxReportChannels = 8;

// Chooses the part of a signal of `frames` frames the report analyses (fig's excerpts): all of
// it when it is short enough, otherwise up to 6 excerpts spread evenly over it.
void ChooseExcerpts(int64_t frames, int rate, int32_t up, int channels, Figures& fig);

// The response of the filter, for the pictures: dB relative to 0 Hz on the FFT's bins (f in
// cycles per output sample), and the taps (the impulse response / up factor).
struct Response {
  std::vector<double> f, db, taps;
};

struct Spectra {
  std::vector<double> inputHz, inputDb, outputHz, outputDb;
};

// Feeds 1.0 followed by zeros through the started effect and keeps the first `wanted` outputs
// of the first of its `channels` channels.
bool MeasureImpulse(EffectBank& bank, int channels, int32_t up, int32_t block, int64_t wanted,
                    std::vector<double>& response, std::string& error);
// The filter's figures and its response for the plot, from the effect's impulse response.
bool AnalyseFilter(const std::vector<double>& output, Figures& fig, Response& plot, std::string& error);
// Streams the part of the signal that fig's excerpts name (fig.analysedChannels of its
// channels) through the effect: times Process alone, gathers the spectra of the input and the
// output, the image rejection, the peaks and the clipped samples. An excerpt is preceded by
// enough of the signal to fill the filter, so that it is measured as in a whole run.
bool MeasureSignal(EffectBank& bank, InputSound& input, Figures& fig, Spectra& spectra, std::string& error);

}  // namespace report
