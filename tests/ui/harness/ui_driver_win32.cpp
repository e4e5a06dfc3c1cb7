// The user and the message loop with real messages to real windows: keys are posted and
// translated by the pump as the host's loop translates them, focus moves with SetFocus, the
// wheel and the close box are the system's own messages.
#include <windows.h>

#include "tests/ui/harness/ui_driver.h"

namespace {

// Plays the user with Win32 messages and runs the thread's message loop after each act, so that
// the effects are complete when the call returns. Acts on a control first check that it exists and
// is enabled, and those that need the keyboard focus also take it. Pump and DialogKey both divert
// messages of observed windows into posted instead of dispatching them.
HWND H(void* w) { return static_cast<HWND>(w); }
// Key data as Windows packs it: repeat count 1 in the low word, Enter's scan code from bit 16 up.
constexpr LPARAM kEnterKeyData = 1 | (0x1C << 16);

class Win32Driver : public UiDriver {
 public:
  intptr_t Send(void* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    return SendMessageA(H(w), msg, wParam, lParam);
  }
  bool IsWindow(void* w) override { return ::IsWindow(H(w)) != FALSE; }
  void* Item(void* dialog, int32_t id) override { return GetDlgItem(H(dialog), id); }
  bool Enabled(void* w) override { return IsWindowEnabled(H(w)) != FALSE; }
  bool Visible(void* w) override { return IsWindowVisible(H(w)) != FALSE; }
  void Show(void* w) override {
    ShowWindow(H(w), SW_SHOW);
    Pump();
  }

  bool Type(void* edit, const std::string& text) override {
    if (!Reachable(edit) || !Focus(edit)) return false;
    // Selects the whole text, so the first typed character replaces it.
    SendMessageA(H(edit), EM_SETSEL, 0, -1);
    // The unsigned type keeps a byte such as 0xE9 from being sign-extended in wParam.
    for (unsigned char c : text) PostMessageA(H(edit), WM_CHAR, c, 1);
    Pump();
    return true;
  }
  bool PressEnter(void* edit) override {
    if (!Reachable(edit) || !Focus(edit)) return false;
    // Only the key is posted; TranslateMessage in the pump adds the character message, which
    // SendEnterChar posts alone.
    PostMessageA(H(edit), WM_KEYDOWN, VK_RETURN, kEnterKeyData);
    Pump();
    // The two top bits mark a key that was down and is now released.
    PostMessageA(H(edit), WM_KEYUP, VK_RETURN, kEnterKeyData | static_cast<LPARAM>(0xC0000000u));
    Pump();
    return true;
  }
  bool SendEnterChar(void* edit) override {
    if (!Reachable(edit)) return false;
    PostMessageA(H(edit), WM_CHAR, 13, kEnterKeyData);
    Pump();
    return true;
  }
  bool Leave(void* w) override {
    if (!Reachable(w) || !Focus(w)) return false;
    // The window had to hold the focus first, or it would get no focus-loss message here.
    SetFocus(nullptr);
    Pump();
    return true;
  }
  bool Wheel(void* w, int32_t delta) override {
    if (!Reachable(w)) return false;
    // The delta travels in the high word as a signed 16-bit value: -240 becomes 0xFF10.
    PostMessageA(H(w), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<int16_t>(delta))), 0);
    Pump();
    return true;
  }
  bool Click(void* button) override {
    if (!Reachable(button)) return false;
    SendMessageA(H(button), BM_CLICK, 0, 0);
    Pump();
    return true;
  }
  bool Choose(void* combo, int32_t index) override {
    if (!Reachable(combo) || !Focus(combo)) return false;
    const int32_t count = static_cast<int32_t>(SendMessageA(H(combo), CB_GETCOUNT, 0, 0));
    if (index < 0 || index >= count) return false;
    // The user moves the closed list's selection with the arrow keys, one item per key.
    int32_t current = static_cast<int32_t>(SendMessageA(H(combo), CB_GETCURSEL, 0, 0));
    // From no selection (-1) to item 2 takes three Down keys. The guard ends the loop if the
    // control ignores the keys. Keys are used because CB_SETCURSEL would not notify the parent of
    // a change.
    for (int guard = 0; current != index && guard < count + 1; ++guard) {
      const WPARAM key = (current < 0 || current < index) ? VK_DOWN : VK_UP;
      PostMessageA(H(combo), WM_KEYDOWN, key, 1);
      Pump();
      current = static_cast<int32_t>(SendMessageA(H(combo), CB_GETCURSEL, 0, 0));
    }
    return current == index;
  }
  bool Close(void* dialog) override {
    if (!IsWindow(dialog)) return false;
    // The default window procedure turns this into WM_CLOSE, as for a click on the close box.
    PostMessageA(H(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
    return true;
  }
  bool EnterInDialog(void* dialog) override { return DialogKey(dialog, VK_RETURN); }
  bool EscapeInDialog(void* dialog) override { return DialogKey(dialog, VK_ESCAPE); }

  void Pump() override {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (IsObserved(m.hwnd)) {
        posted.push_back({m.hwnd, m.message, m.wParam, m.lParam});
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

 private:
  bool Reachable(void* w) { return IsWindow(w) && Enabled(w); }
  bool Focus(void* w) {
    SetFocus(H(w));
    Pump();
    // Asked after the pump, since a handler may have moved the focus on.
    return GetFocus() == H(w);
  }
  // A host whose loop hands the dialog's keys to IsDialogMessage: Enter becomes the OK command,
  // Escape the cancel command.
  bool DialogKey(void* dialog, WPARAM key) {
    if (!IsWindow(dialog)) return false;
    PostMessageA(H(dialog), WM_KEYDOWN, key, 1);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (IsObserved(m.hwnd)) {
        posted.push_back({m.hwnd, m.message, m.wParam, m.lParam});
        continue;
      }
      // A message handled here is already translated and dispatched, so passing it on would
      // deliver it twice.
      if (IsDialogMessageA(H(dialog), &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    // Says that the key was posted and the queue emptied, not that the dialog reacted.
    return true;
  }
};

}  // namespace

std::unique_ptr<UiDriver> MakeUiDriver() { return std::make_unique<Win32Driver>(); }
