// "ZonAnimateCtrlNew": a window that shows a sequence of device-independent bitmaps one after
// another, a frame every 500 ms, stretched to its client area. The frames belong to the sender:
// ZON_ANIMATE_SETFRAMES (wParam the count, lParam an array of pointers, each to a packed DIB: a
// BITMAPINFOHEADER, its colour table, the rows) restarts at the first frame; one frame is shown
// still; a null entry, no frames or a count of 0 paint nothing.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/ui/window.h"

inline constexpr UINT ZON_ANIMATE_SETFRAMES = WM_USER + 60;
inline constexpr char ZON_ANIMATE_CLASS[] = "ZonAnimateCtrlNew";
inline constexpr UINT ZON_ANIMATE_PERIOD = 500;

// The window's record (GWL_USERDATA) from WM_CREATE to WM_DESTROY.
struct ZonAnimateState {
  int32_t lCurrent = 0;
  int32_t lCount = 0;
  UINT_PTR uTimer = 0;
  const void* const* ppFrames = nullptr;
};

void RegisterAnimateClass();
void UnregisterAnimateClass();
LRESULT ZonAnimateProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
