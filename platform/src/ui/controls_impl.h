// Private: class procedures of the standard controls and their window data slots.
#pragma once

#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace km::platform::ui {

LRESULT ButtonProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT StaticProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT EditProc(HWND h, UINT msg, WPARAM w, LPARAM l);
LRESULT TabControlProc(HWND h, UINT msg, WPARAM w, LPARAM l);

constexpr int kSlot = static_cast<int>(sizeof(LONG_PTR));
inline LONG_PTR Slot(HWND h, int i) { return GetWindowLongPtr(h, i * kSlot); }
inline void SetSlot(HWND h, int i, LONG_PTR v) { SetWindowLongPtr(h, i * kSlot, v); }

// Sends a notification to the parent: WM_COMMAND with the id and code.
void Notify(HWND h, WORD code);
// Background brush and colours from the parent (WM_CTLCOLOR...), selected into dc.
HBRUSH ControlColors(HWND h, HDC dc, UINT ctlColorMsg);
// The text metrics of a control's font (null: the default font), measured on a memory DC: the
// metrics depend on the font alone, and a window DC would make the window's whole surface.
TEXTMETRIC FontTextMetrics(HFONT font);

}  // namespace km::platform::ui
