// Many inputs into one folder (batch.h).
#include "host/runner/convert/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/runner/convert/conversion.h"
#include "host/runner/system/messages.h"
#include "host/runner/system/signals.h"
#include "host/runner/system/text.h"
#include "host/runner/effects/host_thread.h"
#include "host/runner/system/temporary_files.h"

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

// "0.412 s, 96000 Hz, 2 channels, 38400 frames".
std::string Brief(const ConversionSummary& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%d Hz, %d channel%s, %lld frames, %.3f s", s.plan.outputRate, s.channels,
                s.channels == 1 ? "" : "s", static_cast<long long>(s.framesOut), s.seconds);
  return text;
}

}  // namespace

int RunBatch(const RunSettings& options) {
  const std::vector<std::string>& inputs = options.batchInputs;
  const std::string& folder = options.batchFolder;
  auto fail = [](ExitStatus status, const std::string& message) {
    return static_cast<ExitStatus>(Fail(status, message));
  };
  // A folder named with a trailing slash is made when missing (and removed again should no
  // file reach it).
  struct stat st;
  bool made = false;
  if (stat(folder.c_str(), &st) != 0 && folder.back() == '/') made = mkdir(folder.c_str(), 0777) == 0;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail(kExitFailure, folder + ": no such folder, and it cannot be made (" + std::strerror(errno) + ")");
  }
  auto unmake = [&] {
    if (made) rmdir(folder.c_str());
  };
  if (!options.saveStatePath.empty()) {
    unmake();
    return fail(kExitUsage, "--save-state writes the state of one conversion: leave it out with many inputs");
  }
  // Two inputs of one name would overwrite each other's output.
  std::vector<std::string> outputs;
  std::map<std::string, std::string> taken;
  for (const std::string& in : inputs) {
    const std::string out = OutputName(folder, in, options.type);
    const auto [at, fresh] = taken.emplace(out, in);
    if (BaseName(in).empty() || !fresh) {
      unmake();
      return fail(kExitUsage, BaseName(in).empty() ? "'" + in + "' names no file"
                                                   : at->second + " and " + in + " would both become " + out);
    }
    outputs.push_back(out);
  }

  // The threads: as many conversions at once as there are threads (and files), each with its
  // share of the threads for its channels.
  const int threads = ThreadsToUse(options);
  const int workers = std::min({threads, static_cast<int>(inputs.size()), kMaxConcurrentConversions});
  RunSettings settings = options;
  settings.threads = std::max(1, threads / workers);

  std::atomic<size_t> next{0};
  std::atomic<int> running{workers};
  std::mutex report;
  std::vector<ExitStatus> statuses(inputs.size(), kExitDone);
  std::vector<std::string> failed;
  auto work = [&] {
    AllowFaultSignals();
    for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
      // An exception must not leave the thread (std::terminate): it fails this file alone.
      ConversionResult result;
      try {
        result = Convert(settings, inputs[i], outputs[i], false);
      } catch (const std::bad_alloc&) {
        result.status = kExitFailure;
        result.error = "out of memory";
      } catch (const std::exception& e) {
        result.status = kExitFailure;
        result.error = e.what();
      }
      std::lock_guard<std::mutex> lock(report);
      statuses[i] = result.status;
      if (result.status != kExitDone) {
        // The error names the file that failed; the line says which input it was.
        const bool named = result.error.compare(0, inputs[i].size(), inputs[i]) == 0;
        Fail(result.status, (named ? "" : inputs[i] + ": ") + result.error);
        failed.push_back(inputs[i]);
      } else if (!options.quiet) {
        std::fprintf(stderr, "tarvex-run: %s -> %s: %s\n", OneLineText(inputs[i]).c_str(),
                     OneLineText(outputs[i]).c_str(), Brief(result.summary).c_str());
      }
      for (const std::string& warning : result.warnings) Warn(warning);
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
  if (crew.empty()) {
    unmake();
    return fail(kExitFailure, "cannot start a thread for the conversions");
  }

  const size_t done = inputs.size() - failed.size();
  if (failed.empty()) {
    if (!options.quiet) {
      std::fprintf(stderr, "tarvex-run: %zu file%s converted into %s\n", done, done == 1 ? "" : "s", folder.c_str());
    }
    return kExitDone;
  }
  if (done == 0) unmake();
  std::string names;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (statuses[i] != kExitDone) names += (names.empty() ? "" : ", ") + inputs[i];
  }
  std::fprintf(stderr, "tarvex-run: %zu of %zu files converted into %s; failed: %s\n", done, inputs.size(),
               folder.c_str(), names.c_str());
  return *std::max_element(statuses.begin(), statuses.end());
}
