// The report's writers (report_writers.h).
#include "host/runner/report/report_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "host/runner/report/svg_plot.h"
#include "host/runner/system/text.h"
#include "tarvex_version.h"

namespace report {

namespace {

// "12.34 dB", or what an infinite figure means.
std::string DbText(double v, int decimals = 2) {
  // Plus infinity must be tested before the general test, which would otherwise report it as "not
  // measured" along with NaN and minus infinity.
  if (std::isinf(v) && v > 0) return "no measurable image energy";
  if (!std::isfinite(v)) return "not measured";
  return Format("%.*f dB", decimals, v);
}

// JSON has no way to write NaN or infinity, so these become null and a reader of report.json must
// expect null in any field written through here. Seventeen significant digits let a double be read
// back exactly.
std::string JsonNumber(double v) { return std::isfinite(v) ? Format("%.17g", v) : "null"; }

// Adds the quotes itself and escapes what JSON forbids inside a string: the quote, the backslash
// and the control characters below 0x20. Other bytes pass unchanged, so UTF-8 text stays UTF-8.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // The unsigned type matters: where char is signed, a UTF-8 byte from 0x80 on would be negative,
  // pass the test for below 0x20 and be escaped as a control character.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += Format("\\u%04x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// "-3.10 dBFS", or what minus infinity means.
std::string LevelText(double v) {
  // Minus infinity is the level of a peak of zero, so it reads as silence; NaN and plus infinity
  // go to the next line.
  if (std::isinf(v) && v < 0) return "silence";
  if (!std::isfinite(v)) return "not measured";
  return Format("%.2f dBFS", v);
}

// "2.500 s", or as a clock ("1:02", "1:09:55") from a minute on or where clock is set (the times
// within a file of a minute or longer).
std::string Duration(int64_t frames, int rate, bool clock = false) {
  const double seconds = static_cast<double>(frames) / rate;
  // Below a minute the length keeps its milliseconds, unless the caller asks for a clock to match
  // other times in the same list.
  if (seconds < 60 && !clock) return Format("%.3f s", seconds);
  return ClockText(seconds);
}

// What was measured: the demo or the file, its channels, rate and length.
std::string SignalText(const Figures& f) {
  // The demo is recognised by its empty file name, the same test that Json, PageFigures, Pictures
  // and Html make.
  if (f.inputFile.empty()) {
    return Format("demo signal, %d Hz stereo, %.3f s, up-sampled to %d Hz", f.inputRate,
                  static_cast<double>(f.inputFrames) / f.inputRate, f.outputRate);
  }
  return Format("%s, %d channel%s at %d Hz, %s, up-sampled to %d Hz", f.inputFile.c_str(), f.inputChannels,
                f.inputChannels == 1 ? "" : "s", f.inputRate, Duration(f.inputFrames, f.inputRate).c_str(),
                f.outputRate);
}

// Which part was measured: all of it, or which excerpts, and which channels.
std::string PartText(const Figures& f) {
  std::string text;
  if (f.whole) {
    text = "all of it";
  } else {
    // One excerpt is described as lying in the middle, several as spread evenly; this only words
    // the choice, the starts themselves come from excerptStarts.
    text = f.excerptStarts.size() == 1
               ? "1 excerpt of " + Duration(f.excerptFrames, f.inputRate) + " from its middle, starting at"
               : Format("%zu excerpts of %s each, spread evenly over it, starting at", f.excerptStarts.size(),
                        Duration(f.excerptFrames, f.inputRate).c_str());
    for (size_t i = 0; i < f.excerptStarts.size(); ++i) {
      // The clock form depends on the length of the whole file, so an early start in a long file
      // is written like the later ones. The 60LL makes the product 64 bits wide, as the frame
      // count is.
      text += (i == 0 ? " " : ", ") + Duration(f.excerptStarts[i], f.inputRate, f.inputFrames >= 60LL * f.inputRate);
    }
    // The sum of the excerpts' lengths against the file's: three excerpts of 10 s from a 30 s file
    // give "(30.000 s of 30.000 s)".
    text += " (" + Duration(f.excerptFrames * static_cast<int64_t>(f.excerptStarts.size()), f.inputRate) + " of " +
            Duration(f.inputFrames, f.inputRate) + ")";
  }
  // Added after either wording above, since channels can be left out even when the whole length is
  // measured.
  if (f.analysedChannels < f.inputChannels) {
    text += Format("; channels 1 to %d of %d", f.analysedChannels, f.inputChannels);
  }
  return text;
}

}  // namespace

// Builds the text line by line with labels padded to 44 columns. Figures that can be infinite or
// NaN pass through DbText or LevelText, so that words and not "inf" or "nan" reach the reader.
std::string Table(const Figures& f, const std::string& folder, const std::vector<Picture>& pictures) {
  std::string t;
  t += Format("tarvex-run report: \"%s\", up factor %d, %d taps, block %d\n", f.effectName.c_str(), f.upFactor,
              f.tapCount, f.blockLength);
  t += "  filter, from the effect's impulse response (frequencies as fractions of the output rate):\n";
  t += Format("    %-44s %s\n", Format("passband ripple, 0 to %.4f", f.passbandEdge).c_str(),
              DbText(f.passbandRippleDb, 3).c_str());
  t += Format("    %-44s %s (smallest, relative to 0 Hz)\n",
              Format("image band attenuation, %.4f to %.4f", f.imageFrom, f.imageTo).c_str(),
              DbText(f.imageAttenuationDb).c_str());
  t += Format("    %-44s %s\n", "gain at 0 Hz", DbText(f.dcGainDb, 4).c_str());
  // The value in brackets is the delay of a symmetric filter with this many taps, to compare with
  // the one printed before it: 127 taps give 63.0, 128 give 63.5.
  t += Format("    %-44s %.3f output samples ((N - 1) / 2 = %.1f)\n", "group delay", f.groupDelay,
              (f.tapCount - 1) / 2.0);
  t += Format("    %-44s %lld samples, symmetric to %.1e of its peak\n", "impulse response",
              static_cast<long long>(f.impulseLength), f.symmetryDeviation);
  t += "  " + SignalText(f) + ":\n";
  if (!f.inputFile.empty()) t += "    part measured: " + PartText(f) + "\n";
  t += Format("    %-44s %s", Format("image rejection, energy above %d Hz", f.inputRate / 2).c_str(),
              DbText(f.rejectionDb, 1).c_str());
  // Completes the line begun above: the separate figures for tones and sweep where the first is
  // finite, or else just the newline.
  t += std::isfinite(f.rejectionTonesDb) ? Format(" (tones %s, sweep %s)\n", DbText(f.rejectionTonesDb, 1).c_str(),
                                                  DbText(f.rejectionSweepDb, 1).c_str())
                                         : std::string("\n");
  t += Format("    %-44s %s\n", "loudest image", LevelText(f.imagePeakDbfs).c_str());
  t += Format("    %-44s %s in, %s out\n", "peak level", LevelText(f.inputPeakDbfs).c_str(),
              LevelText(f.outputPeakDbfs).c_str());
  t +=
      Format("    %-44s %lld output samples beyond full scale\n", "clipping", static_cast<long long>(f.clippedSamples));
  t += Format("    %-44s %.4g output samples/s, real-time factor %.1f (%d channels at %d Hz)\n",
              "throughput of Process", f.outputSamplesPerSecond, f.realTimeFactor, f.analysedChannels, f.inputRate);
  t += "  page: " + folder + "/report.html\n  pictures:";
  // The separator goes before each name, a space for the first and a comma for the others, so
  // nothing trails after the last.
  for (size_t i = 0; i < pictures.size(); ++i) t += (i > 0 ? ", " : " ") + folder + "/" + pictures[i].file;
  t += "\n";
  return t;
}

// Collects each field as a name and its finished JSON text, then writes them in that order.
// PageFigures uses some of these names as keys in the page, so renaming a field here means
// renaming it there.
std::string Json(const Figures& f) {
  std::string starts = "[";
  for (size_t i = 0; i < f.excerptStarts.size(); ++i) starts += (i ? ", " : "") + std::to_string(f.excerptStarts[i]);
  starts += "]";
  // The second member goes into the output as it is, so it must already be valid JSON: strings go
  // through JsonString, floating-point values through JsonNumber, integers through to_string, and
  // `starts` is an array built above. A raw string here would break the document.
  const std::pair<const char*, std::string> fields[] = {
      {"version", JsonString(TARVEX_VERSION)},
      {"effect", JsonString(f.effectName)},
      {"plugin", JsonString(f.pluginPath)},
      {"up_factor", std::to_string(f.upFactor)},
      {"taps", std::to_string(f.tapCount)},
      {"block", std::to_string(f.blockLength)},
      {"input_rate_hz", std::to_string(f.inputRate)},
      {"output_rate_hz", std::to_string(f.outputRate)},
      {"passband_edge", JsonNumber(f.passbandEdge)},
      {"passband_ripple_db", JsonNumber(f.passbandRippleDb)},
      {"image_band_from", JsonNumber(f.imageFrom)},
      {"image_band_to", JsonNumber(f.imageTo)},
      {"image_attenuation_db", JsonNumber(f.imageAttenuationDb)},
      {"dc_gain_db", JsonNumber(f.dcGainDb)},
      {"impulse_response_length", std::to_string(f.impulseLength)},
      {"group_delay_samples", JsonNumber(f.groupDelay)},
      {"symmetry_centre_samples", JsonNumber(f.symmetryCentre)},
      {"symmetry_deviation", JsonNumber(f.symmetryDeviation)},
      {"demo_frames", std::to_string(f.demoFrames)},
      {"image_rejection_db", JsonNumber(f.rejectionDb)},
      {"image_rejection_tones_db", JsonNumber(f.rejectionTonesDb)},
      {"image_rejection_sweep_db", JsonNumber(f.rejectionSweepDb)},
      {"process_seconds", JsonNumber(f.processSeconds)},
      {"output_samples_per_second", JsonNumber(f.outputSamplesPerSecond)},
      {"realtime_factor", JsonNumber(f.realTimeFactor)},
      {"signal", JsonString(f.inputFile.empty() ? "demo" : "file")},
      {"input_file", JsonString(f.inputFile)},
      {"input_channels", std::to_string(f.inputChannels)},
      {"analysed_channels", std::to_string(f.analysedChannels)},
      {"input_frames", std::to_string(f.inputFrames)},
      {"analysed_whole", f.whole ? "true" : "false"},
      {"analysed_excerpts", std::to_string(f.excerptStarts.size())},
      {"excerpt_frames", std::to_string(f.excerptFrames)},
      {"excerpt_starts", starts},
      {"input_peak_dbfs", JsonNumber(f.inputPeakDbfs)},
      {"output_peak_dbfs", JsonNumber(f.outputPeakDbfs)},
      {"clipped_samples", std::to_string(f.clippedSamples)},
      {"image_peak_dbfs", JsonNumber(f.imagePeakDbfs)},
  };
  std::string j = "{\n";
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    // JSON allows no comma after the last member, so the last field gets a bare newline. The count
    // comes from the array's size, so a new field needs no change here.
    j += std::string("  \"") + fields[i].first + "\": " + fields[i].second +
         (i + 1 < sizeof fields / sizeof fields[0] ? ",\n" : "\n");
  }
  return j + "}\n";
}

namespace {

// The colours are shared by the plots so that a thing keeps its colour from one picture to the
// next, such as the Nyquist marker in three of them.
constexpr const char* kResponseColour = "#1f77b4";
constexpr const char* kInputColour = "#ff7f0e";
constexpr const char* kPassColour = "#2ca02c";
constexpr const char* kImageColour = "#d62728";
constexpr const char* kNyquistColour = "#9467bd";

double Kilo(double hz) { return hz / 1000.0; }

// The response's dB points in [0, to] (cycles per output sample) as kHz.
void ResponsePoints(const Figures& f, const Response& r, double to, std::vector<double>& kHz, std::vector<double>& db) {
  // Stops at the first frequency above `to`, so r.f must be in ascending order, and r.db must hold
  // a value for each entry of r.f. The points are appended, so the caller passes empty vectors.
  for (size_t k = 0; k < r.f.size() && r.f[k] <= to; ++k) {
    // The response's frequencies are fractions of the output rate: 0.25 at 88200 Hz becomes 22.05
    // kHz.
    kHz.push_back(Kilo(r.f[k] * f.outputRate));
    db.push_back(r.db[k]);
  }
}

// Draws the filter's gain from 0 Hz to half the output rate, with the passband and the first image
// band shaded from the same edges that the table prints.
std::string MagnitudeSvg(const Figures& f, const Response& r) {
  Plot plot;
  plot.id = "magnitude";
  plot.title = Format("Magnitude response, whole output band: up factor %d, %d taps", f.upFactor, f.tapCount);
  plot.xLabel = Format("frequency (kHz; output rate %g kHz)", Kilo(f.outputRate));
  plot.yLabel = "magnitude (dB relative to 0 Hz)";
  // Dividing by 2.0 keeps the half of an odd rate, which integer division would drop.
  plot.xMax = Kilo(f.outputRate / 2.0);
  plot.yMax = 10.0;
  // Deep enough to show the image bands' side lobes under the first band's attenuation.
  const double depth = std::isfinite(f.imageAttenuationDb) ? f.imageAttenuationDb : 100.0;
  // Leaves 40 dB under the attenuation, rounds up to a step of 20 and keeps the result from 80 to
  // 240: 83.2 dB gives 123.2, rounded up to 140, so the axis ends at -140 dB. An attenuation that
  // is not finite counts as 100 and ends there too.
  plot.yMin = -std::min(240.0, std::max(80.0, 20.0 * std::ceil((depth + 40.0) / 20.0)));
  plot.bands.push_back({0.0, Kilo(f.passbandEdge * f.outputRate), "passband", kPassColour});
  plot.bands.push_back(
      {Kilo(f.imageFrom * f.outputRate), Kilo(f.imageTo * f.outputRate), "first image band", kImageColour});
  std::vector<double> kHz, db;
  // 0.5 of the output rate is the output's Nyquist frequency, so the whole band is taken.
  ResponsePoints(f, r, 0.5, kHz, db);
  // The x limits must be set before this call, since the points are gathered into columns between
  // them. The curve then uses e.high alone, which keeps a narrow peak that thinning out the points
  // could miss.
  const Envelope e = ColumnEnvelope(kHz, db, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back({"|H(f)|, measured (largest per pixel column)", kResponseColour, e.x, e.high, {}, false});
  plot.markers.push_back({Kilo(f.inputRate / 2.0), "input Nyquist", kNyquistColour});
  return RenderSvg(plot);
}

// Draws the response on a scale fine enough for the ripple, which is far too small to see in
// MagnitudeSvg.
std::string PassbandSvg(const Figures& f, const Response& r) {
  Plot plot;
  plot.id = "passband";
  plot.title = Format("Passband, zoomed: up factor %d, %d taps", f.upFactor, f.tapCount);
  plot.xLabel = "frequency (kHz)";
  plot.yLabel = "magnitude (dB relative to 0 Hz)";
  // Goes 15 % past the edge so that the start of the fall is visible: an edge of 0.225 ends the
  // plot at 0.25875 of the output rate.
  const double to = f.passbandEdge * 1.15;
  plot.xMax = Kilo(to * f.outputRate);
  std::vector<double> kHz, db;
  ResponsePoints(f, r, to, kHz, db);
  // The y range from the passband alone; the fall beyond its edge leaves through the bottom.
  double lo = 0.0, hi = 0.0;
  // Because lo and hi start at 0, the 0 dB line stays inside the range even when the whole curve
  // lies on one side of it. Points that are not finite are passed over, as one of them would ruin
  // the range.
  for (size_t k = 0; k < db.size(); ++k) {
    const double v = db[k];
    if (std::isfinite(v) && kHz[k] <= Kilo(f.passbandEdge * f.outputRate)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // Room above the curve for the labels' rows, and a span of at least 0.02 dB.
  const double span = std::max(0.02, hi - lo);
  // With lo at -0.004 and hi at 0.006 the spread is 0.01, so the span becomes 0.02 and the limits
  // -0.006 and 0.013. Without the smallest span a perfectly flat curve would leave an axis of no
  // height.
  plot.yMin = lo - 0.1 * span;
  plot.yMax = hi + 0.35 * span;
  // Adjusts both limits in place, so it has to come after they are set and before the plot is
  // rendered.
  NiceRange(plot.yMin, plot.yMax, 8);
  // The 0.45 is fixed text while the kHz are computed from passbandEdge; the two agree as long as
  // the edge is 0.45 of the input rate, so a change of that fraction must reach this label and the
  // text in PageFigures.
  plot.bands.push_back({0.0, Kilo(f.passbandEdge * f.outputRate),
                        Format("passband, 0 to %g kHz (0.45 of the input rate)", Kilo(f.passbandEdge * f.outputRate)),
                        kPassColour});
  const Envelope e = ColumnEnvelope(kHz, db, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back({"|H(f)|, measured", kResponseColour, e.x, e.high, {}, false});
  plot.markers.push_back({Kilo(f.inputRate / 2.0), "input Nyquist", kNyquistColour});
  return RenderSvg(plot);
}

// Draws the taps against their index, scaled so that the largest magnitude is 1.
std::string ImpulseSvg(const Figures& f, const Response& r) {
  Plot plot;
  plot.id = "impulse";
  plot.title = Format("Impulse response: %lld taps", static_cast<long long>(r.taps.size()));
  plot.xLabel = "time (output samples)";
  plot.yLabel = "amplitude (relative to the peak)";
  double peak = 0.0;
  for (double v : r.taps) peak = std::max(peak, std::fabs(v));
  std::vector<double> n, y;
  for (size_t i = 0; i < r.taps.size(); ++i) {
    n.push_back(static_cast<double>(i));
    // Dividing by the largest magnitude keeps each tap's sign, so a negative peak becomes -1. When
    // all taps are zero the division is left out, as 0 / 0 would give NaN.
    y.push_back(peak > 0 ? r.taps[i] / peak : 0.0);
  }
  plot.xMin = 0.0;
  // The last index, but at least 1, so that one tap or none still leaves an axis with a width. The
  // size is cast before the subtraction, because an unsigned 0 minus 1 would wrap round to a huge
  // number.
  plot.xMax = std::max(1.0, static_cast<double>(r.taps.size()) - 1.0);
  double lo = 0.0, hi = 1.0;
  // Only the lower limit has to be searched for: after the scaling no value is above 1, where hi
  // already stands.
  for (double v : y) lo = std::min(lo, v);
  plot.yMin = lo - 0.05;
  plot.yMax = hi + 0.3;  // room for the labels
  NiceRange(plot.yMin, plot.yMax, 8);
  const Envelope e = ColumnEnvelope(n, y, plot.xMin, plot.xMax, kPlotColumns);
  // Fewer envelope points than taps means that some columns hold more than one tap, so a single
  // line through the taps could no longer show them all.
  const bool dense = e.x.size() < n.size();
  if (dense) {
    // The one series with a lower edge as well: taps swing to both sides of zero, and e.high alone
    // would hide the negative ones.
    plot.series.push_back({"taps (the range of each pixel column)", kResponseColour, e.x, e.high, e.low, false});
  } else {
    plot.series.push_back({"taps", kResponseColour, n, y, {}, n.size() <= 128});
  }
  // The x axis counts output samples from 0, as the delay does, so the marker needs no conversion:
  // a symmetric filter of 127 taps has it at 63.0, on the middle tap.
  plot.markers.push_back({f.groupDelay, Format("group delay %.1f", f.groupDelay), kNyquistColour});
  return RenderSvg(plot);
}

// The spectra up to `toHz`, with the images (everything above the input's Nyquist frequency)
// shaded.
std::string SpectraSvg(const Figures& f, const Spectra& sp, double toHz, const std::string& id,
                       const std::string& title) {
  // Pictures calls this for the whole band and again for a narrower one. The y range is taken from
  // the full spectra and not from the part up to `toHz`, so both pictures have the same vertical
  // scale and can be compared.
  Plot plot;
  plot.id = id;
  plot.title = title;
  plot.xLabel = "frequency (kHz)";
  plot.yLabel = "power (dB re a full-scale sine)";
  plot.xMax = Kilo(toHz);
  const double nyquist = f.inputRate / 2.0;
  // Both peaks start at minus infinity, so the first real value replaces them, and a peak that is
  // still infinite after the loop shows that there was nothing to find.
  double peak = -std::numeric_limits<double>::infinity(), imagePeak = peak;
  for (size_t k = 0; k < sp.outputDb.size(); ++k) {
    peak = std::max(peak, sp.outputDb[k]);
    // The margin of 0.1 % keeps the bin at the Nyquist frequency itself out of the images: at an
    // input rate of 44100 Hz they count from above 22072.05 Hz and not from 22050 Hz.
    if (sp.outputHz[k] > nyquist * 1.001) imagePeak = std::max(imagePeak, sp.outputDb[k]);
  }
  for (double v : sp.inputDb) peak = std::max(peak, v);
  // The peak is rounded up to a step of 10 with 20 dB of room above: -3.2 dB gives 0 and then a
  // top of 20 dB. Without a finite peak, as with empty or silent spectra, the top is 10 dB.
  plot.yMax = std::isfinite(peak) ? 10.0 * std::ceil(peak / 10.0) + 20.0 : 10.0;
  // Deep enough to show the images 30 dB under their peak, and at least 120 dB.
  plot.yMin = plot.yMax - 120.0;
  // With the top at 20 dB the axis ends at -100 dB; an image peak of -97 dB rounds down to -100
  // and moves the end to -130 dB.
  if (std::isfinite(imagePeak)) plot.yMin = std::min(plot.yMin, 10.0 * std::floor(imagePeak / 10.0) - 30.0);
  // The cap must come last, as it overrides the step before it: with the top at 20 dB the axis
  // never goes below -240 dB, however faint the images are, so the curves are not squeezed flat.
  plot.yMin = std::max(plot.yMin, plot.yMax - 260.0);
  plot.bands.push_back(
      {Kilo(nyquist), Kilo(f.outputRate / 2.0), "images (above the input's Nyquist frequency)", kImageColour});
  std::vector<double> kHz;
  for (double hz : sp.outputHz) kHz.push_back(Kilo(hz));
  const Envelope out = ColumnEnvelope(kHz, sp.outputDb, plot.xMin, plot.xMax, kPlotColumns);
  // The vector is used again for the input's frequencies; without the clear they would be added
  // behind the output's and no longer match inputDb.
  kHz.clear();
  for (double hz : sp.inputHz) kHz.push_back(Kilo(hz));
  const Envelope in = ColumnEnvelope(kHz, sp.inputDb, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back({"output", kResponseColour, out.x, out.high, {}, false});
  plot.series.push_back({"input", kInputColour, in.x, in.high, {}, false});
  plot.markers.push_back({Kilo(nyquist), "input Nyquist", kNyquistColour});
  return RenderSvg(plot);
}

// One row of the page's table of figures. The key must be a name that Json writes, since Html puts
// it into the row's data-key attribute; value and meaning are plain text that Html escapes.
struct PageFigure {
  const char* key;  // its name in report.json
  std::string name, value, meaning;
};

// Picks the figures worth explaining to a reader and words them as the table does. The order here
// is the order of the rows.
std::vector<PageFigure> PageFigures(const Figures& f) {
  // Samples of delay are counted at the output rate: 63 samples at 88200 Hz are 0.714 ms.
  const double delayMs = f.groupDelay / f.outputRate * 1000.0;
  return {
      {"passband_ripple_db", "Passband ripple", DbText(f.passbandRippleDb, 3),
       "How much the level of the wanted frequencies (up to 0.45 of the input rate) varies: the smaller, the more "
       "faithful."},
      {"image_attenuation_db", "First image band attenuation", DbText(f.imageAttenuationDb),
       "How far the filter pushes down the first copy of the input's spectrum that zero stuffing makes, around the "
       "input rate: the larger, the cleaner."},
      {"image_rejection_db", f.inputFile.empty() ? "Image rejection, demo signal" : "Image rejection, this file",
       DbText(f.rejectionDb, 1),
       "The output's energy below the input's Nyquist frequency over its energy above it (the images), on the "
       "signal measured."},
      {"image_peak_dbfs", "Loudest image", LevelText(f.imagePeakDbfs),
       "The strongest single frequency among the images, against a full-scale sine: below about -96 dBFS it is "
       "under the noise of a 16-bit file."},
      {"clipped_samples", "Clipping",
       Format("%lld output samples beyond full scale (peak %s)", static_cast<long long>(f.clippedSamples),
              LevelText(f.outputPeakDbfs).c_str()),
       "Output samples that an integer file cannot hold: the filter's overshoot can push a loud input past "
       "full scale."},
      {"group_delay_samples", "Group delay", Format("%.3f output samples (%.3f ms)", f.groupDelay, delayMs),
       "How late the output comes against the input, the same for every frequency."},
      {"dc_gain_db", "Gain at 0 Hz", DbText(f.dcGainDb, 4),
       "The level of a constant signal after the effect: 0 dB keeps it exactly."},
      {"realtime_factor", "Real-time factor", Format("%.1f", f.realTimeFactor),
       Format("How many times faster than real time the effect ran here (%d channel%s at the input rate, one thread).",
              f.analysedChannels, f.analysedChannels == 1 ? "" : "s")},
  };
}

}  // namespace

// The names a report can have, not those of one run: spectra-near.svg is listed here although
// Pictures makes it only above an up factor of 4. The list is kept by hand, so a file renamed or
// added elsewhere must be changed here too.
std::vector<std::string> ReportFileNames() {
  return {"report.txt",   "report.json", "report.html", "magnitude.svg",
          "passband.svg", "impulse.svg", "spectra.svg", "spectra-near.svg"};
}

// Renders each picture to SVG text in memory, together with its file name and caption. Table lists
// the pictures and Html shows them in the order they are added here.
std::vector<Picture> Pictures(const Figures& f, const Response& r, const Spectra& sp) {
  std::vector<Picture> pictures;
  pictures.push_back({"magnitude.svg",
                      "The filter's gain at every output frequency: flat in the passband, low over the image bands.",
                      MagnitudeSvg(f, r)});
  pictures.push_back(
      {"passband.svg", "The passband close up: its ripple is the spread of this curve.", PassbandSvg(f, r)});
  pictures.push_back({"impulse.svg",
                      "The output for a single input sample, divided by the up factor: the filter's taps.",
                      ImpulseSvg(f, r)});
  const std::string what = f.inputFile.empty() ? "Demo signal" : "File";
  const std::string channels =
      f.analysedChannels == 1 ? "one channel" : Format("%d channels summed", f.analysedChannels);
  // The literal after the condition is wrapped in std::string because the condition can yield a
  // plain literal, and two character pointers cannot be added.
  pictures.push_back({"spectra.svg",
                      (f.inputFile.empty() ? "The demo signal" : "The file (the part measured)") +
                          std::string(" before and after, over the whole output band; what lies in the shaded part "
                                      "is image."),
                      SpectraSvg(f, sp, f.outputRate / 2.0, "spectra",
                                 Format("%s spectra: %d Hz in, %d Hz out (%s)", what.c_str(), f.inputRate, f.outputRate,
                                        channels.c_str()))});
  // At an up factor of 4 the output's Nyquist frequency is twice the input rate, so a view up to
  // 2.5 times that rate would show nothing new. At 8 and 44100 Hz the whole band ends at 176.4 kHz
  // and this view at 110.25 kHz.
  if (f.upFactor > 4) {
    const double to = std::min(f.outputRate / 2.0, 2.5 * f.inputRate);
    pictures.push_back(
        {"spectra-near.svg",
         "The same spectra near the input's band: the first images, around the input rate and twice it.",
         SpectraSvg(f, sp, to, "spectra-near", Format("%s spectra, 0 to %g kHz", what.c_str(), Kilo(to)))});
  }
  return pictures;
}

// Makes a page that stands alone: the style sheet and the SVG text are written into it, so it
// needs none of the separate picture files. Names and values that come from outside go through
// MarkupEscape on their way in.
std::string Html(const Figures& f, const std::vector<Picture>& pictures) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += Format("<title>Tarvex quality report: up factor %d, %d taps</title>\n", f.upFactor, f.tapCount);
  // Appended as a plain literal and not through Format, so the percent signs in the widths need no
  // doubling.
  h += "<style>\n"
       "body { font-family: sans-serif; color: #222; background: #fafafa; margin: 0; }\n"
       "main { max-width: 900px; margin: 0 auto; padding: 16px 20px 40px; }\n"
       "h1 { font-size: 24px; margin: 8px 0 4px; }\n"
       "h2 { font-size: 18px; margin: 28px 0 8px; border-bottom: 1px solid #ccc; padding-bottom: 4px; }\n"
       "p.lead { margin: 4px 0 12px; color: #444; }\n"
       "table { border-collapse: collapse; width: 100%; background: white; }\n"
       "th, td { text-align: left; vertical-align: top; padding: 6px 10px; border-bottom: 1px solid #e4e4e4; }\n"
       "th { background: #f0f0f0; }\n"
       "td.value { font-variant-numeric: tabular-nums; }\n"
       "td.meaning { color: #555; }\n"
       "figure { margin: 18px 0; background: white; border: 1px solid #ddd; padding: 8px; }\n"
       "figure svg { display: block; max-width: 100%; height: auto; }\n"
       "figcaption { color: #444; padding: 6px 4px 2px; }\n"
       "</style>\n</head>\n<body>\n<main>\n";
  h += Format("<h1>Tarvex quality report: up factor %d, %d taps</h1>\n", f.upFactor, f.tapCount);
  // Only the file name is escaped, not the bold tags around it; escaping the joined string would
  // show the tags as text.
  h += std::string("<p class=\"lead\">What the effect does to ") +
       (f.inputFile.empty() ? "a signal" : "<b>" + MarkupEscape(f.inputFile) + "</b>") +
       " at these settings, measured by running it as a host does, block by block through the module.</p>\n";
  h += "<h2>Settings</h2>\n<table class=\"settings\">\n";
  // The values are plain text here. The loop below escapes both name and value, so escaping one
  // here would do it twice and show the entities to the reader.
  const std::pair<std::string, std::string> settings[] = {
      {"Version", TARVEX_VERSION},
      {"Effect", f.effectName},
      {"Module", f.pluginPath},
      {"Up factor", std::to_string(f.upFactor)},
      {"Filter taps", std::to_string(f.tapCount)},
      {"Host block", Format("%d samples", f.blockLength)},
      {"Signal", f.inputFile.empty()
                     ? Format("the demo signal, %.3f s stereo (tones on the left, a sweep on the right)",
                              static_cast<double>(f.inputFrames) / f.inputRate)
                     : Format("%s: %s, %d channel%s, %s", f.inputFile.c_str(), f.inputFormat.c_str(), f.inputChannels,
                              f.inputChannels == 1 ? "" : "s", Duration(f.inputFrames, f.inputRate).c_str())},
      {"Part measured", PartText(f)},
      {"Rates", Format("%d Hz in, %d Hz out", f.inputRate, f.outputRate)},
  };
  for (const auto& [name, value] : settings) {
    h += "<tr><th>" + MarkupEscape(name) + "</th><td>" + MarkupEscape(value) + "</td></tr>\n";
  }
  h += "</table>\n<h2>Figures</h2>\n<table class=\"figures\">\n";
  h += "<tr><th>Figure</th><th>Value</th><th>What it means</th></tr>\n";
  for (const PageFigure& p : PageFigures(f)) {
    // The key goes in unescaped, which holds as long as the keys in PageFigures are plain names
    // without quotes or markup.
    h += std::string("<tr data-key=\"") + p.key + "\"><td>" + MarkupEscape(p.name) + "</td><td class=\"value\">" +
         MarkupEscape(p.value) + "</td><td class=\"meaning\">" + MarkupEscape(p.meaning) + "</td></tr>\n";
  }
  h += "</table>\n<h2>Pictures</h2>\n";
  for (const Picture& p : pictures) {
    // The SVG goes in as it is, because it is markup for the browser to draw, so p.svg must be a
    // complete element that can stand inside a page. The caption is text and is escaped.
    h += "<figure>\n" + p.svg + "<figcaption>" + MarkupEscape(p.caption) + "</figcaption>\n</figure>\n";
  }
  h += "</main>\n</body>\n</html>\n";
  return h;
}

}  // namespace report
