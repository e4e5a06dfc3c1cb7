// The report's pictures (report_pictures.h).
#include "host/runner/report/report_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/runner/report/svg_plot.h"
#include "host/runner/system/text.h"

namespace report {

namespace {

// Draws the measured response and spectra as SVG pictures. Each plot function chooses its axis
// ranges from the settings and data, converts frequencies to kHz, reduces the points to at most
// what the pixel columns can show through ColumnEnvelope, and adds bands and markers; Drawn then
// renders the plot and names its file after its id. The x range has to be set before
// ColumnEnvelope is called, as the columns are laid over it. Pictures takes a response in cycles
// per output sample, ConverterPictures one in Hz, so their responses cannot be exchanged.
constexpr const char* kResponseColour = "#1f77b4";
constexpr const char* kInputColour = "#ff7f0e";
// This colour and the image colour shade bands; the others draw curves and markers.
constexpr const char* kPassColour = "#2ca02c";
constexpr const char* kImageColour = "#d62728";
constexpr const char* kNyquistColour = "#9467bd";

// The pictures' ids: each is the id of its SVG element and, with ".svg", the name of its file.
constexpr const char* kMagnitudeId = "magnitude";
constexpr const char* kPassbandId = "passband";
constexpr const char* kImpulseId = "impulse";
constexpr const char* kSpectraId = "spectra";
constexpr const char* kSpectraNearId = "spectra-near";

double Kilo(double hz) { return hz / 1000.0; }

// Keeps the order and the length, so that the result still pairs index by index with its list of
// dB values.
std::vector<double> KiloAll(const std::vector<double>& hz) {
  std::vector<double> kHz;
  for (double v : hz) kHz.push_back(Kilo(v));
  return kHz;
}

// Leaves the ranges at Plot's own defaults. The callers then set xMax and the y range, and apart
// from ImpulsePlot they rely on the default xMin.
Plot NewPlot(const std::string& id, const std::string& title, const std::string& xLabel, const std::string& yLabel) {
  Plot plot;
  plot.id = id;
  plot.title = title;
  plot.xLabel = xLabel;
  plot.yLabel = yLabel;
  return plot;
}

// Dividing by 2.0 rather than 2 keeps the half of an odd rate: 11025 Hz gives 5.5125 kHz. The
// position is in kHz, so the marker fits only plots with a kHz axis.
PlotMarker InputNyquist(const Figures& f) { return {Kilo(f.inputRate / 2.0), "input Nyquist", kNyquistColour}; }

// The band from 0 Hz to the passband's edge.
PlotBand Passband(const Figures& f, const std::string& label) {
  // passbandEdge is a fraction of the output rate, not of the input's: at 48000 Hz in and 96000 Hz
  // out, an edge of 0.225 lies at 21.6 kHz, which is 0.45 of the input rate.
  return {0.0, Kilo(f.passbandEdge * f.outputRate), label, kPassColour};
}

// The response's dB points in [0, to] (cycles per output sample) as kHz.
void ResponsePoints(const Figures& f, const Response& r, double to, std::vector<double>& kHz, std::vector<double>& db) {
  // Stops at the first frequency above `to`, so r.f must be in ascending order. Points are
  // appended in pairs and the lists are not cleared, so callers pass empty ones.
  for (size_t k = 0; k < r.f.size() && r.f[k] <= to; ++k) {
    kHz.push_back(Kilo(r.f[k] * f.outputRate));
    db.push_back(r.db[k]);
  }
}

Plot MagnitudePlot(const Figures& f, const Response& r) {
  Plot plot = NewPlot(
      kMagnitudeId, Format("Magnitude response, whole output band: up factor %d, %d taps", f.upFactor, f.tapCount),
      Format("frequency (kHz; output rate %g kHz)", Kilo(f.outputRate)), "magnitude (dB relative to 0 Hz)");
  plot.xMax = Kilo(f.outputRate / 2.0);
  plot.yMax = 10.0;
  // Deep enough to show the image bands' side lobes under the first band's attenuation.
  const double depth = std::isfinite(f.imageAttenuationDb) ? f.imageAttenuationDb : 100.0;
  // Leaves 40 dB under the attenuation, rounds up to a multiple of 20 and keeps the result between
  // 80 and 240. An attenuation of 75.3 dB gives 115.3, hence an axis down to -120 dB; one that is
  // not finite counts as 100 and gives -140 dB.
  plot.yMin = -std::min(240.0, std::max(80.0, 20.0 * std::ceil((depth + 40.0) / 20.0)));
  plot.bands.push_back(Passband(f, "passband"));
  plot.bands.push_back(
      {Kilo(f.imageFrom * f.outputRate), Kilo(f.imageTo * f.outputRate), "first image band", kImageColour});
  std::vector<double> kHz, db;
  ResponsePoints(f, r, 0.5, kHz, db);
  // Taking the highest value of each column keeps narrow side lobes visible; picking single points
  // could miss their tops and make the filter look better than it is.
  const Envelope e = ColumnEnvelope(kHz, db, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back({"|H(f)|, measured (largest per pixel column)", kResponseColour, e.x, e.high, {}, false});
  plot.markers.push_back(InputNyquist(f));
  return plot;
}

Plot PassbandPlot(const Figures& f, const Response& r) {
  Plot plot = NewPlot(kPassbandId, Format("Passband, zoomed: up factor %d, %d taps", f.upFactor, f.tapCount),
                      "frequency (kHz)", "magnitude (dB relative to 0 Hz)");
  // Reaches 15 % past the edge, so that the start of the filter's fall is in the picture.
  const double to = f.passbandEdge * 1.15;
  plot.xMax = Kilo(to * f.outputRate);
  std::vector<double> kHz, db;
  ResponsePoints(f, r, to, kHz, db);
  // The y range from the passband alone; the fall beyond its edge leaves through the bottom.
  double lo = 0.0, hi = 0.0;
  // lo and hi start at 0, which keeps the 0 dB line in range even if the whole curve lies on one
  // side of it. Values that are not finite are passed over, since a single minus infinity would
  // ruin the axis.
  for (size_t k = 0; k < db.size(); ++k) {
    const double v = db[k];
    if (std::isfinite(v) && kHz[k] <= Kilo(f.passbandEdge * f.outputRate)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  // Room above the curve for the labels' rows, and a span of at least 0.02 dB.
  const double span = std::max(0.02, hi - lo);
  // For a curve from -0.004 to 0.006 dB the span is raised from 0.01 to 0.02, which gives -0.006
  // to 0.013 before NiceRange adjusts both ends.
  plot.yMin = lo - 0.1 * span;
  plot.yMax = hi + 0.35 * span;
  NiceRange(plot.yMin, plot.yMax, 8);
  plot.bands.push_back(
      Passband(f, Format("passband, 0 to %g kHz (0.45 of the input rate)", Kilo(f.passbandEdge * f.outputRate))));
  const Envelope e = ColumnEnvelope(kHz, db, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back({"|H(f)|, measured", kResponseColour, e.x, e.high, {}, false});
  plot.markers.push_back(InputNyquist(f));
  return plot;
}

Plot ImpulsePlot(const Figures& f, const Response& r) {
  Plot plot = NewPlot(kImpulseId, Format("Impulse response: %lld taps", static_cast<long long>(r.taps.size())),
                      "time (output samples)", "amplitude (relative to the peak)");
  // The peak is the largest absolute value, so a filter whose strongest tap is negative keeps its
  // sign and reaches -1. If all taps are zero, or there are none, the peak stays 0 and the
  // division below is skipped.
  double peak = 0.0;
  for (double v : r.taps) peak = std::max(peak, std::fabs(v));
  std::vector<double> n, y;
  for (size_t i = 0; i < r.taps.size(); ++i) {
    n.push_back(static_cast<double>(i));
    y.push_back(peak > 0 ? r.taps[i] / peak : 0.0);
  }
  plot.xMin = 0.0;
  // The size becomes a double before 1 is subtracted, because an unsigned 0 - 1 would wrap to a
  // huge number. The minimum of 1 keeps the axis from having no width with one tap or none.
  plot.xMax = std::max(1.0, static_cast<double>(r.taps.size()) - 1.0);
  // After the scaling no tap exceeds 1, so the top is fixed and only the bottom has to be searched
  // for.
  double lo = 0.0, hi = 1.0;
  for (double v : y) lo = std::min(lo, v);
  plot.yMin = lo - 0.05;
  plot.yMax = hi + 0.3;  // room for the labels
  NiceRange(plot.yMin, plot.yMax, 8);
  const Envelope e = ColumnEnvelope(n, y, plot.xMin, plot.xMax, kPlotColumns);
  // Fewer envelope points than taps means that some columns hold several taps. Their low and high
  // are then both drawn, as the highs alone would hide the negative lobes; otherwise each tap is
  // plotted at its own value.
  const bool dense = e.x.size() < n.size();
  if (dense) {
    plot.series.push_back({"taps (the range of each pixel column)", kResponseColour, e.x, e.high, e.low, false});
  } else {
    plot.series.push_back({"taps", kResponseColour, n, y, {}, n.size() <= 128});
  }
  // The delay is in output samples, the unit of this x axis, and may fall between two taps: 64
  // symmetric taps give 31.5.
  plot.markers.push_back({f.groupDelay, Format("group delay %.1f", f.groupDelay), kNyquistColour});
  return plot;
}

// The spectra up to `toHz`, with the images (everything above the input's Nyquist frequency)
// shaded.
Plot SpectraPlot(const Figures& f, const Spectra& sp, double toHz, const std::string& id, const std::string& title) {
  Plot plot = NewPlot(id, title, "frequency (kHz)", "power (dB re a full-scale sine)");
  plot.xMax = Kilo(toHz);
  const double nyquist = f.inputRate / 2.0;
  // Both start at minus infinity, so a spectrum without points, or without any above the input's
  // Nyquist frequency, is recognised below by its peak not being finite.
  double peak = -std::numeric_limits<double>::infinity(), imagePeak = peak;
  for (size_t k = 0; k < sp.outputDb.size(); ++k) {
    peak = std::max(peak, sp.outputDb[k]);
    // The margin of 0.1 % keeps a point at the Nyquist frequency itself from counting as an image:
    // for 48000 Hz in, images count from above 24024 Hz.
    if (sp.outputHz[k] > nyquist * 1.001) imagePeak = std::max(imagePeak, sp.outputDb[k]);
  }
  // The input's curve shares the axis, so its peak must fit under the top as well.
  for (double v : sp.inputDb) peak = std::max(peak, v);
  // Rounds up to the next 10 dB and adds 20 dB of headroom: a peak of -3.2 dB gives a top of 20
  // dB, and so a first bottom of -100 dB.
  plot.yMax = std::isfinite(peak) ? 10.0 * std::ceil(peak / 10.0) + 20.0 : 10.0;
  // Deep enough to show the images 30 dB under their peak, and at least 120 dB.
  plot.yMin = plot.yMax - 120.0;
  // An image peak of -95 dB is rounded down to -100 and lowered by 30, which moves that bottom to
  // -130 dB. The minimum means that strong images never make the axis shallower.
  if (std::isfinite(imagePeak)) plot.yMin = std::min(plot.yMin, 10.0 * std::floor(imagePeak / 10.0) - 30.0);
  // This limit comes last so that it wins over the image rule: extremely weak images cannot
  // stretch the axis beyond 260 dB and flatten the curves.
  plot.yMin = std::max(plot.yMin, plot.yMax - 260.0);
  // Coming down in rate, the output's band holds no image.
  if (f.outputRate > f.inputRate) {
    plot.bands.push_back(
        {Kilo(nyquist), Kilo(f.outputRate / 2.0), "images (above the input's Nyquist frequency)", kImageColour});
  }
  // Input and output have their own frequency lists, so each is reduced separately, over the same
  // columns.
  const Envelope out = ColumnEnvelope(KiloAll(sp.outputHz), sp.outputDb, plot.xMin, plot.xMax, kPlotColumns);
  const Envelope in = ColumnEnvelope(KiloAll(sp.inputHz), sp.inputDb, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back({"output", kResponseColour, out.x, out.high, {}, false});
  plot.series.push_back({"input", kInputColour, in.x, in.high, {}, false});
  plot.markers.push_back(InputNyquist(f));
  return plot;
}

// The converter's response up to `toHz` (r in Hz): the passband of its preset, and from the lower
// Nyquist frequency on what an image or alias keeps.
Plot ConverterResponsePlot(const Figures& f, const ConverterFigures& c, const Response& r, double toHz, bool zoomed,
                           const std::string& id, const std::string& title) {
  Plot plot =
      NewPlot(id, title, Format("frequency (kHz; %d Hz in, %d Hz out)", f.inputRate, f.outputRate), "gain (dB)");
  plot.xMax = Kilo(toHz);
  std::vector<double> kHz, db;
  // The frequencies are already in Hz here, so ResponsePoints, which multiplies by the output
  // rate, would not fit. As there, they must ascend, because the loop ends at the first one beyond
  // toHz.
  for (size_t k = 0; k < r.f.size() && r.f[k] <= toHz; ++k) {
    kHz.push_back(Kilo(r.f[k]));
    db.push_back(r.db[k]);
  }
  // The preset's passband is a fraction of the lower Nyquist frequency: 0.90 of 22050 Hz ends at
  // 19845 Hz.
  const double fN = c.lowerNyquist, pass = c.flatFraction * fN;
  plot.markers.push_back({Kilo(fN), "lower Nyquist", kNyquistColour});
  if (zoomed) {
    // The passband close up: the y range from the passband alone.
    double lo = 0.0, hi = 0.0;
    // Only points inside the preset's passband count; the steep fall after it would otherwise
    // squeeze the ripple into a flat line.
    for (size_t k = 0; k < db.size(); ++k) {
      if (std::isfinite(db[k]) && kHz[k] <= Kilo(pass)) {
        lo = std::min(lo, db[k]);
        hi = std::max(hi, db[k]);
      }
    }
    // The flat band's tolerance, +-0.01 dB, in view.
    lo = std::min(lo, -0.01);
    // Together with the line above, this makes the span at least 0.02 dB, so it needs no minimum
    // of its own as in PassbandPlot. A curve well within the tolerance gets -0.012 to 0.017 dB
    // before NiceRange.
    hi = std::max(hi, 0.01);
    const double span = hi - lo;
    plot.yMin = lo - 0.1 * span;
    plot.yMax = hi + 0.35 * span;
    NiceRange(plot.yMin, plot.yMax, 8);
    // Removes the lower Nyquist marker added above, which belongs to the whole-band picture only.
    plot.markers.clear();
    plot.bands.push_back(
        {0.0, Kilo(pass), Format("passband of '%s', 0 to %g kHz", c.quality.c_str(), Kilo(pass)), kPassColour});
  } else {
    plot.yMax = 10.0;
    // designWorstDb is a level below 0 dB, so its sign is turned to get a depth, unlike the
    // positive attenuation in MagnitudePlot. A worst level of -110.2 dB gives 150.2, rounded up to
    // an axis down to -160 dB.
    const double depth = std::isfinite(c.designWorstDb) ? -c.designWorstDb : 100.0;
    plot.yMin = -std::min(240.0, std::max(80.0, 20.0 * std::ceil((depth + 40.0) / 20.0)));
    plot.bands.push_back({0.0, Kilo(pass), "passband", kPassColour});
    // With equal rates toHz is fN itself, and the band would have no width.
    if (toHz > fN) plot.bands.push_back({Kilo(fN), Kilo(toHz), "images and aliases", kImageColour});
  }
  const Envelope e = ColumnEnvelope(kHz, db, plot.xMin, plot.xMax, kPlotColumns);
  plot.series.push_back(
      {"|H(f)| / L, from the design (largest per pixel column)", kResponseColour, e.x, e.high, {}, false});
  return plot;
}

// The picture of a plot: its file named by the plot's id.
Picture Drawn(const Plot& plot, const std::string& caption) { return {plot.id + ".svg", caption, RenderSvg(plot)}; }

}  // namespace

// Covers both kinds of report, because the converter's pictures reuse three of these ids. It is
// not a list of what a given run drew: the near spectra appear only above kNearSpectraAbove, and
// the converter draws no impulse response.
std::vector<std::string> PictureFileNames() {
  std::vector<std::string> names;
  for (const char* id : {kMagnitudeId, kPassbandId, kImpulseId, kSpectraId, kSpectraNearId}) {
    names.push_back(std::string(id) + ".svg");
  }
  return names;
}

// The order of the pushes is the order of the pictures on the page. r must be in cycles per output
// sample, as ResponsePoints expects.
std::vector<Picture> Pictures(const Figures& f, const Response& r, const Spectra& sp) {
  std::vector<Picture> pictures;
  pictures.push_back(
      Drawn(MagnitudePlot(f, r),
            "The filter's gain at every output frequency: flat in the passband, low over the image bands."));
  pictures.push_back(Drawn(PassbandPlot(f, r), "The passband close up: its ripple is the spread of this curve."));
  pictures.push_back(
      Drawn(ImpulsePlot(f, r), "The output for a single input sample, divided by the up factor: the filter's taps."));
  const std::string what = f.inputFile.empty() ? "Demo signal" : "File";
  const std::string channels =
      f.analysedChannels == 1 ? "one channel" : Format("%d channels summed", f.analysedChannels);
  pictures.push_back(Drawn(
      SpectraPlot(
          f, sp, f.outputRate / 2.0, kSpectraId,
          Format("%s spectra: %d Hz in, %d Hz out (%s)", what.c_str(), f.inputRate, f.outputRate, channels.c_str())),
      (f.inputFile.empty() ? "The demo signal" : "The file (the part measured)") +
          std::string(" before and after, over the whole output band; what lies in the shaded part is image.") +
          (f.Poisoned() ? " The segments holding NaN or infinite samples are left out." : "")));
  if (f.upFactor > kNearSpectraAbove) {
    // 2.5 times the input rate takes in the images around the input rate and around twice it: at
    // 48000 Hz and a factor of 8 the picture ends at 120 kHz instead of 192. The minimum keeps it
    // within the output's band.
    const double to = std::min(f.outputRate / 2.0, 2.5 * f.inputRate);
    pictures.push_back(
        Drawn(SpectraPlot(f, sp, to, kSpectraNearId, Format("%s spectra, 0 to %g kHz", what.c_str(), Kilo(to))),
              "The same spectra near the input's band: the first images, around the input rate and twice it."));
  }
  return pictures;
}

std::vector<Picture> ConverterPictures(const Figures& f, const ConverterFigures& c, const Response& r,
                                       const Spectra& sp) {
  std::vector<Picture> pictures;
  // Half the higher of the two rates. From 96000 Hz to 44100 Hz that is 48 kHz, well beyond the
  // output's own 22.05 kHz.
  const double top = std::max(f.inputRate, f.outputRate) / 2.0;
  pictures.push_back(Drawn(
      ConverterResponsePlot(
          f, c, r, top, false, kMagnitudeId,
          Format("Converter's response, 0 to %g kHz: %s, %d / %d", Kilo(top), c.quality.c_str(), c.up, c.down)),
      "The gain a tone keeps, from the converter's taps: flat in the passband; from the lower Nyquist frequency on, "
      "how far an image or alias of the input is pushed down."));
  // Shows 15 % more than the preset's passband, but no more than the whole band: 0.90 of 22050 Hz
  // gives a limit of about 22.8 kHz.
  pictures.push_back(Drawn(ConverterResponsePlot(f, c, r, std::min(top, 1.15 * c.flatFraction * c.lowerNyquist), true,
                                                 kPassbandId, Format("Passband, zoomed: %s", c.quality.c_str())),
                           "The passband close up: its error is this curve's distance from 0 dB."));
  const std::string what = f.inputFile.empty() ? "Demo signal" : "File";
  const std::string channels =
      f.analysedChannels == 1 ? "one channel" : Format("%d channels summed", f.analysedChannels);
  // Coming down in rate, over the input's band too: what the converter removed shows.
  pictures.push_back(Drawn(SpectraPlot(f, sp, top, kSpectraId,
                                       Format("%s spectra: %d Hz in, %d Hz out (%s)", what.c_str(), f.inputRate,
                                              f.outputRate, channels.c_str())),
                           (f.inputFile.empty() ? "The demo signal" : "The file (the part measured)") +
                               std::string(" before and after the converter, over the whole band of the higher rate.") +
                               (f.outputRate > f.inputRate ? " What lies in the shaded part is image." : "") +
                               (f.Poisoned() ? " The segments holding NaN or infinite samples are left out." : "")));
  return pictures;
}

}  // namespace report
