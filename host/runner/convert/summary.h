// The summary of one conversion: what it read, what the effect or the converter was and what it
// wrote, gathered from the finished run (Summarise, then SummariseEffect for the plug-in's), as
// the lines a single run prints (FormatSummary), as the line a batch prints for each file
// (BriefSummary), and the warnings it leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/convert/rate_plan.h"
#include "host/runner/convert/run_settings.h"

class InputSound;       // input_sound.h
struct ConfiguredBank;  // effect_bank.h
struct RunOutput;       // run_files.h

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
  // The converter's run (--rate): DescribeConverter's words; empty for the plug-in's.
  std::string converter;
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

// The summary of a conversion whose files are committed: framesIn frames read from input at the
// plan's rates into output, dithered or not. The effect's or the converter's part, the threads
// and the time are left for the caller to set.
ConversionSummary Summarise(const RunSettings& settings, const InputSound& input, int64_t framesIn,
                            const RatePlan& plan, bool dithered, const RunOutput& output);
// The plug-in's part: the bank's effect and its threads, its first `skipped` outputs dropped.
void SummariseEffect(const RunSettings& settings, const ConfiguredBank& bank, int64_t skipped, ConversionSummary& s);

// The warnings of a finished conversion, one line each: an input cut short, samples clipped,
// samples not finite; the files named as the summary names them ("standard output" for '-').
std::vector<std::string> ConversionWarnings(const InputSound& input, const ConversionSummary& summary);

// The summary's lines, each ending in a newline.
std::string FormatSummary(const ConversionSummary& summary);

// "96000 Hz, 2 channels, 38400 frames, 0.412 s": a batch's line for the file.
std::string BriefSummary(const ConversionSummary& summary);
