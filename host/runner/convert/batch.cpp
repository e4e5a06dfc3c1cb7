// Many inputs into one folder (batch.h).
#include "host/runner/convert/batch.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/runner/convert/conversion.h"
#include "host/runner/convert/file_process.h"
#include "host/runner/convert/run_files.h"
#include "host/runner/convert/summary.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/system/messages.h"
#include "host/runner/system/text.h"

namespace {

// The most conversions a batch runs at once (one per thread).
constexpr int kMaxConcurrentConversions = kMaxThreads;

// The signals that stop a batch from outside (a terminal's, kill's): held off while the files'
// processes run and taken in the loop that watches them, so that each process is stopped by the
// same signal and has removed its files before the batch ends by it.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU};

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

// One file of the batch in its process: an exception fails this file alone.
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

// What the file's process tells the batch of its conversion.
FileReport ReportOf(const ConversionResult& result) {
  FileReport report;
  report.status = result.status;
  report.error = result.error;
  if (result.status == kExitDone) report.brief = BriefSummary(result.summary);
  report.warnings = result.warnings;
  return report;
}

// A file's line on stderr as it ends (its error, or unless quiet its brief summary), then its
// warnings; a process that a signal ended, or that ended without a report, is one line. Returns
// the file's status.
ExitStatus TellFile(const FileProcess& process, const std::string& input, const std::string& output, bool quiet) {
  if (process.endedBySignal() != 0 || !process.reported()) {
    Fail(kExitFailure, input + " -> " + output + ": " +
                           (process.endedBySignal() != 0
                                ? "stopped by " + SignalText(process.endedBySignal())
                                : "ended without a result (exit status " + std::to_string(process.exitStatus()) + ")"));
    return kExitFailure;
  }
  const FileReport& report = process.report();
  if (report.status != kExitDone) {
    // The error names the file that failed; the line says which input it was.
    const bool named = report.error.compare(0, input.size(), input) == 0;
    Fail(report.status, (named ? "" : input + ": ") + report.error);
  } else if (!quiet) {
    std::fprintf(stderr, "tarvex-run: %s -> %s: %s\n", OneLineText(input).c_str(), OneLineText(output).c_str(),
                 report.brief.c_str());
  }
  for (const std::string& warning : report.warnings) Warn(warning);
  return report.status;
}

// The stop signals as a set, without those held off or ignored when the batch began (which stay
// as they were: a signal ignored under nohup would be taken, not dropped, once held off).
sigset_t StopSignals(const sigset_t& held) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) {
    struct sigaction action {};
    const bool ignored =
        sigaction(sig, nullptr, &action) == 0 && !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
    if (sigismember(&held, sig) != 1 && !ignored) sigaddset(&set, sig);
  }
  return set;
}

// Converts inputs[i] into outputs[i], each in a process of its own (file_process.h), as many at
// once as there are threads (and files), each with its share of the threads for its channels; a
// line for each file as it ends, unless quiet. A stop signal is passed on to the processes and,
// once they have ended, ends the batch (the signal's handler removes a folder no file reached).
// Returns each file's status.
std::vector<ExitStatus> ConvertAll(const RunSettings& options, const std::vector<std::string>& outputs,
                                   BatchFolder& folder) {
  const std::vector<std::string>& inputs = options.batchInputs;
  const int threads = ThreadsToUse(options);
  const size_t workers =
      static_cast<size_t>(std::min({threads, static_cast<int>(inputs.size()), kMaxConcurrentConversions}));
  RunSettings settings = options;
  settings.threads = std::max(1, threads / static_cast<int>(workers));

  // The processes' ends are waited for here: none may be reaped unseen (SIGCHLD ignored).
  struct sigaction childEnds {
  }, previousChildEnds{};
  childEnds.sa_handler = SIG_DFL;
  sigemptyset(&childEnds.sa_mask);
  sigaction(SIGCHLD, &childEnds, &previousChildEnds);
  sigset_t held;
  sigprocmask(SIG_SETMASK, nullptr, &held);
  const sigset_t stop = StopSignals(held);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
  // Without the descriptor the signals act as in a single run (the processes, orphaned, end by
  // SIGTERM).
  if (signals < 0) sigprocmask(SIG_SETMASK, &held, nullptr);

  std::vector<ExitStatus> statuses(inputs.size(), kExitDone);
  struct Running {
    size_t file;
    std::unique_ptr<FileProcess> process;
  };
  std::vector<Running> running;
  size_t next = 0;
  int stoppedBy = 0;
  while ((stoppedBy == 0 && next < inputs.size()) || !running.empty()) {
    while (stoppedBy == 0 && next < inputs.size() && running.size() < workers) {
      const size_t i = next;
      std::vector<int> closedInChild = {signals};
      for (const Running& r : running) closedInChild.push_back(r.process->socket());
      auto process = std::make_unique<FileProcess>();
      const bool started = process->Start(
          [&] {
            folder.Keep();
            return ReportOf(ConvertContained(settings, inputs[i], outputs[i]));
          },
          held, closedInChild);
      if (!started) {
        // No process now: the next file waits for one of those running to end, or fails.
        if (!running.empty()) break;
        statuses[i] = static_cast<ExitStatus>(
            Fail(kExitFailure, inputs[i] + ": cannot start a process for it (" + std::strerror(errno) + ")"));
        ++next;
        continue;
      }
      running.push_back({i, std::move(process)});
      ++next;
    }
    if (running.empty()) continue;

    std::vector<pollfd> watched;
    watched.push_back({signals, POLLIN, 0});
    for (const Running& r : running) watched.push_back({r.process->socket(), POLLIN, 0});
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[0].revents & POLLIN) {
      signalfd_siginfo taken;
      if (read(signals, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken) && stoppedBy == 0) {
        stoppedBy = static_cast<int>(taken.ssi_signo);
        for (const Running& r : running) r.process->Signal(stoppedBy);
      }
    }
    std::vector<Running> still;
    for (size_t w = 0; w < running.size(); ++w) {
      if (watched[w + 1].revents == 0 || running[w].process->Receive()) {
        still.push_back(std::move(running[w]));
        continue;
      }
      FileProcess& process = *running[w].process;
      const size_t i = running[w].file;
      process.Finish();
      // The processes the batch's own stop ended are not the files' failures.
      if (stoppedBy == 0 || process.endedBySignal() != stoppedBy) {
        statuses[i] = TellFile(process, inputs[i], outputs[i], options.quiet);
      } else {
        statuses[i] = kExitFailure;
      }
    }
    running = std::move(still);
  }
  if (signals >= 0) close(signals);
  sigaction(SIGCHLD, &previousChildEnds, nullptr);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  if (stoppedBy != 0) {
    raise(stoppedBy);
    // Not ended by it (it has no handler that ends the program): the files not started failed.
    for (size_t i = next; i < inputs.size(); ++i) statuses[i] = kExitFailure;
  }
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
  const std::vector<ExitStatus> statuses = ConvertAll(options, outputs, folder);
  if (std::find(statuses.begin(), statuses.end(), kExitDone) == statuses.end()) folder.Unmake();
  return Total(options, statuses);
}
