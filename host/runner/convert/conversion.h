// One conversion: an input (a sound file or the built-in demo signal) streamed through the
// plug-in module into one output file, with the settings of the command line; the result is the
// exit status, a one-line error or the summary, and the warnings. Nothing is printed here but
// the progress bar (stderr, when asked for): the caller decides what reaches the user, so a
// single run, a pipe and a batch can share the unit. Every failure leaves nothing at the output
// paths.
#pragma once

#include <string>
#include <vector>

#include "host/runner/convert/run_settings.h"
#include "host/runner/convert/summary.h"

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
