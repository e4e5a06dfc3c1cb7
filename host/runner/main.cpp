// tarvex-run: raises a sound file's sample rate (or the built-in demo signal's) through the
// plug-in module, loaded through its two exports and driven through its table alone, one effect
// object per channel, as the host application drives it. The entry alone: the command line,
// the signals, and what reaches the user; a conversion is conversion.h's, its summary
// summary.h's, the report report.h's. Errors are one line on stderr (kExitUsage for a usage
// error, kExitFailure for a failure while running) and leave nothing at the output paths; stdout
// carries nothing but --help, --version and the report's table.
#include <cstdio>
#include <string>

#include "host/runner/convert/batch.h"
#include "host/runner/convert/conversion.h"
#include "host/runner/convert/summary.h"
#include "host/runner/options.h"
#include "host/runner/report/report.h"
#include "host/runner/system/guarded_run.h"
#include "host/runner/system/messages.h"
#include "host/runner/system/posix_io.h"
#include "host/runner/system/signals.h"
#include "tarvex_version.h"

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  InstallFatalSignalHandlers();
  const int status = RunGuarded([&]() -> int {
    RunSettings options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) return Fail(kExitUsage, error);
    if (options.help) {
      std::fputs(UsageText().c_str(), stdout);
      return kExitDone;
    }
    if (options.version) {
      std::printf("tarvex-run %s\n", TARVEX_VERSION);
      return kExitDone;
    }
    if (!options.reportPath.empty()) return WriteReport(options, error) ? kExitDone : Fail(kExitFailure, error);

    if (!options.batchInputs.empty()) return RunBatch(options);
    const ConversionResult result = Convert(options, options.inputPath, options.outputPath, !options.quiet);
    if (result.status != kExitDone) return Fail(result.status, result.error);
    if (!options.quiet) std::fputs(FormatSummary(result.summary).c_str(), stderr);
    for (const std::string& warning : result.warnings) Warn(warning);
    return kExitDone;
  });
  return FinishStandardOutput(status);
}
