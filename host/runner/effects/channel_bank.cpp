/*
 * Runs blocks of audio for many channels on a crew of threads, and holds the messages and the
 * first configuring step that banks share. Process publishes its caller's buffers in members and
 * wakes the crew; ProcessShare passes each channel to the derived class's RunBlocks. The answers
 * meet in written_, which is read once the crew's run is over.
 */
#include "host/runner/effects/channel_bank.h"

#include "host/runner/effects/saved_state_file.h"

ChannelBank::ChannelBank() : crew_([this](int thread, int threads) { ProcessShare(thread, threads); }) {}

void ChannelBank::Start() {
  StartChannels();
  started_ = true;
  threadsUsed_ = crew_.Start(ThreadsWanted());
}

void ChannelBank::Stop() {
  if (!started_) return;
  // Threads end before the channels stop, so none can still be inside RunBlocks.
  crew_.Stop();
  StopChannels();
  started_ = false;
}

void ChannelBank::ProcessShare(int thread, int threads) {
  const size_t channels = size();
  // With 5 channels and 2 threads, thread 0 takes channels 0, 2 and 4, thread 1 takes 1 and 3. No
  // two threads write the same element of written_.
  for (size_t c = static_cast<size_t>(thread); c < channels; c += static_cast<size_t>(threads)) {
    written_[c] = RunBlocks(c, (*blockIn_)[c].data(), (*blockOut_)[c].data(), blocks_);
  }
}

bool ChannelBank::Process(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out,
                          std::string& error, int blocks) {
  blockIn_ = &in;
  blockOut_ = &out;
  blocks_ = blocks;
  // Cleared on each call, so an earlier success cannot stand in for a missing answer.
  written_.assign(size(), 0);
  crew_.Run();
  for (size_t c = 0; c < written_.size(); ++c) {
    if (!written_[c]) {
      error = "the plug-in skipped a block of channel " + std::to_string(c + 1) + " (Process wrote no output)";
      return false;
    }
  }
  return true;
}

std::string LoadedOutOfRangeMessage(const char* what, int32_t loaded, int32_t low, int32_t high) {
  return std::string("the loaded state holds the ") + what + " " + std::to_string(loaded) + ", the runner takes " +
         std::to_string(low) + " to " + std::to_string(high);
}

std::string HeldUpFactorMessage(int32_t held, int32_t asked) {
  return "the plug-in holds the up factor " + std::to_string(held) + " after setting it to " + std::to_string(asked);
}

std::string HeldTapCountMessage(int32_t held, int32_t asked) {
  return "the plug-in holds " + std::to_string(held) + " filter taps after being set to " + std::to_string(asked);
}

bool ReadRequestedSettings(const BankRequest& request, RequestedSettings& settings, std::string& error) {
  settings = RequestedSettings();
  if (!request.loadStatePath.empty() && !ReadSavedStateFile(request.loadStatePath, settings.state, error)) return false;
  settings.wanted = request.wanted;
  // Without a state both values count as given; with one, the request's flags stand.
  settings.wanted.upGiven = settings.wanted.upGiven || settings.state.empty();
  settings.wanted.tapsGiven = settings.wanted.tapsGiven || settings.state.empty();
  return true;
}
