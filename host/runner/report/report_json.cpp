// The report's figures as JSON (report_json.h).
#include "host/runner/report/report_json.h"

#include <cmath>
#include <utility>
#include <vector>

#include "host/runner/system/text.h"
#include "tarvex_version.h"

namespace report {

namespace {

std::string JsonNumber(double v) { return std::isfinite(v) ? Format("%.17g", v) : "null"; }

std::string JsonString(const std::string& s) {
  std::string out = "\"";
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

std::string Json(const Figures& f) {
  std::vector<std::string> starts;
  for (int64_t start : f.excerptStarts) starts.push_back(std::to_string(start));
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
  std::string j = "{\n";
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    j += std::string("  \"") + fields[i].first + "\": " + fields[i].second +
         (i + 1 < sizeof fields / sizeof fields[0] ? ",\n" : "\n");
  }
  return j + "}\n";
}

}  // namespace report
