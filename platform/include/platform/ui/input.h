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

#include "platform/types.h"
#include "platform/ui/geometry.h"

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_F12 0x7B
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_7 0xDE

#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// High bit: the key is down; low bit: toggled (GetKeyState) or pressed since the previous
// query (GetAsyncKeyState). GetKeyState follows the key messages as the message loop takes
// them; GetAsyncKeyState follows the input as it is injected.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);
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
