// Temporary: window hooks until the window system lands.
#include "queue.h"

namespace km::platform::ui {
// Gives fixed neutral answers to window queries and dispatches messages: a timer message carrying
// a callback runs it, and others with a window go to CallWindowNow.
DWORD WindowThread(HWND) { return 0; }
bool IsSelfOrDescendant(HWND a, HWND w) { return a == w; }
HWND WindowNeedingPaint(DWORD, HWND) { return nullptr; }
LRESULT CallWindowNow(HWND, UINT, WPARAM, LPARAM) { return 0; }
void DestroyThreadWindows(DWORD) {}
POINT CursorPosition() { return POINT{0, 0}; }
}  // namespace km::platform::ui

LRESULT DispatchMessage(const MSG* m) {
  if (!m) return 0;
  // Tested before the window handle, so a timer without a window still gets its callback.
  if (m->message == WM_TIMER && m->lParam) {
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, km::platform::ui::TickCount());
    return 0;
  }
  if (!m->hwnd) return 0;
  return km::platform::ui::CallWindowNow(m->hwnd, m->message, m->wParam, m->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }
