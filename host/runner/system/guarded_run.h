// The last failures of a run, those that carry no message of their own: an exception that
// reaches the top of the run, and a standard output that cannot be written. Each becomes one line
// on stderr (messages.h) and kExitFailure (exit_status.h) like any other failure.
#pragma once

#include <functional>

// Runs body and returns its status; an exception that escapes it is a failure (kExitFailure)
// with one line ("out of memory", "cannot start a thread (...)", or the exception's own text).
int RunGuarded(const std::function<int()>& body);

// Flushes stdout; what was printed there and cannot be written makes the run a failure
// (kExitFailure with one line) whatever status it had.
int FinishStandardOutput(int status);
