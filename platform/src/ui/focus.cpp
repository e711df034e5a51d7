// Keyboard focus, mouse capture, the active window and enabling.
#include "platform/errors.h"
#include "window_impl.h"

namespace km::platform::ui {
namespace {

// Keeps the focus, capture, active and foreground windows in one InputState under the manager
// lock, and tells windows when these change. State is changed under the lock and messages are sent
// after it is released; a window procedure may call back in here or destroy windows, so handles
// are checked again after sends. SetFocus activates the top-level window first, and ActivateWindow
// in turn drops a focus left in another tree. Hiding, destroying or disabling a window passes on
// or clears what it held.
InputState& In() { return Manager().input; }

bool InTree(HWND root, HWND w) { return w && (w == root || IsChild(root, w)); }

}  // namespace

void ActivateWindow(HWND hwnd, int how) {
  HWND old;
  {
    Guard g(Manager().lock);
    old = In().active;
    // Nothing is sent for a window already active, which also ends recursion from its own
    // activation handlers.
    if (old == hwnd) return;
    // Set before any message, so handlers asking for the active window already see the new one.
    In().active = hwnd;
    In().foreground = hwnd;
  }
  if (old && IsWindow(old)) {
    Send(old, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(hwnd));
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
  }
  if (!hwnd) {
    // With no active window, no window keeps the focus.
    SetFocus(nullptr);
    return;
  }
  Send(hwnd, WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(old));
  Send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
  // A window that took no focus while activating leaves none in another tree.
  HWND focus = GetFocus();
  // The focus is read after the messages because a WM_ACTIVATE handler may have set it inside the
  // new tree, where it stays.
  if (focus && !InTree(hwnd, focus)) SetFocus(nullptr);
}

// Another visible, enabled top-level window of the thread takes over: the owner first.
static HWND NextToActivate(HWND leaving) {
  Guard g(Manager().lock);
  auto w = Find(leaving);
  if (!w) return nullptr;
  // The owner comes first, so closing a dialog returns to the window it belongs to.
  if (auto o = Find(w->owner); o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return w->owner;
  // Otherwise the first suitable window in the desktop's child order is taken, from the same
  // thread and not being destroyed. Null means nothing will be active.
  for (HWND h : Manager().desktop->children) {
    auto c = Find(h);
    if (c && h != leaving && c->thread == w->thread && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) &&
        !c->destroying)
      return h;
  }
  return nullptr;
}

void OnWindowHidden(HWND hwnd) {
  HWND active = GetActiveWindow(), focus = GetFocus();
  // Moving the activation also clears a focus left in the hidden window's tree.
  if (active == hwnd) {
    ActivateWindow(NextToActivate(hwnd), WA_ACTIVE);
  } else if (InTree(hwnd, focus) && focus != hwnd) {
    // The focus was on a descendant: it moves to the hidden window's parent, or nowhere if the
    // window is top-level.
    SetFocus(GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow() ? nullptr : GetParent(hwnd));
  } else if (focus == hwnd) {
    SetFocus((GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr);
  }
}

// Must run while hwnd can still be looked up, since its owner, parent and children decide who
// takes over.
void OnWindowDestroyed(HWND hwnd) {
  if (GetActiveWindow() == hwnd) ActivateWindow(NextToActivate(hwnd), WA_ACTIVE);
  HWND focus = GetFocus();
  if (InTree(hwnd, focus)) {
    bool child = (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) != 0;
    SetFocus(child ? GetParent(hwnd) : nullptr);
  }
  if (InTree(hwnd, GetCapture())) ReleaseCapture();
  Guard g(Manager().lock);
  // Handlers run above may have handed something back to the dying window; this pass clears it
  // without sending messages.
  if (In().active == hwnd) In().active = nullptr;
  if (In().foreground == hwnd) In().foreground = nullptr;
  if (InTree(hwnd, In().focus)) In().focus = nullptr;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

HWND GetFocus() {
  Guard g(Manager().lock);
  return Manager().input.focus;
}

// Returns the previous focus. Null is valid and takes the focus away; an invalid handle changes
// nothing and returns null.
HWND SetFocus(HWND hWnd) {
  auto& in = Manager().input;
  HWND old;
  {
    Guard g(Manager().lock);
    old = in.focus;
    if (hWnd && !FindOrFail(hWnd)) return nullptr;
  }
  if (hWnd == old) return old;
  if (hWnd) {
    HWND top = TopLevelOf(hWnd);
    if (top && GetActiveWindow() != top) {
      ActivateWindow(top, WA_ACTIVE);
      // Activation ran window procedures: they may have destroyed hWnd or already focused it, and
      // old must be read again so that WM_KILLFOCUS goes to the right window.
      if (!IsWindow(hWnd)) return nullptr;
      old = GetFocus();
      if (old == hWnd) return old;
    }
  }
  {
    Guard g(Manager().lock);
    in.focus = hWnd;
  }
  if (old && IsWindow(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // If the WM_KILLFOCUS handler moved the focus elsewhere, hWnd gets no WM_SETFOCUS.
  if (hWnd && IsWindow(hWnd) && GetFocus() == hWnd) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() {
  Guard g(Manager().lock);
  return Manager().input.capture;
}

HWND SetCapture(HWND hWnd) {
  HWND old;
  {
    Guard g(Manager().lock);
    old = Manager().input.capture;
    // An invalid handle leaves the present capture as it was.
    if (hWnd && !FindOrFail(hWnd)) return nullptr;
    Manager().input.capture = hWnd;
  }
  // The loser learns the new holder from lParam; setting the same window again sends nothing.
  if (old && old != hWnd && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    Guard g(Manager().lock);
    old = Manager().input.capture;
    // Cleared before the message, so a handler that releases again finds no capture and does not
    // recurse.
    Manager().input.capture = nullptr;
  }
  if (old && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetActiveWindow() {
  Guard g(Manager().lock);
  return Manager().input.active;
}

HWND SetActiveWindow(HWND hWnd) {
  HWND old = GetActiveWindow();
  if (hWnd) {
    // A child stands for its top-level window, the only kind made active here.
    HWND top = TopLevelOf(hWnd);
    if (!top) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    hWnd = top;
  }
  ActivateWindow(hWnd, WA_ACTIVE);
  return old;
}

HWND GetForegroundWindow() {
  Guard g(Manager().lock);
  return Manager().input.foreground;
}

BOOL SetForegroundWindow(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  // ActivateWindow sets the active and the foreground window together.
  SetActiveWindow(hWnd);
  return TRUE;
}

BOOL IsWindowEnabled(HWND hWnd) {
  auto w = Find(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, not whether the call worked.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
  bool wasDisabled;
  {
    Guard g(Manager().lock);
    auto w = FindOrFail(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the wanted state: no messages and no repaint.
    if (wasDisabled == !enable) return wasDisabled;
  }
  if (!enable) {
    // Sent while the window is still enabled, so it can end a drag or other mode before it loses
    // input.
    Send(hWnd, WM_CANCELMODE, 0, 0);
    HWND focus = GetFocus();
    if (focus == hWnd || IsChild(hWnd, focus)) SetFocus(nullptr);
  }
  {
    Guard g(Manager().lock);
    // Looked up again, because the messages above may have destroyed the window.
    auto w = Find(hWnd);
    if (!w) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  Send(hWnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // Repaints the window, as controls draw differently when disabled.
  InvalidateClient(hWnd, nullptr, true, true);
  return wasDisabled;
}
