// TrackMouseEvent: leave and hover notices for one window at a time, as the mouse moves.
#include "track_mouse.h"

#include <mutex>

#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/input.h"
#include "window_impl.h"
#include "window_pos.h"

namespace km::platform::ui {
namespace {

constexpr DWORD kDefaultHoverMs = 400;
constexpr UINT_PTR kHoverTimerId = 0x4D48;  // on the tracked window

struct MouseTracking {
  std::mutex lock;
  HWND leave = nullptr;
  bool leaveNonClient = false;
  HWND hover = nullptr;
  bool hoverNonClient = false;
  DWORD hoverTime = kDefaultHoverMs;
};

MouseTracking& Tracked() {
  static MouseTracking* t = new MouseTracking;  // lives until exit
  return *t;
}

void HoverDue(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  bool nonClient = false;
  {
    auto& t = Tracked();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.hover != hwnd) return;
    nonClient = t.hoverNonClient;
    t.hover = nullptr;
  }
  POINT pt;
  GetCursorPos(&pt);
  if (nonClient) {
    PostMessage(hwnd, WM_NCMOUSEHOVER, static_cast<WPARAM>(SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y))),
                MAKELPARAM(pt.x, pt.y));
  } else {
    ScreenToClient(hwnd, &pt);
    PostMessage(hwnd, WM_MOUSEHOVER, 0, MAKELPARAM(pt.x, pt.y));
  }
}

void StartHoverTimer(HWND hwnd, DWORD ms) { SetTimer(hwnd, kHoverTimerId, ms, HoverDue); }

// Whether the mouse at hit (window, code) is over the tracked window's tracked part.
bool Over(HWND tracked, bool nonClient, HWND target, int code) {
  if (target != tracked) return false;
  return nonClient ? code != HTCLIENT : code == HTCLIENT;
}

}  // namespace

void TrackMouseOnInput(HWND target, int hitCode, POINT) {
  HWND leaveTo = nullptr, hoverAgain = nullptr;
  bool leaveNonClient = false;
  DWORD hoverTime = 0;
  {
    auto& t = Tracked();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.leave && !Over(t.leave, t.leaveNonClient, target, hitCode)) {
      leaveTo = t.leave;
      leaveNonClient = t.leaveNonClient;
      if (t.hover == t.leave) t.hover = nullptr;
      t.leave = nullptr;
    }
    if (t.hover && Over(t.hover, t.hoverNonClient, target, hitCode)) {
      hoverAgain = t.hover;
      hoverTime = t.hoverTime;
    }
  }
  if (leaveTo && IsWindow(leaveTo)) {
    KillTimer(leaveTo, kHoverTimerId);
    PostMessage(leaveTo, leaveNonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
  }
  if (hoverAgain) StartHoverTimer(hoverAgain, hoverTime);  // resting starts again
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& t = Tracked();
  if (tme->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> g(t.lock);
    DWORD flags = 0;
    HWND hwnd = nullptr;
    if (t.leave) {
      flags |= TME_LEAVE | (t.leaveNonClient ? TME_NONCLIENT : 0);
      hwnd = t.leave;
    }
    if (t.hover) {
      flags |= TME_HOVER | (t.hoverNonClient ? TME_NONCLIENT : 0);
      hwnd = t.hover;
    }
    tme->dwFlags = flags;
    tme->hwndTrack = hwnd;
    tme->dwHoverTime = flags & TME_HOVER ? t.hoverTime : 0;
    return TRUE;
  }
  HWND hwnd = tme->hwndTrack;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool nonClient = (tme->dwFlags & TME_NONCLIENT) != 0;
  if (tme->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> g(t.lock);
    if ((tme->dwFlags & TME_LEAVE) && t.leave == hwnd) t.leave = nullptr;
    if ((tme->dwFlags & TME_HOVER) && t.hover == hwnd) {
      t.hover = nullptr;
      KillTimer(hwnd, kHoverTimerId);
    }
    return TRUE;
  }
  POINT pt;
  GetCursorPos(&pt);
  Hit hit = GetCapture() ? Hit{GetCapture(), HTCLIENT} : HitTest(GetDesktopWindow(), pt, true);
  const bool over = Over(hwnd, nonClient, hit.hwnd, hit.code);
  if (tme->dwFlags & TME_LEAVE) {
    if (!over) {
      PostMessage(hwnd, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    } else {
      std::lock_guard<std::mutex> g(t.lock);
      t.leave = hwnd;
      t.leaveNonClient = nonClient;
    }
  }
  if ((tme->dwFlags & TME_HOVER) && over) {
    DWORD ms = tme->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : tme->dwHoverTime;
    {
      std::lock_guard<std::mutex> g(t.lock);
      t.hover = hwnd;
      t.hoverNonClient = nonClient;
      t.hoverTime = ms;
    }
    StartHoverTimer(hwnd, ms);
  }
  return TRUE;
}
