// The parts of the test driver that are the same on both targets (ui_driver.h).
#include "tests/ui/harness/ui_driver.h"

#include <algorithm>

#include "platform/messages.h"

// Implements the queries that need no back-end of their own: each becomes a message through the
// virtual Send, whose result is cast to the wanted type. IsObserved serves the back-ends' pumps.
std::string UiDriver::Text(void* window) {
  char buffer[4096] = {};
  // The size counts the terminator, so at most 4095 characters come back.
  Send(window, wm::kGetText, sizeof buffer, reinterpret_cast<intptr_t>(buffer));
  return buffer;
}

void UiDriver::SetText(void* window, const std::string& text) {
  Send(window, wm::kSetText, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

int32_t UiDriver::ComboSelection(void* combo) { return static_cast<int32_t>(Send(combo, wm::kCbGetCurSel)); }
int32_t UiDriver::ComboCount(void* combo) { return static_cast<int32_t>(Send(combo, wm::kCbGetCount)); }
std::string UiDriver::ComboText(void* combo, int32_t index) {
  const intptr_t n = Send(combo, wm::kCbGetLbTextLen, static_cast<uintptr_t>(index));
  // A negative length means there is no such item; with -1 the buffer below would have no room at
  // all.
  if (n < 0) return "<none>";
  // One byte more for the terminator, cut off again below: "Vector" needs 7 bytes and ends with
  // size 6.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  Send(combo, wm::kCbGetLbText, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&text[0]));
  text.resize(static_cast<size_t>(n));
  return text;
}
intptr_t UiDriver::ComboData(void* combo, int32_t index) {
  return Send(combo, wm::kCbGetItemData, static_cast<uintptr_t>(index));
}
int32_t UiDriver::Check(void* button) { return static_cast<int32_t>(Send(button, wm::kBmGetCheck)); }
uint32_t UiDriver::TextLimit(void* edit) { return static_cast<uint32_t>(Send(edit, wm::kEmGetLimitText)); }

// Null never matches, so messages without a window are not held back.
bool UiDriver::IsObserved(void* window) const {
  return window != nullptr && std::find(observed_.begin(), observed_.end(), window) != observed_.end();
}
