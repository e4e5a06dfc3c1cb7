// The settings a run asks of the effect objects, and what they were found to hold: read by the
// bank that configures them, by a conversion and by the report.
#pragma once

#include <cstdint>
#include <string>

#include "host/runner/effects/quality.h"
#include "ui/settings_limits.h"

struct EffectSettings {
  int32_t upFactor = kDefaultUpFactor;
  int32_t tapCount = kDefaultTapCount;
  bool upGiven = true;  // false: take the value the loaded state holds
  bool tapsGiven = true;
  // With tapsGiven: the tap count is the preset's at the up factor held (given or loaded)
  // instead of tapCount.
  bool tapsFromQuality = false;
  Quality quality = kDefaultQuality;
};

// What configuring found out about the effect, for the report.
struct ConfiguredSettings {
  int32_t upFactor = 0;
  int32_t tapCount = 0;
  bool upReported = false;    // GetParameter(PARAM_UP_FACTOR) wrote the value (the output pin confirms it anyway)
  bool tapsReported = false;  // GetParameter(PARAM_FILTER_TAPS) wrote the value
};

// What the steps before streaming need: the module, the channels, the host block length, the
// settings and the saved state to load first.
struct BankRequest {
  std::string pluginPath;     // empty: the module beside the program
  std::string loadStatePath;  // empty: none
  int channels = 0;
  int32_t blockLength = 0;
  EffectSettings wanted;  // upGiven and tapsGiven only count when a state is loaded
};
