// The headless back-end: windows held in memory, with the behaviour of the platform's controls
// that the settings dialog and the numeric edit rely on (text, enabled and visible state, edit
// text limit and typing, combo items with item data and selection, check state, focus), a
// queue of posted messages, and the user's acts (headless_driver.h). Everything runs on the
// thread that made the windows; nothing is locked.
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/calling_convention.h"
#include "platform/dialog.h"
#include "platform/dialog_template.h"
#include "platform/headless/headless_driver.h"
#include "platform/module_state.h"

namespace {

using platform::ControlKind;
using platform::Handle;

constexpr uint32_t kDefaultEditLimit = 30000;
constexpr uint32_t kLargestEditLimit = 0x7FFFFFFEu;

struct ComboItem {
  std::string text;
  intptr_t data = 0;
};

enum class WindowKind { Plain, Dialog, Edit, ComboBox, Button, Static };

struct Window {
  HeadlessWindowHead head;  // first: the handle leads to the driving interface
  WindowKind kind = WindowKind::Plain;
  uint32_t style = 0;
  int32_t id = 0;
  Window* parent = nullptr;
  std::vector<Window*> children;
  std::string text;
  int32_t rect[4] = {0, 0, 0, 0};
  CWnd* object = nullptr;
  // Edit.
  uint32_t textLimit = kDefaultEditLimit;
  bool allSelected = false;
  // Combo box.
  std::vector<ComboItem> items;
  int32_t selection = -1;
  // Button.
  intptr_t check = 0;
  // Dialog.
  intptr_t endResult = 0;
};

struct Posted {
  Window* window;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

std::vector<Window*> g_windows;  // every live window
std::deque<Posted> g_queue;
Window* g_focus = nullptr;

extern const HeadlessOps kOps;

Window* Live(Handle handle) {
  if (handle == nullptr) return nullptr;
  for (Window* w : g_windows) {
    if (w == handle) return w;
  }
  return nullptr;
}

Window* NewWindow(WindowKind kind, uint32_t style, Window* parent, int32_t id) {
  Window* w = new (std::nothrow) Window();
  if (w == nullptr) return nullptr;
  w->head.ops = &kOps;
  w->kind = kind;
  w->style = style;
  w->parent = parent;
  w->id = id;
  g_windows.push_back(w);
  if (parent != nullptr) parent->children.push_back(w);
  return w;
}

bool IsAutoCheckBox(const Window* w) { return w->kind == WindowKind::Button && (w->style & 0xFu) == wm::kBsAutoCheckBox; }
bool IsCheckBox(const Window* w) {
  const uint32_t type = w->style & 0xFu;
  return w->kind == WindowKind::Button && (type == 2 || type == wm::kBsAutoCheckBox || type == 5 || type == 6);
}
bool Enabled(const Window* w) { return (w->style & wm::kWsDisabled) == 0; }

intptr_t SendTo(Window* w, uint32_t msg, uintptr_t wParam, intptr_t lParam);

intptr_t CopyText(const std::string& text, uintptr_t size, intptr_t buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || size == 0) return 0;
  const size_t n = text.size() < size - 1 ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<intptr_t>(n);
}

void NotifyParent(Window* w, uint32_t code) {
  if (w->parent != nullptr) {
    SendTo(w->parent, wm::kCommand, wm::MakeWParam(static_cast<uint32_t>(w->id), code), reinterpret_cast<intptr_t>(w));
  }
}

// The window's own processing: what the platform's window class does with the message.
intptr_t DefaultProc(Window* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case wm::kSetText: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text != nullptr ? text : "";
      w->allSelected = false;
      return 1;
    }
    case wm::kGetText:
      if (w->kind == WindowKind::ComboBox) {
        const std::string none;
        const bool has = w->selection >= 0 && w->selection < static_cast<int32_t>(w->items.size());
        return CopyText(has ? w->items[static_cast<size_t>(w->selection)].text : none, wParam, lParam);
      }
      return CopyText(w->text, wParam, lParam);
    case wm::kGetTextLength:
      return static_cast<intptr_t>(w->text.size());
    case wm::kMouseWheel:
      // Unhandled wheel turns go up to the parent, as the platform's default processing does.
      if (w->parent != nullptr && (w->style & wm::kWsChild)) return SendTo(w->parent, msg, wParam, lParam);
      return 0;
    case wm::kClose:
      if (w->kind == WindowKind::Dialog) {
        // The close box issues the cancel command.
        g_queue.push_back({w, wm::kCommand, wm::MakeWParam(wm::kIdCancel, wm::kBnClicked), 0});
      } else if (w->kind == WindowKind::Plain) {
        platform::Destroy(w);
      }
      return 0;
    default:
      break;
  }
  if (w->kind == WindowKind::Edit) {
    switch (msg) {
      case wm::kEmLimitText:
        w->textLimit = wParam == 0 ? kLargestEditLimit : static_cast<uint32_t>(wParam);
        return 0;
      case wm::kEmGetLimitText:
        return static_cast<intptr_t>(w->textLimit);
      case wm::kEmSetSel:
        w->allSelected = wParam == 0 && lParam == -1;
        return 1;
      case wm::kClear:
        if (w->allSelected) w->text.clear();
        w->allSelected = false;
        return 0;
      case wm::kChar: {
        const unsigned c = static_cast<unsigned>(wParam) & 0xFFu;
        if (c == 8) {  // backspace
          if (w->allSelected) {
            w->text.clear();
          } else if (!w->text.empty()) {
            w->text.pop_back();
          }
          w->allSelected = false;
          return 0;
        }
        if (c < 32 || c == 127) return 0;  // a single-line edit takes no other control character
        if ((w->style & wm::kEsNumber) && (c < '0' || c > '9')) return 0;
        if (w->allSelected) w->text.clear();
        w->allSelected = false;
        if (w->text.size() < w->textLimit) w->text.push_back(static_cast<char>(c));
        return 0;
      }
      default:
        return 0;
    }
  }
  if (w->kind == WindowKind::ComboBox) {
    const int32_t count = static_cast<int32_t>(w->items.size());
    const int32_t index = static_cast<int32_t>(wParam);
    switch (msg) {
      case wm::kCbInsertString: {
        if (index < -1 || index > count) return wm::kCbErr;
        const int32_t at = index == -1 ? count : index;
        const char* text = reinterpret_cast<const char*>(lParam);
        ComboItem item;
        item.text = text != nullptr ? text : "";
        w->items.insert(w->items.begin() + at, item);
        if (w->selection >= at) ++w->selection;
        return at;
      }
      case wm::kCbSetItemData:
        if (index < 0 || index >= count) return wm::kCbErr;
        w->items[static_cast<size_t>(index)].data = lParam;
        return 1;
      case wm::kCbGetItemData:
        if (index < 0 || index >= count) return wm::kCbErr;
        return w->items[static_cast<size_t>(index)].data;
      case wm::kCbSetCurSel:
        if (index < 0 || index >= count) {
          w->selection = -1;
          return wm::kCbErr;
        }
        w->selection = index;
        return index;
      case wm::kCbGetCurSel:
        return w->selection;
      case wm::kCbGetCount:
        return count;
      case wm::kCbGetLbText:
        if (index < 0 || index >= count || lParam == 0) return wm::kCbErr;
        return CopyText(w->items[static_cast<size_t>(index)].text, static_cast<uintptr_t>(-1), lParam);
      case wm::kCbGetLbTextLen:
        if (index < 0 || index >= count) return wm::kCbErr;
        return static_cast<intptr_t>(w->items[static_cast<size_t>(index)].text.size());
      default:
        return 0;
    }
  }
  if (w->kind == WindowKind::Button) {
    switch (msg) {
      case wm::kBmGetCheck:
        return w->check;
      case wm::kBmSetCheck:
        if (IsCheckBox(w)) w->check = wParam > 1 ? 1 : static_cast<intptr_t>(wParam);
        return 0;
      case wm::kBmClick:
        if (!Enabled(w)) return 0;
        if (IsAutoCheckBox(w)) w->check = w->check ? 0 : 1;
        NotifyParent(w, wm::kBnClicked);
        return 0;
      default:
        return 0;
    }
  }
  return 0;
}

intptr_t SendTo(Window* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (w == nullptr) return 0;
  if (w->object != nullptr) return w->object->WindowProc(msg, wParam, lParam);
  return DefaultProc(w, msg, wParam, lParam);
}

bool SetFocusTo(Window* w) {
  if (w != nullptr && !Enabled(w)) return false;
  Window* previous = g_focus;
  if (previous == w) return true;
  g_focus = w;
  if (previous != nullptr) SendTo(previous, wm::kKillFocus, reinterpret_cast<uintptr_t>(w), 0);
  if (w != nullptr && Live(w) == w) SendTo(w, wm::kSetFocus, reinterpret_cast<uintptr_t>(previous), 0);
  return true;
}

void DestroyTree(Window* w) {
  SendTo(w, wm::kDestroy, 0, 0);
  const std::vector<Window*> children = w->children;
  for (Window* child : children) {
    if (Live(child) == child) DestroyTree(child);
  }
  SendTo(w, wm::kNcDestroy, 0, 0);
  if (w->object != nullptr) {
    w->object->handle = nullptr;
    w->object = nullptr;
  }
  if (g_focus == w) g_focus = nullptr;
  for (auto it = g_queue.begin(); it != g_queue.end();) {
    it = it->window == w ? g_queue.erase(it) : it + 1;
  }
  if (w->parent != nullptr) {
    std::vector<Window*>& siblings = w->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == w) {
        siblings.erase(it);
        break;
      }
    }
  }
  for (auto it = g_windows.begin(); it != g_windows.end(); ++it) {
    if (*it == w) {
      g_windows.erase(it);
      break;
    }
  }
  delete w;
}

WindowKind KindOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: return WindowKind::Edit;
    case ControlKind::ComboBox: return WindowKind::ComboBox;
    case ControlKind::Button: return WindowKind::Button;
    case ControlKind::Static: return WindowKind::Static;
  }
  return WindowKind::Static;
}

const DialogTemplate* FindTemplate(const ModuleState& module, int32_t id) {
  const ModuleResources* resources = static_cast<const ModuleResources*>(module.resources);
  if (resources == nullptr) return nullptr;
  for (int32_t i = 0; i < resources->dialogCount; ++i) {
    if (resources->dialogs[i] != nullptr && resources->dialogs[i]->id == id) return resources->dialogs[i];
  }
  return nullptr;
}

// ---- The driving interface ---------------------------------------------------------------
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
  SendTo(w, wm::kEmSetSel, 0, -1);
  for (const char* c = text != nullptr ? text : ""; *c != '\0' && Live(w) == w; ++c) {
    SendTo(w, wm::kChar, static_cast<unsigned char>(*c), 1);
  }
  return 1;
}
TARVEX_REALIGN int32_t OpPressEnter(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr || !SetFocusTo(w)) return 0;
  const intptr_t keyData = 1 | (0x1C << 16);
  SendTo(w, wm::kKeyDown, wm::kVkReturn, keyData);
  if (Live(w) == w) SendTo(w, wm::kChar, 13, keyData);
  if (Live(w) == w) SendTo(w, wm::kKeyUp, wm::kVkReturn, keyData | static_cast<intptr_t>(0xC0000000u));
  return 1;
}
TARVEX_REALIGN int32_t OpSendEnterChar(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr) return 0;
  SendTo(w, wm::kChar, 13, 1 | (0x1C << 16));
  return 1;
}
TARVEX_REALIGN int32_t OpLeave(void* h) {
  Window* w = Reachable(h);
  if (w == nullptr || !SetFocusTo(w)) return 0;
  SetFocusTo(nullptr);
  return 1;
}
TARVEX_REALIGN int32_t OpWheel(void* h, int32_t delta) {
  Window* w = Reachable(h);
  if (w == nullptr) return 0;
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
  if (index < 0 || index >= static_cast<int32_t>(w->items.size())) return 0;
  SendTo(w, wm::kCbSetCurSel, static_cast<uintptr_t>(index), 0);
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
  SendTo(w, wm::kCommand, wm::MakeWParam(wm::kIdOk, wm::kBnClicked), 0);
  return 1;
}
TARVEX_REALIGN int32_t OpPressEscapeInDialog(void* h) {
  Window* w = Live(h);
  if (w == nullptr || w->kind != WindowKind::Dialog) return 0;
  SendTo(w, wm::kCommand, wm::MakeWParam(wm::kIdCancel, wm::kBnClicked), 0);
  return 1;
}
TARVEX_REALIGN int32_t OpDispatchPosted() {
  // Bounded, so that a window that keeps posting to itself cannot hold the caller forever.
  int32_t n = 0;
  while (!g_queue.empty() && n < 1000000) {
    const Posted p = g_queue.front();
    g_queue.pop_front();
    if (Live(p.window) != nullptr) SendTo(p.window, p.msg, p.wParam, p.lParam);
    ++n;
  }
  return n;
}
bool Matches(const Posted& p, void* h, uint32_t msg) {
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
  if (Live(p.window) != nullptr) SendTo(p.window, p.msg, p.wParam, p.lParam);
  return 1;
}
TARVEX_REALIGN int32_t OpTakeNext(void* h, uint32_t* msg, uintptr_t* wParam, intptr_t* lParam) {
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (it->window == h) {
      if (msg != nullptr) *msg = it->msg;
      if (wParam != nullptr) *wParam = it->wParam;
      if (lParam != nullptr) *lParam = it->lParam;
      g_queue.erase(it);
      return 1;
    }
  }
  return 0;
}

const HeadlessOps kOps = {
    sizeof(HeadlessOps), OpSend,      OpPost,        OpIsWindow,  OpItem,       OpParent,
    OpControlId,         OpIsEnabled, OpIsVisible,   OpHasFocus,  OpStyle,      OpKind,
    OpRect,              OpShow,      OpTypeText,  OpPressEnter,  OpSendEnterChar, OpLeave,  OpWheel,
    OpClick,             OpChooseItem, OpClose,      OpPressEnterInDialog, OpPressEscapeInDialog,
    OpDispatchPosted,    OpDispatchOne, OpCountPosted, OpTakeNext,
};

}  // namespace

const HeadlessOps* HeadlessDriverOps() { return &kOps; }

namespace platform {

intptr_t Send(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return SendTo(Live(window), msg, wParam, lParam);
}

bool Post(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  Window* w = Live(window);
  if (w == nullptr) return false;
  g_queue.push_back({w, msg, wParam, lParam});
  return true;
}

intptr_t CallOriginal(CWnd* object, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (object == nullptr) return 0;
  Window* w = Live(object->handle);
  return w != nullptr ? DefaultProc(w, msg, wParam, lParam) : 0;
}

bool Bind(CWnd* object, Handle window) {
  Window* w = Live(window);
  if (object == nullptr || w == nullptr || w->object != nullptr || object->handle != nullptr) return false;
  w->object = object;
  object->handle = w;
  return true;
}

void Unbind(CWnd* object) {
  if (object == nullptr) return;
  Window* w = Live(object->handle);
  if (w != nullptr && w->object == object) w->object = nullptr;
  object->handle = nullptr;
}

CWnd* BoundObject(Handle window) {
  Window* w = Live(window);
  return w != nullptr ? w->object : nullptr;
}

bool IsWindow(Handle window) { return Live(window) != nullptr; }

Handle DialogItem(Handle dialog, int32_t id) {
  Window* w = Live(dialog);
  if (w == nullptr) return nullptr;
  for (Window* child : w->children) {
    if (child->id == id) return child;
  }
  return nullptr;
}

int32_t ControlId(Handle window) {
  Window* w = Live(window);
  return w != nullptr && (w->style & wm::kWsChild) ? w->id : 0;
}

Handle Parent(Handle window) {
  Window* w = Live(window);
  return w != nullptr ? w->parent : nullptr;
}

bool Enable(Handle window, bool enable) {
  Window* w = Live(window);
  if (w == nullptr) return false;
  const bool wasDisabled = !Enabled(w);
  if (wasDisabled == enable) {
    if (enable) {
      w->style &= ~wm::kWsDisabled;
    } else {
      w->style |= wm::kWsDisabled;
    }
    SendTo(w, wm::kEnable, enable ? 1 : 0, 0);
  }
  return wasDisabled;
}

bool IsEnabled(Handle window) {
  Window* w = Live(window);
  return w != nullptr && Enabled(w);
}

void Show(Handle window, bool show) {
  Window* w = Live(window);
  if (w == nullptr) return;
  if (show) {
    w->style |= wm::kWsVisible;
  } else {
    w->style &= ~wm::kWsVisible;
  }
}

bool IsVisible(Handle window) {
  for (Window* w = Live(window); w != nullptr; w = w->parent) {
    if ((w->style & wm::kWsVisible) == 0) return false;
    if ((w->style & wm::kWsChild) == 0) return true;
  }
  return false;
}

bool Destroy(Handle window) {
  Window* w = Live(window);
  if (w == nullptr) return false;
  DestroyTree(w);
  return true;
}

Handle CreateModelessDialog(const ModuleState& module, int32_t templateId, Handle parent, CDialog* dialog) {
  const DialogTemplate* t = FindTemplate(module, templateId);
  if (t == nullptr || dialog == nullptr || dialog->handle != nullptr) return nullptr;
  Window* d = NewWindow(WindowKind::Dialog, t->style, Live(parent), 0);
  if (d == nullptr) return nullptr;
  d->text = t->caption != nullptr ? t->caption : "";
  d->rect[0] = t->x;
  d->rect[1] = t->y;
  d->rect[2] = t->cx;
  d->rect[3] = t->cy;
  for (int32_t i = 0; i < t->itemCount; ++i) {
    const DialogItemTemplate& item = t->items[i];
    Window* c = NewWindow(KindOf(item.kind), item.style | wm::kWsChild, d, item.id);
    if (c == nullptr) {
      DestroyTree(d);
      return nullptr;
    }
    c->text = item.text != nullptr ? item.text : "";
    c->rect[0] = item.x;
    c->rect[1] = item.y;
    c->rect[2] = item.cx;
    c->rect[3] = item.cy;
  }
  Bind(dialog, d);
  Window* firstTabStop = nullptr;
  for (Window* c : d->children) {
    if (firstTabStop == nullptr && (c->style & wm::kWsTabStop) && Enabled(c) && (c->style & wm::kWsVisible)) firstTabStop = c;
  }
  const intptr_t setFocus = SendTo(d, wm::kInitDialog, reinterpret_cast<uintptr_t>(firstTabStop), 0);
  if (Live(d) != d) return nullptr;
  if (setFocus != 0) {
    // The platform gives the focus to the first control that can take it now.
    for (Window* c : d->children) {
      if ((c->style & wm::kWsTabStop) && Enabled(c) && (c->style & wm::kWsVisible)) {
        SetFocusTo(c);
        break;
      }
    }
  }
  return d;
}

void EndDialog(Handle dialog, intptr_t result) {
  Window* w = Live(dialog);
  if (w == nullptr || w->kind != WindowKind::Dialog) return;
  w->endResult = result;
  w->style &= ~wm::kWsVisible;
}

Handle CreateControl(ControlKind kind, uint32_t style, Handle parent, int32_t id, CWnd* object) {
  Window* p = Live(parent);
  if (object == nullptr || object->handle != nullptr) return nullptr;
  Window* w = NewWindow(KindOf(kind), style | (p != nullptr ? wm::kWsChild : 0u), p, id);
  if (w == nullptr) return nullptr;
  Bind(object, w);
  if (SendTo(w, wm::kCreate, 0, 0) == -1) {
    DestroyTree(w);
    return nullptr;
  }
  return Live(w);
}

Handle CreatePlainWindow() { return NewWindow(WindowKind::Plain, wm::kWsPopup, nullptr, 0); }

}  // namespace platform
