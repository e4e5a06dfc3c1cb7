// Template 19000 described in code, control for control as in tarvex.rc: the headless back-end
// builds the settings dialog from it, and the Windows tests compare it with the compiled
// resource byte for byte in the fields that matter (class, ID, text, position, size, style).
#include "ui/settings_template.h"

#include "platform/messages.h"
#include "ui/resource.h"

namespace {

using platform::ControlKind;
constexpr uint32_t kChild = wm::kWsChild | wm::kWsVisible;
constexpr uint32_t kCombo = kChild | wm::kCbsDropDownList | wm::kCbsSort | wm::kWsVScroll | wm::kWsTabStop;
constexpr uint32_t kEdit = kChild | wm::kEsRight | wm::kEsAutoHScroll | wm::kWsBorder | wm::kWsTabStop;
constexpr uint32_t kHiddenButton = wm::kWsChild | wm::kBsPushButton | wm::kWsTabStop | wm::kWsDisabled;
constexpr uint32_t kLabel = kChild | wm::kSsLeft | wm::kWsGroup;

const DialogItemTemplate kItems[] = {
    {ControlKind::ComboBox, IDC_PIN_KIND, "", 7, 7, 57, 133, kCombo | wm::kWsDisabled},
    {ControlKind::ComboBox, IDC_SAMPLE_FORMAT, "", 7, 22, 57, 127, kCombo},
    {ControlKind::Edit, IDC_LENGTH, "", 31, 37, 33, 12, kEdit | wm::kEsNumber},
    {ControlKind::Button, IDC_APPLY, "Ok", 80, 0, 14, 12, kHiddenButton},
    {ControlKind::Static, IDC_STATIC, "Up Factor Value:", 76, 10, 54, 8, kLabel},
    {ControlKind::Static, IDC_STATIC, "Filter Taps:", 76, 25, 51, 8, kLabel},
    {ControlKind::Edit, IDC_FILTER_TAPS, "", 143, 23, 45, 12, kEdit | wm::kEsNumber | wm::kWsDisabled},
    {ControlKind::Button, IDC_TAPS_APPLY, "Ok", 62, 0, 15, 12, kHiddenButton},
    {ControlKind::Static, IDC_STATIC, "Length:", 6, 39, 23, 10, kLabel},
    {ControlKind::Button, IDC_OUTPUT_CONVERSION, "Output conversion to PlayBuffer", 76, 38, 112, 9,
     kChild | wm::kBsAutoCheckBox | wm::kWsTabStop | wm::kWsDisabled},
    {ControlKind::Edit, IDC_UP_FACTOR, "", 143, 7, 45, 12, kEdit | wm::kWsDisabled},
};

const DialogTemplate* const kDialogs[] = {&kSettingsTemplate};

}  // namespace

const DialogTemplate kSettingsTemplate = {
    IDD_SETTINGS,
    "Finestra di dialogo",
    wm::kDsSetFont | wm::kDsModalFrame | wm::kWsPopup | wm::kWsCaption | wm::kWsSysMenu,
    0,
    0,
    195,
    55,
    8,
    "MS Sans Serif",
    kItems,
    static_cast<int32_t>(sizeof kItems / sizeof kItems[0]),
};

const ModuleResources kModuleResources = {kDialogs, 1};
