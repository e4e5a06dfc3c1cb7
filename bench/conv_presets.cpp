// tarvex-conv-presets: the converter's presets as measured, printed as the Markdown table of
// README.md ("Converting: `--rate`"), which scripts/preset-table.sh puts between its markers and a
// test compares with this output. Each preset is measured at the conversions of kConversions by
// what `tarvex-run --report DIR -r HZ` measures (host/runner/report/converter_measurement.h),
// on the plan a conversion makes:
// - flat to: how far up the gain stays within +-0.01 dB of unit gain, from the design, as a
//   fraction of the lower Nyquist frequency: the least over the conversions, rounded down to 0.01;
// - down by at least: the loudest image or alias, from the design (every band from the lower
//   Nyquist frequency up to the Nyquist frequency of the polyphase taps' rate) and from tones near
//   the band's edge through the converter, whichever is louder: the least rejection over the
//   conversions, rounded down to a whole dB.
//
//   tarvex-conv-presets          prints the table
//   tarvex-conv-presets -v       and each conversion's figures on stderr
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/runner/convert/converter_stream.h"
#include "host/runner/report/converter_measurement.h"

namespace {

struct Conversion {
  int32_t in, out;
};
// Up and down, whole and rational, at the common rates (those tests/dsp/resample_test.cpp holds).
constexpr Conversion kConversions[] = {
    {44100, 48000}, {48000, 96000}, {44100, 88200}, {48000, 192000}, {44100, 96000}, {96000, 48000}, {48000, 44100},
};

struct Measured {
  double flatTo = 1.0;         // the least
  double rejectionDb = 1e300;  // the least
};

bool MeasurePreset(int32_t quality, bool verbose, Measured& m) {
  for (const Conversion& c : kConversions) {
    Converter converter;
    std::string error;
    report::ConverterFigures fig;
    report::Response response;
    if (!converter.Open(c.in, c.out, quality, error) ||
        !report::AnalyseConverter(converter.plan(), fig, response, error) ||
        !report::MeasureConverterTones(converter.plan(), fig, error)) {
      std::fprintf(stderr, "tarvex-conv-presets: %d -> %d Hz, %s: %s\n", c.in, c.out, kDspResampleQualityNames[quality],
                   error.c_str());
      return false;
    }
    const double rejection = -std::fmax(fig.designWorstDb, fig.measuredWorstDb);
    if (verbose) {
      std::fprintf(stderr, "%-7s %6d -> %6d Hz: flat to %.4f, design %.2f dB, tones %.2f dB, THD+N %.1f dB\n",
                   kDspResampleQualityNames[quality], c.in, c.out, fig.flatTo, fig.designWorstDb, fig.measuredWorstDb,
                   fig.thdnDb);
    }
    m.flatTo = std::fmin(m.flatTo, fig.flatTo);
    m.rejectionDb = std::fmin(m.rejectionDb, rejection);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc == 2 && std::strcmp(argv[1], "-v") == 0;
  if (argc > 2 || (argc == 2 && !verbose)) {
    std::fprintf(stderr, "usage: tarvex-conv-presets [-v]\n");
    return 2;
  }
  std::printf(
      "| Preset | Flat within ±0.01 dB to | Everything else (images, aliases) down by at least | "
      "What the summary promises |\n");
  std::printf("|---|---|---|---|\n");
  for (int32_t q = 0; q < DSP_RESAMPLE_QUALITY_COUNT; ++q) {
    Measured m;
    if (!MeasurePreset(q, verbose, m)) return 1;
    // Rounded down: what every conversion of the table reaches.
    const double flat = std::floor(m.flatTo * 100.0 + 1e-9) / 100.0;
    const int rejection = static_cast<int>(std::floor(m.rejectionDb));
    // The default's row names its edge at 44.1 kHz; the first row says what the fraction is of.
    char where[64] = "";
    if (q == DSP_RESAMPLE_HIGH) std::snprintf(where, sizeof where, " (%.1f kHz at 44.1 kHz)", flat * 22.05);
    if (q == 0) std::snprintf(where, sizeof where, " of the lower Nyquist frequency");
    char promised[64];
    std::snprintf(promised, sizeof promised, "%.2f, %d dB", PresetFlatFraction(q), PresetRejectionDb(q));
    std::printf("| `%s`%s | %.2f%s | %d dB | %s |\n", kDspResampleQualityNames[q],
                q == DSP_RESAMPLE_HIGH ? " (default)" : "", flat, where, rejection, promised);
  }
  return 0;
}
