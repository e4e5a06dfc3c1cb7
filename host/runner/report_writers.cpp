// The report's writers (report_writers.h).
#include "host/runner/report_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "host/runner/svg_plot.h"
#include "tarvex_version.h"

namespace report {

namespace {

// Both pictures pass this same column count to ReduceForDrawing, so their curves are reduced
// alike.
constexpr int kPlotColumns = 1400;

// The attribute lets the compiler check each call's arguments against its format string (argument
// 1 is the format, the values start at 2). It sits on a separate declaration because GCC does not
// accept it on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf stops at the buffer's size: at most 511 characters and the terminator, with anything
  // longer cut off.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// "12.34 dB", or what an infinite figure means.
std::string DbText(double v, int decimals = 2) {
  // Positive infinity has to be tested before the isfinite check, which would catch it too;
  // negative infinity and NaN fall through to "not measured".
  if (std::isinf(v) && v > 0) return "no measurable image energy";
  if (!std::isfinite(v)) return "not measured";
  return Format("%.*f dB", decimals, v);
}

// JSON has no infinity or NaN, so those become null. 17 significant digits are enough to read back
// the identical double: 0.1 is written as 0.10000000000000001.
std::string JsonNumber(double v) { return std::isfinite(v) ? Format("%.17g", v) : "null"; }

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass the control character
  // test below; they are copied unchanged.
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

}  // namespace

std::string Table(const Figures& f, const std::string& folder) {
  std::string t;
  t += Format("tarvex-run report: \"%s\", up factor %d, %d taps, block %d\n", f.effectName.c_str(), f.upFactor,
              f.tapCount, f.blockLength);
  t += "  filter, from the effect's impulse response (frequencies as fractions of the output rate):\n";
  // Labels holding numbers are formatted by an inner call first, so that %-44s can pad the
  // finished label and keep the values in one column.
  t += Format("    %-44s %s\n", Format("passband ripple, 0 to %.4f", f.passbandEdge).c_str(),
              DbText(f.passbandRippleDb, 3).c_str());
  t += Format("    %-44s %s (smallest, relative to 0 Hz)\n",
              Format("image band attenuation, %.4f to %.4f", f.imageFrom, f.imageTo).c_str(),
              DbText(f.imageAttenuationDb).c_str());
  t += Format("    %-44s %s\n", "gain at 0 Hz", DbText(f.dcGainDb, 4).c_str());
  // Dividing by 2.0 keeps the half sample of an even tap count: 128 taps give 63.5, 127 give 63.0.
  t += Format("    %-44s %.3f output samples ((N - 1) / 2 = %.1f)\n", "group delay", f.groupDelay,
              (f.tapCount - 1) / 2.0);
  t += Format("    %-44s %lld samples, symmetric to %.1e of its peak\n", "impulse response",
              static_cast<long long>(f.impulseLength), f.symmetryDeviation);
  // The cast keeps the fraction of a second that an integer division could drop.
  t += Format("  demo signal, %d Hz stereo, %.3f s, up-sampled to %d Hz:\n", f.inputRate,
              static_cast<double>(f.demoFrames) / f.inputRate, f.outputRate);
  t += Format("    %-44s %s (tones %s, sweep %s)\n",
              Format("image rejection, energy above %d Hz", f.inputRate / 2).c_str(), DbText(f.rejectionDb, 1).c_str(),
              DbText(f.rejectionTonesDb, 1).c_str(), DbText(f.rejectionSweepDb, 1).c_str());
  t += Format("    %-44s %.4g output samples/s, real-time factor %.1f (stereo at %d Hz)\n", "throughput of Process",
              f.outputSamplesPerSecond, f.realTimeFactor, f.inputRate);
  // Joined with + and not through Format, so the folder's length is not bound by its buffer.
  t += "  pictures: " + folder + "/magnitude.svg, " + folder + "/spectra.svg\n";
  return t;
}

std::string Json(const Figures& f) {
  // Each value is already JSON text when it enters the array, and the loop below writes it as it
  // stands. A new text field must therefore go through JsonString, and a new double through
  // JsonNumber.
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
  };
  std::string j = "{\n";
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    // The comma is left off after the last field, since JSON allows no trailing one.
    j += std::string("  \"") + fields[i].first + "\": " + fields[i].second +
         (i + 1 < sizeof fields / sizeof fields[0] ? ",\n" : "\n");
  }
  return j + "}\n";
}

std::string MagnitudeSvg(const Figures& f, const Response& r) {
  Plot plot;
  plot.title = Format("Magnitude response: up factor %d, %d taps", f.upFactor, f.tapCount);
  plot.xLabel = "frequency (fraction of the output rate)";
  plot.yLabel = "magnitude (dB relative to 0 Hz)";
  plot.xMin = 0.0;
  plot.xMax = 0.5;
  plot.yMax = 10.0;
  // An infinite or NaN attenuation would give the axis no usable floor, so 100 dB stands in for
  // it.
  const double depth = std::isfinite(f.imageAttenuationDb) ? f.imageAttenuationDb : 100.0;
  // The floor lies at least 40 dB below the attenuation, rounded up to a multiple of 20 and kept
  // between 80 and 200: 95.3 dB gives 135.3, then 140, so the axis starts at -140. The cap of 200
  // wins over the margin.
  plot.yMin = -std::min(200.0, std::max(80.0, 20.0 * std::ceil((depth + 40.0) / 20.0)));
  plot.bands.push_back({0.0, f.passbandEdge, "passband", "#2ca02c"});
  plot.bands.push_back({f.imageFrom, f.imageTo, "first image band", "#d62728"});
  PlotSeries s{"|H(f)|, measured", "#1f77b4", {}, {}};
  ReduceForDrawing(r.f, r.db, plot.xMin, plot.xMax, kPlotColumns, s.x, s.y);
  plot.series.push_back(std::move(s));
  // The input's Nyquist frequency as a fraction of the output rate: 0.125 for an up factor of 4.
  plot.markers.push_back({0.5 / f.upFactor, "input Nyquist", "#9467bd"});
  return RenderSvg(plot);
}

std::string SpectraSvg(const Figures& f, const Spectra& sp) {
  Plot plot;
  plot.title = Format("Demo signal spectra: %d Hz in, %d Hz out (both channels)", f.inputRate, f.outputRate);
  plot.xLabel = "frequency (kHz)";
  plot.yLabel = "power (dB relative to a full-scale sine)";
  plot.xMin = 0.0;
  // Halves the rate and turns Hz into kHz in one division: 192000 Hz gives 96.
  plot.xMax = f.outputRate / 2000.0;
  // Starting from minus infinity leaves the peak non-finite when the spectra are empty or wholly
  // minus infinity, which selects the fixed top of 10 dB below.
  double peak = -std::numeric_limits<double>::infinity();
  for (double v : sp.outputDb) peak = std::max(peak, v);
  for (double v : sp.inputDb) peak = std::max(peak, v);
  // The next multiple of 10 at or above the peak, plus 10 dB of headroom: a peak of -6 gives 10, a
  // peak of 3 gives 20.
  plot.yMax = std::isfinite(peak) ? 10.0 * std::ceil(peak / 10.0) + 10.0 : 10.0;
  plot.yMin = plot.yMax - 200.0;
  std::vector<double> kHz;
  PlotSeries input{"input", "#ff7f0e", {}, {}}, output{"output", "#1f77b4", {}, {}};
  for (double hz : sp.inputHz) kHz.push_back(hz / 1000.0);
  ReduceForDrawing(kHz, sp.inputDb, plot.xMin, plot.xMax, kPlotColumns, input.x, input.y);
  // The buffer is reused, so it must be emptied first: otherwise the input's frequencies would
  // stay in front and no longer pair up with outputDb.
  kHz.clear();
  for (double hz : sp.outputHz) kHz.push_back(hz / 1000.0);
  ReduceForDrawing(kHz, sp.outputDb, plot.xMin, plot.xMax, kPlotColumns, output.x, output.y);
  plot.series.push_back(std::move(output));
  plot.series.push_back(std::move(input));
  plot.markers.push_back({f.inputRate / 2000.0, "input Nyquist", "#9467bd"});
  return RenderSvg(plot);
}

}  // namespace report
