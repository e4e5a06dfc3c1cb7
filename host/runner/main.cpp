// tarvex-run: up-samples a sound file (or the built-in demo signal) through the plug-in module,
// loaded through its two exports and driven through its table alone, one effect object per
// channel, as the host application drives it. Every failure is one line on stderr and exit
// status 2, and leaves nothing at the output paths.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/runner/effect_bank.h"
#include "host/runner/options.h"
#include "host/runner/report.h"
#include "host/runner/sound_files.h"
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

// A bar on the terminal: redrawn only when the shown percentage changes.
class Progress {
 public:
  Progress(int64_t total, bool shown) : total_(total), shown_(shown && total > 0) {}
  void Update(int64_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(done * 100 / total_);
    if (percent == last_) return;
    last_ = percent;
    char bar[41];
    const int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
    std::fflush(stderr);
  }
  void Finish() {
    if (shown_ && last_ >= 0) std::fputs("\n", stderr);
  }

 private:
  int64_t total_;
  bool shown_;
  int last_ = -1;
};

int Run(const RunOptions& options) {
  std::string error;

  InputSound input;
  if (options.demo) {
    input.OpenDemo();
  } else if (!input.Open(options.inputPath, error)) {
    return Fail(error);
  }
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

  AtomicFile stateFile;
  if (!options.saveStatePath.empty()) {
    std::vector<uint8_t> saved;
    if (!bank.SaveState(saved, error)) return Fail(error);
    if (!WriteSmallFile(stateFile, options.saveStatePath, saved, error)) return Fail(error);
  }
  if (!bank.CheckCalls(error)) return Fail(error);

  OutputSound output;
  if (!output.Create(options.outputPath, input.format(), outputRate, channels, error)) return Fail(error);

  std::vector<double> interleavedIn(static_cast<size_t>(block) * channels);
  std::vector<double> interleavedOut(static_cast<size_t>(block) * up * channels);
  std::vector<std::vector<double>> in(channels, std::vector<double>(block));
  std::vector<std::vector<double>> out(channels, std::vector<double>(static_cast<size_t>(block) * up));
  Progress progress(input.frames(), isatty(STDERR_FILENO) && input.frames() >= int64_t{input.sampleRate()} * 10);

  const auto begin = std::chrono::steady_clock::now();
  bank.Start();
  int64_t framesIn = 0;
  for (;;) {
    const int64_t n = input.Read(interleavedIn.data(), block, error);
    if (n < 0) return Fail(error);
    if (n == 0) break;
    // The last block is padded with zeros; only its own up factor × n frames are written.
    for (int c = 0; c < channels; ++c) {
      for (int64_t i = 0; i < block; ++i) in[c][i] = i < n ? interleavedIn[i * channels + c] : 0.0;
    }
    if (!bank.Process(in, out, error)) return Fail(error);
    const int64_t produced = n * up;
    for (int64_t i = 0; i < produced; ++i) {
      for (int c = 0; c < channels; ++c) interleavedOut[i * channels + c] = out[c][i];
    }
    if (!output.Write(interleavedOut.data(), produced, error)) return Fail(error);
    framesIn += n;
    progress.Update(framesIn);
  }
  bank.Stop();
  progress.Finish();
  if (!bank.CheckCalls(error)) return Fail(error);
  if (framesIn == 0) return Fail(input.name() + ": the file holds no audio frames");
  if (!options.saveStatePath.empty() && !stateFile.Commit(error)) return Fail(error);
  if (!output.Commit(error)) return Fail(error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  const double duration = static_cast<double>(framesIn) / input.sampleRate();
  std::printf("tarvex-run: %s -> %s\n", input.name().c_str(), options.outputPath.c_str());
  std::printf("  input:   %d Hz, %d channel%s, %lld frames (%.3f s), %s\n", input.sampleRate(), channels,
              channels == 1 ? "" : "s", static_cast<long long>(framesIn), duration, DescribeFormat(input.format()).c_str());
  std::printf("  output:  %d Hz, %d channel%s, %lld frames\n", outputRate, channels, channels == 1 ? "" : "s",
              static_cast<long long>(framesIn * up));
  std::printf("  effect:  \"%s\" from %s, %zu object%s, up factor %d, %d taps%s, block %d\n",
              bank.effectName().c_str(), pluginPath.c_str(), bank.size(), bank.size() == 1 ? "" : "s", up,
              held.tapCount, held.tapsReported ? "" : " (not reported by the plug-in: its initial count)", block);
  if (!options.loadStatePath.empty()) std::printf("  state:   loaded from %s\n", options.loadStatePath.c_str());
  if (!options.saveStatePath.empty()) std::printf("  state:   saved to %s\n", options.saveStatePath.c_str());
  std::printf("  time:    %.3f s, real-time factor %.1f\n", seconds, seconds > 0 ? duration / seconds : 0.0);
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
