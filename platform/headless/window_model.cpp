// The headless back-end's window model (window_model.h): live windows, each window's own
// processing of the messages of its kind, focus and destruction.
#include "platform/headless/window_model.h"

#include <cstring>
#include <new>

#include "platform/headless/headless.h"
#include "platform/messages.h"

namespace headless {

// Imitates a small part of the Windows window manager in memory. A message enters through SendTo,
// which hands it to the bound object if there is one and otherwise to DefaultProc, where it
// changes the window's state or goes on to the parent. NewWindow enters a window in g_windows and
// DestroyTree takes it out before freeing it, so membership in that list makes a handle valid.
// Handlers run inside these calls and can destroy windows, which is why some pointers are looked
// up again with Live after a send.
std::vector<Window*> g_windows;
std::deque<Posted> g_queue;
Window* g_focus = nullptr;

Window* Live(Handle handle) {
  // The handle is compared by address and not read through, so a pointer to a window already freed
  // can be passed and gives null.
  if (handle == nullptr) return nullptr;
  for (Window* w : g_windows) {
    if (w == handle) return w;
  }
  return nullptr;
}

// The window lives until DestroyTree deletes it, so callers must not delete the result. The parent
// is used without a Live check and must be null or a live window.
Window* NewWindow(WindowKind kind, uint32_t style, Window* parent, int32_t id) {
  Window* w = new (std::nothrow) Window();
  if (w == nullptr) return nullptr;
  w->head.ops = HeadlessDriverOps();
  w->kind = kind;
  w->style = style;
  w->parent = parent;
  w->id = id;
  g_windows.push_back(w);
  if (parent != nullptr) parent->children.push_back(w);
  return w;
}

namespace {

bool IsAutoCheckBox(const Window* w) {
  return w->kind == WindowKind::Button && (w->style & kBsTypeMask) == wm::kBsAutoCheckBox;
}
bool IsCheckBox(const Window* w) {
  // The type is a number in the low four bits, not a set of flags: 0x50010003 & 0xF is 3, an auto
  // check box. Testing bit 0x2 alone would not separate types 2, 3 and 6.
  const uint32_t type = w->style & kBsTypeMask;
  return w->kind == WindowKind::Button &&
         (type == kBsCheckBox || type == wm::kBsAutoCheckBox || type == kBs3State || type == kBsAuto3State);
}

intptr_t CopyText(const std::string& text, uintptr_t size, intptr_t buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || size == 0) return 0;
  // The size counts the terminator: "abcdef" into 4 bytes copies 3 characters, writes the
  // terminator at out[3] and returns 3. Size 0 has to leave above, because size - 1 would wrap to
  // the largest value.
  const size_t n = text.size() < size - 1 ? text.size() : static_cast<size_t>(size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<intptr_t>(n);
}

// Characters an edit treats apart: backspace, and the control characters it refuses.
constexpr unsigned kBackspace = 8;
constexpr unsigned kFirstPrintable = 32;
constexpr unsigned kDelete = 127;

}  // namespace

bool Enabled(const Window* w) { return (w->style & wm::kWsDisabled) == 0; }

void NotifyParent(Window* w, uint32_t code) {
  if (w->parent != nullptr) {
    SendTo(w->parent, wm::kCommand, wm::MakeWParam(static_cast<uint32_t>(w->id), code), reinterpret_cast<intptr_t>(w));
  }
}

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
    case wm::kGetTextLength: return static_cast<intptr_t>(w->text.size());
    case wm::kMouseWheel:
      // Unhandled wheel turns go up to the parent, as the platform's default processing does.
      if (w->parent != nullptr && (w->style & wm::kWsChild)) return SendTo(w->parent, msg, wParam, lParam);
      return 0;
    case wm::kClose:
      // A dialog is not destroyed by its close box: the command is queued, not sent, so the window
      // is still alive when this returns.
      if (w->kind == WindowKind::Dialog) {
        // The close box issues the cancel command.
        g_queue.push_back({w, wm::kCommand, wm::MakeWParam(wm::kIdCancel, wm::kBnClicked), 0});
      } else if (w->kind == WindowKind::Plain) {
        platform::Destroy(w);
      }
      return 0;
    default: break;
  }
  if (w->kind == WindowKind::Edit) {
    switch (msg) {
      case wm::kEmLimitText: w->textLimit = wParam == 0 ? kLargestEditLimit : static_cast<uint32_t>(wParam); return 0;
      case wm::kEmGetLimitText: return static_cast<intptr_t>(w->textLimit);
      case wm::kEmSetSel: w->allSelected = wParam == 0 && lParam == -1; return 1;
      case wm::kClear:
        if (w->allSelected) w->text.clear();
        w->allSelected = false;
        return 0;
      case wm::kChar: {
        const unsigned c = static_cast<unsigned>(wParam) & 0xFFu;  // a single-byte character
        if (c == kBackspace) {
          if (w->allSelected) {
            w->text.clear();
          } else if (!w->text.empty()) {
            w->text.pop_back();
          }
          w->allSelected = false;
          return 0;
        }
        if (c < kFirstPrintable || c == kDelete) return 0;  // a single-line edit takes no other control character
        if ((w->style & wm::kEsNumber) && (c < '0' || c > '9')) return 0;
        // The selected text goes before the limit is checked, so a full edit can still be typed
        // over: with limit 3 and "123" all selected, '7' leaves "7"; unselected, it is dropped.
        if (w->allSelected) w->text.clear();
        w->allSelected = false;
        if (w->text.size() < w->textLimit) w->text.push_back(static_cast<char>(c));
        return 0;
      }
      default: return 0;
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
        // Keeps the same item selected: with selection 1, an insert at 0 or 1 moves it to 2, an
        // insert at 2 leaves it. No selection (-1) stays, as the position is never negative here.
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
          // An index out of range, -1 included, clears the selection, yet still reports an error.
          w->selection = -1;
          return wm::kCbErr;
        }
        w->selection = index;
        return index;
      case wm::kCbGetCurSel: return w->selection;
      case wm::kCbGetCount: return count;
      case wm::kCbGetLbText:
        if (index < 0 || index >= count || lParam == 0) return wm::kCbErr;
        // The message carries no buffer size, so the caller must provide the item's length plus
        // one byte for the terminator.
        return CopyText(w->items[static_cast<size_t>(index)].text, static_cast<uintptr_t>(-1), lParam);
      case wm::kCbGetLbTextLen:
        if (index < 0 || index >= count) return wm::kCbErr;
        return static_cast<intptr_t>(w->items[static_cast<size_t>(index)].text.size());
      default: return 0;
    }
  }
  if (w->kind == WindowKind::Button) {
    switch (msg) {
      case wm::kBmGetCheck: return w->check;
      case wm::kBmSetCheck:
        // Held as 0 or 1 only: a request for 2 is stored as 1. Other button types ignore the
        // message.
        if (IsCheckBox(w)) w->check = wParam > 1 ? 1 : static_cast<intptr_t>(wParam);
        return 0;
      case wm::kBmClick:
        if (!Enabled(w)) return 0;
        if (IsAutoCheckBox(w)) w->check = w->check ? 0 : 1;
        NotifyParent(w, wm::kBnClicked);
        return 0;
      default: return 0;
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
  // Set before the messages go out, so handlers already see the new focus.
  g_focus = w;
  if (previous != nullptr) SendTo(previous, wm::kKillFocus, reinterpret_cast<uintptr_t>(w), 0);
  // The kill-focus handler may have destroyed w, so it is looked up again before it is used.
  if (w != nullptr && Live(w) == w) SendTo(w, wm::kSetFocus, reinterpret_cast<uintptr_t>(previous), 0);
  return true;
}

void DestroyTree(Window* w) {
  // For a dialog with one edit the order is: dialog kDestroy, edit kDestroy, edit kNcDestroy,
  // dialog kNcDestroy. The children still exist when their parent gets its first message.
  SendTo(w, wm::kDestroy, 0, 0);
  // A copy, because each destroyed child erases itself from w->children during the loop.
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
  // Queue entries hold plain pointers, so any left behind would name freed memory.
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
    // Empty table slots are skipped and the first matching ID wins.
    if (resources->dialogs[i] != nullptr && resources->dialogs[i]->id == id) return resources->dialogs[i];
  }
  return nullptr;
}

}  // namespace headless
