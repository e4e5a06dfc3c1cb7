// The stream slots: Start designs the filter and prepares the buffers, Process checks the host's
// block records and hands one block to the engine, Stop releases everything. The arithmetic and
// the buffers are the engine's (dsp/engine.h); what is read from the host is checked here. The
// engine's form follows from the settings alone: nothing outside the host's parameters and
// saved state is read.
#include "effect/plugin.h"

#include "ui/settings_limits.h"

static_assert(EngineServesUpFactors<kMaxUpFactor>());

void PlugIn::Start() noexcept {
  PinFormat input = ClearedPinFormat();
  Request(HC_GET_INPUT_FORMAT, 0, &input);
  settingsDialog.LockSettings();

  int32_t inputLength = 0;  // no work buffer and no filter state for other pin kinds
  if (input.kindFlags & PF_PLAY_BUFFER) {
    inputLength = HostBlockLength();
  } else if ((input.kindFlags & PF_VECTOR) && (input.kindFlags & PF_DOUBLE64)) {
    inputLength = input.length;
  }
  // A Start while started releases what it held before making anew.
  EngineStart(&engine, upFactor, tapCount, inputLength, ENGINE_AUTO);
}

int32_t PlugIn::Process(PinFormat* const* inputs, PinFormat* const* outputs, const uint32_t* runFlags) noexcept {
  if (runFlags != nullptr && (*runFlags & kRunFlagProcess) == 0) return 1;
  const int64_t hostLength = HostBlockLength();
  if (inputs == nullptr || outputs == nullptr) return 1;
  const PinFormat* in = inputs[0];
  const PinFormat* out = outputs[0];
  if (in == nullptr || out == nullptr || in == out) return 1;

  const int64_t factor = upFactor;
  int64_t n = 0;
  if (in->kindFlags & PF_PLAY_BUFFER) {
    n = hostLength;
    if (out->data == nullptr || !(out->kindFlags & PF_VECTOR) || int64_t{out->length} != factor * hostLength) return 1;
  } else if ((in->kindFlags & PF_VECTOR) && (in->kindFlags & PF_DOUBLE64)) {
    n = in->length;
    if (out->data == nullptr) return 1;
    const bool toVector = (out->kindFlags & PF_VECTOR) && int64_t{out->length} == factor * n;
    const bool toPlayBuffer =
        (out->kindFlags & PF_PLAY_BUFFER) && int64_t{out->length} == hostLength && int64_t{out->length} == factor * n;
    if (!toVector && !toPlayBuffer) return 1;
  } else {
    return 1;
  }
  // The engine refuses what its buffers cannot serve (a block beyond the work buffer's capacity,
  // a path for which Start made nothing, a block while stopped, null input samples).
  EngineProcess(&engine, in->data, static_cast<int32_t>(n), out->data, upFactor);
  return 1;
}

void PlugIn::Stop() noexcept {
  EngineStop(&engine);
  settingsDialog.UnlockSettings();
}
