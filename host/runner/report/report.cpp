// tarvex-run --report DIR [IN] (report.h): configures the effects, measures them (measurement.h)
// and writes the folder (report_table.h, report_json.h, report_pictures.h, report_page.h), all
// files or none.
#include "host/runner/report/report.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/runner/convert/converter_stream.h"
#include "host/runner/convert/rate_plan.h"
#include "host/runner/convert/run_settings.h"
#include "host/runner/effects/effect_bank.h"
#include "host/runner/report/converter_measurement.h"
#include "host/runner/report/measurement.h"
#include "host/runner/report/report_json.h"
#include "host/runner/report/report_page.h"
#include "host/runner/report/report_pictures.h"
#include "host/runner/report/report_table.h"
#include "host/runner/sound/input_sound.h"
#include "host/runner/sound/output_format.h"
#include "host/runner/system/staged_folder.h"
#include "host/runner/system/text.h"

using namespace report;

namespace {

// Every name of a file the report may write (the pictures of any setting among them): a new
// report replaces them all, so that no picture of an earlier report stays beside it.
std::vector<std::string> ReportFileNames() {
  std::vector<std::string> names = {kTableFile, kJsonFile, kPageFile};
  for (const std::string& picture : PictureFileNames()) names.push_back(picture);
  return names;
}

// The signal measured: the demo, or the file named (which must hold frames).
bool OpenSignal(const RunSettings& options, InputSound& input, Figures& fig, std::string& error) {
  if (options.inputPath.empty()) {
    input.OpenDemo();
  } else {
    // Parts spread over the whole input are measured, so its length must be known before the
    // reading (the command line refuses '-' likewise).
    struct stat st;
    if (stat(options.inputPath.c_str(), &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) {
      error = OneLineText(options.inputPath) +
              ": a stream (a FIFO, socket or device): --report measures a file, as it needs the input's length before "
              "reading, which a stream tells only at its end (save the stream to a file and name that)";
      return false;
    }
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
  return true;
}

// The effect objects of the analysed channels, configured as the settings ask.
ConfiguredBank OpenEffects(const RunSettings& options, int channels) {
  return OpenConfiguredBank(BankRequestFor(options, channels, options.upFactor));
}

// What the effect holds, the output rate it gives and the part of the signal measured at it.
bool FigureSettings(const RunSettings& options, const ConfiguredBank& opened, Figures& fig, std::string& error) {
  fig.effectName = opened.bank->effectName();
  fig.upFactor = opened.held.upFactor;
  fig.tapCount = opened.held.tapCount;
  fig.blockLength = options.blockLength;
  // What a conversion drops to align its output, by the same rule.
  fig.aligned = options.align;
  fig.alignedSkip = AlignedSkip(options, fig.tapCount);
  RatePlan plan;
  if (!PlanUpFactor(fig.inputRate, fig.upFactor, plan, error)) {
    error = options.inputPath + ": " + std::to_string(fig.inputRate) + " Hz at up factor " +
            std::to_string(fig.upFactor) + " is past the highest rate a sound file holds";
    return false;
  }
  fig.outputRate = plan.outputRate;
  if (!CheckBlockFits(fig.analysedChannels, fig.upFactor, fig.blockLength, "the report's ", error)) return false;
  ChooseExcerpts(fig.inputFrames, fig.inputRate, fig.upFactor, fig.analysedChannels, fig);
  return true;
}

// The filter from the effect's impulse response, then the signal through the effect; the effect
// must have reported no fault meanwhile.
bool Measure(EffectBank& bank, InputSound& input, Figures& fig, Response& response, Spectra& spectra,
             std::string& error) {
  // Twice the tap count and more: the response must be seen to end.
  std::vector<double> impulse;
  if (!MeasureImpulse(bank, fig.analysedChannels, fig.upFactor, fig.blockLength, 2 * int64_t{fig.tapCount} + 64,
                      impulse, error)) {
    return false;
  }
  if (!AnalyseFilter(impulse, fig, response, error)) return false;
  if (!MeasureSignal(bank, input, fig, spectra, error)) return false;
  return bank.CheckCalls(error);
}

// Every file of the report into the folder, and the folder committed; `table` is the table, for
// stdout.
bool WriteFiles(StagedFolder& folder, const std::string& path, const Figures& fig, const Response& response,
                const Spectra& spectra, std::string& table, std::string& error) {
  const std::vector<Picture> pictures = Pictures(fig, response, spectra);
  table = Table(fig, path, pictures);
  if (!folder.Write(kTableFile, table, error) || !folder.Write(kJsonFile, Json(fig), error) ||
      !folder.Write(kPageFile, Html(fig, pictures), error)) {
    return false;
  }
  for (const Picture& p : pictures) {
    if (!folder.Write(p.file, p.svg, error)) return false;
  }
  return folder.Commit(error);
}

// The converter's report (--rate): the plan a conversion of the signal at these settings makes,
// measured from its design and through its code, and the signal through it.
bool WriteConverterReport(const RunSettings& options, InputSound& input, Figures& fig, std::string& error) {
  Converter converter;
  if (!converter.Open(fig.inputRate, options.rate, static_cast<int32_t>(options.quality), error)) return false;
  const ResamplePlan& plan = converter.plan();
  fig.outputRate = options.rate;
  // Excerpts bounded as at an up factor of ceil(L / M).
  const int32_t up = static_cast<int32_t>((int64_t{plan.up} + plan.down - 1) / plan.down);
  ChooseExcerpts(fig.inputFrames, fig.inputRate, up, fig.analysedChannels, fig);

  StagedFolder folder;
  if (!folder.Create(options.reportPath, "the report", error)) return false;
  for (const std::string& name : ReportFileNames()) folder.Claim(name);

  ConverterFigures conv;
  Response response;
  Spectra spectra;
  if (!AnalyseConverter(plan, conv, response, error) || !MeasureConverterTones(plan, conv, error) ||
      !MeasureConvertedSignal(plan, input, fig, spectra, conv.outputFrames, error)) {
    return false;
  }
  const std::vector<Picture> pictures = ConverterPictures(fig, conv, response, spectra);
  const std::string table = ConverterTable(fig, conv, options.reportPath, pictures);
  if (!folder.Write(kTableFile, table, error) || !folder.Write(kJsonFile, ConverterJson(fig, conv), error) ||
      !folder.Write(kPageFile, ConverterHtml(fig, conv, pictures), error)) {
    return false;
  }
  for (const Picture& p : pictures) {
    if (!folder.Write(p.file, p.svg, error)) return false;
  }
  if (!folder.Commit(error)) return false;
  std::fputs(table.c_str(), stdout);
  return true;
}

}  // namespace

bool WriteReport(const RunSettings& options, std::string& error) {
  InputSound input;
  Figures fig;
  if (!OpenSignal(options, input, fig, error)) return false;
  if (options.rate != 0) return WriteConverterReport(options, input, fig, error);
  ConfiguredBank opened = OpenEffects(options, fig.analysedChannels);
  if (!opened.ok()) {
    error = opened.error;
    return false;
  }
  EffectBank& bank = *opened.bank;
  fig.pluginPath = opened.pluginPath;
  if (!bank.CheckCalls(error)) return false;
  if (!FigureSettings(options, opened, fig, error)) return false;

  // The folder is checked and made ready before the measurement, and filled only after it.
  StagedFolder folder;
  if (!folder.Create(options.reportPath, "the report", error)) return false;
  for (const std::string& name : ReportFileNames()) folder.Claim(name);

  Response response;
  Spectra spectra;
  if (!Measure(bank, input, fig, response, spectra, error)) return false;
  std::string table;
  if (!WriteFiles(folder, options.reportPath, fig, response, spectra, table, error)) return false;
  std::fputs(table.c_str(), stdout);
  return true;
}
