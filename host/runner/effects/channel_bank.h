// What both banks share, the module's objects through the reference host (effect_bank.cpp) and
// the engines computed in this process (engine_bank.cpp): the channels started and stopped
// around a crew of threads, each Process one hand-over with channel c on thread c mod threads
// and a check that every block was written; the messages of the settings both check; the first
// steps of OpenConfiguredBank. Knows nothing of what computes a channel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/runner/effects/effect_settings.h"
#include "host/runner/effects/thread_crew.h"
#include "ui/settings_limits.h"

class ChannelBank {
 public:
  ChannelBank(const ChannelBank&) = delete;
  ChannelBank& operator=(const ChannelBank&) = delete;

  // The threads that run the blocks, 1 to the number of channels (more are taken as that
  // many): channel c always runs on thread c mod threads, thread 0 being the caller's. Takes
  // effect at the next Start.
  // Fewer run when the system cannot start as many (threads() then tells how many did).
  void UseThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }
  int threads() const { return threadsUsed_ > 0 ? threadsUsed_ : ThreadsWanted(); }

  // Starts every channel, then the threads.
  void Start();
  // blocks consecutive blocks per channel: in[c] holds blocks × B samples, out[c] receives
  // blocks × up factor × B. The threads take all of them at one hand-over. False when a channel
  // left a block's output unwritten; the message names the first such channel. The output is
  // the same, bit for bit, whatever the number of threads.
  bool Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, std::string& error,
               int blocks = 1);
  // Ends the threads, then stops every channel; nothing when not started.
  void Stop();

  const std::string& effectName() const { return effectName_; }
  // The channels, one effect object or engine each.
  virtual size_t size() const = 0;

  static constexpr size_t kStateSize = kSavedStateBytes;

 protected:
  ChannelBank();
  // The bank's own destructor stops it while its channels still exist.
  ~ChannelBank() = default;

  // Start and Stop of every channel, on the caller's thread.
  virtual void StartChannels() = 0;
  virtual void StopChannels() = 0;
  // Runs blocks consecutive blocks of channel c on a crew thread: in holds blocks × B samples,
  // out receives blocks × up factor × B. False when a block's output was not written.
  virtual bool RunBlocks(size_t c, const double* in, double* out, int blocks) = 0;

  int32_t blockLength_ = 0;  // B, set by the bank's Load
  std::string effectName_;

 private:
  int ThreadsWanted() const { return std::max(1, std::min<int>(threads_, static_cast<int>(size()))); }
  // Runs the current blocks of the channels of one thread out of threads, noting in written_
  // which wrote all.
  void ProcessShare(int thread, int threads);

  // The blocks being run, and each channel's answer (1: it wrote every output).
  const std::vector<std::vector<double>>* blockIn_ = nullptr;
  std::vector<std::vector<double>>* blockOut_ = nullptr;
  int blocks_ = 0;
  std::vector<uint8_t> written_;
  // The threads that run the blocks from Start to Stop (threads_ asked, at most the channels).
  ThreadCrew crew_;
  int threads_ = 1;
  int threadsUsed_ = 0;  // the threads of the last Start, 0 before it
  bool started_ = false;
};

// What configuring refuses, in the same words from either bank.
std::string LoadedOutOfRangeMessage(const char* what, int32_t loaded, int32_t low, int32_t high);
std::string HeldUpFactorMessage(int32_t held, int32_t asked);
std::string HeldTapCountMessage(int32_t held, int32_t asked);

// The saved state a request names, read, and the settings to configure with: a value counts as
// given unless a state is loaded to take it from.
struct RequestedSettings {
  std::vector<uint8_t> state;  // empty: none to load
  EffectSettings wanted;
  const std::vector<uint8_t>* stateToLoad() const { return state.empty() ? nullptr : &state; }
};

// OpenConfiguredBank's first step in both banks: reads the file request.loadStatePath names
// (none when empty). False with a one-line message.
bool ReadRequestedSettings(const BankRequest& request, RequestedSettings& settings, std::string& error);
