// DialogPlug: the effect's modeless settings dialog (template IDD_SETTINGS, 19000). The effect
// holds it by value, creates its window hidden inside the library's module state, and the host
// fetches and shows that window. The dialog closes only through its close box: Enter (OK) and
// Escape (cancel without a close message before it) leave it open. Its apply routines carry a
// change of the controls to the effect's settings and to the host; the availability flags
// remember what the host was last told about each parameter. Everything runs on the thread
// that created the effect; with no window, every control operation does nothing.
#pragma once

#include <cstdint>

#include "effect/abi.h"
#include "platform/dialog.h"
#include "ui/dialog_owner.h"
#include "ui/edit_ext.h"

// The items of the two combo boxes, by position (each item's data is its PF_ kind bits).
constexpr int32_t kPinKindVectorItem = 0;         // "Vector", PF_VECTOR
constexpr int32_t kPinKindPlayBufferItem = 1;     // "Play Buffer", PF_PLAY_BUFFER: the initial choice
constexpr int32_t kSampleFormatDouble64Item = 0;  // "Double 64bit", PF_DOUBLE64: the only one

class DialogPlug : public CDialog {
 public:
  DialogPlug() noexcept;  // template 19000, no parent window, no window yet
  ~DialogPlug() override;

  DialogOwner* owner = nullptr;  // whose host, input count and settings the dialog uses
  bool closing = false;          // set by the close message, consumed by the cancel command

  CComboBox pinKindCombo;         // IDC_PIN_KIND: "Vector" (1), "Play Buffer" (2)
  CComboBox sampleFormatCombo;    // IDC_SAMPLE_FORMAT: "Double 64bit" (64)
  CEditExt lengthEdit;            // IDC_LENGTH
  CButton applyButton;            // IDC_APPLY, hidden
  CEditExt filterTapsEdit;        // IDC_FILTER_TAPS
  CButton outputConversionCheck;  // IDC_OUTPUT_CONVERSION
  CEditExt upFactorEdit;          // IDC_UP_FACTOR

  // What the host was last told: 1 available, 0 not (parameters 1, 0, 2 and 3).
  int32_t upFactorAvailable = 1;
  int32_t pinTypeAvailable = 1;
  int32_t tapsAvailable = 1;
  int32_t outputConversionAvailable = 0;

  // Creates the window hidden, from the current module state's template; the result is not
  // looked at (a dialog without window keeps working, without controls).
  void CreateHidden() noexcept;
  // The dialog's window, or null.
  WindowHandle GetWindowHandle() const noexcept { return handle; }

  // The apply routines the controls' events and the host's parameters start.
  void ApplySettings() noexcept;
  void ApplyFilterTaps() noexcept;
  void ApplyOutputConversion() noexcept;

  // Availability of the parameters towards the host (request 30 on every change, only then).
  void SetParameterAvailability(int32_t index, bool available) noexcept;
  void DisableAllParameters() noexcept;  // 1, 3, 0, 2
  void EnableCoreParameters() noexcept;  // 1, 0, 2
  void RefreshOutputConversion() noexcept;

  // Start locks the settings (after reading input pin 0's format), Stop unlocks them (after
  // releasing the stream).
  void LockSettings() noexcept;
  void UnlockSettings() noexcept;

  // 1 when the output-conversion check box has its check mark, else 0.
  int32_t OutputConversionChecked() const noexcept;

 protected:
  void DoDataExchange(bool toData) override;
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(uint32_t id, uint32_t code, platform::Handle control) override;

 private:
  // Request to the owner's host; nothing without owner.
  int32_t Request(int32_t code, int32_t a, intptr_t b) noexcept;
  int32_t Request(int32_t code, int32_t a, const void* record) noexcept {
    return Request(code, a, reinterpret_cast<intptr_t>(record));
  }
  void ReportChanged(int32_t index) noexcept;
  int32_t HostBlockLength() noexcept;
  void EnableItem(int32_t id, bool enable) noexcept;
};
