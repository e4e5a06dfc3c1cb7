// tarvex-run --report DIR [IN] (report.h): configures the effects, measures them (measurement.h)
// and writes the folder (report_writers.h), all files or none.
#include "host/runner/report/report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/runner/system/atomic_files.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/report/measurement.h"
#include "host/runner/convert/rate_plan.h"
#include "host/runner/convert/run_settings.h"
#include "host/runner/report/report_writers.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/output_format.h"

using namespace report;

bool WriteReport(const RunSettings& options, std::string& error) {
  InputSound input;
  Figures fig;
  if (options.inputPath.empty()) {
    input.OpenDemo();
  } else {
    if (!input.Open(options.inputPath, error)) return false;
    fig.inputFile = options.inputPath;
    fig.inputFormat = DescribeFormat(input.format());
    if (input.frames() == 0) {
      error = options.inputPath + ": holds no frames: nothing to measure";
      return false;
    }
  }
  fig.inputChannels = input.channels();
  fig.analysedChannels = std::min(input.channels(), kMaxReportChannels);
  fig.inputFrames = input.frames();
  fig.inputRate = input.sampleRate();

  BankRequest request;
  request.pluginPath = options.pluginPath;
  request.loadStatePath = options.loadStatePath;
  request.channels = fig.analysedChannels;
  request.blockLength = options.blockLength;
  request.wanted = WantedEffectSettings(options, options.upFactor);
  ConfiguredBank opened = OpenConfiguredBank(request);
  if (!opened.ok()) {
    error = opened.error;
    return false;
  }
  EffectBank& bank = *opened.bank;
  const ConfiguredSettings& held = opened.held;
  fig.pluginPath = opened.pluginPath;
  if (!bank.CheckCalls(error)) return false;
  fig.effectName = bank.effectName();
  fig.upFactor = held.upFactor;
  fig.tapCount = held.tapCount;
  fig.blockLength = options.blockLength;
  RatePlan plan;
  if (!PlanUpFactor(fig.inputRate, fig.upFactor, plan, error)) {
    error = options.inputPath + ": " + std::to_string(fig.inputRate) + " Hz at up factor " +
            std::to_string(fig.upFactor) + " is past the highest rate a sound file holds";
    return false;
  }
  fig.outputRate = plan.outputRate;
  if (!CheckBlockFits(fig.analysedChannels, fig.upFactor, fig.blockLength, "the report's ", error)) return false;
  ChooseExcerpts(input.frames(), fig.inputRate, fig.upFactor, fig.analysedChannels, fig);

  // The folder is checked and made ready before the measurement, and filled only after it.
  StagedFolder folder;
  if (!folder.Create(options.reportPath, error)) return false;
  for (const std::string& name : ReportFileNames()) folder.Claim(name);

  // Twice the tap count and more: the response must be seen to end.
  std::vector<double> impulse;
  if (!MeasureImpulse(bank, fig.analysedChannels, fig.upFactor, fig.blockLength, 2 * int64_t{fig.tapCount} + 64,
                      impulse, error)) {
    return false;
  }
  Response response;
  if (!AnalyseFilter(impulse, fig, response, error)) return false;
  Spectra spectra;
  if (!MeasureSignal(bank, input, fig, spectra, error)) return false;
  if (!bank.CheckCalls(error)) return false;

  const std::vector<Picture> pictures = Pictures(fig, response, spectra);
  const std::string table = Table(fig, options.reportPath, pictures);
  if (!folder.Write("report.txt", table, error) || !folder.Write("report.json", Json(fig), error) ||
      !folder.Write("report.html", Html(fig, pictures), error)) {
    return false;
  }
  for (const Picture& p : pictures) {
    if (!folder.Write(p.file, p.svg, error)) return false;
  }
  if (!folder.Commit(error)) return false;
  std::fputs(table.c_str(), stdout);
  return true;
}
