// CWinApp and the library's start-up and end, shared by both entry points.
#include "platform/app.h"

#include "platform/module_state.h"

CWinApp::CWinApp() noexcept {
  // The first object constructed stays the module's application; a later one leaves the entry as
  // it is.
  if (LibraryModuleState().app == nullptr) LibraryModuleState().app = this;
}

CWinApp::~CWinApp() {
  // An object that never became the application must not clear another's entry.
  if (LibraryModuleState().app == this) LibraryModuleState().app = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

namespace platform {

bool ProcessAttach(const void* resources) noexcept {
  InitModule(resources);
  CWinApp* app = LibraryModuleState().app;
  if (app != nullptr && !app->InitInstance()) {
    // A refused start-up still gets its ExitInstance, before TermModule ends the module's data.
    app->ExitInstance();
    TermModule();
    return false;
  }
  return true;
}

void ProcessDetach() noexcept {
  if (CWinApp* app = LibraryModuleState().app) app->ExitInstance();
  TermModule();
}

}  // namespace platform
