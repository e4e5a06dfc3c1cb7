// The run's settings (run_settings.h): what the effect is asked, the threads, the block's fit.
#include "host/runner/convert/run_settings.h"

#include <algorithm>
#include <thread>

#include "host/runner/effects/effect_bank.h"

EffectSettings WantedEffectSettings(const RunSettings& settings, int32_t upFactor) {
  EffectSettings wanted;
  wanted.upFactor = upFactor;
  // A rate run counts as having its up factor given, so a loaded state cannot replace the factor
  // the plan computed.
  wanted.upGiven = settings.upGiven || settings.rate != 0;
  wanted.tapCount = settings.tapCount;
  wanted.tapsGiven = settings.tapsGiven || settings.qualityGiven;
  // A count of the command line's own, or else the preset's (unless a loaded state decides).
  wanted.tapsFromQuality = !settings.tapsGiven;
  wanted.quality = settings.quality;
  return wanted;
}

BankRequest BankRequestFor(const RunSettings& settings, int channels, int32_t upFactor) {
  BankRequest request;
  request.pluginPath = settings.pluginPath;
  request.loadStatePath = settings.loadStatePath;
  request.channels = channels;
  request.blockLength = settings.blockLength;
  request.wanted = WantedEffectSettings(settings, upFactor);
  return request;
}

int64_t AlignedSkip(const RunSettings& settings, int32_t tapCount) {
  // Integer division rounds the lag down: 1001 taps drop 500 outputs, 1000 taps drop 499 and leave
  // half a sample.
  return settings.align ? (int64_t{tapCount} - 1) / 2 : 0;
}

int ThreadsToUse(const RunSettings& settings) {
  if (settings.threads > 0) return settings.threads;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool CheckBlockFits(int channels, int32_t upFactor, int32_t block, const char* whose, std::string& error) {
  // 64-bit, so the products below cannot overflow. At 256 samples per frame a block of 65536 just
  // fits; at 512 the message gives 32768. A zero perBlock returns before the division.
  const int64_t perBlock = int64_t{channels} * upFactor;
  if (perBlock * block <= kMaxBlockSamples) return true;
  error = "--block " + std::to_string(block) + " is too long for " + whose + std::to_string(channels) +
          " channels at up factor " + std::to_string(upFactor) + " (at most " +
          std::to_string(kMaxBlockSamples / perBlock) + ")";
  return false;
}
