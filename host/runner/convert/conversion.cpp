// One conversion (conversion.h), in the order of its steps: the checks before any work, the rate,
// the configured objects (--up) or the converter's plan (--rate), the output's encoding, the files
// staged, the stream loop, the commit (run_files.h) and the summary (summary.h).
#include "host/runner/convert/conversion.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "host/runner/convert/converter_stream.h"
#include "host/runner/convert/progress.h"
#include "host/runner/convert/run_files.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/output_sound.h"
#include "host/runner/sound/stream_io.h"
#include "host/runner/system/atomic_file.h"
#include "host/runner/system/numbers.h"
#include "host/runner/system/paths.h"
#include "host/runner/system/posix_io.h"
#include "host/runner/system/small_files.h"
#include "host/runner/system/text.h"

namespace {

// Refuses, before any work, outputs that would overwrite the input, another input of the batch
// or each other.
bool CheckDistinctFiles(const RunSettings& settings, const std::string& input, const std::string& output,
                        std::string& error) {
  // Standard input and output are streams, not files by those names ("-" twice is a pipe).
  const std::string in = input == "-" ? "" : input;
  const std::string out = IsStandardOutput(output) ? "" : output;
  if (!in.empty() && !out.empty() && SameFile(in, out)) {
    error = out + ": is the input file itself; name another output";
    return false;
  }
  // A batch's output that its links lead to another of the batch's inputs would replace it.
  for (const std::string& other : settings.batchInputs) {
    if (!out.empty() && other != "-" && other != input && TakesPlaceOf(out, other)) {
      error = out + ": leads to the input " + other + ", which it would replace; it is not written";
      return false;
    }
  }
  const std::string& state = settings.saveStatePath;
  if (!state.empty() && !out.empty() && SameFile(state, out)) {
    error = state + ": --save-state names the output file";
    return false;
  }
  if (!state.empty() && !in.empty() && SameFile(state, in)) {
    error = state + ": --save-state names the input file";
    return false;
  }
  return true;
}

// What the stream loop needs beyond the open files and the bank.
struct StreamShape {
  int channels = 0;
  int32_t blockLength = 0;
  RatePlan plan;
  int64_t skip = 0;  // the effect's first outputs dropped
};

// Streams the input through the started bank into the output: the effect's output y (L × B per
// block of B frames) is kept from y[skip] on, F·L outputs for the F frames read. Past the input's
// end the effect runs on zeros, which flushes its tail: with skip = 0 the outputs all lie within
// the blocks that hold the input, with skip = D they reach D further. Returns the frames read, or
// -1 with error set.
int64_t Stream(InputSound& input, EffectBank& bank, OutputSound& output, const StreamShape& shape, Progress& progress,
               std::string& error) {
  const int channels = shape.channels;
  const int64_t up = shape.plan.upFactor;
  const int64_t block = shape.blockLength;
  // The blocks go to the effects a chunk at a time, so that the threads are handed work seldom
  // enough for the hand-over not to count; every block is still B frames. A chunk is at most
  // kChunkBlocks blocks and, past one block, kChunkOutputSamples outputs of all the channels.
  constexpr int64_t kChunkBlocks = 64, kChunkOutputSamples = int64_t{1} << 20;
  const int64_t chunk = std::max<int64_t>(1, std::min(kChunkBlocks, kChunkOutputSamples / (channels * up * block)));
  const int64_t chunkFrames = chunk * block;
  const int64_t blockOutput = block * up;
  std::vector<double> interleavedIn(static_cast<size_t>(chunkFrames * channels));
  std::vector<double> interleavedOut(static_cast<size_t>((chunkFrames * up + 1) * channels));
  std::vector<std::vector<double>> in(channels, std::vector<double>(static_cast<size_t>(chunkFrames)));
  std::vector<std::vector<double>> out(channels, std::vector<double>(static_cast<size_t>(chunkFrames * up)));

  int64_t framesIn = 0, generated = 0;
  int64_t next = shape.skip;  // the effect's output index of the next frame written
  bool ended = false;
  for (;;) {
    int64_t n = 0;
    if (!ended) {
      n = input.Read(interleavedIn.data(), chunkFrames, error);
      if (n < 0) return -1;
      ended = n < chunkFrames;  // a read comes back short only at the end
    }
    framesIn += n;
    // Past the last output: skip + F·L outputs of the effect are needed.
    const int64_t kept = OutputFrames(framesIn, shape.plan);
    const int64_t wanted = !ended ? INT64_MAX : kept == 0 ? 0 : shape.skip + kept;
    if (generated >= wanted) break;
    // A whole chunk while the input lasts; at the end, the blocks that reach the wanted output.
    const int64_t blocks = ended ? std::min(chunk, (wanted - generated + blockOutput - 1) / blockOutput) : chunk;
    // A block past the end, and the rest of the last one, are zeros.
    Deinterleave(interleavedIn.data(), channels, n, blocks * block, in);
    if (!bank.Process(in, out, error, static_cast<int>(blocks))) return -1;
    const int64_t end = std::min(generated + blocks * blockOutput, wanted);
    int64_t frames = 0;
    for (; next < end; ++next, ++frames) {
      for (int c = 0; c < channels; ++c) interleavedOut[frames * channels + c] = out[c][next - generated];
    }
    if (frames > 0 && !output.Write(interleavedOut.data(), frames, error)) return -1;
    generated += blocks * blockOutput;
    progress.Update(framesIn);
  }
  return framesIn;
}

// What the configured objects hold decides: a loaded state may have chosen the up factor, and
// the host block must fit the channels at the up factor held.
ExitStatus FollowHeldSettings(const RunSettings& settings, const ConfiguredSettings& held, int inputRate, int channels,
                              RatePlan& plan, std::string& error) {
  if (held.upFactor != plan.upFactor && !PlanUpFactor(inputRate, held.upFactor, plan, error)) return kExitFailure;
  if (!CheckBlockFits(channels, plan.upFactor, settings.blockLength, "", error)) return kExitUsage;
  return kExitDone;
}

// The output's frames, or -1 for a stream, whose length is known only at its end.
int64_t ExpectedFrames(const InputSound& input, const RatePlan& plan) {
  return input.streamed() ? -1 : OutputFrames(input.frames(), plan);
}

// "a, b or c".
std::string OneOf(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
  return text;
}

// A refusal of standard output for the size alone (the encoding holds without it) names instead
// the containers that hold it and that standard output takes as it is: into a stream only those
// that stream (StreamSink), into a file any; '-' has no extension to change.
void ReworkSizeRefusal(const OutputRequest& request, std::string& error) {
  OutputRequest unsized = request;
  unsized.frames = -1;
  OutputEncoding encoding;
  std::string ignored;
  if (request.frames < 0 || !ChooseOutputEncoding(unsized, encoding, ignored)) return;
  const bool stream = IsStream(STDOUT_FILENO);
  // Those that take this output as asked, and those without a size limit that would at other --bits.
  std::vector<std::string> asAsked, unlimited;
  for (const char* word : {"w64", "rf64", "caf", "flac", "ogg", "wav", "au"}) {
    OutputRequest other = request;
    other.type = word;
    OutputEncoding taken;
    StreamSink::Layout layout;
    if (!ChooseOutputEncoding(other, taken, ignored)) {
      other.bits.clear();
      if (!ChooseOutputEncoding(other, taken, ignored) || MaxFrames(taken.format, request.channels) != INT64_MAX) {
        continue;
      }
      if (!stream || StreamSink::LayoutFor(taken.format, layout)) unlimited.push_back(word);
    } else if (!stream || StreamSink::LayoutFor(taken.format, layout)) {
      asAsked.push_back(word);
    }
  }
  const std::string taker = stream ? "a stream" : "standard output redirected into a file";
  error = "standard output: the output passes the 4 GiB that " + ContainerName(encoding.format) + " holds; " + taker +
          (!asAsked.empty()     ? " takes it as --type " + OneOf(asAsked)
           : !unlimited.empty() ? " takes it only as --type " + OneOf(unlimited) + ", at other --bits"
                                : " takes it in no container");
}

// The output's encoding (ChooseOutputEncoding): a refusal, of what the command line asks or of
// the input's channels or rate in the container OUT names, is a usage error (kExitUsage).
ExitStatus ChooseEncoding(const RunSettings& settings, const InputSound& input, const std::string& inputPath,
                          const RatePlan& plan, RunOutput& output, std::string& error) {
  OutputRequest request;
  request.outputPath = output.path;
  request.inputPath = inputPath;
  request.inputFormat = input.format();
  request.bits = settings.bits;
  request.dither = settings.dither;
  request.sampleRate = plan.outputRate;
  request.channels = input.channels();
  request.type = settings.type;
  request.frames = ExpectedFrames(input, plan);
  request.channelMap = !input.metadata().channelMap.empty();
  if (ChooseOutputEncoding(request, output.encoding, error)) return kExitDone;
  if (IsStandardOutput(output.path)) ReworkSizeRefusal(request, error);
  return kExitUsage;
}

// With --save-state, the configured objects' state written beside its path, where it waits for
// the output (CommitRunFiles).
bool StageSavedState(const RunSettings& settings, EffectBank& bank, AtomicFile& state, std::string& error) {
  if (settings.saveStatePath.empty()) return true;
  std::vector<uint8_t> saved;
  return bank.SaveState(saved, error) && WriteSmallFile(state, settings.saveStatePath, saved, error);
}

// How the output's samples are rounded: with TPDF dither from a generator per channel that
// starts at seed + the channel, or without.
struct Rounding {
  bool dither = false;
  uint64_t seed = SampleRounding::kDitherSeed;
};

// Bits of IN's integer encoding whose every sample an output of that many bits holds exactly
// (A-law and µ-law decode to 16-bit values); 0 for the others (float, deeper or lossy).
int ExactInputBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 16;
    default: return 0;
  }
}

// --up rounds plainly unless --dither, from the one fixed seed. --rate dithers an integer output
// of 16 bits or fewer unless --no-dither (equal rates only when IN's samples do not fit the
// output as they are: a copy of 16-bit samples into 16 bits stays a copy), from a seed of what is
// known of IN before its first frame on every path (a file, a pipe, a batch): its sample encoding,
// rate and channels and the output's rate and sample encoding. Neither container enters it, nor
// IN's length (a stream's is known only at its end) or name (a pipe has none): the same samples
// converted the same way give the same samples from a file, a pipe or another container.
Rounding RoundingFor(const RunSettings& settings, const InputSound& input, const RatePlan& plan,
                     const OutputEncoding& encoding) {
  Rounding rounding;
  if (settings.rate == 0) {
    rounding.dither = settings.dither;
    return rounding;
  }
  const int exactBits = ExactInputBits(input.format());
  const bool copy = plan.upFactor == plan.downFactor && exactBits > 0 && exactBits <= encoding.depth;
  rounding.dither = settings.dither || (!settings.noDither && !copy && encoding.kind == SampleKind::kInteger &&
                                        encoding.depth > 0 && encoding.depth <= 16);
  uint64_t state = SampleRounding::kDitherSeed;
  for (const int64_t part :
       {int64_t{input.format() & SF_FORMAT_SUBMASK}, int64_t{input.sampleRate()}, int64_t{input.channels()},
        int64_t{plan.outputRate}, int64_t{encoding.format & SF_FORMAT_SUBMASK}}) {
    state ^= static_cast<uint64_t>(part);
    rounding.seed = SplitMix64(state);
  }
  return rounding;
}

// The output created with IN's string tags, and the broadcast info, cues, loops and channel map
// at the new rate, as far as the container holds them.
bool CreateOutput(const InputSound& input, const RatePlan& plan, const Rounding& rounding, RunOutput& output,
                  std::string& error) {
  const int channels = input.channels();
  if (!output.sound.Create(output.path, output.encoding, plan.outputRate, channels, rounding.dither, error,
                           ExpectedFrames(input, plan), rounding.seed)) {
    return false;
  }
  output.tagsRefused = output.sound.SetStrings(input.strings());
  output.metadata = ScaleMetadata(input.metadata(), plan.upFactor, plan.downFactor, output.metadataLost);
  for (std::string& part : KeepWhatIsHeld(output.metadata, output.encoding.format, plan.outputRate, channels)) {
    output.metadataLost.push_back(std::move(part));
  }
  output.sound.SetMetadata(output.metadata);
  return true;
}

// The stream's shape: its channels, blocks, rate plan and the outputs aligning drops (AlignedSkip).
StreamShape ShapeFor(const RunSettings& settings, int32_t tapCount, const RatePlan& plan, int channels) {
  StreamShape shape;
  shape.channels = channels;
  shape.blockLength = settings.blockLength;
  shape.plan = plan;
  shape.skip = AlignedSkip(settings, tapCount);
  return shape;
}

// The progress bar is drawn on stderr when asked, when that is a terminal, and when the input
// lasts Progress::kShownSeconds or more (a stream: once as much has come).
bool ShowsProgress(const InputSound& input, bool showProgress) {
  const bool longEnough = input.streamed() || input.frames() >= input.sampleRate() * Progress::kShownSeconds;
  return showProgress && isatty(STDERR_FILENO) && longEnough;
}

// The whole input through the started bank, with the progress bar on stderr when it is a
// terminal and the input lasts kShownSeconds or more (a stream: once as much has come); the
// frames read, or -1 with error set.
int64_t StreamWithProgress(InputSound& input, EffectBank& bank, OutputSound& output, const StreamShape& shape,
                           bool showProgress, std::string& error) {
  Progress progress(input.frames(), input.sampleRate(), ShowsProgress(input, showProgress));
  bank.Start();
  const int64_t framesIn = Stream(input, bank, output, shape, progress, error);
  bank.Stop();
  progress.Finish();
  return framesIn;
}

// --quality's words name the converter's presets in the same order.
static_assert(static_cast<int>(Quality::kLow) == DSP_RESAMPLE_LOW &&
                  static_cast<int>(Quality::kMedium) == DSP_RESAMPLE_MEDIUM &&
                  static_cast<int>(Quality::kHigh) == DSP_RESAMPLE_HIGH &&
                  static_cast<int>(Quality::kMax) == DSP_RESAMPLE_MAX,
              "one order of the presets");

// The converter's run: the plan for the pair of rates at --quality's preset, the output, the stream
// on the run's threads, the commit. No module is loaded.
ConversionResult ConvertRate(const RunSettings& settings, InputSound& input, const std::string& inputPath,
                             const std::string& outputPath, bool showProgress, ConversionResult& result) {
  std::string& error = result.error;
  auto fail = [&](ExitStatus status) {
    result.status = status;
    if (error.empty()) error = "failed";
    return result;
  };
  const RatePlan plan = PlanRate(input.sampleRate(), settings.rate);
  Converter converter;
  // A pair the layer cannot design for is the command line's.
  if (!converter.Open(input.sampleRate(), settings.rate, static_cast<int32_t>(settings.quality), error)) {
    return fail(kExitUsage);
  }
  RunOutput output;
  output.path = outputPath;
  if (const ExitStatus status = ChooseEncoding(settings, input, inputPath, plan, output, error); status != kExitDone) {
    return fail(status);
  }
  const Rounding rounding = RoundingFor(settings, input, plan, output.encoding);
  if (!CreateOutput(input, plan, rounding, output, error)) return fail(kExitFailure);

  const int threads = ConverterThreads(converter.plan(), input.frames(), input.channels(), ThreadsToUse(settings));
  const auto begin = std::chrono::steady_clock::now();
  Progress progress(input.frames(), input.sampleRate(), ShowsProgress(input, showProgress));
  const int64_t framesIn = StreamThroughConverter(input, converter.plan(), output.sound, threads, progress, error);
  progress.Finish();
  if (framesIn < 0) return fail(kExitFailure);
  if (!CommitRunFiles(output.sound, nullptr, error)) return fail(kExitFailure);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  result.summary = Summarise(settings, input, framesIn, plan, rounding.dither, output);
  result.summary.converter = DescribeConverter(converter.plan());
  result.summary.threads = threads;
  result.summary.seconds = seconds;
  result.warnings = ConversionWarnings(input, result.summary);
  result.status = kExitDone;
  return result;
}

}  // namespace

ConversionResult Convert(const RunSettings& settings, const std::string& inputPath, const std::string& outputPath,
                         bool showProgress) {
  ConversionResult result;
  std::string& error = result.error;
  auto fail = [&](ExitStatus status) {
    result.status = status;
    if (error.empty()) error = "failed";
    return result;
  };

  // A standard stream the program started without: the cause, not what a read or write makes of it.
  if (inputPath == "-" && StartedClosed(STDIN_FILENO)) {
    error = "standard input: is closed (give it a stream, or name IN)";
    return fail(kExitFailure);
  }
  if (IsStandardOutput(outputPath) && StartedClosed(STDOUT_FILENO)) {
    error = "standard output: is closed (redirect it into a file or a pipe, or name OUT)";
    return fail(kExitFailure);
  }
  InputSound input;
  if (inputPath.empty()) {
    input.OpenDemo();
  } else if (!input.Open(inputPath, error, settings.strict)) {
    return fail(kExitFailure);
  }
  if (!CheckDistinctFiles(settings, inputPath, outputPath, error)) return fail(kExitUsage);
  if (settings.rate != 0) return ConvertRate(settings, input, inputPath, outputPath, showProgress, result);

  // The plug-in at up factor L; one too high for the file's own rate is the file's failure.
  const int channels = input.channels();
  RatePlan plan;
  if (!PlanUpFactor(input.sampleRate(), settings.upFactor, plan, error)) return fail(kExitFailure);

  ConfiguredBank opened = OpenConfiguredBank(BankRequestFor(settings, channels, plan.upFactor));
  if (!opened.ok()) {
    error = opened.error;
    return fail(kExitFailure);
  }
  EffectBank& bank = *opened.bank;
  if (const ExitStatus status = FollowHeldSettings(settings, opened.held, input.sampleRate(), channels, plan, error);
      status != kExitDone) {
    return fail(status);
  }

  AtomicFile state;
  RunOutput output;
  output.path = outputPath;
  if (const ExitStatus status = ChooseEncoding(settings, input, inputPath, plan, output, error); status != kExitDone) {
    return fail(status);
  }
  if (!StageSavedState(settings, bank, state, error) || !bank.CheckCalls(error)) return fail(kExitFailure);
  const Rounding rounding = RoundingFor(settings, input, plan, output.encoding);
  if (!CreateOutput(input, plan, rounding, output, error)) return fail(kExitFailure);

  // Each channel's object on a thread of its own, as many as there are processors.
  bank.UseThreads(std::min(ThreadsToUse(settings), channels));
  const StreamShape shape = ShapeFor(settings, opened.held.tapCount, plan, channels);
  const auto begin = std::chrono::steady_clock::now();
  const int64_t framesIn = StreamWithProgress(input, bank, output.sound, shape, showProgress, error);
  if (framesIn < 0 || !bank.CheckCalls(error)) return fail(kExitFailure);
  if (!CommitRunFiles(output.sound, settings.saveStatePath.empty() ? nullptr : &state, error)) {
    return fail(kExitFailure);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  result.summary = Summarise(settings, input, framesIn, plan, rounding.dither, output);
  SummariseEffect(settings, opened, shape.skip, result.summary);
  result.summary.seconds = seconds;
  result.warnings = ConversionWarnings(input, result.summary);
  result.status = kExitDone;
  return result;
}
