// tarvex-run: up-samples a sound file (or the built-in demo signal) through the plug-in module,
// loaded through its two exports and driven through its table alone, one effect object per
// channel, as the host application drives it. Every failure is one line on stderr and exit
// status 2, and leaves nothing at the output paths.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/runner/atomic_files.h"
#include "host/runner/effect_bank.h"
#include "host/runner/options.h"
#include "host/runner/output_format.h"
#include "host/runner/report.h"
#include "host/runner/sound_files.h"
#include "host/runner/temporary_files.h"
#include "tarvex_version.h"

namespace {

constexpr int kFailure = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarvex-run: %s\n", message.c_str());
  return kFailure;
}

void OnSignal(int sig) {
  RemoveTemporaryFiles();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// "0:42" or "1:02:03".
std::string Clock(double seconds) {
  const long long s = static_cast<long long>(seconds < 0 ? 0 : seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

// The terminal's width in columns (80 when it does not say).
int TerminalColumns(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// A bar on the terminal, one line that is redrawn in place: never wider than the terminal (the
// cursor stays in its last column, so a full-width line would wrap), with the elapsed and the
// remaining time. Redrawn when the percentage changes or a second has passed.
class Progress {
 public:
  Progress(int64_t total, bool shown)
      : total_(total), shown_(shown && total > 0), begin_(std::chrono::steady_clock::now()) {
    if (shown_) columns_ = TerminalColumns(STDERR_FILENO);
  }
  void Update(int64_t done) {
    if (!shown_) return;
    done = std::min(done, total_);
    const int percent = static_cast<int>(done * 100 / total_);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    if (percent == lastPercent_ && elapsed < lastDrawn_ + 1.0) return;
    lastPercent_ = percent;
    lastDrawn_ = elapsed;
    const std::string left = done > 0 ? Clock(elapsed * static_cast<double>(total_ - done) / done) : "-:--";
    const int width = columns_ - 1;
    // The longest form that fits: bar and both times; both times; the time left; the percentage.
    const std::string forms[] = {std::to_string(percent) + "% " + Clock(elapsed) + " elapsed, " + left + " left",
                                 std::to_string(percent) + "% " + left + " left", std::to_string(percent) + "%"};
    std::string line;
    const int bar = std::min(50, width - static_cast<int>(forms[0].size()) - 3);
    if (bar >= 10) {
      const int filled = percent * bar / 100;
      line = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), '.') +
             "] " + forms[0];
    } else {
      for (const std::string& form : forms) {
        if (line.empty() && static_cast<int>(form.size()) <= width) line = form;
      }
      if (line.empty()) line = forms[2].substr(0, static_cast<size_t>(std::max(width, 0)));
    }
    // Blanks over whatever a longer previous line left.
    const size_t shown = line.size();
    if (shown < drawn_) line += std::string(drawn_ - shown, ' ');
    drawn_ = shown;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
  }
  void Finish() {
    if (shown_ && lastPercent_ >= 0) std::fputs("\n", stderr);
  }

 private:
  int64_t total_;
  bool shown_;
  std::chrono::steady_clock::time_point begin_;
  int columns_ = 80;
  int lastPercent_ = -1;
  double lastDrawn_ = 0.0;
  size_t drawn_ = 0;
};

// "1200 (channel 1: 1100, channel 2: 100)".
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

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : ", ") + words[i];
  return text;
}

// Refuses, before any work, outputs that would overwrite the input or each other.
bool CheckDistinctFiles(const RunOptions& options, std::string& error) {
  const std::string& out = options.outputPath;
  if (!options.demo && SameFile(options.inputPath, out)) {
    error = out + ": is the input file itself; name another output";
    return false;
  }
  const std::string& state = options.saveStatePath;
  if (!state.empty() && SameFile(state, out)) {
    error = state + ": --save-state names the output file";
    return false;
  }
  if (!state.empty() && !options.demo && SameFile(state, options.inputPath)) {
    error = state + ": --save-state names the input file";
    return false;
  }
  return true;
}

int Run(const RunOptions& options) {
  std::string error;

  InputSound input;
  if (options.demo) {
    input.OpenDemo();
  } else if (!input.Open(options.inputPath, error)) {
    return Fail(error);
  }
  if (!CheckDistinctFiles(options, error)) return Fail(error);
  const int channels = input.channels();
  const int32_t block = options.blockLength;

  PluginModule module;
  std::string pluginPath;
  EffectBank bank;
  ConfiguredSettings held;
  if (!OpenConfiguredBank(options, channels, module, pluginPath, bank, held, error)) return Fail(error);
  const int32_t up = held.upFactor;

  if (int64_t{channels} * up * block > kMaxBlockSamples) {
    return Fail("--block " + std::to_string(block) + " is too long for " + std::to_string(channels) +
                " channels at up factor " + std::to_string(up) + " (at most " +
                std::to_string(kMaxBlockSamples / (int64_t{channels} * up)) + ")");
  }
  if (int64_t{input.sampleRate()} * up > INT32_MAX) {
    return Fail("the output rate " + std::to_string(int64_t{input.sampleRate()} * up) + " Hz is too high");
  }
  const int outputRate = input.sampleRate() * up;

  OutputRequest request;
  request.outputPath = options.outputPath;
  request.inputPath = options.inputPath;
  request.inputFormat = input.format();
  request.bits = options.bits;
  request.dither = options.dither;
  request.sampleRate = outputRate;
  request.channels = channels;
  request.frames = input.frames() <= INT64_MAX / up ? input.frames() * up : INT64_MAX;
  request.channelMap = !input.metadata().channelMap.empty();
  OutputEncoding encoding;
  if (!ChooseOutputEncoding(request, encoding, error)) return Fail(error);

  AtomicFile stateFile;
  if (!options.saveStatePath.empty()) {
    std::vector<uint8_t> saved;
    if (!bank.SaveState(saved, error)) return Fail(error);
    if (!WriteSmallFile(stateFile, options.saveStatePath, saved, error)) return Fail(error);
  }
  if (!bank.CheckCalls(error)) return Fail(error);

  OutputSound output;
  if (!output.Create(options.outputPath, encoding, outputRate, channels, options.dither, error)) return Fail(error);
  output.SetStrings(input.strings());
  // The broadcast info, cues, loops and channel map at the new rate, as far as the container holds them.
  std::vector<std::string> metadataLost;
  SoundMetadata metadata = ScaleMetadata(input.metadata(), up, metadataLost);
  for (std::string& part : KeepWhatIsHeld(metadata, encoding.format, outputRate, channels)) {
    metadataLost.push_back(std::move(part));
  }
  output.SetMetadata(metadata);

  // The blocks go to the effects a chunk at a time, so that the threads are handed work seldom
  // enough for the hand-over not to count; every block is still B frames.
  const int64_t chunk =
      std::max<int64_t>(1, std::min<int64_t>(64, (int64_t{1} << 20) / (int64_t{channels} * up * block)));
  const int64_t chunkFrames = chunk * block;
  std::vector<double> interleavedIn(static_cast<size_t>(chunkFrames) * channels);
  std::vector<double> interleavedOut(static_cast<size_t>(chunkFrames) * up * channels);
  std::vector<std::vector<double>> in(channels, std::vector<double>(static_cast<size_t>(chunkFrames)));
  std::vector<std::vector<double>> out(channels, std::vector<double>(static_cast<size_t>(chunkFrames) * up));
  Progress progress(input.frames(), isatty(STDERR_FILENO) && input.frames() >= int64_t{input.sampleRate()} * 10);

  // Each channel's object on a thread of its own, as many as there are processors.
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  const int wantedThreads = options.threads > 0 ? options.threads : (processors > 0 ? processors : 1);
  bank.UseThreads(std::min(wantedThreads, channels));

  // The effect's output y lags the input by (N − 1) / 2 output samples. Without --align the file
  // holds y[0, L·F); with it y[D, D + L·F), D = ⌊(N − 1) / 2⌋: past the input's end the effect
  // runs on zeros, which flushes its tail. Either way exactly L × F frames.
  const int64_t skip = options.align ? (held.tapCount - 1) / 2 : 0;
  const int64_t blockOutput = int64_t{block} * up;
  const auto begin = std::chrono::steady_clock::now();
  bank.Start();
  int64_t framesIn = 0, generated = 0;
  bool ended = false;
  for (;;) {
    int64_t n = 0;
    if (!ended) {
      n = input.Read(interleavedIn.data(), chunkFrames, error);
      if (n < 0) return Fail(error);
      ended = n < chunkFrames;  // a read comes back short only at the end
    }
    framesIn += n;
    const int64_t wanted = ended ? skip + framesIn * up : INT64_MAX;
    if (generated >= wanted) break;
    // A whole chunk while the input lasts; at the end, the blocks that reach the wanted output.
    const int64_t blocks = ended ? std::min(chunk, (wanted - generated + blockOutput - 1) / blockOutput) : chunk;
    // A block past the end, and the rest of the last one, are zeros.
    for (int c = 0; c < channels; ++c) {
      for (int64_t i = 0; i < blocks * block; ++i) in[c][i] = i < n ? interleavedIn[i * channels + c] : 0.0;
    }
    if (!bank.Process(in, out, error, static_cast<int>(blocks))) return Fail(error);
    const int64_t from = std::max(generated, skip), to = std::min(generated + blocks * blockOutput, wanted);
    for (int64_t m = from; m < to; ++m) {
      for (int c = 0; c < channels; ++c) interleavedOut[(m - from) * channels + c] = out[c][m - generated];
    }
    if (to > from && !output.Write(interleavedOut.data(), to - from, error)) return Fail(error);
    generated += blocks * blockOutput;
    progress.Update(framesIn);
  }
  bank.Stop();
  progress.Finish();
  if (!bank.CheckCalls(error)) return Fail(error);
  if (!options.saveStatePath.empty() && !stateFile.Commit(error)) return Fail(error);
  if (!output.Commit(error)) return Fail(error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  const double duration = static_cast<double>(framesIn) / input.sampleRate();
  std::printf("tarvex-run: %s -> %s\n", input.name().c_str(), options.outputPath.c_str());
  std::printf("  input:   %d Hz, %d channel%s, %lld frames (%.3f s), %s\n", input.sampleRate(), channels,
              channels == 1 ? "" : "s", static_cast<long long>(framesIn), duration,
              DescribeFormat(input.format()).c_str());
  std::printf("  output:  %d Hz, %d channel%s, %lld frames, %s%s\n", outputRate, channels, channels == 1 ? "" : "s",
              static_cast<long long>(framesIn * up), DescribeFormat(encoding.format).c_str(),
              encoding.kind == SampleKind::kInteger ? (options.dither ? ", TPDF dither, rounded" : ", rounded") : "");
  std::printf("  effect:  \"%s\" from %s, %zu object%s, up factor %d, %d taps%s, block %d\n", bank.effectName().c_str(),
              pluginPath.c_str(), bank.size(), bank.size() == 1 ? "" : "s", up, held.tapCount,
              held.tapsReported ? "" : " (not reported by the plug-in: its initial count)", block);
  std::printf("  threads: %d\n", bank.threads());
  const double delay = (held.tapCount - 1) / 2.0;
  const double delayMs = 1000.0 * delay / outputRate;
  if (options.align) {
    const double rest = delay - static_cast<double>(skip);
    std::printf("  delay:   %g output samples (%.3f ms), removed by --align: the first %lld outputs dropped, %s\n",
                delay, delayMs, static_cast<long long>(skip),
                rest > 0 ? "half a sample remains (an even tap count)" : "none remains");
  } else {
    std::printf("  delay:   %g output samples (%.3f ms): OUT lags IN by it (--align removes it)\n", delay, delayMs);
  }
  if (!input.strings().empty()) {
    // As the finished file holds them: some containers take a tag and leave it out.
    const SoundStrings held = ReadStrings(options.outputPath);
    std::vector<std::string> copied, tagsRefused;
    for (const auto& tag : input.strings()) {
      const bool kept = std::any_of(held.begin(), held.end(), [&](const auto& h) { return h.first == tag.first; });
      (kept ? copied : tagsRefused).push_back(StringTagName(tag.first));
    }
    std::printf("  tags:    %s%s%s\n", copied.empty() ? "none copied" : (Join(copied) + " copied").c_str(),
                tagsRefused.empty() ? "" : "; not held by the output: ", Join(tagsRefused).c_str());
  }
  if (!input.metadata().empty()) {
    std::printf("  carried: %s\n", DescribeCarried(metadata, metadataLost, ContainerName(encoding.format)).c_str());
  }
  if (!options.loadStatePath.empty()) std::printf("  state:   loaded from %s\n", options.loadStatePath.c_str());
  if (!options.saveStatePath.empty()) std::printf("  state:   saved to %s\n", options.saveStatePath.c_str());
  int64_t clippedTotal = 0;
  const std::string clipping = DescribeClipping(output.clipped(), clippedTotal);
  if (encoding.kind != SampleKind::kFloat) {
    std::printf("  clipped: %s\n", clippedTotal == 0 ? "none" : clipping.c_str());
  }
  std::printf("  time:    %.3f s, real-time factor %.1f\n", seconds, seconds > 0 ? duration / seconds : 0.0);
  std::fflush(stdout);
  if (clippedTotal > 0) {
    std::fprintf(stderr, "tarvex-run: warning: %s clipped at full scale in %s\n", clipping.c_str(),
                 options.outputPath.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RunOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return Fail(error);
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tarvex-run %s\n", TARVEX_VERSION);
    return 0;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  if (!options.reportPath.empty()) return WriteReport(options, error) ? 0 : Fail(error);
  return Run(options);
}
