// The library's entry point on Linux: constructor and destructor functions stand for process
// attach and detach, and the framework's thread-exit hook (platform/module_state.cpp) for thread
// detach. The one application object is built in static storage at attach and destroyed after
// detach, so that the order against other static objects does not matter. Linux cannot refuse
// a load from here: a failed start-up leaves the framework ended, and no dialog finds its
// template.
#include <new>

#include "effect/tarvex_app.h"
#include "platform/app.h"
#include "ui/settings_template.h"

namespace {
alignas(CTarvexApp) unsigned char g_appStorage[sizeof(CTarvexApp)];
CTarvexApp* g_app = nullptr;
}  // namespace

__attribute__((constructor)) static void TarvexProcessAttach() {
  g_app = new (g_appStorage) CTarvexApp();
  platform::ProcessAttach(&kModuleResources);
}

__attribute__((destructor)) static void TarvexProcessDetach() {
  platform::ProcessDetach();
  if (g_app != nullptr) {
    g_app->~CTarvexApp();
    g_app = nullptr;
  }
}
