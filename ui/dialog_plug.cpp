// DialogPlug: construction, binding of the controls, initialisation, closing and the routing
// of the controls' events to the apply routines (dialog_apply.cpp).
#include "ui/dialog_plug.h"

#include "ui/number_text.h"
#include "ui/resource.h"
#include "ui/settings_limits.h"

// owner is still null here, so Request returns 0 without reaching a host until owner is set.
DialogPlug::DialogPlug() noexcept : CDialog(IDD_SETTINGS, nullptr) {}

// No request may reach the host while the controls and the window go.
DialogPlug::~DialogPlug() { owner = nullptr; }

void DialogPlug::CreateHidden() noexcept { Create(); }

void DialogPlug::DoDataExchange(bool toData) {
  CDialog::DoDataExchange(toData);
  DDX_Control(IDC_PIN_KIND, pinKindCombo);
  DDX_Control(IDC_SAMPLE_FORMAT, sampleFormatCombo);
  DDX_Control(IDC_LENGTH, lengthEdit);
  DDX_Control(IDC_APPLY, applyButton);
  DDX_Control(IDC_FILTER_TAPS, filterTapsEdit);
  DDX_Control(IDC_OUTPUT_CONVERSION, outputConversionCheck);
  DDX_Control(IDC_UP_FACTOR, upFactorEdit);
}

intptr_t DialogPlug::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The flag must be set before the base handles the message, because the close reaches OnCancel
  // as a cancel command, and only the flag tells it from Escape.
  if (msg == wm::kClose) closing = true;
  if (msg == WM_EDITEXT_COMMIT) {
    // The edits post this after their own handling, so each routine reads the final text.
    if (wParam == static_cast<uintptr_t>(lengthEdit.GetDlgCtrlID())) ApplySettings();
    if (wParam == static_cast<uintptr_t>(filterTapsEdit.GetDlgCtrlID())) ApplyFilterTaps();
    // The up factor and the length share one routine because both enter the output length.
    if (wParam == static_cast<uintptr_t>(upFactorEdit.GetDlgCtrlID())) ApplySettings();
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

bool DialogPlug::OnInitDialog() {
  CDialog::OnInitDialog();

  // Twelve bytes hold the longest value, -2147483648, with its terminating zero.
  char text[12];
  numtext::FormatInt32(owner != nullptr ? owner->TapCount() : kDefaultTapCount, text);
  // SetText and SetNumber post no commit, so filling the edits here applies nothing to the effect
  // or the host.
  filterTapsEdit.SetText(text);
  filterTapsEdit.SetLowerBound(kDialogMinTapCount);

  pinKindCombo.InsertString(kPinKindVectorItem, "Vector");
  // The apply routines read this item data, not the position or the label, so each item needs its
  // kind bits.
  pinKindCombo.SetItemData(kPinKindVectorItem, PF_VECTOR);
  pinKindCombo.InsertString(kPinKindPlayBufferItem, "Play Buffer");
  pinKindCombo.SetItemData(kPinKindPlayBufferItem, PF_PLAY_BUFFER);
  sampleFormatCombo.InsertString(kSampleFormatDouble64Item, "Double 64bit");
  sampleFormatCombo.SetItemData(kSampleFormatDouble64Item, PF_DOUBLE64);

  upFactorEdit.SetLimitText(7);
  upFactorEdit.Clear();
  upFactorEdit.SetWheelStepping(true);
  upFactorEdit.SetAllowDecimals(false);
  upFactorEdit.SetNumber(kDefaultUpFactor);
  upFactorEdit.SetUpperBound(kMaxUpFactor);
  upFactorEdit.SetLowerBound(kMinUpFactor);

  // Selecting from code sends no selection-change notification, so ApplySettings does not run; the
  // two controls below are disabled by hand to match Play Buffer.
  pinKindCombo.SetCurSel(kPinKindPlayBufferItem);
  sampleFormatCombo.SetCurSel(kSampleFormatDouble64Item);

  sampleFormatCombo.EnableWindow(false);
  lengthEdit.EnableWindow(false);

  lengthEdit.SetLimitText(7);
  lengthEdit.Clear();
  lengthEdit.SetNumber(kDefaultVectorLength);
  lengthEdit.SetUpperBound(kMaxVectorLength);
  lengthEdit.SetLowerBound(kMinVectorLength);

  outputConversionCheck.SetCheck(0);
  outputConversionCheck.EnableWindow(false);
  return true;
}

// The base is not called, since it would end the dialog. Clearing the flag keeps a later Escape
// from being taken for a close.
void DialogPlug::OnOK() { closing = false; }

void DialogPlug::OnCancel() {
  if (closing) CDialog::OnCancel();
  closing = false;
}

// Returns true only for the commands it handles. Commits of the edits do not arrive here but as
// WM_EDITEXT_COMMIT in WindowProc.
bool DialogPlug::OnCommand(uint32_t id, uint32_t code, platform::Handle) {
  if (code == wm::kCbnSelChange && (id == IDC_PIN_KIND || id == IDC_SAMPLE_FORMAT)) {
    ApplySettings();
    return true;
  }
  if (code == wm::kBnClicked) {
    if (id == IDC_APPLY) {
      ApplySettings();
      return true;
    }
    if (id == IDC_TAPS_APPLY) {
      ApplyFilterTaps();
      return true;
    }
    if (id == IDC_OUTPUT_CONVERSION) {
      ApplyOutputConversion();
      return true;
    }
  }
  return false;
}

int32_t DialogPlug::OutputConversionChecked() const noexcept {
  return outputConversionCheck.GetCheck() == wm::kChecked ? 1 : 0;
}

// The 0 returned without owner is also what HostBlockLength then reports as the block length.
int32_t DialogPlug::Request(int32_t code, int32_t a, intptr_t b) noexcept {
  return owner != nullptr ? owner->Request(code, a, b) : 0;
}

void DialogPlug::ReportChanged(int32_t index) noexcept { Request(HC_PARAMETER_CHANGED, index, intptr_t{0}); }

int32_t DialogPlug::HostBlockLength() noexcept { return Request(HC_GET_BLOCK_LENGTH, 0, intptr_t{1}); }

// Serves controls that have no member, such as the taps button; an ID that is not found is
// skipped.
void DialogPlug::EnableItem(int32_t id, bool enable) noexcept {
  if (CWnd* item = GetDlgItem(id)) item->EnableWindow(enable);
}
