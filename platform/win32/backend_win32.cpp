// The win32 back-end: real windows over the plain Win32 API (ANSI, the single-byte character
// set). An object is bound to a window by subclassing it; the window's earlier procedure is its
// default processing. Every procedure here is reached from the host's message loop, so each
// one realigns the stack and uses the calling convention the system expects.
#include <windows.h>

#include "platform/backend.h"
#include "platform/calling_convention.h"
#include "platform/dialog.h"
#include "platform/messages.h"
#include "platform/module_state.h"

// Carries out the layer's window operations on real windows and checks at compile time that the
// layer's numbers match the system's. Bind ties an object to a window: it stores the pointer as a
// window property and puts BoundWindowProc in front of the window's procedure, which CallOriginal
// then reaches. A dialog is bound during its initialisation message and a control by a creation
// hook, and the handling of WM_NCDESTROY undoes the binding. An object has at most one window at a
// time, and a window at most one object.
static_assert(wm::kCreate == WM_CREATE && wm::kDestroy == WM_DESTROY && wm::kSetFocus == WM_SETFOCUS &&
                  wm::kKillFocus == WM_KILLFOCUS && wm::kEnable == WM_ENABLE && wm::kSetText == WM_SETTEXT &&
                  wm::kGetText == WM_GETTEXT && wm::kGetTextLength == WM_GETTEXTLENGTH && wm::kClose == WM_CLOSE &&
                  wm::kNcDestroy == WM_NCDESTROY && wm::kKeyDown == WM_KEYDOWN && wm::kKeyUp == WM_KEYUP &&
                  wm::kChar == WM_CHAR && wm::kInitDialog == WM_INITDIALOG && wm::kCommand == WM_COMMAND &&
                  wm::kMouseWheel == WM_MOUSEWHEEL && wm::kClear == WM_CLEAR && wm::kApp == WM_APP,
              "window messages");
static_assert(wm::kEmSetSel == EM_SETSEL && wm::kEmLimitText == EM_LIMITTEXT &&
                  wm::kEmGetLimitText == EM_GETLIMITTEXT && wm::kBmGetCheck == BM_GETCHECK &&
                  wm::kBmSetCheck == BM_SETCHECK && wm::kBmClick == BM_CLICK,
              "edit and button messages");
static_assert(wm::kCbGetCount == CB_GETCOUNT && wm::kCbGetCurSel == CB_GETCURSEL && wm::kCbGetLbText == CB_GETLBTEXT &&
                  wm::kCbGetLbTextLen == CB_GETLBTEXTLEN && wm::kCbInsertString == CB_INSERTSTRING &&
                  wm::kCbSetCurSel == CB_SETCURSEL && wm::kCbGetItemData == CB_GETITEMDATA &&
                  wm::kCbSetItemData == CB_SETITEMDATA && wm::kCbErr == CB_ERR,
              "combo-box messages");
static_assert(wm::kBnClicked == BN_CLICKED && wm::kCbnSelChange == CBN_SELCHANGE && wm::kEnKillFocus == EN_KILLFOCUS &&
                  wm::kIdOk == IDOK && wm::kIdCancel == IDCANCEL && wm::kVkReturn == VK_RETURN &&
                  wm::kVkEscape == VK_ESCAPE && wm::kChecked == BST_CHECKED && wm::kUnchecked == BST_UNCHECKED,
              "notifications, commands and keys");
static_assert(wm::kWsPopup == WS_POPUP && wm::kWsChild == WS_CHILD && wm::kWsVisible == WS_VISIBLE &&
                  wm::kWsDisabled == WS_DISABLED && wm::kWsCaption == WS_CAPTION && wm::kWsBorder == WS_BORDER &&
                  wm::kWsVScroll == WS_VSCROLL && wm::kWsSysMenu == WS_SYSMENU && wm::kWsGroup == WS_GROUP &&
                  wm::kWsTabStop == WS_TABSTOP && wm::kDsSetFont == DS_SETFONT && wm::kDsModalFrame == DS_MODALFRAME &&
                  wm::kDs3dLook == DS_3DLOOK && wm::kEsRight == ES_RIGHT && wm::kEsAutoHScroll == ES_AUTOHSCROLL &&
                  wm::kEsNumber == ES_NUMBER && wm::kCbsDropDownList == CBS_DROPDOWNLIST && wm::kCbsSort == CBS_SORT &&
                  wm::kBsPushButton == BS_PUSHBUTTON && wm::kBsAutoCheckBox == BS_AUTOCHECKBOX &&
                  wm::kSsLeft == SS_LEFT,
              "styles");

namespace {

using platform::Handle;

// Bind, BoundObject and BoundWindowProc find the object under this name. A window's properties are
// shared by all code that touches the window, so the name has to stay distinctive.
const char kObjectProperty[] = "TarvexWindowObject";

HWND Hwnd(Handle h) { return static_cast<HWND>(h); }
bool Alive(Handle h) { return h != nullptr && ::IsWindow(Hwnd(h)); }

HINSTANCE ResourceModule(const ModuleState& module) {
  return module.resources != nullptr ? static_cast<HINSTANCE>(const_cast<void*>(module.resources))
                                     : ::GetModuleHandleA(nullptr);
}

// Finds the module that contains this function's own address, since a null module name would give
// the program's executable instead. The reference count is left alone, so nothing has to be
// released.
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

LRESULT CALLBACK TARVEX_REALIGN BoundWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* object = static_cast<CWnd*>(::GetPropA(hwnd, kObjectProperty));
  if (object == nullptr || object->handle != hwnd) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
  const LRESULT result = object->WindowProc(msg, wParam, lParam);
  // The object is read again after its handler returns, so it must outlive the handling of
  // WM_NCDESTROY. The binding is undone only now, because the handler may still need the earlier
  // procedure through CallOriginal.
  if (msg == WM_NCDESTROY) {
    // The window is gone: the object stays, without window.
    ::RemovePropA(hwnd, kObjectProperty);
    if (object->handle == hwnd) {
      object->handle = nullptr;
      object->originalProc = nullptr;
    }
  }
  return result;
}

// Only the initialisation message is handled here: it binds the dialog object, after which
// every message reaches the object through BoundWindowProc first.
INT_PTR CALLBACK TARVEX_REALIGN DialogInitProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return FALSE;
  CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
  if (dialog == nullptr || !platform::Bind(dialog, hwnd)) return FALSE;
  // Called directly, because this message was already under way when Bind replaced the procedure.
  // If the object passes it on through CallOriginal, it comes back here and stops at Bind, which
  // refuses a bound object.
  return dialog->WindowProc(WM_INITDIALOG, wParam, lParam);
}

// The control being created binds its object before its first message.
thread_local CWnd* t_pendingObject = nullptr;

LRESULT CALLBACK TARVEX_REALIGN CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && t_pendingObject != nullptr) {
    CWnd* object = t_pendingObject;
    // Cleared before binding so that only the first window takes the object; a combo box creates
    // inner windows of its own during the same call.
    t_pendingObject = nullptr;
    platform::Bind(object, reinterpret_cast<HWND>(wParam));
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

const char* ClassName(platform::ControlKind kind) {
  switch (kind) {
    case platform::ControlKind::Edit: return "EDIT";
    case platform::ControlKind::ComboBox: return "COMBOBOX";
    case platform::ControlKind::Button: return "BUTTON";
    case platform::ControlKind::Static: return "STATIC";
  }
  return "STATIC";
}

}  // namespace

namespace platform {

intptr_t Send(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!Alive(window)) return 0;
  return ::SendMessageA(Hwnd(window), msg, wParam, lParam);
}

bool Post(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!Alive(window)) return false;
  return ::PostMessageA(Hwnd(window), msg, wParam, lParam) != FALSE;
}

intptr_t CallOriginal(CWnd* object, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (object == nullptr || object->handle == nullptr) return 0;
  if (object->originalProc == nullptr) return ::DefWindowProcA(Hwnd(object->handle), msg, wParam, lParam);
  // CallWindowProcA is required because SetWindowLongPtrA may return a special handle instead of a
  // function address.
  return ::CallWindowProcA(reinterpret_cast<WNDPROC>(object->originalProc), Hwnd(object->handle), msg, wParam, lParam);
}

bool Bind(CWnd* object, Handle window) {
  if (object == nullptr || object->handle != nullptr || !Alive(window)) return false;
  HWND hwnd = Hwnd(window);
  // A second binding would save BoundWindowProc as the earlier procedure, and CallOriginal would
  // then lead back to the object without end.
  if (::GetPropA(hwnd, kObjectProperty) != nullptr) return false;
  if (!::SetPropA(hwnd, kObjectProperty, object)) return false;
  // Property and handle are set before the procedure is exchanged, since BoundWindowProc needs
  // both to pass a message to the object.
  object->handle = hwnd;
  object->originalProc =
      reinterpret_cast<void*>(::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoundWindowProc)));
  return true;
}

CWnd* BoundObject(Handle window) {
  if (!Alive(window)) return nullptr;
  CWnd* object = static_cast<CWnd*>(::GetPropA(Hwnd(window), kObjectProperty));
  return object != nullptr && object->handle == window ? object : nullptr;
}

bool IsWindow(Handle window) { return Alive(window); }

Handle DialogItem(Handle dialog, int32_t id) {
  if (!Alive(dialog)) return nullptr;
  return ::GetDlgItem(Hwnd(dialog), id);
}

int32_t ControlId(Handle window) { return Alive(window) ? ::GetDlgCtrlID(Hwnd(window)) : 0; }

Handle Parent(Handle window) { return Alive(window) ? ::GetParent(Hwnd(window)) : nullptr; }

bool Enable(Handle window, bool enable) {
  if (!Alive(window)) return false;
  // The result is the earlier state, not success: true if the window was disabled before the call.
  return ::EnableWindow(Hwnd(window), enable ? TRUE : FALSE) != FALSE;
}

bool IsEnabled(Handle window) { return Alive(window) && ::IsWindowEnabled(Hwnd(window)) != FALSE; }

void Show(Handle window, bool show) {
  if (Alive(window)) ::ShowWindow(Hwnd(window), show ? SW_SHOW : SW_HIDE);
}

// A control whose dialog is hidden counts as not visible, even after Show(window, true).
bool IsVisible(Handle window) { return Alive(window) && ::IsWindowVisible(Hwnd(window)) != FALSE; }

// The destroy messages are handled before DestroyWindow returns, so a bound object has lost its
// window by then. Only the thread that created the window can destroy it.
bool Destroy(Handle window) { return Alive(window) && ::DestroyWindow(Hwnd(window)) != FALSE; }

Handle CreateModelessDialog(const ModuleState& module, int32_t templateId, Handle parent, CDialog* dialog) {
  if (dialog == nullptr || dialog->handle != nullptr) return nullptr;
  HWND hwnd = ::CreateDialogParamA(ResourceModule(module), MAKEINTRESOURCEA(templateId), Hwnd(parent), &DialogInitProc,
                                   reinterpret_cast<LPARAM>(dialog));
  if (hwnd == nullptr) return nullptr;
  // The initialisation message is handled before CreateDialogParamA returns, so the handle already
  // tells whether Bind succeeded.
  if (dialog->handle != hwnd) {
    // Initialisation did not bind the object: the window is of no use to it.
    ::DestroyWindow(hwnd);
    return nullptr;
  }
  return hwnd;
}

void EndDialog(Handle dialog, intptr_t result) {
  if (Alive(dialog)) ::EndDialog(Hwnd(dialog), result);
}

Handle CreateControl(ControlKind kind, uint32_t style, Handle parent, int32_t id, CWnd* object) {
  if (object == nullptr || object->handle != nullptr) return nullptr;
  HHOOK hook = ::SetWindowsHookExA(WH_CBT, &CreationHook, nullptr, ::GetCurrentThreadId());
  if (hook == nullptr) return nullptr;
  t_pendingObject = object;
  const DWORD childStyle = style | (parent != nullptr ? WS_CHILD : 0u);
  HWND hwnd = ::CreateWindowExA(0, ClassName(kind), "", childStyle, 0, 0, 120, 24, Hwnd(parent),
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), ThisModule(), nullptr);
  // Creation may have failed before the hook took the pointer; none may be left for a later
  // window.
  t_pendingObject = nullptr;
  ::UnhookWindowsHookEx(hook);
  if (hwnd == nullptr) {
    // The hook may have bound the object to a window that is gone again. Bind and CreateControl
    // refuse an object with a handle, so it is reset for another try.
    object->handle = nullptr;
    object->originalProc = nullptr;
    return nullptr;
  }
  return hwnd;
}

Handle CreatePlainWindow() {
  // A system class saves registering one of its own; without the visible style the window stays
  // hidden until shown.
  return ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, ::GetModuleHandleA(nullptr),
                           nullptr);
}

}  // namespace platform
