// The report's shared wording (report_text.h).
#include "host/runner/report/report_text.h"

#include <cmath>
#include <vector>

#include "host/runner/system/text.h"

namespace report {

namespace {

// From a minute on, a length reads as a clock.
constexpr int kClockFromSeconds = 60;

}  // namespace

std::string DbText(double v, int decimals) {
  if (std::isinf(v) && v > 0) return "no measurable image energy";
  if (!std::isfinite(v)) return "not measured";
  return Format("%.*f dB", decimals, v);
}

// The mirror of DbText: here minus infinity, the level of a zero peak, has a meaning of its own,
// and plus infinity falls under "not measured".
std::string LevelText(double v) {
  if (std::isinf(v) && v < 0) return "silence";
  if (!std::isfinite(v)) return "not measured";
  return Format("%.2f dBFS", v);
}

// The cast comes before the division, so that the fraction survives: 110250 frames at 44100 Hz
// give 2.500 s, not 2.
std::string SecondsText(int64_t frames, int rate) { return Format("%.3f s", static_cast<double>(frames) / rate); }

// Exactly 60 s already counts as a clock: 2646000 frames at 44100 Hz are not below the limit.
std::string Duration(int64_t frames, int rate, bool clock) {
  const double seconds = static_cast<double>(frames) / rate;
  if (seconds < kClockFromSeconds && !clock) return SecondsText(frames, rate);
  // The cast drops the fraction and does not round, so 62.9 s is passed on as 62.
  return ClockText(static_cast<long long>(seconds));
}

std::string ChannelsText(int channels) { return Format("%d channel%s", channels, channels == 1 ? "" : "s"); }

// Three excerpts of 441000 frames from a 300 s file at 44100 Hz read "3 excerpts of 10.000 s
// each", then their starts, then "(30.000 s of 5:00)".
std::string PartText(const Figures& f) {
  std::string text;
  if (f.whole) {
    text = "all of it";
  } else {
    text = f.excerptStarts.size() == 1
               ? "1 excerpt of " + Duration(f.excerptFrames, f.inputRate) + " from its middle, starting at"
               : Format("%zu excerpts of %s each, spread evenly over it, starting at", f.excerptStarts.size(),
                        Duration(f.excerptFrames, f.inputRate).c_str());
    std::vector<std::string> starts;
    for (int64_t start : f.excerptStarts) {
      // The file's length decides on the clock, not the start itself, so that the starts in one
      // list share a form: frame 0 is a clock time in a five-minute file but "0.000 s" in a short
      // one.
      starts.push_back(Duration(start, f.inputRate, f.inputFrames >= int64_t{kClockFromSeconds} * f.inputRate));
    }
    text += " " + Join(starts);
    text += " (" + Duration(f.excerptFrames * static_cast<int64_t>(f.excerptStarts.size()), f.inputRate) + " of " +
            Duration(f.inputFrames, f.inputRate) + ")";
  }
  // Stands outside both branches, so a file measured whole can still read "all of it; channels 1
  // to 2 of 6".
  if (f.analysedChannels < f.inputChannels) {
    text += Format("; channels 1 to %d of %d", f.analysedChannels, f.inputChannels);
  }
  return text;
}

std::string NonFiniteText(const Figures& f) {
  std::vector<std::string> parts;
  if (f.nonFiniteInput > 0) {
    // The channel is stored counting from 0 and shown counting from 1; the frame is shown as
    // stored.
    parts.push_back(Format(
        "%lld input sample%s NaN or infinite, the first at %s (frame %lld) on channel %d",
        static_cast<long long>(f.nonFiniteInput), f.nonFiniteInput == 1 ? "" : "s",
        Duration(f.firstNonFiniteFrame, f.inputRate, f.inputFrames >= int64_t{kClockFromSeconds} * f.inputRate).c_str(),
        static_cast<long long>(f.firstNonFiniteFrame), f.firstNonFiniteChannel + 1));
  }
  if (f.nonFiniteOutput > 0) {
    parts.push_back(Format("%lld output sample%s not finite", static_cast<long long>(f.nonFiniteOutput),
                           f.nonFiniteOutput == 1 ? "" : "s"));
  }
  std::string text;
  // The separator goes in front of a part once there is text before it, so one part alone has none
  // and no parts give an empty string.
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

// The decimals fit the figure: ripple and gain at 0 Hz lie close to 0 dB and get three and four,
// the rejection gets one.
ShownFigures ShowFigures(const Figures& f) {
  ShownFigures shown;
  shown.passbandRipple = DbText(f.passbandRippleDb, 3);
  shown.imageAttenuation = DbText(f.imageAttenuationDb);
  shown.imagesAttenuation = DbText(f.imagesAttenuationDb);
  shown.dcGain = DbText(f.dcGainDb, 4);
  shown.rejection = DbText(f.rejectionDb, 1);
  shown.imagePeak = LevelText(f.imagePeakDbfs);
  shown.outputPeak = LevelText(f.outputPeakDbfs);
  // With NaN or infinite samples in the signal a count would mislead, so words take its place.
  shown.clipping = f.Poisoned()
                       ? "not measured (NaN or infinite samples)"
                       : Format("%lld output samples beyond full scale", static_cast<long long>(f.clippedSamples));
  return shown;
}

ShownConverter ShowConverter(const Figures& f, const ConverterFigures& c) {
  ShownConverter shown;
  const double fN = c.lowerNyquist;
  shown.passband90 = Format("%.4f dB (0 to %.0f Hz)", c.passband90Db, 0.90 * fN);
  shown.passband95 = Format("%.4f dB (0 to %.0f Hz)", c.passband95Db, 0.95 * fN);
  shown.flatTo = std::isfinite(c.flatTo)
                     ? Format("%.3f of the lower Nyquist frequency (%.0f Hz of %g Hz)", c.flatTo, c.flatTo * fN, fN)
                     : "not measured";
  // c.copy is tested first, because with equal rates no filter runs and the design's worst image
  // has no meaning.
  shown.designWorst =
      c.copy ? "none: equal rates copy the samples"
             : Format("%.2f dB at %.3f kHz (from %.3f kHz on)", c.designWorstDb, c.designWorstHz / 1000.0, fN / 1000.0);
  shown.measuredWorst = std::isfinite(c.measuredWorstDb)
                            ? Format("%.2f dB at %.3f kHz, from the tone at %.3f kHz", c.measuredWorstDb,
                                     c.measuredWorstHz / 1000.0, c.measuredWorstToneHz / 1000.0)
                            : "nothing measurable besides the tones";
  shown.thdn = std::isfinite(c.thdnDb) ? Format("%.1f dB", c.thdnDb) : "nothing measurable besides the tone";
  shown.dcGain = DbText(c.dcGainDb, 4);
  shown.delay = Format("%.3f output samples", c.delay);
  shown.length = Format("%lld frames for the %lld of the signal (%d / %d)", static_cast<long long>(c.outputFrames),
                        static_cast<long long>(f.inputFrames), c.up, c.down);
  // The peak is part of this string, so a reader sees how far the output went as well as how
  // often.
  shown.clipping = f.Poisoned() ? "not measured (NaN or infinite samples)"
                                : Format("%lld output samples beyond full scale (peak %s)",
                                         static_cast<long long>(f.clippedSamples), LevelText(f.outputPeakDbfs).c_str());
  return shown;
}

}  // namespace report
