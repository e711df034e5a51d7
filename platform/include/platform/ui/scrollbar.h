// Scroll bars: the "ScrollBar" control (SB_CTL; SBS_HORZ or SBS_VERT) and the bars of a window
// with WS_HSCROLL or WS_VSCROLL (SB_HORZ, SB_VERT), drawn in its non-client area.
//
// A bar has a range, a page and a position (SCROLLINFO). It moves nothing itself: arrows, the
// track and the keys (Left/Up, Right/Down, PgUp, PgDn, Home, End) send WM_HSCROLL or WM_VSCROLL
// with SB_LINE*, SB_PAGE*, SB_TOP or SB_BOTTOM, then SB_ENDSCROLL; dragging the thumb sends
// SB_THUMBTRACK with each new tracking position and, when it is let go, SB_THUMBPOSITION and
// SB_ENDSCROLL (lParam: the control; 0 for a window's bar, which tells the window itself).
// The control asks its parent for colours with WM_CTLCOLORSCROLLBAR: the default brush
// (COLOR_SCROLLBAR) paints the track in the dither of the DC's text and background colours, any
// other brush paints it plain.
//
// A window's bar appears once its range holds more than a page and goes when it no longer
// does, unless SIF_DISABLENOSCROLL keeps it (disabled).
#pragma once

#include "platform/types.h"
#include "platform/ui/window.h"

#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002
#define ESB_DISABLE_LTUP ESB_DISABLE_LEFT
#define ESB_DISABLE_RTDN ESB_DISABLE_RIGHT

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define WC_SCROLLBAR "ScrollBar"

#define ERROR_NO_SCROLLBARS 1447L

// cbSize is 28.
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// The position after the change.
int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
// The position before the change.
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos);
// FALSE when the arrows were already so.
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);
BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
