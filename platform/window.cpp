// CWnd and the controls over the back-end interface.
#include "platform/window.h"

namespace platform {
CWnd* TemporaryObject(Handle window) noexcept;  // module_state.cpp
}

CWnd::~CWnd() {
  // By the time this destructor runs, the derived part is already gone, so a message that reaches
  // the object during Destroy runs CWnd::WindowProc and not an override.
  if (handle != nullptr) platform::Destroy(handle);
}

intptr_t CWnd::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return DefWindowProc(msg, wParam, lParam);
}

intptr_t CWnd::DefWindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return platform::CallOriginal(this, msg, wParam, lParam);
}

intptr_t CWnd::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) const {
  if (handle == nullptr) return 0;
  return platform::Send(handle, msg, wParam, lParam);
}

int32_t CWnd::GetWindowText(char* text, int32_t size) const {
  if (text == nullptr || size <= 0) return 0;
  // Terminated before anything can fail, so the caller holds an empty string even without a window
  // or when the send writes nothing.
  text[0] = '\0';
  if (handle == nullptr) return 0;
  const intptr_t n =
      platform::Send(handle, wm::kGetText, static_cast<uintptr_t>(size), reinterpret_cast<intptr_t>(text));
  // The last place is forced to zero whatever the reply wrote, so the text ends inside the buffer.
  text[size - 1] = '\0';
  if (n < 0) return 0;
  // A reply may claim more than fits: with size 8, an n of 5 gives 5, while 8 or more gives 7, the
  // most characters the buffer can hold before its terminator.
  return n < size ? static_cast<int32_t>(n) : size - 1;
}

void CWnd::SetWindowText(const char* text) {
  if (handle == nullptr) return;
  // Null is sent as an empty string, so it clears the text.
  platform::Send(handle, wm::kSetText, 0, reinterpret_cast<intptr_t>(text != nullptr ? text : ""));
}

bool CWnd::EnableWindow(bool enable) { return handle != nullptr && platform::Enable(handle, enable); }
bool CWnd::IsWindowEnabled() const { return handle != nullptr && platform::IsEnabled(handle); }
void CWnd::ShowWindow(bool show) {
  if (handle != nullptr) platform::Show(handle, show);
}
bool CWnd::IsWindowVisible() const { return handle != nullptr && platform::IsVisible(handle); }
int32_t CWnd::GetDlgCtrlID() const { return handle != nullptr ? platform::ControlId(handle) : 0; }
platform::Handle CWnd::GetParentHandle() const { return handle != nullptr ? platform::Parent(handle) : nullptr; }

CWnd* CWnd::GetDlgItem(int32_t id) const {
  if (handle == nullptr) return nullptr;
  platform::Handle item = platform::DialogItem(handle, id);
  if (item == nullptr) return nullptr;
  // The bound object comes first, so that calls go to the caller's own object with its overrides
  // and state; a temporary stands in only when there is none.
  if (CWnd* bound = platform::BoundObject(item)) return bound;
  return platform::TemporaryObject(item);
}

bool CWnd::SubclassWindow(platform::Handle window) {
  // An object holds one handle, so a second window is refused while the first is still bound.
  if (handle != nullptr) return false;
  return platform::Bind(this, window);
}

bool CWnd::SubclassDlgItem(int32_t id, CWnd* parent) {
  if (parent == nullptr || parent->handle == nullptr) return false;
  return SubclassWindow(platform::DialogItem(parent->handle, id));
}

bool CWnd::DestroyWindow() {
  if (handle == nullptr) return false;
  return platform::Destroy(handle);
}

CEdit::~CEdit() = default;
CComboBox::~CComboBox() = default;
CButton::~CButton() = default;

bool CEdit::Create(uint32_t style, platform::Handle parent, int32_t id) {
  if (handle != nullptr) return false;
  return platform::CreateControl(platform::ControlKind::Edit, style, parent, id, this) != nullptr;
}
