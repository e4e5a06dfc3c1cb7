#include "host/runner/effects/effect_bank.h"

#include <cstring>

#include "ui/param_records.h"

namespace {

// A quiet NaN whose low bits no float or integer sample converted to double can carry: an
// output block that still holds it after Process was not written.
constexpr uint64_t kUntouchedBits = 0x7FF8DEADBEEF5A5Aull;

double Untouched() {
  double value;
  std::memcpy(&value, &kUntouchedBits, sizeof value);
  return value;
}

bool IsUntouched(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits == kUntouchedBits;
}

// GetPinInfo's direction, and its answer for a pin that exists.
constexpr int32_t kPinInput = 0;
constexpr int32_t kPinOutput = 1;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

EffectBank::~EffectBank() {
  Stop();
  DestroyAll();
}

void EffectBank::DestroyAll() {
  for (EffectObject& object : objects_) {
    if (object.proxy) object.proxy->Destroy(kDestroyReleasesMemory);
  }
  objects_.clear();
}

bool EffectBank::Load(PluginModule& module, int channels, int32_t blockLength, std::string& error) {
  DestroyAll();
  blockLength_ = blockLength;
  char name[kEffectNameSize + 4] = {};
  int32_t kind = 0;
  uint32_t capabilities[8] = {};
  module.getInfoEffect(name, &kind, capabilities);
  name[kEffectNameSize] = '\0';
  effectName_ = name;
  for (int c = 0; c < channels; ++c) {
    EffectObject object;
    object.host = std::make_unique<RecordingHost>();
    RecordingHost& host = *object.host;
    host.keepRequests = false;
    host.blockLength = blockLength;
    host.inputCount = 1;
    host.outputCount = 1;
    host.inputFormats.assign(1, RecordingHost::MakeFormat(PF_PLAY_BUFFER, blockLength));
    // Until the effect sends its own (HC_SET_OUTPUT_FORMAT): what an effect at its initial up
    // factor offers.
    host.outputFormat = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, kDefaultUpFactor * blockLength);
    // The host made last adopts an effect's first request; adopting right away keeps every
    // object with its own host whatever it asks during creation.
    object.effect = module.loadEffect(RecordingHost::Callback(), 0, 0);
    if (object.effect == nullptr) {
      error = "the plug-in's LoadEffect made no effect object (channel " + std::to_string(c + 1) + ")";
      return false;
    }
    host.Adopt(object.effect);
    object.proxy = std::make_unique<EffectProxy>(object.effect);
    objects_.push_back(std::move(object));
  }
  return true;
}

// GetParameter into a word prefilled with two different patterns: the value counts as reported
// only when the effect overwrote both (an effect that writes nothing cannot pass for one that
// holds the pattern).
bool EffectBank::ReadParameter(EffectObject& object, int32_t index, int32_t& value) {
  int32_t first = 0x5A5A5A5A, second = -0x5A5A5A5B;
  object.proxy->GetParameter(index, &first);
  object.proxy->GetParameter(index, &second);
  if (first != second) return false;
  value = first;
  return true;
}

bool EffectBank::Configure(const EffectSettings& wanted, const std::vector<uint8_t>* state, ConfiguredSettings& held,
                           std::string& error) {
  held = ConfiguredSettings();
  int32_t up = wanted.upFactor, taps = wanted.tapCount;
  for (size_t c = 0; c < objects_.size(); ++c) {
    EffectObject& object = objects_[c];
    if (state != nullptr && !LoadSettings(object, *state, wanted, up, taps, error)) return false;
    if (wanted.tapsGiven && wanted.tapsFromQuality) taps = PresetTaps(wanted.quality, up);
    ConfiguredSettings confirmed;
    if (!SetSettings(object, up, taps, state != nullptr, confirmed, error) || !CheckPins(object, up, error))
      return false;
    if (c == 0) held = confirmed;
  }
  upFactor_ = up;
  return true;
}

// A value the state loaded into the object: reported, and within what the runner takes.
bool EffectBank::ReadLoaded(EffectObject& object, int32_t index, const char* what, int32_t low, int32_t high,
                            int32_t& value, std::string& error) {
  int32_t loaded = 0;
  if (!ReadParameter(object, index, loaded)) {
    error = std::string("the plug-in does not report the ") + what + " it loaded (GetParameter of the " + what +
            " wrote nothing)";
    return false;
  }
  if (loaded < low || loaded > high) {
    error = LoadedOutOfRangeMessage(what, loaded, low, high);
    return false;
  }
  value = loaded;
  return true;
}

bool EffectBank::LoadSettings(EffectObject& object, const std::vector<uint8_t>& state, const EffectSettings& wanted,
                              int32_t& up, int32_t& taps, std::string& error) {
  object.host->state = state;
  object.host->stateReadPosition = 0;
  object.proxy->LoadState();
  // Values not given on the command line come from the loaded state.
  if (!wanted.upGiven && !ReadLoaded(object, PARAM_UP_FACTOR, "up factor", kMinUpFactor, kMaxUpFactor, up, error)) {
    return false;
  }
  return wanted.tapsGiven ||
         ReadLoaded(object, PARAM_FILTER_TAPS, "tap count", kMinTapCount, kMaxTapCount, taps, error);
}

bool EffectBank::SetSettings(EffectObject& object, int32_t up, int32_t taps, bool stateLoaded,
                             ConfiguredSettings& confirmed, std::string& error) {
  object.proxy->SetParameter(PARAM_UP_FACTOR, &up);
  object.proxy->SetParameter(PARAM_FILTER_TAPS, &taps);

  int32_t value = 0;
  const bool upReported = ReadParameter(object, PARAM_UP_FACTOR, value);
  if (upReported && value != up) {
    error = HeldUpFactorMessage(value, up);
    return false;
  }
  const bool tapsReported = ReadParameter(object, PARAM_FILTER_TAPS, value);
  if (tapsReported && value != taps) {
    error = HeldTapCountMessage(value, taps);
    return false;
  }
  // An effect that does not report its tap count can be trusted only with the count every
  // object starts with, and only when no state was loaded into it.
  if (!tapsReported && (taps != kDefaultTapCount || stateLoaded)) {
    error = "the plug-in does not report its tap count (GetParameter of the tap count wrote nothing), so " +
            std::to_string(taps) + " taps cannot be confirmed";
    return false;
  }
  confirmed.upFactor = up;
  confirmed.tapCount = taps;
  confirmed.upReported = upReported;
  confirmed.tapsReported = tapsReported;
  return true;
}

bool EffectBank::CheckPins(EffectObject& object, int32_t up, std::string& error) const {
  // The pins as the effect offers them now: a play-buffer input of B and an output vector of
  // up factor × B, which confirms the up factor whether or not GetParameter reported it.
  PinFormat input = RecordingHost::MakeFormat(0, 0), output = RecordingHost::MakeFormat(0, 0);
  const int32_t inputAnswer = object.proxy->GetPinInfo(0, kPinInput, &input);
  const int32_t outputAnswer = object.proxy->GetPinInfo(0, kPinOutput, &output);
  const int64_t expected = int64_t{up} * blockLength_;
  if (inputAnswer != kPinInput || (input.kindFlags & PF_KIND_MASK) != PF_PLAY_BUFFER || input.length != blockLength_) {
    error = "the plug-in does not offer a play-buffer input pin of " + std::to_string(blockLength_) + " samples";
    return false;
  }
  if (outputAnswer != kPinOutput || !(output.kindFlags & PF_VECTOR) || !(output.kindFlags & PF_DOUBLE64) ||
      int64_t{output.length} != expected) {
    error = "the plug-in's output pin holds " + std::to_string(output.length) + " samples per block, not " +
            std::to_string(expected) + " (it did not take the up factor " + std::to_string(up) + ")";
    return false;
  }
  // The host's formats as a block will carry them; whatever the effect sent with
  // HC_SET_INPUT_FORMAT and HC_SET_OUTPUT_FORMAT while configuring must still describe a
  // play-buffer input.
  const PinFormat& hostInput = object.host->inputFormats.at(0);
  if ((hostInput.kindFlags & PF_KIND_MASK) != PF_PLAY_BUFFER) {
    error = "the plug-in changed input pin 0 to kind " + std::to_string(hostInput.kindFlags) +
            ", the runner feeds the host's play buffer";
    return false;
  }
  object.host->outputFormat = output;
  return true;
}

bool EffectBank::SaveState(std::vector<uint8_t>& bytes, std::string& error) {
  EffectObject& object = objects_.at(0);
  object.host->state.clear();
  object.proxy->SaveState();
  bytes = object.host->state;
  if (bytes.size() != kStateSize) {
    error = "the plug-in saved " + std::to_string(bytes.size()) + " bytes of state, expected " +
            std::to_string(kStateSize) + " (" + Quote(effectName_) + ")";
    return false;
  }
  return true;
}

bool EffectBank::CheckCalls(std::string& error) const {
  for (const EffectObject& object : objects_) {
    if (object.proxy->stackErrors != 0) {
      error = "the plug-in broke the calling convention: " + object.proxy->lastStackError;
      return false;
    }
  }
  return true;
}

void EffectBank::StartChannels() {
  for (EffectObject& object : objects_) object.proxy->Start();
}

void EffectBank::StopChannels() {
  for (EffectObject& object : objects_) object.proxy->Stop();
}

bool EffectBank::RunBlocks(size_t c, const double* in, double* out, int blocks) {
  const int32_t outLength = upFactor_ * blockLength_;
  const uint32_t runFlags = kRunFlagProcess;
  bool written = true;
  for (int b = 0; b < blocks; ++b) {
    double* blockOut = out + static_cast<size_t>(b) * static_cast<size_t>(outLength);
    PinFormat inRecord = RecordingHost::MakeFormat(PF_PLAY_BUFFER, blockLength_);
    PinFormat outRecord = RecordingHost::MakeFormat(PF_VECTOR_DOUBLE, outLength);
    inRecord.data = const_cast<double*>(in) + static_cast<size_t>(b) * static_cast<size_t>(blockLength_);
    outRecord.data = blockOut;
    blockOut[0] = Untouched();
    blockOut[outLength - 1] = Untouched();
    PinFormat* inputs[1] = {&inRecord};
    PinFormat* outputs[1] = {&outRecord};
    objects_[c].proxy->Process(inputs, outputs, &runFlags);
    if (IsUntouched(blockOut[0]) && IsUntouched(blockOut[outLength - 1])) written = false;
  }
  return written;
}

ConfiguredBank OpenConfiguredBank(const BankRequest& request) {
  ConfiguredBank result;
  std::string& error = result.error;
  RequestedSettings settings;
  if (!ReadRequestedSettings(request, settings, error)) return result;
  result.pluginPath = request.pluginPath.empty() ? PluginModule::DefaultPath() : request.pluginPath;
  result.module = std::make_unique<PluginModule>();
  if (!result.module->Open(result.pluginPath)) {
    error = result.module->error();
    if (error.empty()) error = result.pluginPath + ": cannot load the plug-in";
    return result;
  }
  result.bank = std::make_unique<EffectBank>();
  if (!result.bank->Load(*result.module, request.channels, request.blockLength, error)) return result;
  result.bank->Configure(settings.wanted, settings.stateToLoad(), result.held, error);
  return result;
}

ConfiguredBank::~ConfiguredBank() {
  // The objects go before the module that holds their code.
  bank.reset();
  module.reset();
}
