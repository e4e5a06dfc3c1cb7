// The quality presets (quality.h).
#include "host/runner/effects/quality.h"

#include <algorithm>

#include "ui/settings_limits.h"

namespace {

struct Preset {
  Quality quality;
  const char* name;
  // Taps per up factor (0: a fixed count); an odd count keeps the delay a whole output sample.
  int32_t tapsPerFactor;
};

// A Hamming window's transition from the passband to its stopband is about 3.3 / N of the
// output rate wide, centred on the cutoff (the input's Nyquist frequency, 0.5 / L of it): with
// N = 32 L it has left 0.9 of the input's band to the passband (within 0.1 dB); with N = 48 L the
// first image band lies wholly in the stopband, as far down as the window goes there.
constexpr Preset kPresets[] = {
    {Quality::kLow, "low", 0},
    {Quality::kMedium, "medium", 32},
    {Quality::kHigh, "high", 48},
    {Quality::kMax, "max", 0},
};

}  // namespace

int32_t PresetTaps(Quality quality, int32_t upFactor) {
  if (quality == Quality::kLow) return kDefaultTapCount;
  if (quality == Quality::kMax) return kMaxTapCount;
  for (const Preset& p : kPresets) {
    if (p.quality == quality) return std::clamp(p.tapsPerFactor * upFactor + 1, kMinTapCount, kMaxTapCount);
  }
  return kDefaultTapCount;
}

const char* QualityName(Quality quality) {
  for (const Preset& p : kPresets) {
    if (p.quality == quality) return p.name;
  }
  return "?";
}

bool ParseQuality(const std::string& word, Quality& quality) {
  for (const Preset& p : kPresets) {
    if (word == p.name) {
      quality = p.quality;
      return true;
    }
  }
  return false;
}
