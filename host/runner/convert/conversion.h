// One conversion: an input (a sound file or the built-in demo signal) streamed through the
// plug-in module into one output file, with the settings of the command line; the result is the
// exit status, a one-line error or the summary, and the warnings. Nothing is printed here but
// the progress bar (stderr, when asked for): the caller decides what reaches the user, so a
// single run, a pipe and a batch can share the unit. Every failure leaves nothing at the output
// paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/convert/run_settings.h"
#include "host/runner/convert/rate_plan.h"

struct ConversionSummary {
  std::string inputName, outputPath;
  int inputRate = 0, channels = 0;
  int64_t framesIn = 0;
  bool streamedInput = false;  // read as a stream: its frames were counted at its end
  std::string inputFormat;
  int64_t framesOut = 0;
  std::string outputFormat;
  std::string outputRounding;  // ", rounded", ", TPDF dither, rounded" or ""
  std::string encodingChoice;  // why the encoding is not IN's, "" when it is (or --bits chose it)
  RatePlan plan;
  std::string effectName, pluginPath;
  size_t objects = 0;
  int32_t tapCount = 0;
  bool tapsReported = true;
  std::string tapsFrom;  // "quality high", "--taps", "the loaded state"
  int32_t blockLength = 0;
  int threads = 0;
  bool aligned = true;
  int64_t skipped = 0;  // outputs of the effect dropped at the start (the delay, when aligned)
  bool hasTags = false;
  std::vector<std::string> tagsCopied, tagsRefused;
  std::string carried;  // the metadata kept and lost, "" when IN carries none
  std::string loadedState, savedState;
  bool integerOutput = false;
  std::vector<int64_t> clipped;                    // per channel
  std::vector<int64_t> nonFiniteIn, nonFiniteOut;  // NaN or infinite samples per channel, read and written
  double seconds = 0.0;
};

struct ConversionResult {
  ExitStatus status = kExitFailure;
  std::string error;  // one line, without the program's prefix; empty when done
  ConversionSummary summary;
  std::vector<std::string> warnings;  // one line each, without the program's prefix
};

// inputPath empty: the demo signal. showProgress: a bar on stderr when it is a terminal and the
// input is long enough to want one.
ConversionResult Convert(const RunSettings& settings, const std::string& inputPath, const std::string& outputPath,
                         bool showProgress);

// The summary's lines, each ending in a newline.
std::string FormatSummary(const ConversionSummary& summary);
