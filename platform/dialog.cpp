// CDialog: creation from the current module's template, the initialisation and command routing.
#include "platform/dialog.h"

#include "platform/module_state.h"

CDialog::~CDialog() {
  if (handle != nullptr) platform::Destroy(handle);
}

bool CDialog::Create() {
  if (handle != nullptr) return false;
  return platform::CreateModelessDialog(CurrentModuleState(), templateId_, parent_, this) != nullptr;
}

intptr_t CDialog::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == wm::kInitDialog) {
    // Delivered once by the back-end while the window is being made; the result tells the
    // platform whether to set the focus itself.
    return OnInitDialog() ? 1 : 0;
  }
  if (msg == wm::kCommand) {
    const uint32_t id = wm::LowWord(wParam);
    const uint32_t code = wm::HighWord(wParam);
    if (lParam == 0 || code == wm::kBnClicked) {
      if (id == wm::kIdOk) {
        OnOK();
        return 0;
      }
      if (id == wm::kIdCancel) {
        OnCancel();
        return 0;
      }
    }
    if (OnCommand(id, code, reinterpret_cast<platform::Handle>(lParam))) return 0;
  }
  return DefWindowProc(msg, wParam, lParam);
}

void CDialog::DoDataExchange(bool) {}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  if (UpdateData(true)) EndDialog(wm::kIdOk);
}

void CDialog::OnCancel() { EndDialog(wm::kIdCancel); }

bool CDialog::OnCommand(uint32_t, uint32_t, platform::Handle) { return false; }

void CDialog::EndDialog(intptr_t result) {
  if (handle != nullptr) platform::EndDialog(handle, result);
}

bool CDialog::UpdateData(bool toData) {
  if (handle == nullptr) return false;
  DoDataExchange(toData);
  return true;
}

void CDialog::DDX_Control(int32_t id, CWnd& control) {
  if (control.handle != nullptr || handle == nullptr) return;
  control.SubclassDlgItem(id, this);
}
