// Many inputs into one folder (batch.h).
#include "host/runner/convert/batch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/runner/convert/conversion.h"
#include "host/runner/convert/run_files.h"
#include "host/runner/effects/host_thread.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/system/messages.h"
#include "host/runner/system/signals.h"
#include "host/runner/system/temporary_files.h"
#include "host/runner/system/text.h"

namespace {

// The most conversions a batch runs at once (one per thread); each may have a sound output and a
// state file pending at once.
constexpr int kMaxConcurrentConversions = kMaxThreads;
static_assert(2 * kMaxConcurrentConversions <= kTemporaryFileSlots, "every pending output is registered for removal");

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DIR/<IN's name>, its extension replaced by type when given.
std::string OutputName(const std::string& folder, const std::string& input, const std::string& type) {
  std::string name = BaseName(input);
  if (!type.empty()) {
    const size_t dot = name.find_last_of('.');
    name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + type;
  }
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

// With --rate and no --type, an input in a container the runner cannot write (MPEG audio) or a
// lossy one (Ogg Vorbis, Opus), told by its extension, becomes FLAC where FLAC holds the rate and
// otherwise WAV: a conversion keeps what it read. "" for every other input (its own container).
std::string LosslessTypeFor(const RunSettings& options, const std::string& input) {
  if (options.rate == 0 || !options.type.empty()) return options.type;
  const std::string name = Lowercase(BaseName(input));
  const size_t dot = name.find_last_of('.');
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (const char* lossy : {"mp3", "mp2", "mp1", "mpga", "ogg", "oga", "opus"}) {
    if (extension == lossy) return options.rate <= kMaxFlacRate ? "flac" : "wav";
  }
  return "";
}

// The outputs, DIR/<IN's name> each; false with a usage message when an input names no file or
// two inputs would become one output (and overwrite each other).
bool PlanOutputs(const RunSettings& options, std::vector<std::string>& outputs, std::string& error) {
  std::map<std::string, std::string> taken;
  for (const std::string& in : options.batchInputs) {
    const std::string out = OutputName(options.batchFolder, in, LosslessTypeFor(options, in));
    const auto [at, fresh] = taken.emplace(out, in);
    if (BaseName(in).empty() || !fresh) {
      error =
          BaseName(in).empty() ? "'" + in + "' names no file" : at->second + " and " + in + " would both become " + out;
      return false;
    }
    outputs.push_back(out);
  }
  return true;
}

// One file of the batch on a worker thread: an exception must not leave the thread
// (std::terminate), it fails this file alone.
ConversionResult ConvertContained(const RunSettings& settings, const std::string& input, const std::string& output) {
  ConversionResult result;
  try {
    result = Convert(settings, input, output, false);
  } catch (const std::bad_alloc&) {
    result.status = kExitFailure;
    result.error = "out of memory";
  } catch (const std::exception& e) {
    result.status = kExitFailure;
    result.error = e.what();
  }
  return result;
}

// A file's line on stderr as it ends (its error, or unless quiet its brief summary), then its
// warnings.
void TellFile(const ConversionResult& result, const std::string& input, const std::string& output, bool quiet) {
  if (result.status != kExitDone) {
    // The error names the file that failed; the line says which input it was.
    const bool named = result.error.compare(0, input.size(), input) == 0;
    Fail(result.status, (named ? "" : input + ": ") + result.error);
  } else if (!quiet) {
    std::fprintf(stderr, "tarvex-run: %s -> %s: %s\n", OneLineText(input).c_str(), OneLineText(output).c_str(),
                 BriefSummary(result.summary).c_str());
  }
  for (const std::string& warning : result.warnings) Warn(warning);
}

// Converts inputs[i] into outputs[i] on as many threads at once as there are threads (and files),
// each conversion with its share of the threads for its channels; a line for each file as it
// ends, unless quiet. Returns each file's status, or nothing when no thread could be started.
std::vector<ExitStatus> ConvertAll(const RunSettings& options, const std::vector<std::string>& outputs) {
  const std::vector<std::string>& inputs = options.batchInputs;
  const int threads = ThreadsToUse(options);
  const int workers = std::min({threads, static_cast<int>(inputs.size()), kMaxConcurrentConversions});
  RunSettings settings = options;
  settings.threads = std::max(1, threads / workers);

  std::atomic<size_t> next{0};
  std::atomic<int> running{workers};
  std::mutex report;
  std::vector<ExitStatus> statuses(inputs.size(), kExitDone);
  auto work = [&] {
    AllowFaultSignals();
    for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
      const ConversionResult result = ConvertContained(settings, inputs[i], outputs[i]);
      std::lock_guard<std::mutex> lock(report);
      statuses[i] = result.status;
      TellFile(result, inputs[i], outputs[i], options.quiet);
    }
    running.fetch_sub(1);
    host_thread::Wake();
  };
  host_thread::BeginServing();
  std::vector<std::thread> crew;
  {
    // The threads leave the signals to this one, which removes the temporary files.
    FatalSignalBlock block;
    for (int w = 0; w < workers; ++w) {
      try {
        crew.emplace_back(work);
      } catch (const std::system_error&) {
        // The system gives no more threads: the files are shared among those there are.
        running.fetch_sub(workers - w);
        break;
      }
    }
  }
  host_thread::Serve([&] { return running.load() == 0; });
  for (std::thread& t : crew) t.join();
  if (crew.empty()) statuses.clear();
  return statuses;
}

// The batch's last line, on stderr: every file converted (unless quiet), or how many were and
// which failed. Returns kExitDone, or the worst status of those that failed.
ExitStatus Total(const RunSettings& options, const std::vector<ExitStatus>& statuses) {
  const std::vector<std::string>& inputs = options.batchInputs;
  const size_t done = static_cast<size_t>(std::count(statuses.begin(), statuses.end(), kExitDone));
  const std::string folder = OneLineText(options.batchFolder);
  if (done == inputs.size()) {
    if (!options.quiet) {
      std::fprintf(stderr, "tarvex-run: %s converted into %s\n",
                   Plural(static_cast<int64_t>(done), "file", "files").c_str(), folder.c_str());
    }
    return kExitDone;
  }
  std::vector<std::string> failed;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (statuses[i] != kExitDone) failed.push_back(inputs[i]);
  }
  std::fprintf(
      stderr, "tarvex-run: %s\n",
      OneLineText(std::to_string(done) + " of " + Plural(static_cast<int64_t>(inputs.size()), "file", "files") +
                  " converted into " + options.batchFolder + "; failed: " + Join(failed))
          .c_str());
  return *std::max_element(statuses.begin(), statuses.end());
}

}  // namespace

int RunBatch(const RunSettings& options) {
  std::string error;
  BatchFolder folder;
  if (!folder.Open(options.batchFolder, error)) return Fail(kExitFailure, error);
  if (!options.saveStatePath.empty()) {
    folder.Unmake();
    return Fail(kExitUsage, "--save-state writes the state of one conversion: leave it out with many inputs");
  }
  std::vector<std::string> outputs;
  if (!PlanOutputs(options, outputs, error)) {
    folder.Unmake();
    return Fail(kExitUsage, error);
  }
  const std::vector<ExitStatus> statuses = ConvertAll(options, outputs);
  if (statuses.empty()) {
    folder.Unmake();
    return Fail(kExitFailure, "cannot start a thread for the conversions");
  }
  if (std::find(statuses.begin(), statuses.end(), kExitDone) == statuses.end()) folder.Unmake();
  return Total(options, statuses);
}
