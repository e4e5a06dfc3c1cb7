// Window message numbers, notification codes, styles and key codes of the window layer. The
// values are the Windows ones, so that the same numbers travel through the real windows of the
// win32 back-end and the in-memory windows of the headless back-end (platform/win32 checks them
// against the system headers). The names are the layer's own: this header must not meet a
// system header's macros of the same meaning, so none of them is spelled like one.
#pragma once

#include <cstdint>

namespace wm {

// Window messages.
constexpr uint32_t kCreate = 0x0001;
constexpr uint32_t kDestroy = 0x0002;
constexpr uint32_t kSetFocus = 0x0007;
constexpr uint32_t kKillFocus = 0x0008;
constexpr uint32_t kEnable = 0x000A;
constexpr uint32_t kSetText = 0x000C;
constexpr uint32_t kGetText = 0x000D;
constexpr uint32_t kGetTextLength = 0x000E;
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kNcDestroy = 0x0082;
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyUp = 0x0101;
constexpr uint32_t kChar = 0x0102;
constexpr uint32_t kInitDialog = 0x0110;
constexpr uint32_t kCommand = 0x0111;
constexpr uint32_t kMouseWheel = 0x020A;
constexpr uint32_t kClear = 0x0303;
constexpr uint32_t kApp = 0x8000;

// Edit messages.
constexpr uint32_t kEmSetSel = 0x00B1;
constexpr uint32_t kEmLimitText = 0x00C5;
constexpr uint32_t kEmGetLimitText = 0x00D5;

// Button messages.
constexpr uint32_t kBmGetCheck = 0x00F0;
constexpr uint32_t kBmSetCheck = 0x00F1;
constexpr uint32_t kBmClick = 0x00F5;

// Combo-box messages.
constexpr uint32_t kCbGetCount = 0x0146;
constexpr uint32_t kCbGetCurSel = 0x0147;
constexpr uint32_t kCbGetLbText = 0x0148;
constexpr uint32_t kCbGetLbTextLen = 0x0149;
constexpr uint32_t kCbInsertString = 0x014A;
constexpr uint32_t kCbSetCurSel = 0x014E;
constexpr uint32_t kCbGetItemData = 0x0150;
constexpr uint32_t kCbSetItemData = 0x0151;
constexpr intptr_t kCbErr = -1;

// Notification codes (high word of a command's wParam).
constexpr uint32_t kBnClicked = 0;
constexpr uint32_t kCbnSelChange = 1;
constexpr uint32_t kEnKillFocus = 0x0200;

// Command identifiers of the dialog's own keys.
constexpr uint32_t kIdOk = 1;
constexpr uint32_t kIdCancel = 2;

// Virtual key codes.
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkEscape = 0x1B;

// Check states.
constexpr intptr_t kUnchecked = 0;
constexpr intptr_t kChecked = 1;

// Window styles.
constexpr uint32_t kWsPopup = 0x80000000u;
constexpr uint32_t kWsChild = 0x40000000u;
constexpr uint32_t kWsVisible = 0x10000000u;
constexpr uint32_t kWsDisabled = 0x08000000u;
constexpr uint32_t kWsCaption = 0x00C00000u;
constexpr uint32_t kWsBorder = 0x00800000u;
constexpr uint32_t kWsVScroll = 0x00200000u;
constexpr uint32_t kWsSysMenu = 0x00080000u;
constexpr uint32_t kWsGroup = 0x00020000u;
constexpr uint32_t kWsTabStop = 0x00010000u;
constexpr uint32_t kDsSetFont = 0x0040u;
constexpr uint32_t kDsModalFrame = 0x0080u;
constexpr uint32_t kDs3dLook = 0x0004u;
constexpr uint32_t kEsRight = 0x0002u;
constexpr uint32_t kEsAutoHScroll = 0x0080u;
constexpr uint32_t kEsNumber = 0x2000u;
constexpr uint32_t kCbsDropDownList = 0x0003u;
constexpr uint32_t kCbsSort = 0x0100u;
constexpr uint32_t kBsPushButton = 0x0000u;
constexpr uint32_t kBsAutoCheckBox = 0x0003u;
constexpr uint32_t kSsLeft = 0x0000u;

// Packing of message words.
constexpr uintptr_t MakeWParam(uint32_t low, uint32_t high) {
  return static_cast<uintptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr uint32_t LowWord(uintptr_t w) { return static_cast<uint32_t>(w & 0xFFFFu); }
constexpr uint32_t HighWord(uintptr_t w) { return static_cast<uint32_t>((w >> 16) & 0xFFFFu); }
// The signed wheel distance in the high word of a mouse-wheel wParam (120 per notch).
constexpr int32_t WheelDelta(uintptr_t w) { return static_cast<int16_t>(HighWord(w)); }

}  // namespace wm
