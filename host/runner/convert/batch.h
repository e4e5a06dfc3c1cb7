// Many inputs into one folder: tarvex-run [options] IN... DIR. Each input is converted by
// Convert (conversion.h), as a single run converts it, into DIR/<its name> (with --type's
// extension instead of its own when given), and committed on its own (run_files.h): a file
// that fails does not stop the others. Several files are converted at once, the threads (--threads, by default
// the processors) shared across the files and their channels; every slot of the module but
// Process runs on the calling thread (host_thread.h). Each output is the same, bit for bit, as
// the single run of its file gives.
#pragma once

#include "host/runner/convert/run_settings.h"

// Converts options.batchInputs into options.batchFolder. Writes a line per file (as each ends)
// and a total to stderr; returns kExitDone when every file was converted, otherwise the worst
// status of those that failed (kExitUsage, kExitFailure).
int RunBatch(const RunSettings& options);
