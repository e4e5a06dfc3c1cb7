// One file of a batch converted in a process of its own, so that whatever ends that process (a
// library's abort, a fault, a kill) ends that file alone. The process is forked from a batch
// that has started no thread, so it is born with one thread and runs the single run's path; it
// tells the batch, over a socket, each temporary file it registers (temporary_files.h) and at its
// end its report. The batch removes what the process left registered should a signal end it,
// SIGKILL included, which no handler of the process sees.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/runner/system/exit_status.h"

// What a finished conversion tells the batch: its status, its error or its brief summary, its
// warnings (each one line, without the program's prefix).
struct FileReport {
  ExitStatus status = kExitFailure;
  std::string error;
  std::string brief;
  std::vector<std::string> warnings;
};

class FileProcess {
 public:
  FileProcess() = default;
  ~FileProcess();
  FileProcess(const FileProcess&) = delete;
  FileProcess& operator=(const FileProcess&) = delete;

  // Forks a process that, with the signal mask childMask, runs convert and sends its report; the
  // descriptors closeInChild are closed in it first. From the calling thread of a process that
  // has no other thread. False, with errno set, when no process could be started.
  bool Start(const std::function<FileReport()>& convert, const sigset_t& childMask,
             const std::vector<int>& closeInChild);

  // The batch's end of the socket, readable when the process has told something or has ended.
  int socket() const { return socket_; }
  // Takes what the process told; false once it has closed its end (it is ending).
  bool Receive();
  // After Receive gave false: waits for the process, then removes what it left registered.
  void Finish();
  // Passes a signal on to the process while it runs.
  void Signal(int sig) const;

  // After Finish: the report, when the process sent one; the signal that ended it, or 0; its exit
  // status otherwise.
  bool reported() const { return reported_; }
  const FileReport& report() const { return report_; }
  int endedBySignal() const { return signal_; }
  int exitStatus() const { return exitStatus_; }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  // The temporary files the process holds registered: its slot, the folder descriptor it
  // passed (-1 for a name relative to the working folder) and the name.
  std::map<int, std::pair<int, std::string>> temporaries_;
  bool reported_ = false;
  FileReport report_;
  int signal_ = 0;
  int exitStatus_ = 0;
};

// "SIGABRT (Aborted)": a signal as a line names it.
std::string SignalText(int sig);
