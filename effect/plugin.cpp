// PlugIn's construction and destruction, its pin queries and GetWindow. Requests to the host go
// through TeskEffect::Request; calls into the object's own table go through the table.
#include "effect/plugin.h"

#include <cstring>

#include "platform/module_state.h"
#include "ui/settings_limits.h"

PlugIn::PlugIn(HostCallback callback, int32_t arg1, int32_t arg2) noexcept
    : TeskEffect(&kPlugInTable, callback, arg1, arg2),
      dialogOwner(*this),
      settingsDialog(),
      upFactor(kDefaultUpFactor),
      tapCount(kDefaultTapCount),
      engine() {
  // The dialog's window is made inside the library's own module state, so that its template
  // is looked up among this library's resources. Its initialisation reads owner and tapCount.
  ModuleStateScope moduleState;
  settingsDialog.owner = &dialogOwner;
  settingsDialog.CreateHidden();
}

int32_t PlugIn::DialogSeam::Request(int32_t code, int32_t a, intptr_t b) noexcept {
  return plugIn_.Request(code, a, b);
}
int32_t PlugIn::DialogSeam::InputCount() noexcept { return plugIn_.CallGetInputCount(); }
int32_t PlugIn::DialogSeam::UpFactor() const noexcept { return plugIn_.upFactor; }
void PlugIn::DialogSeam::StoreUpFactor(int32_t value) noexcept { plugIn_.upFactor = value; }
int32_t PlugIn::DialogSeam::TapCount() const noexcept { return plugIn_.tapCount; }
void PlugIn::DialogSeam::StoreTapCount(int32_t value) noexcept { plugIn_.tapCount = value; }

// Destroying a started effect releases the stream's buffers (silently, before the members go),
// so that nothing leaks; then the dialog and its window, then the TeskEffect part.
PlugIn::~PlugIn() { EngineStop(&engine); }

bool PlugIn::GetPinName(int32_t, int32_t direction, char* pinName) noexcept {
  if (direction == 0) {
    std::memcpy(pinName, "UpIn", 5);
  } else if (direction == 1) {
    std::memcpy(pinName, "UpOut", 6);
  }
  return true;
}

namespace {
// length x up factor for a record the effect fills: saturated, never wrapped.
int32_t ScaledLength(int32_t length, int32_t factor) {
  const int64_t product = int64_t{length} * int64_t{factor};
  if (product > INT32_MAX) return INT32_MAX;
  if (product < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(product);
}
}  // namespace

int32_t PlugIn::GetPinInfo(int32_t pinIndex, int32_t direction, PinFormat* info) noexcept {
  if (direction == 0) {
    // pinIndex > count - 1, computed without overflow for a count of INT32_MIN.
    if (int64_t{pinIndex} > int64_t{CallGetInputCount()} - 1) return -1;
    info->kindFlags = PF_PLAY_BUFFER;
    info->isInput = 1;
    info->length = HostBlockLength();
    info->secondLength = HostBlockLength();
    return 0;
  }
  if (direction == 1) {
    if (int64_t{pinIndex} > int64_t{CallGetOutputCount()} - 1) return -1;
    info->kindFlags = PF_VECTOR_DOUBLE;
    info->isInput = 0;
    info->length = ScaledLength(HostBlockLength(), upFactor);
    info->secondLength = ScaledLength(HostBlockLength(), upFactor);
    return 1;
  }
  return -1;
}

WindowHandle PlugIn::GetWindow() noexcept {
  ModuleStateScope moduleState;
  return settingsDialog.GetWindowHandle();
}
