// The summary of one conversion (summary.h).
#include "host/runner/convert/summary.h"

#include <algorithm>

#include "host/runner/convert/run_files.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/sound/output_sound.h"
#include "host/runner/system/text.h"

namespace {

// The fewest taps the effect's lowpass design takes (it refuses fewer, leaving its taps zero).
constexpr int32_t kLeastDesignedTaps = 5;

// What an output holds where a sample is NaN or infinite (sample_rounding.h states it for integers).
const char* NonFiniteRule(bool integerOutput) {
  // Must stay a phrase that reads on after a comma, since the warning and the summary both append
  // it to their counts.
  return integerOutput ? "written as 0 for NaN and as full scale for an infinity" : "written as computed";
}

// "1200 samples (channel 1: 1100, channel 2: 100)", for samples clipped or not finite.
std::string DescribeClipping(const std::vector<int64_t>& clipped, int64_t& total) {
  // The total is set afresh, not added to, so a caller can pass any variable. It comes back
  // separately because the callers decide by it whether the text is worth showing.
  total = 0;
  std::string perChannel;
  for (size_t c = 0; c < clipped.size(); ++c) {
    total += clipped[c];
    // Channels with a count of 0 are listed too, and numbering starts at 1 for the reader. The
    // separator goes before each entry except the first, so the list needs no trimming.
    perChannel +=
        (c == 0 ? "" : ", ") + std::string("channel ") + std::to_string(c + 1) + ": " + std::to_string(clipped[c]);
  }
  return Plural(total, "sample", "samples") + " (" + perChannel + ")";
}

// The NaN and infinite samples read and written, as DescribeClipping words them.
struct NonFiniteText {
  std::string input, output;
  bool any = false;  // either holds one
};

// Shared by ConversionWarnings and FormatSummary, so that both show the same counts. The text is
// built even when both totals are 0; callers test any before using it.
NonFiniteText DescribeNonFinite(const ConversionSummary& s) {
  NonFiniteText text;
  int64_t in = 0, out = 0;
  text.input = DescribeClipping(s.nonFiniteIn, in);
  text.output = DescribeClipping(s.nonFiniteOut, out);
  text.any = in + out > 0;
  return text;
}

// The plug-in's lines: the effect, the threads of its channels and its delay.
void FormatEffect(const ConversionSummary& s, std::string& text) {
  // The values go to a printf-style format through a template, which converts nothing: strings
  // need c_str() and 64-bit counts a cast to long long to match %lld.
  auto line = [&](const char* format, auto... values) { text += Format(format, values...); };
  line("  effect:  \"%s\" from %s, %s, up factor %d, %d taps (%s)%s, block %d\n", s.effectName.c_str(),
       OneLineText(s.pluginPath).c_str(), Plural(static_cast<int64_t>(s.objects), "object", "objects").c_str(),
       s.plan.upFactor, s.tapCount, s.tapsFrom.c_str(),
       s.tapsReported ? "" : " (not reported by the plug-in: its initial count)", s.blockLength);
  line("  threads: %d\n", s.threads);
  // Computed in floating point to keep the half sample of an even count. With 1000 taps at 44100
  // Hz and up factor 2 the delay is 499.5 samples at 88200 Hz, or 5.663 ms.
  const double delay = (s.tapCount - 1) / 2.0;
  const double effectRate = static_cast<double>(s.inputRate) * s.plan.upFactor;
  const double delayMs = 1000.0 * delay / effectRate;
  if (s.aligned) {
    // The skip is a whole number of outputs (AlignedSkip), so the rest is 0 for an odd tap count
    // and 0.5 for an even one: 499.5 less 499 in the example above.
    const double rest = delay - static_cast<double>(s.skipped);
    line("  delay:   %g samples at %.0f Hz (%.3f ms), removed: the effect's first %lld outputs dropped, %s\n", delay,
         effectRate, delayMs, static_cast<long long>(s.skipped),
         rest > 0 ? "half a sample remains (an even tap count)" : "none remains");
  } else {
    line("  delay:   %g samples at %.0f Hz (%.3f ms): OUT lags IN by it (--no-align)\n", delay, effectRate, delayMs);
  }
}

// Which of IN's string tags the output holds: as the finished file holds them (some containers
// take a tag and leave it out), or for standard output, which cannot be read back, as the
// container took them.
void SummariseTags(const InputSound& input, const RunOutput& output, ConversionSummary& s) {
  // With no tags in the input, hasTags stays false and FormatSummary leaves out the tags line,
  // instead of printing that none were copied.
  if (input.strings().empty()) return;
  s.hasTags = true;
  const std::vector<std::string>& refused = output.tagsRefused;
  const SoundStrings& held = output.sound.heldStrings();
  for (const auto& tag : input.strings()) {
    const std::string name = StringTagName(tag.first);
    // The two cases compare different things: refusals are recorded by the tag's name, held
    // strings by its numeric type. A tag is kept when it is absent from the refusals or present
    // among the held.
    const bool kept = output.sound.toStandardOutput()
                          ? std::find(refused.begin(), refused.end(), name) == refused.end()
                          : std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.first == tag.first; });
    // A tag converted from Latin-1 gets its note only when it was kept; a refused one is listed by
    // its bare name.
    const std::vector<int>& converted = output.sound.convertedStrings();
    const bool latin = std::find(converted.begin(), converted.end(), tag.first) != converted.end();
    (kept ? s.tagsCopied : s.tagsRefused).push_back(latin && kept ? name + " (read as Latin-1, made UTF-8)" : name);
  }
}

}  // namespace

// Leaves converter empty, which later marks the run as the plug-in's: a converter run must have
// that field filled before ConversionWarnings or FormatSummary reads the summary.
ConversionSummary Summarise(const RunSettings& settings, const InputSound& input, int64_t framesIn,
                            const RatePlan& plan, bool dithered, const RunOutput& output) {
  ConversionSummary s;
  s.inputName = input.name();
  s.outputPath = output.sound.toStandardOutput() ? "standard output" : output.path;
  s.streamedInput = input.streamed();
  s.inputRate = input.sampleRate();
  s.channels = input.channels();
  s.framesIn = framesIn;
  s.inputFormat = DescribeFormat(input.format());
  // Derived from the frames read and the plan, not counted from what was written.
  s.framesOut = OutputFrames(framesIn, plan);
  s.outputFormat = DescribeFormat(output.encoding.format);
  s.encodingChoice = output.encoding.choice;
  // The text brings its own leading comma because FormatSummary prints it directly after the
  // format; for other kinds of sample it is empty and the line ends at the format.
  s.outputRounding =
      output.encoding.kind == SampleKind::kInteger ? (dithered ? ", TPDF dither, rounded" : ", rounded") : "";
  s.plan = plan;
  SummariseTags(input, output, s);
  // An input without metadata leaves carried empty, which suppresses its line in the summary.
  if (!input.metadata().empty()) {
    s.carried = DescribeCarried(output.metadata, output.metadataLost, ContainerName(output.encoding.format));
  }
  s.loadedState = settings.loadStatePath;
  s.savedState = settings.saveStatePath;
  // Any kind other than float counts here, while the rounding text above is for kInteger alone.
  // The flag selects the clipped line and the wording for NaN and infinity.
  s.integerOutput = output.encoding.kind != SampleKind::kFloat;
  s.clipped = output.sound.clipped();
  s.nonFiniteIn = input.nonFinite();
  s.nonFiniteOut = output.sound.nonFinite();
  return s;
}

void SummariseEffect(const RunSettings& settings, const ConfiguredBank& bank, int64_t skipped, ConversionSummary& s) {
  s.effectName = bank.bank->effectName();
  s.pluginPath = bank.pluginPath;
  s.objects = bank.bank->size();
  s.tapCount = bank.held.tapCount;
  s.tapsReported = bank.held.tapsReported;
  // The order mirrors WantedEffectSettings: --taps wins over everything, a loaded state decides
  // only when neither --taps nor --quality was given, and otherwise the preset does, the default
  // one included.
  s.tapsFrom = settings.tapsGiven ? "--taps"
               : !settings.qualityGiven && !settings.loadStatePath.empty()
                   ? "the loaded state"
                   : std::string("quality ") + QualityName(settings.quality);
  s.blockLength = settings.blockLength;
  // The bank's own count, not the one asked for: it may run fewer threads, being limited by its
  // channels and by what the system could start.
  s.threads = bank.bank->threads();
  s.aligned = settings.align;
  s.skipped = skipped;
}

std::vector<std::string> ConversionWarnings(const InputSound& input, const ConversionSummary& s) {
  std::vector<std::string> warnings;
  const ShortEnd& shortEnd = input.shortEnd();
  if (shortEnd.truncated) {
    // A negative promise means that no frame count is known, and the sentence then names only the
    // frames found. With one it reads, for instance, "900 of the 1000 frames its header promises".
    std::string promised = shortEnd.framesPromised >= 0
                               ? "of the " + std::to_string(shortEnd.framesPromised) + " frames its header promises"
                               : "frames";
    // Byte counts are added on their own condition, so they can appear without a promised frame
    // count.
    if (shortEnd.bytesPromised >= 0) {
      promised += " (" + std::to_string(shortEnd.bytesPromised) + " bytes of audio, " +
                  std::to_string(shortEnd.bytesPresent) + " present)";
    }
    warnings.push_back(input.name() + ": ends before its header says: " + std::to_string(s.framesIn) + " " + promised +
                       " found and converted (--strict refuses such a file)");
  }
  // The effect designs its filter only from kLeastDesignedTaps taps on: below, its taps stay zero
  // and so does every output sample (the host gets the same).
  if (s.converter.empty() && s.tapCount > 0 && s.tapCount < kLeastDesignedTaps) {
    // The tap count must be above 0 to get here, so a summary whose count was never set gives no
    // such warning.
    warnings.push_back(std::to_string(s.tapCount) + " taps: the effect designs no filter below " +
                       std::to_string(kLeastDesignedTaps) + " taps, so " + s.outputPath + " is silence");
  }
  int64_t clippedTotal = 0;
  const std::string clipping = DescribeClipping(s.clipped, clippedTotal);
  // Unlike the summary's clipped line, this does not depend on integerOutput: a count above 0 is
  // reported for a float output too.
  if (clippedTotal > 0) warnings.push_back(clipping + " clipped at full scale in " + s.outputPath);
  // NaN and infinity are no sound: every one is counted, in and out, with what was written.
  const NonFiniteText nonFinite = DescribeNonFinite(s);
  if (nonFinite.any) {
    // Both counts appear even when one of them is 0, which shows whether the values came in with
    // the input or arose on the way to the output.
    warnings.push_back(nonFinite.input + " NaN or infinite in " + s.inputName + "; " + nonFinite.output +
                       " not finite in " + s.outputPath + ", " + NonFiniteRule(s.integerOutput));
  }
  return warnings;
}

std::string FormatSummary(const ConversionSummary& s) {
  std::string text;
  auto line = [&](const char* format, auto... values) { text += Format(format, values...); };
  const std::string channels = Plural(s.channels, "channel", "channels");
  // Length of the input in seconds, also used for the real-time factor at the end; a rate of 0
  // gives 0 instead of a division by zero.
  const double duration = s.inputRate > 0 ? static_cast<double>(s.framesIn) / s.inputRate : 0.0;
  // Names shown escaped (OneLineText), so that each line of the summary stays one line.
  line("tarvex-run: %s -> %s\n", OneLineText(s.inputName).c_str(), OneLineText(s.outputPath).c_str());
  line("  input:   %d Hz, %s, %lld frames (%.3f s%s), %s\n", s.inputRate, channels.c_str(),
       static_cast<long long>(s.framesIn), duration, s.streamedInput ? ", counted to the stream's end" : "",
       s.inputFormat.c_str());
  line("  output:  %d Hz, %s, %lld frames, %s%s\n", s.plan.outputRate, channels.c_str(),
       static_cast<long long>(s.framesOut), s.outputFormat.c_str(), s.outputRounding.c_str());
  if (!s.encodingChoice.empty()) line("  chosen:  %s\n", s.encodingChoice.c_str());
  // An empty converter text is what selects the plug-in's lines, and these need SummariseEffect to
  // have run.
  if (!s.converter.empty()) {
    line("  converter: %s\n", s.converter.c_str());
    line("  threads: %d (time slices of the file at once)\n", s.threads);
  } else {
    FormatEffect(s, text);
  }
  if (s.hasTags) {
    // The joined strings are temporaries that live until the end of the whole call, so their
    // c_str() pointers hold while Format reads them. The last argument is an empty string when
    // nothing was refused.
    line("  tags:    %s%s%s\n", s.tagsCopied.empty() ? "none copied" : (Join(s.tagsCopied) + " copied").c_str(),
         s.tagsRefused.empty() ? "" : "; not held by the output: ", Join(s.tagsRefused).c_str());
  }
  if (!s.carried.empty()) line("  carried: %s\n", s.carried.c_str());
  if (!s.loadedState.empty()) line("  state:   loaded from %s\n", OneLineText(s.loadedState).c_str());
  if (!s.savedState.empty()) line("  state:   saved to %s\n", OneLineText(s.savedState).c_str());
  // Printed for integer outputs even at a total of 0, as "none"; a float output gets no such line.
  if (s.integerOutput) {
    int64_t total = 0;
    const std::string clipping = DescribeClipping(s.clipped, total);
    line("  clipped: %s\n", total == 0 ? "none" : clipping.c_str());
  }
  const NonFiniteText nonFinite = DescribeNonFinite(s);
  if (nonFinite.any) {
    line("  not finite: %s of the input NaN or infinite; %s of the output, %s\n", nonFinite.input.c_str(),
         nonFinite.output.c_str(), NonFiniteRule(s.integerOutput));
  }
  // Seconds of audio per second of work: 10 s converted in 0.5 s gives 20.0. The caller has to set
  // seconds first; at 0 the factor prints as 0.0.
  line("  time:    %.3f s, real-time factor %.1f\n", s.seconds, s.seconds > 0 ? duration / s.seconds : 0.0);
  return text;
}

std::string BriefSummary(const ConversionSummary& s) {
  // Rate and frame count are the output's, whereas the time is that of the conversion, not the
  // length of the sound.
  return Format("%d Hz, %s, %lld frames, %.3f s", s.plan.outputRate, Plural(s.channels, "channel", "channels").c_str(),
                static_cast<long long>(s.framesOut), s.seconds);
}
