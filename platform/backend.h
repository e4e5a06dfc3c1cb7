// The narrow interface between the window layer's classes (CWnd, CDialog and the controls) and
// the two back-ends that carry real windows: platform/win32 (plain Win32, for the DLL) and
// platform/headless (windows held in memory, for the Linux build and fast tests). Everything
// above this interface is written once; a back-end implements exactly these functions.
// Every function accepts a null or stale handle and then does nothing and answers 0/false/null.
#pragma once

#include <cstdint>

class CWnd;
class CDialog;
struct ModuleState;

namespace platform {

using Handle = void*;  // the platform's window handle

enum class ControlKind : int32_t { Edit = 1, ComboBox = 2, Button = 3, Static = 4 };

// Delivers a message at once through the window's procedure chain: the bound object's
// WindowProc first, when the window has one, else the window's own processing.
intptr_t Send(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Queues a message for the window's thread; the host's message loop (or a test) delivers it.
bool Post(Handle window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// The window's own processing, as it was before the object was bound to it (default processing).
intptr_t CallOriginal(CWnd* object, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// Binds object to an existing window (subclassing): from now on the window's messages reach
// object->WindowProc, and object->handle is the window. False if the window does not exist or
// is bound already.
bool Bind(CWnd* object, Handle window);
// The object bound to a window, or null.
CWnd* BoundObject(Handle window);

bool IsWindow(Handle window);
Handle DialogItem(Handle dialog, int32_t id);
int32_t ControlId(Handle window);
Handle Parent(Handle window);
// Returns whether the window was disabled before the call, as the platform does.
bool Enable(Handle window, bool enable);
bool IsEnabled(Handle window);
void Show(Handle window, bool show);
bool IsVisible(Handle window);
// Destroys the window and its children; bound objects are unbound as their windows go.
bool Destroy(Handle window);

// Creates a modeless dialog from template templateId, looked up among the resources of the
// given module state. The dialog object is bound to the window before the initialisation
// message (which reaches dialog->WindowProc). Null when the template or the window cannot be
// had; the object then stays without window.
Handle CreateModelessDialog(const ModuleState& module, int32_t templateId, Handle parent, CDialog* dialog);
// Ends a modeless dialog with a result: the window is hidden, not destroyed.
void EndDialog(Handle dialog, intptr_t result);
// Creates a child control of the given kind, with object bound before the window's creation
// messages, so that object->WindowProc sees the creation message.
Handle CreateControl(ControlKind kind, uint32_t style, Handle parent, int32_t id, CWnd* object);
// A plain top-level window without procedure of the layer's own (a parent for stand-alone
// controls in tests); its posted messages stay in the queue until taken or dispatched.
Handle CreatePlainWindow();

}  // namespace platform
