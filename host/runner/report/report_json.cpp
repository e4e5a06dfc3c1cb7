// The report's figures as JSON (report_json.h).
#include "host/runner/report/report_json.h"

#include <cmath>
#include <utility>
#include <vector>

#include "host/runner/system/text.h"
#include "tarvex_version.h"

namespace report {

namespace {

// JSON has no notation for NaN or infinity, so such a figure becomes null and the document still
// parses. Seventeen significant digits are enough for a reader to get back exactly the same
// double, at the price of texts like 0.10000000000000001 for 0.1.
std::string JsonNumber(double v) { return std::isfinite(v) ? Format("%.17g", v) : "null"; }

// Returns the text with its surrounding quotes, ready to stand as a value. Only what JSON demands
// is escaped: the quote, the backslash and the control bytes below 0x20.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // The bytes must be read as unsigned: where char is signed, a UTF-8 byte of 0x80 or more would
  // be negative, pass the test for control bytes below and be escaped wrongly.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      // The backslash goes first and the character itself follows, so a"b is written as "a\"b".
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += Format("\\u%04x", c);
    } else {
      // Bytes of 0x80 and above are copied singly and unchanged, so multi-byte UTF-8 characters
      // come through whole.
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

using Fields = std::vector<std::pair<const char*, std::string>>;

// One JSON object of the fields, one a line, in their order.
std::string Object(const Fields& fields) {
  // The values are pasted in as they are, so each must already be valid JSON: a number, true,
  // false, null, an array or the result of JsonString. The keys are not escaped either, and a key
  // given twice would be written twice.
  std::string j = "{\n";
  for (size_t i = 0; i < fields.size(); ++i) {
    // JSON allows no comma after the last field. Comparing i + 1 with the size, rather than i with
    // the size less one, avoids unsigned wraparound.
    j += std::string("  \"") + fields[i].first + "\": " + fields[i].second + (i + 1 < fields.size() ? ",\n" : "\n");
  }
  return j + "}\n";
}

// The signal measured and the part of it, its levels, and the time spent on it.
Fields SignalFields(const Figures& f) {
  // The starts stay unquoted decimal texts, so the array holds numbers.
  std::vector<std::string> starts;
  for (int64_t start : f.excerptStarts) starts.push_back(std::to_string(start));
  // An empty inputFile marks the demo, since OpenSignal sets it only for a named file. The clipped
  // count is null when Poisoned() holds, so that it can't be taken for a real count. A negative
  // first frame or channel means none was found and gives null; otherwise the channel is counted
  // from 1 (index 0 is written as 1), while the frame is written as stored.
  return {
      {"signal", JsonString(f.inputFile.empty() ? "demo" : "file")},
      {"input_file", JsonString(f.inputFile)},
      {"input_channels", std::to_string(f.inputChannels)},
      {"analysed_channels", std::to_string(f.analysedChannels)},
      {"input_frames", std::to_string(f.inputFrames)},
      {"analysed_whole", f.whole ? "true" : "false"},
      {"analysed_excerpts", std::to_string(f.excerptStarts.size())},
      {"excerpt_frames", std::to_string(f.excerptFrames)},
      {"excerpt_starts", "[" + Join(starts) + "]"},
      {"input_peak_dbfs", JsonNumber(f.inputPeakDbfs)},
      {"output_peak_dbfs", JsonNumber(f.outputPeakDbfs)},
      {"clipped_samples", f.Poisoned() ? "null" : std::to_string(f.clippedSamples)},
      {"image_peak_dbfs", JsonNumber(f.imagePeakDbfs)},
      {"non_finite_samples", std::to_string(f.nonFiniteInput)},
      {"non_finite_first_frame", f.firstNonFiniteFrame < 0 ? "null" : std::to_string(f.firstNonFiniteFrame)},
      {"non_finite_first_channel", f.firstNonFiniteChannel < 0 ? "null" : std::to_string(f.firstNonFiniteChannel + 1)},
      {"non_finite_output_samples", std::to_string(f.nonFiniteOutput)},
  };
}

}  // namespace

// Needs both structures filled: WriteConverterReport calls it after AnalyseConverter,
// MeasureConverterTones and MeasureConvertedSignal, the last of which also supplies
// c.outputFrames. The "job" key appears only here, so a reader can tell this report from the one
// Json writes. For a plain copy, stages and phases are given as 0 whatever c holds.
std::string ConverterJson(const Figures& f, const ConverterFigures& c) {
  std::vector<std::string> edges;
  for (double hz : c.edgeTones) edges.push_back(JsonNumber(hz));
  Fields fields = {
      {"version", JsonString(TARVEX_VERSION)},
      {"job", JsonString("rate")},
      {"converter", JsonString(c.description)},
      {"quality", JsonString(c.quality)},
      {"input_rate_hz", std::to_string(f.inputRate)},
      {"output_rate_hz", std::to_string(f.outputRate)},
      {"up", std::to_string(c.up)},
      {"down", std::to_string(c.down)},
      {"stages", std::to_string(c.copy ? 0 : c.stages)},
      {"taps", std::to_string(c.taps)},
      {"phases", std::to_string(c.copy ? 0 : c.phases)},
      {"steep_taps", std::to_string(c.steepTaps)},
      {"steep_rate_hz", std::to_string(c.steepRate)},
      {"steep_transform", std::to_string(c.steepTransform)},
      {"lower_nyquist_hz", JsonNumber(c.lowerNyquist)},
      {"preset_flat_fraction", JsonNumber(c.flatFraction)},
      {"preset_rejection_db", std::to_string(c.rejectionDb)},
      {"response_rate_hz", JsonNumber(c.prototypeRate)},
      {"response_grid_hz", JsonNumber(c.gridHz)},
      {"dc_gain_db", JsonNumber(c.dcGainDb)},
      {"passband_error_90_db", JsonNumber(c.passband90Db)},
      {"passband_error_95_db", JsonNumber(c.passband95Db)},
      {"flat_to", JsonNumber(c.flatTo)},
      {"design_worst_db", JsonNumber(c.designWorstDb)},
      {"design_worst_hz", JsonNumber(c.designWorstHz)},
      {"measured_worst_db", JsonNumber(c.measuredWorstDb)},
      {"measured_worst_hz", JsonNumber(c.measuredWorstHz)},
      {"measured_worst_tone_hz", JsonNumber(c.measuredWorstToneHz)},
      {"edge_tones_hz", "[" + Join(edges) + "]"},
      {"thdn_tone_hz", JsonNumber(c.thdnToneHz)},
      {"thdn_db", JsonNumber(c.thdnDb)},
      {"delay_samples", JsonNumber(c.delay)},
      {"output_frames", std::to_string(c.outputFrames)},
      {"demo_frames", std::to_string(f.demoFrames)},
      {"image_rejection_db", JsonNumber(f.rejectionDb)},
      {"process_seconds", JsonNumber(f.processSeconds)},
      {"output_samples_per_second", JsonNumber(f.outputSamplesPerSecond)},
      {"realtime_factor", JsonNumber(f.realTimeFactor)},
  };
  // The signal's fields come last in both kinds of report, under the same keys. The loop keeps the
  // returned temporary alive until it ends.
  for (auto& field : SignalFields(f)) fields.push_back(field);
  return Object(fields);
}

// Called from WriteFiles once Measure has succeeded, so the filter's and the signal's figures are
// both in place. The up factor and tap count are those the opened effect holds, which
// FigureSettings copied, not the ones requested in the options.
std::string Json(const Figures& f) {
  Fields fields = {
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
      {"images_from", JsonNumber(f.imagesFrom)},
      {"images_attenuation_db", JsonNumber(f.imagesAttenuationDb)},
      {"images_weakest_at", JsonNumber(f.imagesWeakestAt)},
      {"dc_gain_db", JsonNumber(f.dcGainDb)},
      {"impulse_response_length", std::to_string(f.impulseLength)},
      {"group_delay_samples", JsonNumber(f.groupDelay)},
      {"symmetry_centre_samples", JsonNumber(f.symmetryCentre)},
      {"symmetry_deviation", JsonNumber(f.symmetryDeviation)},
      {"aligned", f.aligned ? "true" : "false"},
      {"aligned_skip_samples", std::to_string(f.alignedSkip)},
      {"output_delay_samples", JsonNumber(f.outputDelay)},
      {"demo_frames", std::to_string(f.demoFrames)},
      {"image_rejection_db", JsonNumber(f.rejectionDb)},
      {"image_rejection_tones_db", JsonNumber(f.rejectionTonesDb)},
      {"image_rejection_sweep_db", JsonNumber(f.rejectionSweepDb)},
      {"process_seconds", JsonNumber(f.processSeconds)},
      {"output_samples_per_second", JsonNumber(f.outputSamplesPerSecond)},
      {"realtime_factor", JsonNumber(f.realTimeFactor)},
  };
  for (auto& field : SignalFields(f)) fields.push_back(field);
  return Object(fields);
}

}  // namespace report
