// The runner's quality presets: a tap count for each up factor L, chosen from the report's
// measurements of the effect's Hamming-windowed design (scripts/report.sh --table prints them):
//   low     the effect's initial 16 taps at every up factor: the cheapest; at L = 2 the passband
//           falls 3 dB short of 0.9 of the input's Nyquist frequency and the images of a
//           full-band signal are some 10 dB down at the band's edge;
//   medium  32 L + 1 taps: the passband within 0.1 dB up to 0.9 of the input's Nyquist frequency,
//           the first image band about 47 dB down;
//   high    48 L + 1 taps: the passband the same (about 0.02 dB), the first image band about
//           58 dB down, which is where the window's stopband levels out: from here on, taps
//           cost in proportion and buy little. The default;
//   max     the most taps the effect takes (16384) at every up factor: the narrowest transition
//           and images a little further down, at the highest cost and delay.
// The window decides what the design can reach: its stopband starts some 53 dB down and falls
// slowly with the distance from the cutoff, so no tap count takes the images near the band's
// edge much below 60 dB, and the passband's edge is never sharper than 3.3 / N of the rate.
#pragma once

#include <cstdint>
#include <string>

enum class Quality { kLow, kMedium, kHigh, kMax };

constexpr Quality kDefaultQuality = Quality::kHigh;

// The tap count of a preset at an up factor (kMinUpFactor to kMaxUpFactor), within the
// effect's range of tap counts.
int32_t PresetTaps(Quality quality, int32_t upFactor);

// "low", "medium", "high" or "max".
const char* QualityName(Quality quality);
// False when the word names no preset.
bool ParseQuality(const std::string& word, Quality& quality);
