// Private: scroll bar state, layout and drawing, shared by the "ScrollBar" control and the bars
// of a window's non-client area.
#pragma once

#include "platform/ui/scrollbar.h"
#include "window_impl.h"

namespace km::platform::ui {

struct ScrollState {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool tracking = false;
  UINT arrows = ESB_ENABLE_BOTH;  // the ESB_DISABLE_* bits in force
  bool keptForNoScroll = false;   // a window's bar kept (disabled) by SIF_DISABLENOSCROLL
};

// The bars of a window (Window::scrollBars).
struct WindowScrollBars {
  ScrollState horz;
  ScrollState vert;
};

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM w, LPARAM l);

// Draws a window's bars in its non-client area (dc: the window DC; client: the client
// rectangle in window coordinates).
void PaintWindowScrollBars(HWND hwnd, HDC dc, const RECT& client, DWORD style);
// A press on a window's bar (HTHSCROLL or HTVSCROLL at a screen point): the scroll request goes
// to the window, then SB_ENDSCROLL.
void ClickWindowScrollBar(HWND hwnd, int hitCode, POINT screen);

}  // namespace km::platform::ui
