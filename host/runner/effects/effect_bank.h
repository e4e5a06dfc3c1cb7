// One effect object per channel, made through the module's export and driven only through its
// table, with a host of its own answering its callback: host block length B, one input pin (the
// host's play buffer, length B) and one output pin (a vector of 64-bit samples, up factor × B),
// and the host's side of the saved-state stream. Every slot but Process is called on the thread
// that made the objects, one at a time (a batch converts each file in a process of its own,
// file_process.h); with several threads each channel's blocks run on a thread of its own
// (channel_bank.h).
#pragma once

#if defined(TARVEX_EFFECTS_IN_PROCESS)
// A build without the 32-bit module computes the same objects in this process.
#include "host/runner/effects/engine_bank.h"
#else

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "host/runner/effects/channel_bank.h"

class EffectBank final : public ChannelBank {
 public:
  EffectBank() = default;
  ~EffectBank();

  // Makes one effect object per channel. False with a message otherwise.
  bool Load(PluginModule& module, int channels, int32_t blockLength, std::string& error);
  // LoadState (when state is not null) on every object, then SetParameter of the up factor and
  // the tap count, and checks through GetParameter and GetPinInfo that every object holds what
  // was asked.
  bool Configure(const EffectSettings& wanted, const std::vector<uint8_t>* state, ConfiguredSettings& held,
                 std::string& error);
  // SaveState of the first object (all hold the same settings): the bytes of its HC_WRITE_STATE
  // requests.
  bool SaveState(std::vector<uint8_t>& bytes, std::string& error);

  // False with a message when a slot did not remove exactly its own arguments.
  bool CheckCalls(std::string& error) const;

  size_t size() const override { return objects_.size(); }

 private:
  // One channel's effect object with the host that answers its callback and the proxy that
  // calls its slots.
  struct EffectObject {
    std::unique_ptr<RecordingHost> host;
    TeskEffect* effect = nullptr;
    std::unique_ptr<EffectProxy> proxy;
  };
  static bool ReadParameter(EffectObject& object, int32_t index, int32_t& value);
  static bool ReadLoaded(EffectObject& object, int32_t index, const char* what, int32_t low, int32_t high,
                         int32_t& value, std::string& error);
  // Configure's steps on one object. LoadSettings loads the state, then takes from the object the
  // values not given (up, taps) and checks they are within the runner's limits. SetSettings sets
  // the up factor and the tap count and checks what the object reports holding. CheckPins checks
  // the pins it now offers against the host block length and the up factor, and takes its output
  // format as the host's.
  static bool LoadSettings(EffectObject& object, const std::vector<uint8_t>& state, const EffectSettings& wanted,
                           int32_t& up, int32_t& taps, std::string& error);
  static bool SetSettings(EffectObject& object, int32_t up, int32_t taps, bool stateLoaded,
                          ConfiguredSettings& confirmed, std::string& error);
  bool CheckPins(EffectObject& object, int32_t up, std::string& error) const;
  void DestroyAll();

  // Start, Stop and Process of the objects, each block's pins as the host's formats describe
  // them.
  void StartChannels() override;
  void StopChannels() override;
  bool RunBlocks(size_t c, const double* in, double* out, int blocks) override;

  std::vector<EffectObject> objects_;  // one a channel, in channel order
  int32_t upFactor_ = 0;
};

// The module and its configured effect objects; the bank goes before the module.
struct ConfiguredBank {
  ConfiguredBank() = default;
  ConfiguredBank(ConfiguredBank&&) = default;
  ~ConfiguredBank();
  std::unique_ptr<PluginModule> module;
  std::unique_ptr<EffectBank> bank;
  std::string pluginPath;
  ConfiguredSettings held;
  std::string error;  // empty when the bank is ready
  bool ok() const { return error.empty(); }
};

// The steps every mode of the runner takes before streaming: reads the saved state named by
// request.loadStatePath, opens the module, makes one object per channel and configures them as
// asked. On failure the result holds a one-line message.
ConfiguredBank OpenConfiguredBank(const BankRequest& request);
#endif
