// The apply routines, parameter availability and the settings lock. A routine reads the
// controls, stores the settings in the owning effect, sends the pin formats and reports the
// change; without owner (while the effect goes) nothing reaches the host.
#include <cstring>

#include "ui/dialog_plug.h"
#include "ui/number_text.h"
#include "ui/param_records.h"
#include "ui/resource.h"
#include "ui/settings_limits.h"

namespace {

// A control's number: at most 15 characters of its text, read as a saturating decimal integer.
int32_t ReadNumber(const CWnd& control) {
  char text[16];
  control.GetWindowText(text, sizeof text);
  // Text without leading digits, such as an empty edit, gives 0, and reading stops at the first
  // other character, so 12.5 gives 12.
  return numtext::ReadInt32(text);
}

// The item data of a combo's selection: -1 when nothing is selected.
intptr_t SelectedData(const CComboBox& combo) { return combo.GetItemData(combo.GetCurSel()); }

}  // namespace

// Rebuilds the input and output formats together, whichever control changed. Corrected numbers go
// back into the edits with SetNumber, which posts no commit message and so cannot start this
// routine again.
void DialogPlug::ApplySettings() noexcept {
  if (owner == nullptr) return;
  // First the pin kind and the input length from the controls. A missing selection reads as -1,
  // which carries every bit; the kind test below (k <= 0) then sends no format.
  intptr_t k = SelectedData(pinKindCombo);
  int32_t inputLength = 1;
  // Play Buffer takes its length from the host's block, so the length and sample format controls
  // have no say here.
  if (k & PF_PLAY_BUFFER) {
    sampleFormatCombo.EnableWindow(false);
    lengthEdit.EnableWindow(false);
    inputLength = HostBlockLength();
  } else {
    sampleFormatCombo.EnableWindow(true);
    if (k & PF_VECTOR) {
      lengthEdit.EnableWindow(true);
      const int32_t n = ReadNumber(lengthEdit);
      if (n < kMinVectorLength) {
        inputLength = kMinVectorLength;
        lengthEdit.SetNumber(kMinVectorLength);
      } else {
        inputLength = n;
      }
    } else {
      lengthEdit.EnableWindow(false);
    }
    // Kind and sample format share one flag word: Vector (1) with Double 64bit (64) gives 65. A
    // missing format selection, -1, turns k into -1 and so stops the update below.
    k |= SelectedData(sampleFormatCombo);
  }

  if (k > 0) {
    // The input and output changes both sit between the begin and end requests; keep further ones
    // inside the pair. The zeros are written as intptr_t{0} because a plain 0 could also match the
    // pointer overload of Request.
    Request(HC_BEGIN_PIN_UPDATE, 0, intptr_t{0});
    PinFormat input = ClearedPinFormat();
    input.kindFlags = static_cast<uint32_t>(k);
    input.length = inputLength;
    input.secondLength = inputLength;
    for (int32_t i = 0; i < owner->InputCount(); ++i) Request(HC_SET_INPUT_FORMAT, i, &input);

    const int32_t blockLength = HostBlockLength();
    const int32_t up = ReadNumber(upFactorEdit);
    // A factor out of range is replaced by the default, not by the nearest bound. The output
    // lengths below use the stored value, so the store must come first.
    owner->StoreUpFactor((up < kMinUpFactor || up > kMaxUpFactor) ? kDefaultUpFactor : up);
    upFactorEdit.SetNumber(owner->UpFactor());

    // The output is up factor times the input; the length is compared with the block length
    // before it is saturated, so that a saturated length never passes for the block length.
    PinFormat output = ClearedPinFormat();
    output.kindFlags = PF_VECTOR_DOUBLE;
    int64_t outputLength = 0;
    if (k & PF_PLAY_BUFFER) outputLength = int64_t{owner->UpFactor()} * blockLength;
    if (k & PF_VECTOR) outputLength = int64_t{owner->UpFactor()} * inputLength;
    if (k & (PF_PLAY_BUFFER | PF_VECTOR)) {
      output.length = SaturatedProduct(owner->UpFactor(), (k & PF_VECTOR) ? inputLength : blockLength);
      output.secondLength = output.length;
    }
    Request(HC_SET_OUTPUT_FORMAT, 0, &output);
    Request(HC_END_PIN_UPDATE, 0, intptr_t{0});

    // Conversion is offered only when the output fills exactly one host block: an up factor of 4
    // with a vector length of 256 matches a block length of 1024, while a length of 512 gives 2048
    // and clears the check mark.
    if (outputLength == blockLength) {
      outputConversionCheck.EnableWindow(true);
      SetParameterAvailability(PARAM_OUTPUT_CONVERSION, true);
    } else {
      outputConversionCheck.SetCheck(0);
      outputConversionCheck.EnableWindow(false);
      SetParameterAvailability(PARAM_OUTPUT_CONVERSION, false);
    }
  }
  ReportChanged(PARAM_PIN_TYPE);
  ReportChanged(PARAM_UP_FACTOR);
}

// The edit is rewritten from the stored count, so it shows the value TapCountInRange settled on.
void DialogPlug::ApplyFilterTaps() noexcept {
  if (owner == nullptr) return;
  owner->StoreTapCount(TapCountInRange(ReadNumber(filterTapsEdit)));
  filterTapsEdit.SetNumber(owner->TapCount());
  ReportChanged(PARAM_FILTER_TAPS);
}

// Starts from the format the host holds now and changes only its kind. A set request goes out only
// when check mark and kind disagree, but the change is reported either way.
void DialogPlug::ApplyOutputConversion() noexcept {
  if (owner == nullptr) return;
  const int32_t blockLength = HostBlockLength();
  PinFormat output = ClearedPinFormat();
  Request(HC_GET_OUTPUT_FORMAT, 0, &output);
  if (output.length == blockLength) {
    const bool checked = OutputConversionChecked() == 1;
    if (output.kindFlags == PF_VECTOR_DOUBLE && checked) {
      output.kindFlags = PF_PLAY_BUFFER;
      Request(HC_SET_OUTPUT_FORMAT, 0, &output);
    } else if (output.kindFlags == PF_PLAY_BUFFER && !checked) {
      output.kindFlags = PF_VECTOR_DOUBLE;
      Request(HC_SET_OUTPUT_FORMAT, 0, &output);
    }
  }
  ReportChanged(PARAM_OUTPUT_CONVERSION);
}

void DialogPlug::SetParameterAvailability(int32_t index, bool available) noexcept {
  int32_t* flag = nullptr;
  switch (index) {
    case PARAM_PIN_TYPE: flag = &pinTypeAvailable; break;
    case PARAM_UP_FACTOR: flag = &upFactorAvailable; break;
    case PARAM_FILTER_TAPS: flag = &tapsAvailable; break;
    case PARAM_OUTPUT_CONVERSION: flag = &outputConversionAvailable; break;
    default: return;
  }
  const int32_t value = available ? 1 : 0;
  if (*flag == value) return;
  *flag = value;
  ParamDescriptor record;
  std::memset(&record, 0, sizeof record);
  record.enabled = static_cast<uint8_t>(value);
  record.index = index;
  Request(HC_SET_PARAMETER_STATE, 2, &record);
}

void DialogPlug::DisableAllParameters() noexcept {
  const int32_t order[] = {PARAM_UP_FACTOR, PARAM_OUTPUT_CONVERSION, PARAM_PIN_TYPE, PARAM_FILTER_TAPS};
  for (int32_t p : order) SetParameterAvailability(p, false);
}

// Output conversion is left out because it depends on the current output format, which
// RefreshOutputConversion checks.
void DialogPlug::EnableCoreParameters() noexcept {
  const int32_t order[] = {PARAM_UP_FACTOR, PARAM_PIN_TYPE, PARAM_FILTER_TAPS};
  for (int32_t p : order) SetParameterAvailability(p, true);
}

void DialogPlug::RefreshOutputConversion() noexcept {
  PinFormat output = ClearedPinFormat();
  Request(HC_GET_OUTPUT_FORMAT, 0, &output);
  const int32_t blockLength = HostBlockLength();
  // Either the double vector output fills one block and can be converted, or it is already
  // converted and must stay switchable back.
  if ((output.kindFlags == PF_VECTOR_DOUBLE && output.length == blockLength) || output.kindFlags == PF_PLAY_BUFFER) {
    outputConversionCheck.EnableWindow(true);
    SetParameterAvailability(PARAM_OUTPUT_CONVERSION, true);
  } else {
    outputConversionCheck.EnableWindow(false);
    SetParameterAvailability(PARAM_OUTPUT_CONVERSION, false);
  }
}

// Disables controls and parameters only; the stored settings and the selections stay, and
// UnlockSettings derives the enabled state from the pin kind and the host's formats.
void DialogPlug::LockSettings() noexcept {
  lengthEdit.EnableWindow(false);
  pinKindCombo.EnableWindow(false);
  sampleFormatCombo.EnableWindow(false);
  applyButton.EnableWindow(false);
  upFactorEdit.EnableWindow(false);
  filterTapsEdit.EnableWindow(false);
  EnableItem(IDC_TAPS_APPLY, false);
  outputConversionCheck.EnableWindow(false);
  DisableAllParameters();
}

void DialogPlug::UnlockSettings() noexcept {
  const bool vector = (SelectedData(pinKindCombo) & PF_VECTOR) != 0;
  lengthEdit.EnableWindow(vector);
  pinKindCombo.EnableWindow(true);
  sampleFormatCombo.EnableWindow(vector);

  SetParameterAvailability(PARAM_PIN_TYPE, true);
  upFactorEdit.EnableWindow(true);
  SetParameterAvailability(PARAM_UP_FACTOR, true);
  filterTapsEdit.EnableWindow(true);
  SetParameterAvailability(PARAM_FILTER_TAPS, true);
  applyButton.EnableWindow(true);
  EnableItem(IDC_TAPS_APPLY, true);

  RefreshOutputConversion();

  PinFormat input = ClearedPinFormat();
  Request(HC_GET_INPUT_FORMAT, 0, &input);
  // This check comes last because the steps above have just enabled these controls and parameters;
  // without a positive input length they are withdrawn again.
  if (input.length <= 0) {
    pinKindCombo.EnableWindow(false);
    outputConversionCheck.EnableWindow(false);
    upFactorEdit.EnableWindow(false);
    filterTapsEdit.EnableWindow(false);
    DisableAllParameters();
  }
}
