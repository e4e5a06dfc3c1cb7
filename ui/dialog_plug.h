// PLACEHOLDER (to be replaced by the settings dialog): the seam PlugIn builds against.
#pragma once
#include "effect/abi.h"
class PlugIn;
class DialogPlug {
 public:
  PlugIn* owner = nullptr;
  int32_t upFactorAvailable = 1, pinTypeAvailable = 1, tapsAvailable = 1, outputConversionAvailable = 0;
  void CreateHidden() noexcept {}
  WindowHandle GetWindowHandle() const noexcept { return nullptr; }
  void LockSettings() noexcept {}
  void UnlockSettings() noexcept {}
};
