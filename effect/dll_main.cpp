// The library's entry point on Windows and its one application object. Process attach
// initialises the framework for this module (its HINSTANCE is where the dialog templates are
// found) and runs the application's start-up, refusing the load if that fails; process detach
// ends the application and releases the module's data; thread detach releases the ending
// thread's temporary objects. The run time constructs theApp before attach and destroys it
// after detach.
#include <windows.h>

#include "effect/tarvex_app.h"
#include "platform/app.h"
#include "platform/calling_convention.h"
#include "platform/module_state.h"

CTarvexApp theApp;

extern "C" BOOL WINAPI TARVEX_REALIGN DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: return platform::ProcessAttach(instance) ? TRUE : FALSE;
    case DLL_PROCESS_DETACH: platform::ProcessDetach(); break;
    case DLL_THREAD_DETACH: platform::ReleaseThreadObjects(); break;
    default: break;
  }
  return TRUE;
}
