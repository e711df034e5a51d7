// Sending and dispatching messages to window procedures.
#include "help_impl.h"
#include "platform/errors.h"
#include "queue.h"
#include "window_impl.h"

namespace km::platform::ui {

// Delivers messages to window procedures, on the calling thread or through the queue of the thread
// that owns the window. Send calls the procedure directly for the caller's own windows and
// otherwise hands over a SentMessage and waits for the reply, while DispatchMessage serves only
// the calling thread's windows. The manager lock covers the window lookup but is released before a
// procedure runs, so other threads can use the window table meanwhile.
LRESULT CallWindowNow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    Guard g(Manager().lock);
    auto w = Find(hwnd);
    if (!w || w->destroyed) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD tid = WindowThread(hwnd);
  if (!tid) {
    // The desktop can arrive here without an owning thread, and gets default handling instead of
    // an error.
    if (IsDesktop(hwnd)) return DefWindowProc(hwnd, msg, wParam, lParam);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (tid == CurrentThreadId()) return CallWindowNow(hwnd, msg, wParam, lParam);
  auto target = QueueOfThread(tid);
  auto self = CurrentQueue();
  // Shared ownership, because both the waiting sender and the receiving queue use the message.
  auto sm = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wParam, lParam, self});
  // Without a queue that accepts the message no reply would come, so waiting is skipped.
  if (!target || !target->Send(sm)) return 0;
  return self->WaitForReply(sm);
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

LRESULT SendMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) { return Send(hWnd, Msg, wParam, lParam); }

// Runs at once for the caller's own window; for another thread's window it is posted, so the
// caller does not wait for the procedure.
BOOL SendNotifyMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DWORD tid = WindowThread(hWnd);
  if (!tid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (tid == CurrentThreadId()) {
    Send(hWnd, Msg, wParam, lParam);
    return TRUE;
  }
  return PostMessage(hWnd, Msg, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC prev, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return prev ? prev(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT DispatchMessage(const MSG* m) {
  if (!m) return 0;
  // A timer with a callback has the function in lParam and bypasses the window procedure; its hwnd
  // may be null.
  if (m->message == WM_TIMER && m->lParam) {
    // The window may have gone while the timer message was queued.
    if (m->hwnd && !IsWindow(m->hwnd)) return 0;
    reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, TickCount());
    return 0;
  }
  if (!m->hwnd) return 0;
  if (WindowThread(m->hwnd) != CurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A message claimed here does not reach the procedure.
  if (TakeContextHelpClick(*m)) return 0;
  LRESULT r = CallWindowNow(m->hwnd, m->message, m->wParam, m->lParam);
  if (m->message == WM_PAINT) {
    // A procedure that did not validate its window would be asked again at once.
    Guard g(Manager().lock);
    // Looked up again, since the procedure may have destroyed its window.
    if (auto w = Find(m->hwnd)) {
      w->update = RECT{};
      w->erase = false;
    }
  }
  return r;
}
