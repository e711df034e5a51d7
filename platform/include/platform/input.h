// Keyboard state for the code that polls keys (GetAsyncKeyState, GetKeyState).
//
// Nothing is read from a real keyboard: the state is the window system's keyboard (ui/input.h),
// which hosts and tests set with SetKeyState or by injecting input. A left or right modifier
// (VK_LSHIFT...) also counts as its generic key.
#pragma once

#include "platform/types.h"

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
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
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

namespace km::platform {

// Presses or releases a key (0..255; letters and digits are their upper-case ASCII codes).
// A press flips the key's toggle state, as on Windows.
void SetKeyState(int virtualKey, bool down);
// Releases every key and clears the toggles.
void ResetKeyboard();

}  // namespace km::platform

// High bit (0x8000): the key is down. Low bit: pressed since the previous GetAsyncKeyState call.
SHORT GetAsyncKeyState(int vKey);
// High bit: the key is down. Low bit: the key's toggle state.
SHORT GetKeyState(int nVirtKey);
// 256 bytes: bit 0x80 down, bit 0x01 toggled.
BOOL GetKeyboardState(BYTE* lpKeyState);
