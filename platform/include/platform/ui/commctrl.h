// The common-controls module "comctl32.dll": a module of the system (LoadLibrary finds it by
// name, GetProcAddress its exports, GetFileVersionInfo its version record, 6.10 unless a test sets
// another), InitCommonControlsEx, mouse tracking (_TrackMouseEvent), the shield of a push button
// (BCM_SETSHIELD), the trackbar, the up-down control, tooltips and PropertySheetA
// (platform/ui/propsheet.h); image lists (platform/ui/imagelist.h) and the list view
// (platform/ui/listview.h) have headers of their own. The classes of the module are registered
// with the window system at its start, as the tab control is ("SysTabControl32",
// platform/ui/tabcontrol.h).
#pragma once

#include "platform/types.h"
#include "platform/ui/tabcontrol.h"  // NMHDR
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

// ---- Trackbar ("msctls_trackbar32") ----
//
// A thumb over a channel between a minimum and a maximum (0..100 at first), with tick marks.
// The trackbar moves its thumb itself, then tells its parent with WM_HSCROLL (WM_VSCROLL for
// TBS_VERT; lParam the trackbar, the position in the high word for TB_THUMBTRACK and
// TB_THUMBPOSITION): Left/Up and Right/Down step by the line size (TB_LINEUP, TB_LINEDOWN), PgUp
// and PgDn and a click on the channel beside the thumb by the page size (TB_PAGEUP,
// TB_PAGEDOWN; one fifth of the range unless set), Home and End go to the ends (TB_TOP,
// TB_BOTTOM), dragging the thumb sends TB_THUMBTRACK for each new position and TB_THUMBPOSITION
// when it is let go; TB_ENDTRACK ends each. With TBS_AUTOTICKS a tick stands at every
// TBM_SETTICFREQ positions from the minimum, and at the ends; TBM_GETPTICS and TBM_GETTICPOS give
// the interior ticks (the array stays valid until the ticks change). Its background comes from
// the parent's WM_CTLCOLORSTATIC.
#define TRACKBAR_CLASS "msctls_trackbar32"

#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETPTICS (WM_USER + 14)
#define TBM_GETTICPOS (WM_USER + 15)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)

#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- Up-down ("msctls_updown32") ----
//
// Two arrow buttons that step a position within a range (at first from 100 down to 0, so that
// the up arrow counts down until a range is set). Each step first asks the parent with
// WM_NOTIFY UDN_DELTAPOS (an NMUPDOWN with the position and the step; a non-zero answer
// refuses it, and the parent may change the step), then moves within the range (around it with
// UDS_WRAP) and sends WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION and the
// position; SB_ENDSCROLL when the button is let go. UDS_AUTOBUDDY takes the window before it as
// its buddy, UDS_ALIGNRIGHT or UDS_ALIGNLEFT sits it against the buddy's edge (the buddy made
// narrower), UDS_ARROWKEYS lets the buddy's Up and Down keys step, UDS_SETBUDDYINT writes the
// position into the buddy. Width 0 at creation takes the standard width.
#define UPDOWN_CLASS "msctls_updown32"

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080

#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)

typedef struct _NM_UPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
} NMUPDOWN, *LPNMUPDOWN;

typedef struct _UDACCEL {
  UINT nSec;
  UINT nInc;
} UDACCEL, *LPUDACCEL;

// ---- Tooltips ("tooltips_class32") ----
//
// A tip window (a hidden popup until it shows) for the tools added to it, each a rectangle of a
// window or, with TTF_IDISHWND, a whole window. The owner relays mouse messages with
// TTM_RELAYEVENT; a mouse move over a tool starts the initial delay (500 ms), after which the tip
// asks for a callback text (LPSTR_TEXTCALLBACK) with WM_NOTIFY TTN_GETDISPINFO to the tool's
// window (an NMTTDISPINFO whose idFrom is the tool's id), and shows that text under the cursor
// (none for an empty text), wrapped at TTM_SETMAXTIPWIDTH; moving off the tool or a button
// press hides it. TTS_ALWAYSTIP shows tips over inactive windows too (always here).
#define TOOLTIPS_CLASS "tooltips_class32"

#define TTS_ALWAYSTIP 0x01
#define TTS_NOPREFIX 0x02

#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_SUBCLASS 0x0010

#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_GETTOOLINFO TTM_GETTOOLINFOA

#define TTN_FIRST (0U - 520U)
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_GETDISPINFO TTN_GETDISPINFOA
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)

#define LPSTR_TEXTCALLBACKA (reinterpret_cast<LPSTR>(static_cast<intptr_t>(-1)))
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA

typedef struct tagTOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;       // the window that owns the tool (gets TTN_GETDISPINFO)
  UINT_PTR uId;    // the tool's id; its window with TTF_IDISHWND
  RECT rect;       // the tool's rectangle in hwnd's client area (not with TTF_IDISHWND)
  HINSTANCE hinst;
  LPSTR lpszText;  // a text, or LPSTR_TEXTCALLBACK
  LPARAM lParam;
} TOOLINFO, *LPTOOLINFO;

typedef struct tagNMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  char szText[80];
  HINSTANCE hinst;
  UINT uFlags;
  LPARAM lParam;
} NMTTDISPINFO, *LPNMTTDISPINFO;

namespace km::platform::ui {
// The version record "comctl32.dll" reports (tests: an older module).
void SetCommonControlsVersion(WORD major, WORD minor, WORD build = 0, WORD revision = 0);
}  // namespace km::platform::ui
