// The headless back-end's driving interface (headless_driver.h): the user's acts and the
// message loop, as a program that holds only window handles plays them, over the window model.
#include <cstring>

#include "platform/calling_convention.h"
#include "platform/headless/headless.h"
#include "platform/headless/window_model.h"
#include "platform/messages.h"

namespace {

using namespace headless;

// The Enter key as the keyboard delivers it: the carriage-return character, and key data with a
// repeat count of 1 and the key's scan code (0x1C) in bits 16-23; a key-up also sets the
// previous-state and transition bits (30, 31).
constexpr uintptr_t kEnterChar = 13;
// Gives 0x1C0001: the scan code shifted to 0x1C0000, plus the repeat count.
constexpr intptr_t kEnterKeyData = 1 | (0x1C << 16);
// Together with kEnterKeyData the low 32 bits become 0xC01C0001. The unsigned literal keeps the
// upper half zero where intptr_t has 64 bits.
constexpr intptr_t kKeyUpBits = static_cast<intptr_t>(0xC0000000u);
// The most messages one dispatchPosted delivers.
constexpr int32_t kMaxDispatched = 1000000;

// Entered from outside the module with whatever stack the caller has; the messages run the
// dialog's code and, through it, the host's callback. So every entry realigns, as the slots do.

TARVEX_REALIGN intptr_t OpSend(void* h, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return platform::Send(h, msg, wParam, lParam);
}
TARVEX_REALIGN int32_t OpPost(void* h, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return platform::Post(h, msg, wParam, lParam) ? 1 : 0;
}
TARVEX_REALIGN int32_t OpIsWindow(void* h) { return Live(h) != nullptr; }
TARVEX_REALIGN void* OpItem(void* h, int32_t id) { return platform::DialogItem(h, id); }
TARVEX_REALIGN void* OpParent(void* h) { return platform::Parent(h); }
TARVEX_REALIGN int32_t OpControlId(void* h) { return platform::ControlId(h); }
TARVEX_REALIGN int32_t OpIsEnabled(void* h) { return platform::IsEnabled(h) ? 1 : 0; }
TARVEX_REALIGN int32_t OpIsVisible(void* h) { return platform::IsVisible(h) ? 1 : 0; }
// The Live test keeps a null handle from counting as focused while no window has the focus.
TARVEX_REALIGN int32_t OpHasFocus(void* h) { return Live(h) != nullptr && g_focus == h; }
TARVEX_REALIGN uint32_t OpStyle(void* h) {
  Window* w = Live(h);
  return w != nullptr ? w->style : 0;
}
TARVEX_REALIGN int32_t OpKind(void* h) {
  Window* w = Live(h);
  if (w == nullptr) return 0;
  switch (w->kind) {
    case WindowKind::Edit: return static_cast<int32_t>(ControlKind::Edit);
    case WindowKind::ComboBox: return static_cast<int32_t>(ControlKind::ComboBox);
    case WindowKind::Button: return static_cast<int32_t>(ControlKind::Button);
    case WindowKind::Static: return static_cast<int32_t>(ControlKind::Static);
    // Dialogs and plain windows answer 0 just as a dead handle does; isWindow tells them apart.
    default: return 0;
  }
}
TARVEX_REALIGN int32_t OpRect(void* h, int32_t* out) {
  Window* w = Live(h);
  if (w == nullptr || out == nullptr) return 0;
  std::memcpy(out, w->rect, sizeof w->rect);
  return 1;
}

TARVEX_REALIGN int32_t OpShow(void* h, int32_t show) {
  // platform::Show returns nothing, so the answer for the caller has to be found here first.
  if (Live(h) == nullptr) return 0;
  platform::Show(h, show != 0);
  return 1;
}

// A user act reaches only a live, enabled window.
Window* Reachable(void* h) {
  Window* w = Live(h);
  return w != nullptr && Enabled(w) ? w : nullptr;
}

TARVEX_REALIGN int32_t OpTypeText(void* h, const char* text) {
  Window* w = Reachable(h);
  if (w == nullptr || w->kind != WindowKind::Edit || !SetFocusTo(w)) return 0;
  // The range 0 to -1 selects the whole text, so that typing replaces it. A null or empty text
  // sends no characters and leaves the old content merely selected.
  SendTo(w, wm::kEmSetSel, 0, -1);
  // Each character runs handlers that may destroy the window, hence the check before every send.
  for (const char* c = text != nullptr ? text : ""; *c != '\0' && Live(w) == w; ++c) {
    // The cast keeps bytes above 127 positive: 0xE9 arrives as 233, not as a sign-extended value.
    SendTo(w, wm::kChar, static_cast<unsigned char>(*c), 1);
  }
  return 1;
}
TARVEX_REALIGN int32_t OpPressEnter(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr || !SetFocusTo(w)) return 0;
  SendTo(w, wm::kKeyDown, wm::kVkReturn, kEnterKeyData);
  // The key-down may already have destroyed the window; the remaining steps are then skipped, and
  // the act still counts as delivered.
  if (Live(w) == w) SendTo(w, wm::kChar, kEnterChar, kEnterKeyData);
  if (Live(w) == w) SendTo(w, wm::kKeyUp, wm::kVkReturn, kEnterKeyData | kKeyUpBits);
  return 1;
}
TARVEX_REALIGN int32_t OpSendEnterChar(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr) return 0;
  // Unlike OpPressEnter, this neither moves the focus nor sends key-down and key-up.
  SendTo(w, wm::kChar, kEnterChar, kEnterKeyData);
  return 1;
}
TARVEX_REALIGN int32_t OpLeave(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr || !SetFocusTo(w)) return 0;
  // The window was given the focus just before, so taking it away makes it lose the focus even if
  // it did not have it at the start.
  SetFocusTo(nullptr);
  return 1;
}
TARVEX_REALIGN int32_t OpWheel(void* h, int32_t delta) {
  Window* w = Reachable(h);
  if (w == nullptr) return 0;
  // The distance travels in the high word as a signed 16-bit value: -120 becomes 0xFFFFFF88, whose
  // low 16 bits, 0xFF88, read back as -120. The low word 0 means that no keys or buttons are held.
  SendTo(w, wm::kMouseWheel, wm::MakeWParam(0, static_cast<uint32_t>(delta)), 0);
  return 1;
}
TARVEX_REALIGN int32_t OpClick(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr || w->kind != WindowKind::Button) return 0;
  SendTo(w, wm::kBmClick, 0, 0);
  return 1;
}
TARVEX_REALIGN int32_t OpChooseItem(void* h, int32_t index) {
  Window* w = Reachable(h);
  if (w == nullptr || w->kind != WindowKind::ComboBox || !SetFocusTo(w)) return 0;
  // Tested after the focus has moved, so a refused index still leaves the focus in the box. An
  // empty list refuses every index.
  if (index < 0 || index >= static_cast<int32_t>(w->items.size())) return 0;
  SendTo(w, wm::kCbSetCurSel, static_cast<uintptr_t>(index), 0);
  // Setting the selection by message does not notify the parent on the platform, so the
  // notification that a user's choice brings is sent separately.
  if (Live(w) == w) NotifyParent(w, wm::kCbnSelChange);
  return 1;
}
TARVEX_REALIGN int32_t OpClose(void* h) {
  Window* w = Live(h);
  if (w == nullptr) return 0;
  SendTo(w, wm::kClose, 0, 0);
  return 1;
}
TARVEX_REALIGN int32_t OpPressEnterInDialog(void* h) {
  Window* w = Live(h);
  if (w == nullptr || w->kind != WindowKind::Dialog) return 0;
  // CDialog::WindowProc splits this into ID kIdOk and code kBnClicked and calls OnOK; lParam 0
  // says that no control sent it.
  SendTo(w, wm::kCommand, wm::MakeWParam(wm::kIdOk, wm::kBnClicked), 0);
  return 1;
}
TARVEX_REALIGN int32_t OpPressEscapeInDialog(void* h) {
  Window* w = Live(h);
  if (w == nullptr || w->kind != WindowKind::Dialog) return 0;
  // Takes the same route to OnCancel, whose base version ends the dialog without a data exchange.
  SendTo(w, wm::kCommand, wm::MakeWParam(wm::kIdCancel, wm::kBnClicked), 0);
  return 1;
}
TARVEX_REALIGN int32_t OpDispatchPosted() {
  // Bounded, so that a window that keeps posting to itself cannot hold the caller forever.
  int32_t n = 0;
  // Messages posted by the handlers join the end of the queue and are delivered in this same call,
  // up to the limit.
  while (!g_queue.empty() && n < kMaxDispatched) {
    // Copied and removed before delivery, because the handler may post, take or dispatch messages
    // itself and so change the queue.
    const Posted p = g_queue.front();
    g_queue.pop_front();
    // A message whose window has gone is dropped, but it still counts in the result.
    if (Live(p.window) != nullptr) SendTo(p.window, p.msg, p.wParam, p.lParam);
    ++n;
  }
  return n;
}
bool Matches(const Posted& p, void* h, uint32_t msg) {
  // Null and 0 act as wildcards, so (null, 0) matches the whole queue, and a message numbered 0
  // cannot be picked out by itself.
  return (h == nullptr || p.window == h) && (msg == 0 || p.msg == msg);
}
TARVEX_REALIGN int32_t OpCountPosted(void* h, uint32_t msg) {
  int32_t n = 0;
  for (const Posted& p : g_queue) n += Matches(p, h, msg) ? 1 : 0;
  return n;
}
TARVEX_REALIGN int32_t OpDispatchOne() {
  if (g_queue.empty()) return 0;
  const Posted p = g_queue.front();
  g_queue.pop_front();
  // The answer is 1 even if the window has gone and nothing is delivered; 0 means only that the
  // queue was empty.
  if (Live(p.window) != nullptr) SendTo(p.window, p.msg, p.wParam, p.lParam);
  return 1;
}
TARVEX_REALIGN int32_t OpTakeNext(void* h, uint32_t* msg, uintptr_t* wParam, intptr_t* lParam) {
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (it->window == h) {
      if (msg != nullptr) *msg = it->msg;
      if (wParam != nullptr) *wParam = it->wParam;
      if (lParam != nullptr) *lParam = it->lParam;
      // The outputs are filled before this, since erasing ends the entry's life. Messages for
      // other windows keep their places and order.
      g_queue.erase(it);
      return 1;
    }
  }
  return 0;
}

// Filled by position, so the order must follow the members of HeadlessOps exactly. Many entries
// share a signature, such as OpClick and OpClose, and swapping those would still compile.
const HeadlessOps kOps = {
    sizeof(HeadlessOps),
    OpSend,
    OpPost,
    OpIsWindow,
    OpItem,
    OpParent,
    OpControlId,
    OpIsEnabled,
    OpIsVisible,
    OpHasFocus,
    OpStyle,
    OpKind,
    OpRect,
    OpShow,
    OpTypeText,
    OpPressEnter,
    OpSendEnterChar,
    OpLeave,
    OpWheel,
    OpClick,
    OpChooseItem,
    OpClose,
    OpPressEnterInDialog,
    OpPressEscapeInDialog,
    OpDispatchPosted,
    OpDispatchOne,
    OpCountPosted,
    OpTakeNext,
};

}  // namespace

// The table is static: it lives as long as the module is loaded, and the caller must not free it.
const HeadlessOps* HeadlessDriverOps() { return &kOps; }
