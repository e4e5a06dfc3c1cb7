// One conversion (conversion.h): the checks before any work, the stream loop and the summary.
#include "host/runner/convert/conversion.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/runner/system/atomic_files.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/system/exit_paths.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/convert/progress.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/output_sound.h"
#include "host/runner/system/text.h"

namespace {

// What an output holds where a sample is NaN or infinite (sample_rounding.h states it for integers).
const char* NonFiniteRule(bool integerOutput) {
  return integerOutput ? "written as 0 for NaN and as full scale for an infinity" : "written as computed";
}

// "1200 samples (channel 1: 1100, channel 2: 100)", for samples clipped or not finite.
std::string DescribeClipping(const std::vector<int64_t>& clipped, int64_t& total) {
  total = 0;
  std::string perChannel;
  for (size_t c = 0; c < clipped.size(); ++c) {
    total += clipped[c];
    perChannel +=
        (c == 0 ? "" : ", ") + std::string("channel ") + std::to_string(c + 1) + ": " + std::to_string(clipped[c]);
  }
  return std::to_string(total) + " sample" + (total == 1 ? "" : "s") + " (" + perChannel + ")";
}

// "147th".
std::string Ordinal(int64_t n) {
  const int64_t tens = n % 100, ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

// Refuses, before any work, outputs that would overwrite the input or each other.
bool CheckDistinctFiles(const RunSettings& settings, const std::string& input, const std::string& output,
                        std::string& error) {
  // Standard input and output are streams, not files by those names ("-" twice is a pipe).
  const std::string in = input == "-" ? "" : input;
  const std::string out = IsStandardOutput(output) ? "" : output;
  if (!in.empty() && !out.empty() && SameFile(in, out)) {
    error = out + ": is the input file itself; name another output";
    return false;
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
// block of B frames) is kept at y[skip + j·M], j = 0 to ceil(F·L / M) − 1, F the frames read.
// Past the input's end the effect runs on zeros, which flushes its tail: with skip = 0 the kept
// outputs all lie within the blocks that hold the input, with skip = D they reach D further.
// Returns the frames read, or -1 with error set.
int64_t Stream(InputSound& input, EffectBank& bank, OutputSound& output, const StreamShape& shape, Progress& progress,
               std::string& error) {
  const int channels = shape.channels;
  const int64_t up = shape.plan.upFactor, every = shape.plan.keepEvery;
  const int64_t block = shape.blockLength;
  // The blocks go to the effects a chunk at a time, so that the threads are handed work seldom
  // enough for the hand-over not to count; every block is still B frames.
  const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(64, (int64_t{1} << 20) / (channels * up * block)));
  const int64_t chunkFrames = chunk * block;
  const int64_t blockOutput = block * up;
  std::vector<double> interleavedIn(static_cast<size_t>(chunkFrames * channels));
  std::vector<double> interleavedOut(static_cast<size_t>((chunkFrames * up / every + 1) * channels));
  std::vector<std::vector<double>> in(channels, std::vector<double>(static_cast<size_t>(chunkFrames)));
  std::vector<std::vector<double>> out(channels, std::vector<double>(static_cast<size_t>(chunkFrames * up)));

  int64_t framesIn = 0, generated = 0;
  int64_t next = shape.skip;  // the effect's output index of the next kept frame
  bool ended = false;
  for (;;) {
    int64_t n = 0;
    if (!ended) {
      n = input.Read(interleavedIn.data(), chunkFrames, error);
      if (n < 0) return -1;
      ended = n < chunkFrames;  // a read comes back short only at the end
    }
    framesIn += n;
    // Past the last kept output: skip + (ceil(F·L / M) − 1)·M + 1 outputs of the effect are needed.
    const int64_t kept = OutputFrames(framesIn, shape.plan);
    const int64_t wanted = !ended ? INT64_MAX : kept == 0 ? 0 : shape.skip + (kept - 1) * every + 1;
    if (generated >= wanted) break;
    // A whole chunk while the input lasts; at the end, the blocks that reach the wanted output.
    const int64_t blocks = ended ? std::min(chunk, (wanted - generated + blockOutput - 1) / blockOutput) : chunk;
    // A block past the end, and the rest of the last one, are zeros.
    Deinterleave(interleavedIn.data(), channels, n, blocks * block, in);
    if (!bank.Process(in, out, error, static_cast<int>(blocks))) return -1;
    const int64_t end = std::min(generated + blocks * blockOutput, wanted);
    int64_t frames = 0;
    for (; next < end; next += every, ++frames) {
      for (int c = 0; c < channels; ++c) interleavedOut[frames * channels + c] = out[c][next - generated];
    }
    if (frames > 0 && !output.Write(interleavedOut.data(), frames, error)) return -1;
    generated += blocks * blockOutput;
    progress.Update(framesIn);
  }
  return framesIn;
}

// The summary of a finished conversion, and the warning of an input cut short.
struct Finished {
  const RunSettings& settings;
  const InputSound& input;
  const std::string& outputPath;
  const OutputEncoding& encoding;
  const RatePlan& plan;
  const ConfiguredBank& opened;
  const StreamShape& shape;
  const SoundMetadata& metadata;
  const std::vector<std::string>& metadataLost;
  const std::vector<int64_t>& clipped;
  const std::vector<int64_t>& nonFiniteOut;
  int64_t framesIn;
  const std::vector<std::string>& tagsRefused;  // by the container, as the tags were set
  const SoundStrings& tagsHeld;                 // by the finished file, as read back
  bool toStandardOutput;                        // no file to read back
};

void Summarise(const Finished& f, ConversionSummary& s, std::vector<std::string>& warnings) {
  const RunSettings& settings = f.settings;
  const InputSound& input = f.input;
  const std::string& outputPath = f.outputPath;
  const OutputEncoding& encoding = f.encoding;
  const RatePlan& plan = f.plan;
  const EffectBank& bank = *f.opened.bank;
  const ConfiguredSettings& held = f.opened.held;
  const int64_t framesIn = f.framesIn;
  s.inputName = input.name();
  s.outputPath = f.toStandardOutput ? "standard output" : outputPath;
  s.streamedInput = input.streamed();
  s.inputRate = input.sampleRate();
  s.channels = input.channels();
  s.framesIn = framesIn;
  s.inputFormat = DescribeFormat(input.format());
  s.framesOut = OutputFrames(framesIn, plan);
  s.outputFormat = DescribeFormat(encoding.format);
  s.encodingChoice = encoding.choice;
  s.outputRounding =
      encoding.kind == SampleKind::kInteger ? (settings.dither ? ", TPDF dither, rounded" : ", rounded") : "";
  s.plan = plan;
  s.effectName = bank.effectName();
  s.pluginPath = f.opened.pluginPath;
  s.objects = bank.size();
  s.tapCount = held.tapCount;
  s.tapsReported = held.tapsReported;
  s.tapsFrom = settings.tapsGiven ? "--taps"
               : !settings.qualityGiven && !settings.loadStatePath.empty()
                   ? "the loaded state"
                   : std::string("quality ") + QualityName(settings.quality);
  s.blockLength = settings.blockLength;
  s.threads = bank.threads();
  s.aligned = settings.align;
  s.skipped = f.shape.skip;
  if (!input.strings().empty()) {
    // As the finished file holds them: some containers take a tag and leave it out.
    s.hasTags = true;
    // (Standard output cannot be read back: what the container refused then tells.)
    for (const auto& tag : input.strings()) {
      const std::string name = StringTagName(tag.first);
      const bool held =
          f.toStandardOutput
              ? std::find(f.tagsRefused.begin(), f.tagsRefused.end(), name) == f.tagsRefused.end()
              : std::any_of(f.tagsHeld.begin(), f.tagsHeld.end(), [&](const auto& h) { return h.first == tag.first; });
      (held ? s.tagsCopied : s.tagsRefused).push_back(name);
    }
  }
  if (!input.metadata().empty()) {
    s.carried = DescribeCarried(f.metadata, f.metadataLost, ContainerName(encoding.format));
  }
  s.loadedState = settings.loadStatePath;
  s.savedState = settings.saveStatePath;
  s.integerOutput = encoding.kind != SampleKind::kFloat;
  s.clipped = f.clipped;
  s.nonFiniteIn = input.nonFinite();
  s.nonFiniteOut = f.nonFiniteOut;

  const ShortEnd& shortEnd = input.shortEnd();
  if (shortEnd.truncated) {
    std::string promised = shortEnd.framesPromised >= 0
                               ? "of the " + std::to_string(shortEnd.framesPromised) + " frames its header promises"
                               : "frames";
    if (shortEnd.bytesPromised >= 0) {
      promised += " (" + std::to_string(shortEnd.bytesPromised) + " bytes of audio, " +
                  std::to_string(shortEnd.bytesPresent) + " present)";
    }
    warnings.push_back(input.name() + ": ends before its header says: " + std::to_string(framesIn) + " " + promised +
                       " found and converted (--strict refuses such a file)");
  }
}

}  // namespace

ConversionResult Convert(const RunSettings& settings, const std::string& inputPath, const std::string& outputPath,
                         bool showProgress) {
  ConversionResult result;
  ConversionSummary& summary = result.summary;
  std::string& error = result.error;
  auto fail = [&](ExitStatus status) {
    result.status = status;
    if (error.empty()) error = "failed";
    return result;
  };

  InputSound input;
  if (inputPath.empty()) {
    input.OpenDemo();
  } else if (!input.Open(inputPath, error, settings.strict)) {
    return fail(kExitFailure);
  }
  if (!CheckDistinctFiles(settings, inputPath, outputPath, error)) return fail(kExitUsage);
  const int channels = input.channels();

  RatePlan plan;
  // A rate the input cannot reach is the command line's; an up factor too high for the file's
  // own rate is the file's.
  if (settings.rate != 0 && !PlanRate(input.sampleRate(), settings.rate, plan, error)) return fail(kExitUsage);
  if (settings.rate == 0 && !PlanUpFactor(input.sampleRate(), settings.upFactor, plan, error)) {
    return fail(kExitFailure);
  }

  BankRequest request;
  request.pluginPath = settings.pluginPath;
  request.loadStatePath = settings.loadStatePath;
  request.channels = channels;
  request.blockLength = settings.blockLength;
  request.wanted = WantedEffectSettings(settings, plan.upFactor);
  ConfiguredBank opened = OpenConfiguredBank(request);
  if (!opened.ok()) {
    error = opened.error;
    return fail(kExitFailure);
  }
  EffectBank& bank = *opened.bank;
  const ConfiguredSettings& held = opened.held;
  // A loaded state may have chosen the up factor.
  if (held.upFactor != plan.upFactor && !PlanUpFactor(input.sampleRate(), held.upFactor, plan, error)) {
    return fail(kExitFailure);
  }
  const int32_t block = settings.blockLength;
  if (!CheckBlockFits(channels, plan.upFactor, block, "", error)) return fail(kExitUsage);

  OutputRequest outputRequest;
  outputRequest.outputPath = outputPath;
  outputRequest.inputPath = inputPath;
  outputRequest.inputFormat = input.format();
  outputRequest.bits = settings.bits;
  outputRequest.dither = settings.dither;
  outputRequest.sampleRate = plan.outputRate;
  outputRequest.channels = channels;
  outputRequest.type = settings.type;
  // A stream's length is known only at its end.
  const int64_t expectedFrames = input.streamed() ? -1 : OutputFrames(input.frames(), plan);
  outputRequest.frames = expectedFrames;
  outputRequest.channelMap = !input.metadata().channelMap.empty();
  OutputEncoding encoding;
  bool inputsOwn = false;
  if (!ChooseOutputEncoding(outputRequest, encoding, error, &inputsOwn)) {
    return fail(inputsOwn ? kExitFailure : kExitUsage);
  }

  AtomicFile stateFile;
  if (!settings.saveStatePath.empty()) {
    std::vector<uint8_t> saved;
    if (!bank.SaveState(saved, error)) return fail(kExitFailure);
    if (!WriteSmallFile(stateFile, settings.saveStatePath, saved, error)) return fail(kExitFailure);
  }
  if (!bank.CheckCalls(error)) return fail(kExitFailure);

  OutputSound output;
  if (!output.Create(outputPath, encoding, plan.outputRate, channels, settings.dither, error, expectedFrames)) {
    return fail(kExitFailure);
  }
  const std::vector<std::string> tagsRefused = output.SetStrings(input.strings());
  // The broadcast info, cues, loops and channel map at the new rate, as far as the container holds them.
  std::vector<std::string> metadataLost;
  SoundMetadata metadata = ScaleMetadata(input.metadata(), plan.upFactor, plan.keepEvery, metadataLost);
  for (std::string& part : KeepWhatIsHeld(metadata, encoding.format, plan.outputRate, channels)) {
    metadataLost.push_back(std::move(part));
  }
  output.SetMetadata(metadata);

  Progress progress(input.frames(),
                    showProgress && isatty(STDERR_FILENO) && input.frames() >= int64_t{input.sampleRate()} * 10);
  // Each channel's object on a thread of its own, as many as there are processors.
  bank.UseThreads(std::min(ThreadsToUse(settings), channels));

  // The effect's output lags the input by (N − 1) / 2 of its samples; aligned, the first
  // D = ⌊(N − 1) / 2⌋ are dropped (an even N leaves half a sample).
  StreamShape shape;
  shape.channels = channels;
  shape.blockLength = block;
  shape.plan = plan;
  shape.skip = settings.align ? (held.tapCount - 1) / 2 : 0;
  const auto begin = std::chrono::steady_clock::now();
  bank.Start();
  const int64_t framesIn = Stream(input, bank, output, shape, progress, error);
  bank.Stop();
  progress.Finish();
  if (framesIn < 0) return fail(kExitFailure);
  if (!bank.CheckCalls(error)) return fail(kExitFailure);
  // Both files finished and checked before either replaces anything: the saved state appears
  // only with the output it was saved for.
  const bool saving = !settings.saveStatePath.empty();
  if (!output.Finish(error) || (saving && !stateFile.Finish(error))) return fail(kExitFailure);
  if (!output.Publish(error) || (saving && !stateFile.Publish(error))) return fail(kExitFailure);
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  Summarise(
      Finished{settings, input, outputPath, encoding, plan, opened, shape, metadata, metadataLost, output.clipped(),
               output.nonFinite(), framesIn, tagsRefused, output.heldStrings(), output.toStandardOutput()},
      summary, result.warnings);
  int64_t clippedTotal = 0;
  const std::string clipping = DescribeClipping(summary.clipped, clippedTotal);
  if (clippedTotal > 0) result.warnings.push_back(clipping + " clipped at full scale in " + outputPath);
  // NaN and infinity are no sound: every one is counted, in and out, with what was written.
  int64_t nonFiniteIn = 0, nonFiniteOut = 0;
  const std::string nonFiniteInput = DescribeClipping(summary.nonFiniteIn, nonFiniteIn);
  const std::string nonFiniteOutput = DescribeClipping(summary.nonFiniteOut, nonFiniteOut);
  if (nonFiniteIn + nonFiniteOut > 0) {
    result.warnings.push_back(nonFiniteInput + " NaN or infinite in " + summary.inputName + "; " + nonFiniteOutput +
                              " not finite in " + outputPath + ", " + NonFiniteRule(summary.integerOutput));
  }
  result.status = kExitDone;
  return result;
}

std::string FormatSummary(const ConversionSummary& s) {
  std::string text;
  auto line = [&](const char* format, auto... values) { text += Format(format, values...); };
  const char* plural = s.channels == 1 ? "" : "s";
  const double duration = s.inputRate > 0 ? static_cast<double>(s.framesIn) / s.inputRate : 0.0;
  // Names shown escaped (exit_paths.h), so that each line of the summary stays one line.
  line("tarvex-run: %s -> %s\n", OneLineText(s.inputName).c_str(), OneLineText(s.outputPath).c_str());
  line("  input:   %d Hz, %d channel%s, %lld frames (%.3f s%s), %s\n", s.inputRate, s.channels, plural,
       static_cast<long long>(s.framesIn), duration, s.streamedInput ? ", counted to the stream's end" : "",
       s.inputFormat.c_str());
  line("  output:  %d Hz, %d channel%s, %lld frames, %s%s\n", s.plan.outputRate, s.channels, plural,
       static_cast<long long>(s.framesOut), s.outputFormat.c_str(), s.outputRounding.c_str());
  if (!s.encodingChoice.empty()) line("  chosen:  %s\n", s.encodingChoice.c_str());
  if (s.plan.keepEvery > 1) {
    line(
        "  rate:    %d Hz x %d / %d: the effect runs at up factor %d and every %s output is kept (it computes "
        "%d times the outputs kept)\n",
        s.inputRate, s.plan.upFactor, s.plan.keepEvery, s.plan.upFactor, Ordinal(s.plan.keepEvery).c_str(),
        s.plan.keepEvery);
  }
  line("  effect:  \"%s\" from %s, %zu object%s, up factor %d, %d taps (%s)%s, block %d\n", s.effectName.c_str(),
       OneLineText(s.pluginPath).c_str(), s.objects, s.objects == 1 ? "" : "s", s.plan.upFactor, s.tapCount,
       s.tapsFrom.c_str(), s.tapsReported ? "" : " (not reported by the plug-in: its initial count)", s.blockLength);
  line("  threads: %d\n", s.threads);
  const double delay = (s.tapCount - 1) / 2.0;
  const double effectRate = static_cast<double>(s.inputRate) * s.plan.upFactor;
  const double delayMs = 1000.0 * delay / effectRate;
  if (s.aligned) {
    const double rest = delay - static_cast<double>(s.skipped);
    line("  delay:   %g samples at %.0f Hz (%.3f ms), removed: the effect's first %lld outputs dropped, %s\n", delay,
         effectRate, delayMs, static_cast<long long>(s.skipped),
         rest > 0 ? "half a sample remains (an even tap count)" : "none remains");
  } else {
    line("  delay:   %g samples at %.0f Hz (%.3f ms): OUT lags IN by it (--no-align)\n", delay, effectRate, delayMs);
  }
  if (s.hasTags) {
    line("  tags:    %s%s%s\n", s.tagsCopied.empty() ? "none copied" : (Join(s.tagsCopied) + " copied").c_str(),
         s.tagsRefused.empty() ? "" : "; not held by the output: ", Join(s.tagsRefused).c_str());
  }
  if (!s.carried.empty()) line("  carried: %s\n", s.carried.c_str());
  if (!s.loadedState.empty()) line("  state:   loaded from %s\n", OneLineText(s.loadedState).c_str());
  if (!s.savedState.empty()) line("  state:   saved to %s\n", OneLineText(s.savedState).c_str());
  if (s.integerOutput) {
    int64_t total = 0;
    const std::string clipping = DescribeClipping(s.clipped, total);
    line("  clipped: %s\n", total == 0 ? "none" : clipping.c_str());
  }
  int64_t nonFiniteIn = 0, nonFiniteOut = 0;
  const std::string nonFiniteInput = DescribeClipping(s.nonFiniteIn, nonFiniteIn);
  const std::string nonFiniteOutput = DescribeClipping(s.nonFiniteOut, nonFiniteOut);
  if (nonFiniteIn + nonFiniteOut > 0) {
    line("  not finite: %s of the input NaN or infinite; %s of the output, %s\n", nonFiniteInput.c_str(),
         nonFiniteOutput.c_str(), NonFiniteRule(s.integerOutput));
  }
  line("  time:    %.3f s, real-time factor %.1f\n", s.seconds, s.seconds > 0 ? duration / s.seconds : 0.0);
  return text;
}
