// Private: the class procedures of the common controls the window system registers.
#pragma once

#include "platform/ui/window.h"

namespace km::platform::ui {

LRESULT TrackbarProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT UpDownProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT ToolTipProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT ListViewProc(HWND h, UINT msg, WPARAM w, LPARAM l);

}  // namespace km::platform::ui
