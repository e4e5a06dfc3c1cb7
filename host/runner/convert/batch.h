// Many inputs into one folder: tarvex-run [options] IN... DIR. Each input is converted by
// Convert (conversion.h), as a single run converts it, into DIR/<its name> (with --type's
// extension instead of its own when given), and committed on its own (run_files.h): a file
// that fails does not stop the others. Several files are converted at once, each in a process of
// its own (file_process.h), so that a crash in one file's conversion (a library's abort, a fault)
// or a kill of its process fails that file alone; the threads (--threads, by default the
// processors) are shared across the files and their channels. Each output is the same, bit for
// bit, as the single run of its file gives, its process running the single run's path.
#pragma once

#include "host/runner/convert/run_settings.h"

// Converts options.batchInputs into options.batchFolder. Writes a line per file (as each ends)
// and a total to stderr; returns kExitDone when every file was converted, otherwise the worst
// status of those that failed (kExitUsage, kExitFailure; a file whose process a signal ended is
// a failure). From a process that has started no thread. A stop signal (INT, TERM, HUP...) is
// passed on to the files' processes, which remove their temporary files, and then ends the batch.
int RunBatch(const RunSettings& options);
