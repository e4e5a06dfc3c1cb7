// The module state of the window layer: which module's resources dialog templates are looked
// up in, and which application object the module has. Each thread has a current module state;
// ModuleStateScope makes this library's own state current for a scope and restores the
// caller's afterwards. Only the operations that create or fetch the dialog's window on behalf
// of the host switch the state.
#pragma once

class CWinApp;

struct ModuleState {
  // Windows: the HINSTANCE of the module whose resources are searched (null: the program's own).
  // Headless: the module's table of dialog templates (a ModuleResources, platform/dialog_template.h),
  // or null.
  const void* resources = nullptr;
  CWinApp* app = nullptr;  // the module's one application object, if constructed
};

// This library's own module state.
ModuleState& LibraryModuleState() noexcept;
// The calling thread's current module state: the one a scope made current, else the state of
// the program that loaded the library (no resources, no application).
const ModuleState& CurrentModuleState() noexcept;
// Makes state current for the calling thread; returns the one current before (null: none set).
const ModuleState* SwapCurrentModuleState(const ModuleState* state) noexcept;

class ModuleStateScope {
 public:
  ModuleStateScope() noexcept : previous_(SwapCurrentModuleState(&LibraryModuleState())) {}
  ~ModuleStateScope() { SwapCurrentModuleState(previous_); }
  ModuleStateScope(const ModuleStateScope&) = delete;
  ModuleStateScope& operator=(const ModuleStateScope&) = delete;

 private:
  const ModuleState* previous_;
};

namespace platform {
// The framework's start-up for this module (the library's entry point calls it at process
// attach): records where the module's resources are. Nothing else has to run first.
void InitModule(const void* resources) noexcept;
// The framework's end for this module (process detach): releases the module's data, the
// calling thread's temporary objects included.
void TermModule() noexcept;
// Releases the calling thread's temporary objects of the framework (thread detach).
void ReleaseThreadObjects() noexcept;
}  // namespace platform
