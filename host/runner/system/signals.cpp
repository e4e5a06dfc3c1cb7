// The fatal signals, the signal mask and the resize notice (signals.h).
#include "host/runner/system/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "host/runner/system/exit_status.h"
#include "host/runner/system/temporary_files.h"

namespace {

constexpr int kFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGXCPU, SIGXFSZ, SIGPIPE, SIGBUS,  SIGABRT, SIGSEGV};
// Raised on the thread whose own fault or abort causes them; a fault with its signal blocked
// ends the program at once, without the handler, so the threads that run the work have them
// back (AllowFaultSignals).
constexpr int kFaultSignals[] = {SIGBUS, SIGABRT, SIGSEGV};

volatile sig_atomic_t gResized = 0;

// The action each handled signal had before: a sanitizer's report of a fault of its own runs
// after the files are removed.
struct sigaction gPrevious[NSIG];

sigset_t FatalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFatalSignals) sigaddset(&set, sig);
  return set;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  // The kernel sends SIGPIPE and SIGXFSZ for a write of this process as if the process had sent
  // them itself; returning lets that write fail with EPIPE or EFBIG.
  if ((sig == SIGPIPE || sig == SIGXFSZ) && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) {
    return;
  }
  const int saved = errno;
  RemoveTemporaryFiles();
  sigaction(sig, &gPrevious[sig], nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  errno = saved;  // reached only for a signal whose default action does not end the program
}

void OnResize(int) { gResized = 1; }

}  // namespace

void InstallFatalSignalHandlers() {
  // An exception that escapes any thread ends the program here instead of in abort.
  std::set_terminate([] {
    RemoveTemporaryFiles();
    static const char kText[] = "tarvex-run: stopped by an unexpected error\n";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    _exit(kExitFailure);
  });
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  // One signal at a time: a second one waits until the first has removed the files.
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kFatalSignals) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    gPrevious[sig] = current;
    sigaction(sig, &action, nullptr);
  }
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
}

FatalSignalBlock::FatalSignalBlock() {
  const sigset_t set = FatalSignals();
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

FatalSignalBlock::~FatalSignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

void AllowFaultSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFaultSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool TerminalResized() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}
