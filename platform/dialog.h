// CDialog: a modeless dialog made from a dialog template of the current module's resources.
// The object is bound to its window before the initialisation message, so that OnInitDialog,
// the commands and every later message reach the virtual operations below.
#pragma once

#include "platform/window.h"

class CDialog : public CWnd {
 public:
  // A dialog object for template templateId with an optional parent; it has no window yet.
  explicit CDialog(int32_t templateId, platform::Handle parent = nullptr) noexcept
      : templateId_(templateId), parent_(parent) {}
  ~CDialog() override;

  // Creates the modeless window from the template among the resources of the calling thread's
  // current module state. Runs OnInitDialog. False when the window could not be made.
  bool Create();

  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  // Binds the members to their controls (DDX_Control) and, for toData false, fills them.
  virtual void DoDataExchange(bool toData);
  // Base: DoDataExchange(false); true lets the platform set the focus.
  virtual bool OnInitDialog();
  // The OK command (Enter in the dialog). Base: ends the dialog with result 1.
  virtual void OnOK();
  // The cancel command (Escape, or the close box through WM_CLOSE). Base: ends the dialog with 2.
  virtual void OnCancel();
  // Every other command (a control's notification). True when handled.
  virtual bool OnCommand(uint32_t id, uint32_t code, platform::Handle control);

  void EndDialog(intptr_t result);
  bool UpdateData(bool toData);

 protected:
  // Binds control to the dialog's child with this ID, once.
  void DDX_Control(int32_t id, CWnd& control);

 private:
  int32_t templateId_;
  platform::Handle parent_;
};
