// CTarvexApp's start-up. The one instance lives beside the library's entry point.
#include "effect/tarvex_app.h"

bool CTarvexApp::InitInstance() {
  CWinApp::InitInstance();
  return true;
}
