// Module state and per-thread state of the window layer. The per-thread state holds the
// thread's current module state and its temporary window objects (wrappers that GetDlgItem
// hands out for controls that have no object of their own). It is made on first use and
// released at thread detach (the entry point on Windows; a thread-exit hook on Linux).
#include "platform/module_state.h"

#include <new>

#include "platform/window.h"

namespace {

ModuleState g_libraryState;        // this library's
const ModuleState g_programState;  // the loading program's: no resources, no application

constexpr int kTemporaryCount = 8;

struct ThreadState {
  const ModuleState* current = nullptr;
  CWnd* temporaries[kTemporaryCount] = {};
  int nextTemporary = 0;
};

thread_local ThreadState* t_state = nullptr;

#if !defined(_WIN32)
// Linux has no thread detach at the module's entry: a thread-exit hook stands for it.
struct ThreadExitHook {
  ~ThreadExitHook() { platform::ReleaseThreadObjects(); }
};
thread_local ThreadExitHook t_exitHook;
#endif

ThreadState* GetThreadState(bool create) {
  if (t_state == nullptr && create) {
#if !defined(_WIN32)
    (void)&t_exitHook;  // registers the hook for this thread
#endif
    t_state = new (std::nothrow) ThreadState();
  }
  return t_state;
}

}  // namespace

ModuleState& LibraryModuleState() noexcept { return g_libraryState; }

const ModuleState& CurrentModuleState() noexcept {
  const ThreadState* state = GetThreadState(false);
  if (state != nullptr && state->current != nullptr) return *state->current;
  return g_programState;
}

const ModuleState* SwapCurrentModuleState(const ModuleState* next) noexcept {
  ThreadState* state = GetThreadState(true);
  if (state == nullptr) return nullptr;  // no memory: the program's state stays current
  const ModuleState* previous = state->current;
  state->current = next;
  return previous;
}

namespace platform {

void InitModule(const void* resources) noexcept { g_libraryState.resources = resources; }

void TermModule() noexcept {
  ReleaseThreadObjects();
  g_libraryState.resources = nullptr;
}

void ReleaseThreadObjects() noexcept {
  ThreadState* state = t_state;
  if (state == nullptr) return;
  t_state = nullptr;
  for (CWnd*& temporary : state->temporaries) {
    if (temporary != nullptr) {
      temporary->handle = nullptr;  // a wrapper never owns its window
      delete temporary;
      temporary = nullptr;
    }
  }
  delete state;
}

// A temporary object for a window without object of its own, reused while the thread has it.
CWnd* TemporaryObject(Handle window) noexcept {
  ThreadState* state = GetThreadState(true);
  if (state == nullptr || window == nullptr) return nullptr;
  for (CWnd* temporary : state->temporaries) {
    if (temporary != nullptr && temporary->handle == window) return temporary;
  }
  CWnd*& slot = state->temporaries[state->nextTemporary];
  state->nextTemporary = (state->nextTemporary + 1) % kTemporaryCount;
  if (slot == nullptr) slot = new (std::nothrow) CWnd();
  if (slot != nullptr) slot->handle = window;
  return slot;
}

}  // namespace platform
