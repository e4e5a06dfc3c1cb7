// The headless back-end's window model: windows held in memory with the state of the
// platform's controls that the settings dialog and the numeric edit rely on (text, enabled and
// visible state, edit text limit and typing, combo items with item data and selection, check
// state, focus), each window's own processing of messages, and the queue of posted messages.
// Shared by the back-end functions (backend_headless.cpp) and the driving interface
// (driver.cpp). Everything runs on the thread that made the windows; nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog_template.h"
#include "platform/headless/headless_driver.h"
#include "platform/module_state.h"
#include "platform/window.h"

namespace headless {

using platform::ControlKind;
using platform::Handle;

// An edit's text limit at creation, and the limit that EM_LIMITTEXT with 0 sets.
constexpr uint32_t kDefaultEditLimit = 30000;
constexpr uint32_t kLargestEditLimit = 0x7FFFFFFEu;

// The button types of a button's style (its low four bits) that hold a check state.
constexpr uint32_t kBsTypeMask = 0xFu;
constexpr uint32_t kBsCheckBox = 0x2u;
constexpr uint32_t kBs3State = 0x5u;
constexpr uint32_t kBsAuto3State = 0x6u;

struct ComboItem {
  std::string text;
  intptr_t data = 0;
};

enum class WindowKind { Plain, Dialog, Edit, ComboBox, Button, Static };

struct Window {
  HeadlessWindowHead head;  // first: the handle leads to the driving interface
  WindowKind kind = WindowKind::Plain;
  uint32_t style = 0;
  int32_t id = 0;
  Window* parent = nullptr;
  std::vector<Window*> children;
  std::string text;
  int32_t rect[4] = {0, 0, 0, 0};
  CWnd* object = nullptr;
  // Edit.
  uint32_t textLimit = kDefaultEditLimit;
  bool allSelected = false;
  // Combo box.
  std::vector<ComboItem> items;
  int32_t selection = -1;
  // Button.
  intptr_t check = 0;
  // Dialog.
  intptr_t endResult = 0;
};

struct Posted {
  Window* window;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

extern std::vector<Window*> g_windows;  // every live window
extern std::deque<Posted> g_queue;      // posted messages, oldest first
extern Window* g_focus;

// The live window behind a handle, or null.
Window* Live(Handle handle);
// A new window, registered as live and appended to its parent's children; null without memory.
Window* NewWindow(WindowKind kind, uint32_t style, Window* parent, int32_t id);
bool Enabled(const Window* w);
// Delivers a message through the window's procedure chain: the bound object first, else the
// window's own processing.
intptr_t SendTo(Window* w, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// The window's own processing: what the platform's window class does with the message.
intptr_t DefaultProc(Window* w, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// WM_COMMAND with the window's ID and code to its parent.
void NotifyParent(Window* w, uint32_t code);
// Moves the focus (null: nowhere); false for a disabled window.
bool SetFocusTo(Window* w);
// Destroys the window and its children, unbinding their objects and dropping their posted messages.
void DestroyTree(Window* w);
WindowKind KindOf(ControlKind kind);
const DialogTemplate* FindTemplate(const ModuleState& module, int32_t id);

}  // namespace headless
