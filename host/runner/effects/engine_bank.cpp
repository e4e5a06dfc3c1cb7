#include "host/runner/effects/engine_bank.h"

namespace {

// The name the module's GetInfoEffect gives (effect/tesk_effect.cpp).
constexpr const char* kEffectName = "Tarvex";

// A field of the saved state: an int32, least significant byte first, as the plug-in sends it.
int32_t StateField(const std::vector<uint8_t>& state, size_t field) {
  uint32_t value = 0;
  for (size_t i = 0; i < kSavedStateFieldBytes; ++i) {
    value |= uint32_t{state[field * kSavedStateFieldBytes + i]} << (8 * i);
  }
  return static_cast<int32_t>(value);
}

void PutStateField(std::vector<uint8_t>& state, int32_t value) {
  for (size_t i = 0; i < kSavedStateFieldBytes; ++i) {
    state.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  }
}

}  // namespace

EffectBank::~EffectBank() { Stop(); }

void EffectBank::Load(int channels, int32_t blockLength) {
  Stop();
  blockLength_ = blockLength;
  effectName_ = kEffectName;
  channels_ = std::vector<ChannelEngine>(static_cast<size_t>(channels));
}

// The plug-in's LoadState: the three fields straight into the settings, the tap count then
// brought into range by the settings' rule, the up factor kept as read (the bank's range check
// below refuses one outside the settings).
void EffectBank::LoadState(ChannelEngine& channel, const std::vector<uint8_t>& state) {
  channel.upFactor = StateField(state, 0);
  channel.tapCount = TapCountInRange(StateField(state, 1));
  channel.outputConversion = StateField(state, 2) != 0 ? 1 : 0;
}

// The plug-in's SetParameter of the up factor: a new value outside the settings gives the initial
// one; applying a new factor clears the output conversion, which only an output as long as the
// host block can take.
void EffectBank::SetUpFactor(ChannelEngine& channel, int32_t value) {
  if (value == channel.upFactor) return;
  channel.upFactor = (value < kMinUpFactor || value > kMaxUpFactor) ? kDefaultUpFactor : value;
  channel.outputConversion = 0;
}

void EffectBank::SetTapCount(ChannelEngine& channel, int32_t value) {
  if (value == channel.tapCount) return;
  channel.tapCount = TapCountInRange(value);
}

bool EffectBank::Configure(const EffectSettings& wanted, const std::vector<uint8_t>* state, ConfiguredSettings& held,
                           std::string& error) {
  held = ConfiguredSettings();
  int32_t up = wanted.upFactor, taps = wanted.tapCount;
  for (size_t c = 0; c < channels_.size(); ++c) {
    ChannelEngine& channel = channels_[c];
    if (state != nullptr) {
      LoadState(channel, *state);
      // Values not given on the command line come from the loaded state.
      struct Loaded {
        bool given;
        const char* what;
        int32_t value, low, high;
        int32_t& into;
      } loaded[] = {{wanted.upGiven, "up factor", channel.upFactor, kMinUpFactor, kMaxUpFactor, up},
                    {wanted.tapsGiven, "tap count", channel.tapCount, kMinTapCount, kMaxTapCount, taps}};
      for (const Loaded& l : loaded) {
        if (l.given) continue;
        if (l.value < l.low || l.value > l.high) {
          error = LoadedOutOfRangeMessage(l.what, l.value, l.low, l.high);
          return false;
        }
        l.into = l.value;
      }
    }
    if (wanted.tapsGiven && wanted.tapsFromQuality) taps = PresetTaps(wanted.quality, up);
    SetUpFactor(channel, up);
    SetTapCount(channel, taps);
    if (channel.upFactor != up) {
      error = HeldUpFactorMessage(channel.upFactor, up);
      return false;
    }
    if (channel.tapCount != taps) {
      error = HeldTapCountMessage(channel.tapCount, taps);
      return false;
    }
  }
  held.upFactor = up;
  held.tapCount = taps;
  held.upReported = true;
  held.tapsReported = true;
  return true;
}

bool EffectBank::SaveState(std::vector<uint8_t>& bytes, std::string& /*error*/) {
  const ChannelEngine& channel = channels_.at(0);
  bytes.clear();
  PutStateField(bytes, channel.upFactor);
  PutStateField(bytes, channel.tapCount);
  PutStateField(bytes, channel.outputConversion);
  return true;
}

bool EffectBank::CheckCalls(std::string& /*error*/) const { return true; }

void EffectBank::StartChannels() {
  // As the plug-in's Start with the host's play buffer of B samples as its input.
  for (ChannelEngine& channel : channels_) {
    EngineStart(&channel.engine, channel.upFactor, channel.tapCount, blockLength_, ENGINE_AUTO);
  }
}

void EffectBank::StopChannels() {
  for (ChannelEngine& channel : channels_) EngineStop(&channel.engine);
}

bool EffectBank::RunBlocks(size_t c, const double* in, double* out, int blocks) {
  ChannelEngine& channel = channels_[c];
  const size_t outLength = static_cast<size_t>(channel.upFactor) * static_cast<size_t>(blockLength_);
  bool written = true;
  for (int b = 0; b < blocks; ++b) {
    const double* blockIn = in + static_cast<size_t>(b) * static_cast<size_t>(blockLength_);
    double* blockOut = out + static_cast<size_t>(b) * outLength;
    if (!EngineProcess(&channel.engine, blockIn, blockLength_, blockOut, channel.upFactor)) written = false;
  }
  return written;
}

ConfiguredBank OpenConfiguredBank(const BankRequest& request) {
  ConfiguredBank result;
  std::string& error = result.error;
  if (!request.pluginPath.empty()) {
    error = "--plugin: this tarvex-run computes the effect itself and loads no module (the 32-bit build loads one)";
    return result;
  }
  RequestedSettings settings;
  if (!ReadRequestedSettings(request, settings, error)) return result;
  result.pluginPath = kInProcessEffectOrigin;
  result.bank = std::make_unique<EffectBank>();
  result.bank->Load(request.channels, request.blockLength);
  result.bank->Configure(settings.wanted, settings.stateToLoad(), result.held, error);
  return result;
}
