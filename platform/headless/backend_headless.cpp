// The headless back-end: the functions of platform/backend.h over the window model
// (window_model.h), for the Linux module and the fast tests. The user's acts and the message
// loop are the driving interface's (driver.cpp). Everything runs on the thread that made the
// windows; nothing is locked.
#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/headless/window_model.h"
#include "platform/messages.h"

using namespace headless;

namespace platform {

intptr_t Send(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return SendTo(Live(window), msg, wParam, lParam);
}

bool Post(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  Window* w = Live(window);
  if (w == nullptr) return false;
  // The entry holds the bare window pointer, and the window may be destroyed before delivery, so
  // the dispatching functions in driver.cpp ask Live again.
  g_queue.push_back({w, msg, wParam, lParam});
  return true;
}

intptr_t CallOriginal(CWnd* object, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (object == nullptr) return 0;
  Window* w = Live(object->handle);
  // Goes straight to DefaultProc, not through SendTo, so that an object's WindowProc can call this
  // without being entered again for the same message.
  return w != nullptr ? DefaultProc(w, msg, wParam, lParam) : 0;
}

bool Bind(CWnd* object, Handle window) {
  Window* w = Live(window);
  // Both sides must be free: a window carries at most one object, and an object holds at most one
  // window.
  if (object == nullptr || w == nullptr || w->object != nullptr || object->handle != nullptr) return false;
  w->object = object;
  object->handle = w;
  return true;
}

CWnd* BoundObject(Handle window) {
  Window* w = Live(window);
  return w != nullptr ? w->object : nullptr;
}

bool IsWindow(Handle window) { return Live(window) != nullptr; }

Handle DialogItem(Handle dialog, int32_t id) {
  Window* w = Live(dialog);
  if (w == nullptr) return nullptr;
  // Searches direct children only. With duplicate IDs, such as several controls with -1, the first
  // in creation order is the one found.
  for (Window* child : w->children) {
    if (child->id == id) return child;
  }
  return nullptr;
}

int32_t ControlId(Handle window) {
  Window* w = Live(window);
  // A window without the child bit answers 0, whatever its stored ID.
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
  // Equality here means a change: disabled (true) and to be enabled (true), or enabled (false) and
  // to be disabled (false). Asking for the state the window already has sends no kEnable message.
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
  // A control counts as visible only if it and its ancestors up to the first non-child window have
  // the visible bit, so hiding a dialog hides its controls without touching their styles.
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
  // A stale parent handle becomes null here, and the dialog is then made without a parent.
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
    // The dialog object is not bound yet, so tearing down the partial window leaves its handle
    // null and Create can be tried again.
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
  // Binding waits until the controls exist and comes before kInitDialog, so that OnInitDialog runs
  // on the object and can find its controls by ID.
  Bind(dialog, d);
  Window* firstTabStop = nullptr;
  for (Window* c : d->children) {
    if (firstTabStop == nullptr && (c->style & wm::kWsTabStop) && Enabled(c) && (c->style & wm::kWsVisible))
      firstTabStop = c;
  }
  const intptr_t setFocus = SendTo(d, wm::kInitDialog, reinterpret_cast<uintptr_t>(firstTabStop), 0);
  // The handler may have destroyed the dialog; d must not be touched after that.
  if (Live(d) != d) return nullptr;
  if (setFocus != 0) {
    // The platform gives the focus to the first control that can take it now.
    for (Window* c : d->children) {
      // Searched afresh instead of reusing firstTabStop, because the handler may have disabled,
      // hidden or destroyed that control.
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
  // The window stays live and bound after this; its handle remains usable until Destroy.
  w->endResult = result;
  w->style &= ~wm::kWsVisible;
}

Handle CreateControl(ControlKind kind, uint32_t style, Handle parent, int32_t id, CWnd* object) {
  Window* p = Live(parent);
  if (object == nullptr || object->handle != nullptr) return nullptr;
  // The child bit is added only for a live parent; without one the style is taken as given.
  Window* w = NewWindow(KindOf(kind), style | (p != nullptr ? wm::kWsChild : 0u), p, id);
  if (w == nullptr) return nullptr;
  Bind(object, w);
  // An answer of -1 to the creation message refuses the window, as on the platform.
  if (SendTo(w, wm::kCreate, 0, 0) == -1) {
    DestroyTree(w);
    return nullptr;
  }
  // Null if the creation handler destroyed the window yet did not answer -1.
  return Live(w);
}

Handle CreatePlainWindow() { return NewWindow(WindowKind::Plain, wm::kWsPopup, nullptr, 0); }

}  // namespace platform
