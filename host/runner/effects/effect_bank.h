// One effect object per channel, made through the module's export and driven only through its
// table, with a host of its own answering its callback: host block length B, one input pin (the
// host's play buffer, length B) and one output pin (a vector of 64-bit samples, up factor × B),
// and the host's side of the saved-state stream. Every slot but Process is called on the thread
// that made the objects, one at a time (a batch converts each file in a process of its own,
// file_process.h); with several threads each channel's blocks run on a thread of its own.
#pragma once

#if defined(TARVEX_EFFECTS_IN_PROCESS)
// A build without the 32-bit module computes the same objects in this process.
#include "host/runner/effects/engine_bank.h"
#else

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/refhost/effect_proxy.h"
#include "host/refhost/plugin_module.h"
#include "host/refhost/recording_host.h"
#include "host/runner/effects/effect_settings.h"
#include "host/runner/effects/thread_crew.h"
#include "ui/settings_limits.h"

class EffectBank {
 public:
  EffectBank();
  ~EffectBank();
  EffectBank(const EffectBank&) = delete;
  EffectBank& operator=(const EffectBank&) = delete;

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

  // The threads that run the blocks, 1 to the number of channels (more are taken as that
  // many): channel c always runs on thread c mod threads, thread 0 being the caller's. Takes
  // effect at the next Start.
  // Fewer run when the system cannot start as many (threads() then tells how many did).
  void UseThreads(int threads);
  int threads() const {
    return threadsUsed_ > 0 ? threadsUsed_ : std::max(1, std::min<int>(threads_, static_cast<int>(objects_.size())));
  }

  void Start();
  // blocks consecutive blocks per channel: in[c] holds blocks × B samples, out[c] receives
  // blocks × up factor × B. The threads take all of them at one hand-over. False when an object
  // left a block's output untouched (it skipped the block); the message names the first such
  // channel. The output is the same, bit for bit, whatever the number of threads.
  bool Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, std::string& error,
               int blocks = 1);
  void Stop();

  // False with a message when a slot did not remove exactly its own arguments.
  bool CheckCalls(std::string& error) const;

  const std::string& effectName() const { return effectName_; }
  size_t size() const { return objects_.size(); }

  static constexpr size_t kStateSize = kSavedStateBytes;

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
  // Runs the current blocks of the channels of one thread out of threads, noting in written_
  // which wrote all.
  void ProcessShare(int thread, int threads);

  std::vector<EffectObject> objects_;  // one a channel, in channel order
  // The blocks being run, and each channel's answer (1: it wrote every output).
  const std::vector<std::vector<double>>* blockIn_ = nullptr;
  std::vector<std::vector<double>>* blockOut_ = nullptr;
  int blocks_ = 0;
  std::vector<uint8_t> written_;
  // The threads that run the blocks from Start to Stop (threads_ asked, at most the channels).
  ThreadCrew crew_;
  int threads_ = 1;
  int threadsUsed_ = 0;  // the threads of the last Start, 0 before it
  int32_t blockLength_ = 0;
  int32_t upFactor_ = 0;
  bool started_ = false;
  std::string effectName_;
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
