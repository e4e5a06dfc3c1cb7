// The report's table (report_table.h).
#include "host/runner/report/report_table.h"

#include <cmath>

#include "host/runner/report/report_page.h"
#include "host/runner/report/report_text.h"
#include "host/runner/system/text.h"

namespace report {

namespace {

// What was measured: the demo or the file, its channels, rate and length.
std::string SignalText(const Figures& f) {
  // An empty inputFile stands for the demo. Its length goes through SecondsText and stays in
  // seconds, while a file's length goes through Duration and turns into a clock from 60 s on.
  if (f.inputFile.empty()) {
    return Format("demo signal, %d Hz stereo, %s, %s to %d Hz", f.inputRate,
                  SecondsText(f.inputFrames, f.inputRate).c_str(),
                  f.outputRate > f.inputRate ? "up-sampled" : "converted", f.outputRate);
  }
  // The verb follows from the rates alone: 44100 to 88200 Hz reads "up-sampled", while 48000 to
  // 44100 Hz, and equal rates too, read "converted".
  return Format("%s, %s at %d Hz, %s, %s to %d Hz", f.inputFile.c_str(), ChannelsText(f.inputChannels).c_str(),
                f.inputRate, Duration(f.inputFrames, f.inputRate).c_str(),
                f.outputRate > f.inputRate ? "up-sampled" : "converted", f.outputRate);
}

}  // namespace

// Appends one line per figure, with labels padded to 44 columns so that the values line up; a
// longer label is not cut but pushes its value right. Values that the page shows as well come
// ready worded from ShowFigures, so their wording is changed there and not here.
std::string Table(const Figures& f, const std::string& folder, const std::vector<Picture>& pictures) {
  const ShownFigures shown = ShowFigures(f);
  std::string t;
  t += Format("tarvex-run report: \"%s\", up factor %d, %d taps, block %d\n", f.effectName.c_str(), f.upFactor,
              f.tapCount, f.blockLength);
  t += "  filter, from the effect's impulse response (frequencies as fractions of the output rate):\n";
  // The inner Format puts the measured edge into the label, so that the outer one can pad the
  // finished label as a whole.
  t += Format("    %-44s %s\n", Format("passband ripple, 0 to %.4f", f.passbandEdge).c_str(),
              shown.passbandRipple.c_str());
  t += Format("    %-44s %s (smallest, relative to 0 Hz)\n",
              Format("image band attenuation, %.4f to %.4f", f.imageFrom, f.imageTo).c_str(),
              shown.imageAttenuation.c_str());
  t += Format("    %-44s %s (smallest, at %.4f)\n", Format("image attenuation, all above %.4f", f.imagesFrom).c_str(),
              shown.imagesAttenuation.c_str(), f.imagesWeakestAt);
  t += Format("    %-44s %s\n", "gain at 0 Hz", shown.dcGain.c_str());
  // Dividing by 2.0 keeps the half sample of an even tap count: 128 taps give 63.5, where integer
  // division would give 63.
  t += Format("    %-44s %.3f output samples ((N - 1) / 2 = %.1f)\n", "group delay", f.groupDelay,
              (f.tapCount - 1) / 2.0);
  // The inner Format's temporary string lives until the end of this whole statement, so its
  // c_str() is still valid when the outer Format reads it. Keeping that pointer in a variable for
  // a later statement would leave it dangling.
  t += Format(
      "    %-44s %.3f output samples (%s)\n", "delay of the output", f.outputDelay,
      f.aligned
          ? Format("aligned: the effect's first %lld outputs dropped", static_cast<long long>(f.alignedSkip)).c_str()
          : "--no-align: the filter's delay kept");
  t += Format("    %-44s %lld samples, symmetric to %.1e of its peak\n", "impulse response",
              static_cast<long long>(f.impulseLength), f.symmetryDeviation);
  t += "  " + SignalText(f) + ":\n";
  if (!f.inputFile.empty()) t += "    part measured: " + PartText(f) + "\n";
  // The note stands above the figures it explains; ShowFigures makes the same Poisoned() test to
  // replace the clipping count.
  if (f.Poisoned()) {
    t += "    not finite: " + NonFiniteText(f) +
         ": the levels, the clipping and the image figures are not measured, and the spectra leave out the "
         "segments that hold them\n";
  }
  t += Format("    %-44s %s", Format("image rejection, energy above %d Hz", f.inputRate / 2).c_str(),
              shown.rejection.c_str());
  // Ends the line begun above, which is why that one has no newline. The split into tones and
  // sweep is added where the tones figure is finite; otherwise the newline alone closes the line.
  t += std::isfinite(f.rejectionTonesDb) ? Format(" (tones %s, sweep %s)\n", DbText(f.rejectionTonesDb, 1).c_str(),
                                                  DbText(f.rejectionSweepDb, 1).c_str())
                                         : std::string("\n");
  t += Format("    %-44s %s\n", "loudest image", shown.imagePeak.c_str());
  t += Format("    %-44s %s in, %s out\n", "peak level", LevelText(f.inputPeakDbfs).c_str(), shown.outputPeak.c_str());
  t += Format("    %-44s %s\n", "clipping", shown.clipping.c_str());
  // Four significant digits are enough for a speed: 12345678 samples/s prints as 1.235e+07.
  t += Format("    %-44s %.4g output samples/s, real-time factor %.1f (%d channels at %d Hz)\n",
              "throughput of Process", f.outputSamplesPerSecond, f.realTimeFactor, f.analysedChannels, f.inputRate);
  std::vector<std::string> paths;
  // The pictures hold bare file names, so the folder is put before each, in the order of the
  // vector.
  for (const Picture& p : pictures) paths.push_back(folder + "/" + p.file);
  t += "  page: " + folder + "/" + kPageFile + "\n  pictures: " + Join(paths) + "\n";
  return t;
}

// Follows the layout of Table, but takes its filter figures from the converter's design and from
// tones sent through it. Both structs are needed: f holds the signal, its levels and the speed, c
// the converter's own figures.
std::string ConverterTable(const Figures& f, const ConverterFigures& c, const std::string& folder,
                           const std::vector<Picture>& pictures) {
  const ShownConverter shown = ShowConverter(f, c);
  std::string t;
  t += Format("tarvex-run report: converter, %d Hz to %d Hz\n", f.inputRate, f.outputRate);
  t += "  converter: " + c.description + "\n";
  // The grid's upper end is half the prototype's rate, the highest frequency that a response at
  // that rate has.
  t += Format("  response, from the design (a grid of %.3g Hz up to %.6g Hz):\n", c.gridHz, c.prototypeRate / 2);
  // The 0.90 here and the 0.95 below are fractions of the lower Nyquist frequency; ShowConverter
  // adds the same limits in Hz to the values.
  t += Format("    %-44s %s\n", "passband error to 0.90", shown.passband90.c_str());
  t += Format("    %-44s %s\n", "passband error to 0.95", shown.passband95.c_str());
  t += Format("    %-44s %s\n", "flat within +-0.01 dB to", shown.flatTo.c_str());
  t += Format("    %-44s %s\n", "images and aliases", shown.designWorst.c_str());
  t += Format("    %-44s %s\n", "gain at 0 Hz", shown.dcGain.c_str());
  t += "  through the converter:\n";
  t += Format("    %-44s %s\n", "images and aliases, tones near the edge", shown.measuredWorst.c_str());
  t += Format("    %-44s %s\n", Format("THD+N, %g Hz at -3 dBFS", c.thdnToneHz).c_str(), shown.thdn.c_str());
  t += Format("    %-44s %s\n", "delay of the output", shown.delay.c_str());
  t += "  " + SignalText(f) + ":\n";
  if (!f.inputFile.empty()) t += "    part measured: " + PartText(f) + "\n";
  // This table has no image figures taken from the signal, so the note names just the levels and
  // the clipping.
  if (f.Poisoned()) t += "    not finite: " + NonFiniteText(f) + ": the levels and the clipping are not measured\n";
  t += Format("    %-44s %s\n", "length of the output", shown.length.c_str());
  // ShownConverter has no member for the output's peak, so both levels are worded here.
  t += Format("    %-44s %s in, %s out\n", "peak level", LevelText(f.inputPeakDbfs).c_str(),
              LevelText(f.outputPeakDbfs).c_str());
  t += Format("    %-44s %s\n", "clipping", shown.clipping.c_str());
  t += Format("    %-44s %.4g output samples/s, real-time factor %.1f (%d channels at %d Hz)\n", "throughput",
              f.outputSamplesPerSecond, f.realTimeFactor, f.analysedChannels, f.inputRate);
  std::vector<std::string> paths;
  for (const Picture& p : pictures) paths.push_back(folder + "/" + p.file);
  t += "  page: " + folder + "/" + kPageFile + "\n  pictures: " + Join(paths) + "\n";
  return t;
}

}  // namespace report
