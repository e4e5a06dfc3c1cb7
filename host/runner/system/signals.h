// The runner's signals: a fatal signal removes the temporary files (temporary_files.h) and ends
// the program by the same signal, as does an exception that nothing catches; the fatal signals
// are held off where a handler must not run; the terminal's resize notice is kept for whoever
// draws to the terminal.
#pragma once

#include <signal.h>

// The signals that end the program: INT, TERM, HUP, QUIT, USR1, USR2, ALRM, XCPU, XFSZ, PIPE, BUS,
// ABRT (a library's abort, a double free that the C library catches) and SEGV. One handler
// serves them all, touching nothing but the registry's plain storage: it removes the temporary
// files, restores the action the signal had before (the default, or a sanitizer's) and raises
// the signal again, so that the caller sees the program ended by it. A signal that is
// ignored when the program starts (nohup, a background job of a shell) stays ignored. SIGPIPE
// and SIGXFSZ that the program's own write caused return to that write, which then fails with
// EPIPE or EFBIG through the normal error path. An exception that no thread catches removes the
// temporary files too and ends the program with kExitFailure (exit_status.h) and one line. Also
// notes SIGWINCH for TerminalResized.
void InstallFatalSignalHandlers();

// Blocks the fatal signals in the calling thread for its lifetime: around the creation and
// registration of a temporary file, so that no handler runs between them; and around the
// creation of threads, which inherit the mask and so leave the signals to the main thread
// (AllowFaultSignals gives them BUS, SEGV and ABRT back, which a fault or an abort raises on the
// thread that causes it).
class FatalSignalBlock {
 public:
  FatalSignalBlock();
  ~FatalSignalBlock();
  FatalSignalBlock(const FatalSignalBlock&) = delete;
  FatalSignalBlock& operator=(const FatalSignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// Unblocks SIGBUS, SIGSEGV and SIGABRT in the calling thread: a fault in it (a mapped file cut
// short under it) or an abort (a library that finds its heap broken) then reaches the handler
// instead of ending the program with the signal blocked.
void AllowFaultSignals();

// True once after each SIGWINCH (the terminal changed its size).
bool TerminalResized();
