// The in-process set-up of the unit tests (in_process.h): the window layer initialised once
// with the module's dialog templates, and the driver of this target.
#include "tests/ui/harness/in_process.h"

#include "platform/module_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/headless/headless.h"
#include "ui/settings_template.h"
#endif

namespace {
const void* ModuleResourcesOfProgram() {
#ifdef _WIN32
  return GetModuleHandleA(nullptr);  // tarvex.rc is compiled into the test program
#else
  return &kModuleResources;
#endif
}

#ifndef _WIN32
const ModuleResources kNoDialogs = {nullptr, 0};
#endif
}  // namespace

void InitUiForTests() { platform::InitModule(ModuleResourcesOfProgram()); }

void UseResourcesWithoutDialog(bool without) {
#ifdef _WIN32
  // A system library: it holds no dialog 19000.
  platform::InitModule(without ? static_cast<const void*>(GetModuleHandleA("kernel32.dll"))
                               : ModuleResourcesOfProgram());
#else
  platform::InitModule(without ? static_cast<const void*>(&kNoDialogs) : ModuleResourcesOfProgram());
#endif
}

std::unique_ptr<UiDriver> MakeTestDriver() {
#ifdef _WIN32
  return MakeUiDriver();
#else
  return MakeUiDriver(HeadlessDriverOps());
#endif
}
