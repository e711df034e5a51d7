// System menus: the menu behind a window's caption (WS_SYSMENU) with its Move and Close
// commands, which a program may read and edit. A window's system menu is made at the first
// GetSystemMenu call and lives as long as the window; its handle is no longer valid after that.
//
// Without an enabled Close command (SC_CLOSE deleted, removed or greyed) the caption's close box
// is drawn inactive and the default window procedure ignores the Close system command, so the
// window is no longer closed from its frame.
#pragma once

#include "platform/types.h"
#include "platform/ui/handles.h"

// System commands (WM_SYSCOMMAND); SC_CLOSE is in window.h.
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_RESTORE 0xF120

// Menu item flags.
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_STRING 0x00000000u
#define MF_SEPARATOR 0x00000800u

// The window's system menu; null for a window without WS_SYSMENU, or with bRevert (which puts
// the menu back to the system's own items).
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// The number of items; -1 for an unknown menu.
int GetMenuItemCount(HMENU hMenu);
// The command id of the item at a position (0 for a separator); (UINT)-1 when there is none.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// The item's flags (MF_GRAYED, MF_DISABLED, MF_SEPARATOR); (UINT)-1 when there is none.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
// Copies the item's text; the length copied, 0 when there is none.
int GetMenuString(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
// Enables, greys or disables an item: the item's previous state, (UINT)-1 when there is none.
UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// Takes an item out of the menu (by command id, or by position with MF_BYPOSITION).
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Redraws the window's frame after its menu changed.
BOOL DrawMenuBar(HWND hWnd);
