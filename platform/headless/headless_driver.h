// The driving interface of a headless window, reachable from its handle: a headless window
// handle points at a record whose first word is the address of this table. It lets a program
// that holds only handles (a test host that loaded the module, or a unit test) act as the user
// and the message loop would: the calls stand for the user's acts, and dispatchPosted runs the
// queued messages as the host's message loop does. Plain C layout and default calling
// convention, so that it works across the module boundary.
#pragma once

#include <cstdint>

struct HeadlessOps {
  uint32_t size;  // sizeof(HeadlessOps)

  // Messages: send goes through the window's procedure chain; post queues it.
  intptr_t (*send)(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
  int32_t (*post)(void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

  // Queries; 0 or null for a handle that is no (longer a) window.
  int32_t (*isWindow)(void* window);
  void* (*item)(void* dialog, int32_t id);
  void* (*parent)(void* window);
  int32_t (*controlId)(void* window);
  int32_t (*isEnabled)(void* window);
  int32_t (*isVisible)(void* window);
  int32_t (*hasFocus)(void* window);
  uint32_t (*style)(void* window);
  int32_t (*kind)(void* window);  // platform::ControlKind, or 0 for a dialog or plain window
  // Position and size from the template, in dialog units: x, y, cx, cy.
  int32_t (*rect)(void* window, int32_t* out4);
  // Shows or hides a window, as the host does with the dialog it fetched.
  int32_t (*show)(void* window, int32_t show);

  // The user's acts. Each answers 1 when the act reached the window and 0 when it could not
  // (no window, or a disabled one).
  int32_t (*typeText)(void* edit, const char* text);  // focus, select all, type the characters
  int32_t (*pressEnter)(void* edit);                  // key-down, the Enter character, key-up
  int32_t (*sendEnterChar)(void* edit);               // the Enter character alone
  int32_t (*leave)(void* window);                     // the focus goes into it, then away
  int32_t (*wheel)(void* window, int32_t delta);      // signed distance, 120 per notch
  int32_t (*click)(void* button);
  int32_t (*chooseItem)(void* combo, int32_t index);  // selection and its change notification
  int32_t (*close)(void* window);                     // the close box
  int32_t (*pressEnterInDialog)(void* dialog);        // the OK command
  int32_t (*pressEscapeInDialog)(void* dialog);       // the cancel command

  // The queue of posted messages.
  int32_t (*dispatchPosted)(void);                     // delivers them in order; returns how many
  int32_t (*dispatchOne)(void);                        // delivers the first; 0 when there was none
  int32_t (*countPosted)(void* window, uint32_t msg);  // queued for window (null: any) with msg (0: any)
  // Removes the first message queued for window without delivering it; 0 when there is none.
  int32_t (*takeNext)(void* window, uint32_t* msg, uintptr_t* wParam, intptr_t* lParam);
};

struct HeadlessWindowHead {
  const HeadlessOps* ops;
};

// The table from a handle; null for a null handle.
inline const HeadlessOps* HeadlessOpsOf(void* handle) {
  return handle != nullptr ? static_cast<const HeadlessWindowHead*>(handle)->ops : nullptr;
}
