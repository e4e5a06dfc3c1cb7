// PlugIn's host parameters and saved state. A value the host sets is written into the
// dialog's control and applied by the dialog's own routine, so that the control, the settings,
// the pin formats and the change reports come out as when the user makes the change.
#include <cstring>

#include "effect/plugin.h"
#include "ui/number_text.h"
#include "ui/param_records.h"
#include "ui/settings_limits.h"

namespace {

// Clearing the whole record first zeroes the padding and the rest of the name; copying at most 279
// characters keeps the name's final zero. The extra record is stored by address, not copied, so it
// must stay alive until the request returns; nullptr gives 0.
void Describe(ParamDescriptor& d, const char* name, uint8_t enabled, int32_t type, int32_t size, int32_t index,
              const void* extra) {
  std::memset(&d, 0, sizeof d);
  std::strncpy(d.name, name, sizeof d.name - 1);
  d.enabled = enabled;
  d.valueType = type;
  d.valueSize = size;
  d.index = index;
  d.extra = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(extra));
}

}  // namespace

void PlugIn::RegisterParameters() noexcept {
  // One descriptor and its extra records, cleared and reused: each is valid during its request.
  ParamDescriptor descriptor;
  ParamLabels labels;
  std::memset(&labels, 0, sizeof labels);
  labels.extraKind = kParamLabelsExtraKind;
  labels.extraSize = sizeof(ParamLabels);
  std::strncpy(labels.firstLabel, "Enabled", sizeof labels.firstLabel - 1);
  std::strncpy(labels.secondLabel, "Disabled", sizeof labels.secondLabel - 1);
  // Registered as not enabled; LoadState makes it available once the output's length equals the
  // host's block length.
  Describe(descriptor, "Output conversion to PlayBuffer", 0, PARAM_TYPE_SWITCH, 1, PARAM_OUTPUT_CONVERSION, &labels);
  Request(HC_ADD_PARAMETER, 1, &descriptor);

  Describe(descriptor, "Filter Taps", 1, PARAM_TYPE_INT32, 4, PARAM_FILTER_TAPS, nullptr);
  Request(HC_ADD_PARAMETER, 1, &descriptor);

  ParamRange range;
  std::memset(&range, 0, sizeof range);
  range.extraKind = kParamRangeExtraKind;
  range.extraSize = sizeof(ParamRange);
  range.flag = 1;
  range.reserved12 = 0;
  // The int32 limits 200 and 2 widen to double exactly, while the parameter's own value stays a
  // 4-byte int32.
  range.maximum = kMaxUpFactor;
  range.minimum = kMinUpFactor;
  Describe(descriptor, "UpFactor value", 1, PARAM_TYPE_INT32, 4, PARAM_UP_FACTOR, &range);
  Request(HC_ADD_PARAMETER, 1, &descriptor);

  Describe(descriptor, "Pin Type", 1, PARAM_TYPE_PIN_FORMAT, sizeof(PinFormat), PARAM_PIN_TYPE, nullptr);
  Request(HC_ADD_PARAMETER, 1, &descriptor);
}

void PlugIn::SetParameter(int32_t index, const void* value) noexcept {
  // Comes before the null check because ApplyPinFormat gives a null format a meaning of its own:
  // report the pin type and change nothing.
  if (index == PARAM_PIN_TYPE) {
    ApplyPinFormat(static_cast<const PinFormat*>(value));
    return;
  }
  if (value == nullptr) return;  // no value to take
  if (index == PARAM_UP_FACTOR || index == PARAM_FILTER_TAPS) {
    int32_t v;
    // Copying the bytes makes no demand on the alignment of the host's pointer.
    std::memcpy(&v, value, sizeof v);
    if (index == PARAM_UP_FACTOR) {
      SetUpFactor(v);
    } else {
      SetFilterTaps(v);
    }
  } else if (index == PARAM_OUTPUT_CONVERSION) {
    SetOutputConversion(*static_cast<const uint8_t*>(value));
  }
}

// Up factor and tap count come from the settings as 4 bytes, the output conversion from the check
// box as 1 byte. An unknown index leaves the buffer untouched and still returns 0.
int32_t PlugIn::GetParameter(int32_t index, void* value) noexcept {
  switch (index) {
    case PARAM_PIN_TYPE:
      Request(HC_GET_INPUT_FORMAT, 0, value);  // the host writes straight into the caller's buffer
      break;
    case PARAM_UP_FACTOR:
      if (value != nullptr) std::memcpy(value, &upFactor, sizeof upFactor);
      break;
    case PARAM_FILTER_TAPS:
      if (value != nullptr) std::memcpy(value, &tapCount, sizeof tapCount);
      break;
    case PARAM_OUTPUT_CONVERSION:
      if (value != nullptr)
        *static_cast<uint8_t*>(value) = static_cast<uint8_t>(settingsDialog.OutputConversionChecked());
      break;
    default: break;
  }
  return 0;
}

// The setting is not assigned here: the number goes into the edit first, then ApplySettings takes
// it from there. An equal value returns early and leaves the edit's text alone.
void PlugIn::SetUpFactor(int32_t v) noexcept {
  if (v == upFactor) return;
  settingsDialog.upFactorEdit.SetNumber(v);
  settingsDialog.ApplySettings();
}

void PlugIn::SetFilterTaps(int32_t v) noexcept {
  if (v == tapCount) return;
  settingsDialog.filterTapsEdit.SetNumber(v);
  settingsDialog.ApplyFilterTaps();
}

void PlugIn::SetOutputConversion(uint8_t on) noexcept {
  if (on == settingsDialog.OutputConversionChecked()) return;
  // Only 1 checks the box; a value such as 2 clears it, whereas LoadState checks it for any
  // nonzero field.
  settingsDialog.outputConversionCheck.SetCheck(on == 1 ? 1 : 0);
  settingsDialog.ApplyOutputConversion();
}

void PlugIn::ApplyPinFormat(const PinFormat* format) noexcept {
  if (format == nullptr) {
    ReportParameterChanged(PARAM_PIN_TYPE);
    return;
  }
  // Both fields are copied before the first request, so nothing after it reads the caller's record
  // again.
  const uint32_t kind = format->kindFlags;
  const int32_t length = format->length;
  Request(HC_BEGIN_PIN_UPDATE, 0, intptr_t{0});
  CComboBox& pinKind = settingsDialog.pinKindCombo;
  // Items are matched by the kind bits in their item data, not by position. The first match wins,
  // and without one the selection stays as it was.
  for (int32_t i = 0, n = pinKind.GetCount(); i < n; ++i) {
    if ((static_cast<uint32_t>(pinKind.GetItemData(i)) & PF_KIND_MASK) == (kind & PF_KIND_MASK)) {
      pinKind.SetCurSel(i);
      break;
    }
  }
  // A PlayBuffer format leaves the sample format and length controls alone. For other kinds only
  // the PF_DOUBLE64 bit decides the sample format item.
  if ((kind & PF_PLAY_BUFFER) == 0) {
    CComboBox& sampleFormat = settingsDialog.sampleFormatCombo;
    for (int32_t i = 0, n = sampleFormat.GetCount(); i < n; ++i) {
      if ((static_cast<uint32_t>(sampleFormat.GetItemData(i)) & PF_DOUBLE64) == (kind & PF_DOUBLE64)) {
        sampleFormat.SetCurSel(i);
        break;
      }
    }
    if ((kind & PF_NO_LENGTH) == 0) settingsDialog.lengthEdit.SetNumber(length);
  }
  // One call applies kind, sample format and length together, inside the begin and end requests;
  // the change is reported only after the end.
  settingsDialog.ApplySettings();
  Request(HC_END_PIN_UPDATE, 0, intptr_t{0});
  ReportParameterChanged(PARAM_PIN_TYPE);
}

// Each field of the saved state is one int32, sent and read in place.
static_assert(sizeof(int32_t) == kSavedStateFieldBytes, "a saved-state field is an int32");

// The order up factor, tap count, conversion must match LoadState, since the fields carry no tags.
// The check state is widened to int32 to fill its 4 bytes.
void PlugIn::SaveState() noexcept {
  int32_t checked = settingsDialog.OutputConversionChecked();
  Request(HC_WRITE_STATE, kSavedStateFieldBytes, &upFactor);
  Request(HC_WRITE_STATE, kSavedStateFieldBytes, &tapCount);
  Request(HC_WRITE_STATE, kSavedStateFieldBytes, &checked);
}

void PlugIn::LoadState() noexcept {
  // Straight into the settings: bytes the host does not fill keep their values.
  int32_t checked = 0;
  Request(HC_READ_STATE, kSavedStateFieldBytes, &upFactor);
  Request(HC_READ_STATE, kSavedStateFieldBytes, &tapCount);
  Request(HC_READ_STATE, kSavedStateFieldBytes, &checked);
  // A damaged state must not make a Start design and filter with any number of taps: the tap
  // count comes into range by the settings' own rule. The up factor stays as read; the engine
  // bounds what it holds for one beyond the settings' range.
  tapCount = TapCountInRange(tapCount);
  DialogPlug& d = settingsDialog;
  // The controls are only brought in line with the settings just read; the dialog's apply routines
  // are not called here.
  d.outputConversionCheck.SetCheck(checked != 0 ? 1 : 0);
  d.filterTapsEdit.SetNumber(tapCount);
  d.upFactorEdit.SetNumber(upFactor);

  PinFormat input = ClearedPinFormat();
  Request(HC_GET_INPUT_FORMAT, 0, &input);
  if (input.kindFlags & PF_PLAY_BUFFER) {
    d.pinKindCombo.SetCurSel(kPinKindPlayBufferItem);
    d.sampleFormatCombo.SetCurSel(kSampleFormatDouble64Item);
    d.sampleFormatCombo.EnableWindow(false);
    d.lengthEdit.EnableWindow(false);
  } else {
    d.sampleFormatCombo.EnableWindow(true);
    // A format with neither flag keeps the pin kind selection and the length edit as they are.
    if (input.kindFlags & PF_VECTOR) {
      d.pinKindCombo.SetCurSel(kPinKindVectorItem);
      d.lengthEdit.EnableWindow(true);
      d.lengthEdit.SetNumber(input.length);
    }
    d.sampleFormatCombo.SetCurSel(kSampleFormatDouble64Item);
  }

  const int32_t blockLength = HostBlockLength();
  PinFormat output = ClearedPinFormat();
  Request(HC_GET_OUTPUT_FORMAT, 0, &output);
  // This only ever enables: with differing lengths the check box and the parameter's availability
  // stay unchanged.
  if (output.length == blockLength) {
    d.outputConversionCheck.EnableWindow(true);
    d.SetParameterAvailability(PARAM_OUTPUT_CONVERSION, true);
  }
}

// A length of 0 disables controls and parameters but keeps the settings' values; any other length
// enables them again and sends the host a new output format. Selectors other than 1 are ignored.
void PlugIn::InputLengthChanged(int32_t value, int32_t selector) noexcept {
  if (selector != 1) return;
  DialogPlug& d = settingsDialog;
  if (value == 0) {
    d.pinKindCombo.EnableWindow(false);
    d.outputConversionCheck.EnableWindow(false);
    d.upFactorEdit.EnableWindow(false);
    d.filterTapsEdit.EnableWindow(false);
    d.DisableAllParameters();
  } else {
    d.pinKindCombo.EnableWindow(true);
    d.upFactorEdit.EnableWindow(true);
    d.filterTapsEdit.EnableWindow(true);
    d.EnableCoreParameters();
    d.RefreshOutputConversion();
    PinFormat input = ClearedPinFormat();
    Request(HC_GET_INPUT_FORMAT, 0, &input);
    PinFormat output = ClearedPinFormat();
    output.kindFlags = PF_VECTOR_DOUBLE;
    // With an up factor of 4, a PlayBuffer input of 512 gives 2048, while a vector input uses its
    // own length, so 1000 gives 4000. If both flags are set, the vector length wins.
    if (input.kindFlags & PF_PLAY_BUFFER) output.length = SaturatedProduct(upFactor, value);
    if (input.kindFlags & PF_VECTOR) output.length = SaturatedProduct(upFactor, input.length);
    Request(HC_SET_OUTPUT_FORMAT, 0, &output);
    if (tapCount > value) {
      // A tap count of 600 with a length of 512 is set to 511. Subtracting in 64 bits keeps a
      // length of INT32_MIN from overflowing, and the result is then held at that limit.
      const int64_t lower = int64_t{value} - 1;
      SetFilterTaps(lower < INT32_MIN ? INT32_MIN : static_cast<int32_t>(lower));
    }
  }
  ReportParameterChanged(PARAM_PIN_TYPE);
}

// Only pin 0 is acted on; a null format there just reports the pin type, and the result is 0 in
// every case.
int32_t PlugIn::PinFormatChanged(int32_t pin, const PinFormat* format) noexcept {
  if (pin == 0) ApplyPinFormat(format);
  return 0;
}
