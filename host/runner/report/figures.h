// The report's figures: what the measurement finds (measurement.h) and the writers put into the
// table, the JSON, the pictures and the page. Plain records, filled by the measurement and only
// read by the writers; nothing here knows the effect, the sound files or the folder written.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace report {

// The passband and the image band as fractions of the input's band: kBandFraction of the input
// rate on each side of every multiple of it.
constexpr double kBandFraction = 0.45;

// A figure not measured (the writers show it as such).
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Figures {
  std::string effectName, pluginPath;
  int32_t upFactor = 0, tapCount = 0, blockLength = 0;
  int inputRate = 0, outputRate = 0;
  // The passband's upper edge and the first image band, in cycles per output sample.
  double passbandEdge = 0, imageFrom = 0, imageTo = 0;
  double passbandRippleDb = kNaN, imageAttenuationDb = kNaN, dcGainDb = kNaN;
  // Every band above the input's Nyquist frequency (imagesFrom, 1 / 2L) up to the output's: the
  // smallest attenuation there and where it is (cycles per output sample). The first image
  // band's figure holds for inputs up to kBandFraction of their rate; this one for any input.
  double imagesFrom = 0, imagesAttenuationDb = kNaN, imagesWeakestAt = kNaN;
  int64_t impulseLength = 0;
  double groupDelay = kNaN, symmetryCentre = kNaN, symmetryDeviation = kNaN;
  // The output a conversion at these settings writes: aligned (the default), its first
  // alignedSkip outputs of the effect dropped, or the effect's raw stream (--no-align); and how
  // late it comes against its input, in output samples (the group delay less alignedSkip).
  bool aligned = true;
  int64_t alignedSkip = 0;
  double outputDelay = kNaN;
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
  // Samples of the analysed channels that are NaN or infinite, among those streamed through the
  // effect (an excerpt's lead-in too) and among the outputs measured; the first one in, by its
  // frame of the input and its channel (from 0). Where there are any, the levels, the clipping
  // and the image figures of the signal are not measured (NaN) and the spectra leave out the
  // segments that hold them.
  int64_t nonFiniteInput = 0, nonFiniteOutput = 0;
  int64_t firstNonFiniteFrame = -1;
  int firstNonFiniteChannel = -1;
  bool Poisoned() const { return nonFiniteInput > 0 || nonFiniteOutput > 0; }
};

// The converter's figures (--report with --rate): its form, as the summary's "converter:" line
// names it, its response from the design (the taps of every phase, and of the steep stage), and
// tones through the converter's own code. Frequencies in Hz; levels in dB against a tone's own.
struct ConverterFigures {
  std::string description;  // DescribeConverter's words
  std::string quality;
  int32_t up = 0, down = 0;  // L / M
  int stages = 1;
  int32_t taps = 0, phases = 0;          // the polyphase stage: taps per output and phases
  int32_t steepTaps = 0, steepRate = 0;  // the steep stage of two (0 with one)
  int32_t steepTransform = 0;
  bool copy = false;  // equal rates
  double lowerNyquist = 0, flatFraction = 0;
  int rejectionDb = 0;  // what the preset promises
  // The response: on a grid of gridHz from 0 to the rate of the polyphase stage's taps over 2
  // (prototypeRate), the taps' transforms exact there.
  double prototypeRate = 0, gridHz = 0;
  double dcGainDb = kNaN, passband90Db = kNaN, passband95Db = kNaN, flatTo = kNaN;
  // The loudest response from the lower Nyquist frequency on: what is left of any image or alias.
  double designWorstDb = kNaN, designWorstHz = kNaN;
  // Tones near the band's edge (and the THD+N tone) through the converter: the loudest component
  // besides the tone anywhere in the output, and the tone that left it.
  double measuredWorstDb = kNaN, measuredWorstHz = kNaN, measuredWorstToneHz = kNaN;
  std::vector<double> edgeTones;
  double thdnToneHz = 0, thdnDb = kNaN;
  // An impulse through the converter: the centroid of its squared output against the impulse's
  // own time, in output samples.
  double delay = kNaN;
  int64_t outputFrames = 0;  // of the signal measured: ceil(F L / M)
};

// The response of the filter, for the pictures: dB relative to 0 Hz on the FFT's bins (f in
// cycles per output sample), and the taps (the impulse response / up factor).
struct Response {
  std::vector<double> f, db, taps;
};

// The signal's power spectra in and out, for the pictures: dB relative to a full-scale sine on
// each side's bins, summed over the analysed channels.
struct Spectra {
  std::vector<double> inputHz, inputDb, outputHz, outputDb;
};

}  // namespace report
