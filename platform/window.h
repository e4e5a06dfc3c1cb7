// CWnd, the window object of the layer, and the control classes CEdit, CComboBox and CButton.
// A CWnd is bound to at most one window; a window reaches its object's virtual WindowProc, whose
// default is the window's own processing. All operations on an object without window do
// nothing and answer 0 (a dialog whose window could not be made keeps working that way).
// Written once over platform/backend.h; no system header is included here.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/messages.h"

class CWnd {
 public:
  CWnd() noexcept = default;
  // Destroys the window if the object still has one.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  platform::Handle handle = nullptr;  // the bound window, or null
  void* originalProc = nullptr;       // the back-end's record of the window's own processing

  platform::Handle GetSafeHwnd() const noexcept { return handle; }

  // Every message of the bound window arrives here first. The base passes it on to the window's
  // own processing.
  virtual intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  intptr_t DefWindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) const;

  // Reads at most size - 1 characters, always zero-terminated (size > 0); returns the count.
  int32_t GetWindowText(char* text, int32_t size) const;
  void SetWindowText(const char* text);
  bool EnableWindow(bool enable = true);
  bool IsWindowEnabled() const;
  void ShowWindow(bool show);
  bool IsWindowVisible() const;
  int32_t GetDlgCtrlID() const;
  platform::Handle GetParentHandle() const;

  // The object of a child control by ID: the bound object if it has one, else a temporary
  // object of the calling thread that lives until the thread's temporary objects are released.
  // Null when there is no such control.
  CWnd* GetDlgItem(int32_t id) const;

  // Binding an existing window (subclassing) to this object.
  bool SubclassWindow(platform::Handle window);
  bool SubclassDlgItem(int32_t id, CWnd* parent);
  bool DestroyWindow();
};

// Each control class has its destructor out of line, so that its table of virtual functions
// is made once, inside the layer, and never by code that merely uses the class.
class CEdit : public CWnd {
 public:
  ~CEdit() override;
  // Creates a child edit control bound to this object (the object sees its creation message).
  bool Create(uint32_t style, platform::Handle parent, int32_t id);
  // Text limit in characters; 0 asks for the platform's largest.
  void SetLimitText(uint32_t limit) { SendMessage(wm::kEmLimitText, limit, 0); }
  uint32_t GetLimitText() const { return static_cast<uint32_t>(SendMessage(wm::kEmGetLimitText)); }
  void Clear() { SendMessage(wm::kClear); }
};

class CComboBox : public CWnd {
 public:
  ~CComboBox() override;
  // Position of the new item, or -1.
  int32_t InsertString(int32_t index, const char* text) {
    return static_cast<int32_t>(
        SendMessage(wm::kCbInsertString, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(text)));
  }
  int32_t SetItemData(int32_t index, intptr_t data) {
    return static_cast<int32_t>(SendMessage(wm::kCbSetItemData, static_cast<uintptr_t>(index), data));
  }
  // The item's data, or -1 (CB_ERR) for no such item (and for a combo without window).
  intptr_t GetItemData(int32_t index) const {
    if (handle == nullptr) return wm::kCbErr;
    return SendMessage(wm::kCbGetItemData, static_cast<uintptr_t>(index), 0);
  }
  // The selection, or -1 when nothing is selected (and for a combo without window).
  int32_t GetCurSel() const {
    if (handle == nullptr) return -1;
    return static_cast<int32_t>(SendMessage(wm::kCbGetCurSel));
  }
  int32_t SetCurSel(int32_t index) {
    return static_cast<int32_t>(SendMessage(wm::kCbSetCurSel, static_cast<uintptr_t>(index), 0));
  }
  int32_t GetCount() const { return static_cast<int32_t>(SendMessage(wm::kCbGetCount)); }
};

class CButton : public CWnd {
 public:
  ~CButton() override;
  int32_t GetCheck() const { return static_cast<int32_t>(SendMessage(wm::kBmGetCheck)); }
  void SetCheck(int32_t check) { SendMessage(wm::kBmSetCheck, static_cast<uintptr_t>(check), 0); }
};
