// PlugIn: the effect. A TeskEffect head (the host's view, at offset 0), then the dialog's view of
// the effect, the settings dialog, the two settings and the running stream. Its table is kPlugInTable
// (plugin_slots.cpp); the member functions here are the slots' bodies and the operations the dialog and the host
// parameters use. The entry trampolines are the only code that knows the host's calling form.
#pragma once

#include "dsp/engine.h"
#include "effect/tesk_effect.h"
#include "ui/dialog_plug.h"

// A work buffer sized for the settings' largest up factor serves every factor in their range
// whole (only a factor beyond the range is stuffed piece by piece): instantiated with the
// settings' maximum, it fails to compile unless the engine's bound is that maximum.
template <int32_t MaxUpFactor>
constexpr bool EngineServesUpFactors() {
  static_assert(MaxUpFactor == kEngineMaxWorkFactor, "the engine's work buffer is sized for the largest up factor");
  return true;
}

class PlugIn : public TeskEffect {
 public:
  PlugIn(HostCallback callback, int32_t loadArg1, int32_t loadArg2) noexcept;
  ~PlugIn();
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  // What the dialog may use of the effect: requests, the input count and the two settings.
  // Declared before the dialog, so that it outlives the dialog's window.
  class DialogSeam final : public DialogOwner {
   public:
    explicit DialogSeam(PlugIn& plugIn) noexcept : plugIn_(plugIn) {}
    int32_t Request(int32_t code, int32_t a, intptr_t b) noexcept override;
    int32_t InputCount() noexcept override;
    int32_t UpFactor() const noexcept override;
    void StoreUpFactor(int32_t value) noexcept override;
    int32_t TapCount() const noexcept override;
    void StoreTapCount(int32_t value) noexcept override;

   private:
    PlugIn& plugIn_;
  };

  DialogSeam dialogOwner;
  DialogPlug settingsDialog;  // constructed with the object; its window is created hidden
  // Within the ranges of ui/settings_limits.h: the up factor through the settings routines
  // (LoadState stores any value), the tap count through them and LoadState alike.
  int32_t upFactor;
  int32_t tapCount;
  UpsampleEngine engine;  // workBuffer, taps and firState: held from Start to Stop

  // Stream (slots 2-4).
  void Start() noexcept;
  int32_t Process(PinFormat* const* inputs, PinFormat* const* outputs, const uint32_t* runFlags) noexcept;
  void Stop() noexcept;

  // Pins (slots 5, 8, 9, 12).
  bool GetPinName(int32_t pinIndex, int32_t direction, char* pinName) noexcept;
  int32_t GetPinInfo(int32_t pinIndex, int32_t direction, PinFormat* info) noexcept;

  // Host parameters and saved state (slots 10, 11, 17, 18, 20, 22, 25).
  void RegisterParameters() noexcept;
  void SetParameter(int32_t index, const void* value) noexcept;
  int32_t GetParameter(int32_t index, void* value) noexcept;
  void SaveState() noexcept;
  void LoadState() noexcept;
  void InputLengthChanged(int32_t value, int32_t selector) noexcept;
  int32_t PinFormatChanged(int32_t pin, const PinFormat* format) noexcept;

  // Operations the parameters use to reach the dialog's apply routines.
  void ApplyPinFormat(const PinFormat* format) noexcept;
  void SetUpFactor(int32_t v) noexcept;
  void SetFilterTaps(int32_t v) noexcept;
  void SetOutputConversion(uint8_t on) noexcept;

  // Slot 13.
  WindowHandle GetWindow() noexcept;

  // A change report: request 29 with a = index, b = 0.
  void ReportParameterChanged(int32_t index) noexcept { Request(HC_PARAMETER_CHANGED, index, intptr_t{0}); }
};

extern const EffectTable kPlugInTable;
