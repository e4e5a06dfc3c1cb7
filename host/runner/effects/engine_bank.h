// The bank of a build that has no 32-bit module to load (the native 64-bit programs): one stream
// engine per channel (dsp/engine.h), started and fed as the plug-in's Start and Process feed
// theirs (effect/plugin_stream.cpp: the host block length B as the engine's input length, the
// crossover's choice), so that the output is the module's bit for bit. The settings follow the
// plug-in's own rules for its parameters and its 12-byte saved state (ui/plugin_params.cpp), and
// are checked as the module's bank checks what its objects report (effect_bank.h); the threads
// that run the channels' blocks are both banks' (channel_bank.h). Included through
// effect_bank.h, whose interface it keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "host/runner/effects/channel_bank.h"

class EffectBank final : public ChannelBank {
 public:
  EffectBank() = default;
  ~EffectBank();

  // One engine per channel, each holding the settings a new plug-in object holds.
  void Load(int channels, int32_t blockLength);
  // Loads state (when not null) into every channel, then sets the up factor and the tap count by
  // the plug-in's rules and checks that every channel holds what was asked.
  bool Configure(const EffectSettings& wanted, const std::vector<uint8_t>* state, ConfiguredSettings& held,
                 std::string& error);
  // The 12 bytes the plug-in's SaveState sends for these settings (up factor, tap count, output
  // conversion; each an int32, least significant byte first).
  bool SaveState(std::vector<uint8_t>& bytes, std::string& error);

  // No calling convention to break in this process: always true.
  bool CheckCalls(std::string& error) const;

  size_t size() const override { return channels_.size(); }

 private:
  // A channel's settings, as a plug-in object holds them, and its engine.
  struct ChannelEngine {
    int32_t upFactor = kDefaultUpFactor;
    int32_t tapCount = kDefaultTapCount;
    int32_t outputConversion = 0;  // the saved state's third field: 0 or 1
    UpsampleEngine engine;
  };
  static void LoadState(ChannelEngine& channel, const std::vector<uint8_t>& state);
  static void SetUpFactor(ChannelEngine& channel, int32_t value);
  static void SetTapCount(ChannelEngine& channel, int32_t value);

  // The engines started as the plug-in's Start starts its own, stopped, and fed a channel's
  // blocks. A block an engine refuses (it held nothing to serve it with) counts as unwritten.
  void StartChannels() override;
  void StopChannels() override;
  bool RunBlocks(size_t c, const double* in, double* out, int blocks) override;

  std::vector<ChannelEngine> channels_;
};

// The configured bank; pluginPath names where the effect comes from for the summary and the report.
struct ConfiguredBank {
  std::unique_ptr<EffectBank> bank;
  std::string pluginPath;
  ConfiguredSettings held;
  std::string error;  // empty when the bank is ready
  bool ok() const { return error.empty(); }
};

// What the steps before streaming need, as the module's bank does them: reads the saved state
// named by request.loadStatePath, makes one engine per channel and configures them as asked.
// A module to load (request.pluginPath) is refused: this build has none to run. On failure the
// result holds a one-line message.
ConfiguredBank OpenConfiguredBank(const BankRequest& request);

// What the summary and the report name as the effect's origin.
constexpr const char* kInProcessEffectOrigin = "this program's own engine (no module loaded)";
