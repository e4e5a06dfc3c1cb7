// CWinApp: the application object of a module of the window layer. There is at most one per
// module; constructing it makes it the module's application, and the library's entry point
// runs its start-up at process attach and its end at process detach.
#pragma once

class CWinApp {
 public:
  CWinApp() noexcept;
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Start-up of the application; false makes the library's loading fail.
  virtual bool InitInstance();
  // End of the application; the result is the module's exit code.
  virtual int ExitInstance();
};

// The library's start-up and end, as its entry point runs them (process attach and detach).
namespace platform {
// Initialises the framework for the module with its resources and runs the application's
// start-up; on failure ends the framework again and returns false.
bool ProcessAttach(const void* resources) noexcept;
// Ends the application and releases the module's data.
void ProcessDetach() noexcept;
}  // namespace platform
