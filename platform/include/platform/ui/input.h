// Keyboard and mouse: key states and the input that tests inject. Nothing is read from a real
// keyboard or mouse. Injected input is routed as Win32 routes it: mouse messages go to the
// window under the point (hit testing through WM_NCHITTEST, windows answering HTTRANSPARENT
// passed over), or to the window holding the capture; a second button press within the
// double-click time and distance on a window whose class has CS_DBLCLKS becomes a double-click;
// a press on an inactive top-level window activates it (WM_MOUSEACTIVATE). Keys go to the
// focus window, or to the active window when nothing has the focus.
//
// Injection from the thread that owns the windows: activation and WM_SETCURSOR are sent at
// once, the input messages are queued for the message loop.
#pragma once

#include <string>

#include "platform/input.h"  // VK_ codes, GetKeyState, GetAsyncKeyState
#include "platform/types.h"
#include "platform/ui/geometry.h"

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// GetKeyState follows the key messages as the message loop takes them; GetAsyncKeyState
// follows the input as it is injected (both declared in platform/input.h).
UINT GetDoubleClickTime();

namespace km::platform::ui {

enum class MouseButton { Left, Right, Middle };

void InjectMouseMove(int x, int y);
void InjectMouseButton(MouseButton button, bool down, int x, int y);
void InjectClick(int x, int y, MouseButton button = MouseButton::Left);
void InjectKey(int vk, bool down);
void InjectKeyPress(int vk);
// Types printable ASCII text, pressing Shift where a character needs it.
void InjectText(const std::string& text);
// Sets a key's state without any message (what GetKeyState and GetAsyncKeyState read).
void SetKeyDown(int vk, bool down);
// Moves the clock of injected input on (double-click timing).
void AdvanceInputTime(DWORD ms);
// Forgets key states, the last click and the clock offset.
void ResetInput();

}  // namespace km::platform::ui
