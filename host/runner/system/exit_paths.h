// How tarvex-run ends: every failure is one line on stderr and a non-zero exit status (exit_status.h's
// ExitStatus); a fatal signal
// removes the temporary files (temporary_files.h) and ends the program by the same signal; an
// exception that reaches main is a failure like any other; a summary that cannot be written is a
// failure too. Also the terminal's resize notice for the progress bar.
#pragma once

#include <signal.h>

#include <functional>
#include <string>

#include "host/runner/system/text.h"

// Prints "tarvex-run: <message>" as one line on stderr; returns status.
int Fail(int status, const std::string& message);
// Prints "tarvex-run: warning: <message>" as one line on stderr.
void Warn(const std::string& message);

// The signals that end the program: INT, TERM, HUP, QUIT, USR1, USR2, ALRM, XCPU, XFSZ, PIPE and
// BUS. One handler serves them all: it removes the temporary files, restores the default action
// and raises the signal again, so that the caller sees the program ended by it. A signal that is
// ignored when the program starts (nohup, a background job of a shell) stays ignored. SIGPIPE
// and SIGXFSZ that the program's own write caused return to that write, which then fails with
// EPIPE or EFBIG through the normal error path. Also notes SIGWINCH for TerminalResized.
void InstallFatalSignalHandlers();

// Blocks the fatal signals in the calling thread for its lifetime: around the creation and
// registration of a temporary file, so that no handler runs between them; and around the
// creation of threads, which inherit the mask and so leave the signals to the main thread
// (AllowFaultSignals gives them SIGBUS back, which a fault raises on the thread that faults).
class FatalSignalBlock {
 public:
  FatalSignalBlock();
  ~FatalSignalBlock();
  FatalSignalBlock(const FatalSignalBlock&) = delete;
  FatalSignalBlock& operator=(const FatalSignalBlock&) = delete;

 private:
  sigset_t previous_;
};

// Unblocks SIGBUS in the calling thread: a fault in it (the module's file cut short while it is
// mapped) then reaches the handler instead of ending the program with the signal blocked.
void AllowFaultSignals();

// True once after each SIGWINCH (the terminal changed its size).
bool TerminalResized();

// Runs body and returns its status; an exception that escapes it is a failure (exit status 2)
// with one line ("out of memory", "cannot start a thread (...)", or the exception's own text).
int RunGuarded(const std::function<int()>& body);

// Flushes stdout; --help, --version or the report's table that cannot be written is a failure
// (exit status 2 with one line) whatever status the program had.
int FinishStandardOutput(int status);
