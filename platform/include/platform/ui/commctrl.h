// The common-controls module "comctl32.dll": a module of the system (LoadLibrary finds it by
// name, GetProcAddress its exports, GetFileVersionInfo its version record, 6.10 unless a test sets
// another), InitCommonControlsEx, mouse tracking (_TrackMouseEvent) and the shield of a push
// button (BCM_SETSHIELD). The classes of the module are registered with the window system at its
// start, as the tab control is ("SysTabControl32", platform/ui/tabcontrol.h).
#pragma once

#include "platform/types.h"
#include "platform/ui/window.h"

// InitCommonControlsEx: the record's size must be 8.
typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_STANDARD_CLASSES 0x00004000

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
void InitCommonControls();

// Mouse tracking: WM_MOUSELEAVE is posted once the mouse leaves the tracked window's client area
// (its whole window with TME_NONCLIENT, then WM_NCMOUSELEAVE), at once when it is not over it
// when tracking starts; WM_MOUSEHOVER once it rested dwHoverTime milliseconds (HOVER_DEFAULT:
// 400) within the hover rectangle. Either ends its tracking. The record's size must match.
typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
#define WM_MOUSEHOVER 0x02A1
#define WM_NCMOUSEHOVER 0x02A0
#define WM_NCMOUSELEAVE 0x02A2
#define SPI_GETMOUSEHOVERTIME 0x0066

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);

// Push buttons: a shield beside the caption (wParam 0, lParam TRUE shows it).
#define BCM_FIRST 0x1600
#define BCM_SETSHIELD (BCM_FIRST + 0x000C)

namespace km::platform::ui {
// The version record "comctl32.dll" reports (tests: an older module).
void SetCommonControlsVersion(WORD major, WORD minor, WORD build = 0, WORD revision = 0);
}  // namespace km::platform::ui
