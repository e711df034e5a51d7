// Window rectangles, coordinate mapping, moving, sizing, Z order, showing and hiding, hit
// testing, the virtual screen and its metrics.
#include <algorithm>

#include "platform/errors.h"
#include "queue.h"
#include "window_impl.h"
#include "window_pos.h"

namespace km::platform::ui {

// Computes window geometry, maps coordinates, hit-tests the window tree and moves, sizes, orders
// and shows windows. Rectangles are kept in the parent's client coordinates, so a screen position
// is the sum of client origins up to the desktop: a client at (5,10) inside a parent client at
// (104,123) lies at (109,133). MoveWindow, BringWindowToTop and ShowWindow rely on SetWindowPos,
// which alternates locked sections with messages sent unlocked and looks the window up again where
// a handler may have destroyed it. Frame sizes come from GetSystemMetrics.
POINT ClientOriginOnScreen(const WindowPtr& w) {
  POINT p{w->client.left, w->client.top};
  for (auto a = Find(w->parent); a && !IsDesktop(a->handle); a = Find(a->parent)) {
    p.x += a->client.left;
    p.y += a->client.top;
  }
  return p;
}

RECT WindowRectOnScreen(const WindowPtr& w) {
  RECT r = w->rect;
  // A top-level rectangle is already in screen coordinates, so only deeper windows are shifted by
  // the parent's client origin.
  if (auto p = Find(w->parent); p && !IsDesktop(p->handle)) {
    POINT o = ClientOriginOnScreen(p);
    OffsetRect(&r, o.x, o.y);
  }
  return r;
}

RECT ClientFromWindowRect(const RECT& rect, DWORD style, DWORD exStyle) {
  RECT r = rect;
  int b = 0;
  // The frame styles exclude each other, widest first, while the edge styles below add to the
  // result. A 200x100 window with WS_THICKFRAME and WS_CAPTION has b = 4 and a 19-pixel caption,
  // giving the client (4,23,196,96).
  if (style & WS_THICKFRAME) b = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER) b = GetSystemMetrics(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) b += GetSystemMetrics(SM_CXBORDER);
  InflateRect(&r, -b, -b);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the full mask is compared;
  // either bit alone is just a frame.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(exStyle & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (style & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // Keeps tiny windows from getting an inverted client: width 6 with a 4-pixel frame gives left 4
  // and right 2, so right becomes 4.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

Hit HitTest(HWND parent, POINT pt, bool askWindows) {
  // Children are stored top first, so the first acceptable hit is the visible one. The loop walks
  // a copy because the messages sent below may change the tree.
  for (HWND c : ChildrenOf(parent)) {
    RECT wr, cr;
    DWORD style;
    bool sameThread;
    {
      // Everything needed is copied under the lock, which is released before the recursion and
      // Send, as window procedures must not run with it held.
      Guard g(Manager().lock);
      auto w = Find(c);
      if (!w || !(w->style & WS_VISIBLE)) continue;
      wr = WindowRectOnScreen(w);
      POINT o = ClientOriginOnScreen(w);
      cr = RECT{o.x, o.y, o.x + (w->client.right - w->client.left), o.y + (w->client.bottom - w->client.top)};
      style = w->style;
      sameThread = w->thread == CurrentThreadId();
    }
    if (!PtInRect(&wr, pt)) continue;
    // This ends the search, so siblings underneath a disabled window are not tried. A null window
    // with HTCLIENT tells the caller one level up to take the hit itself, while HTNOWHERE means no
    // child was hit.
    if (style & WS_DISABLED) {
      // A disabled child leaves the input to its parent; a disabled top-level window refuses it.
      return (style & WS_CHILD) ? Hit{nullptr, HTCLIENT} : Hit{c, HTERROR};
    }
    if (PtInRect(&cr, pt)) {
      Hit inner = HitTest(c, pt, askWindows);
      if (inner.hwnd) return inner;
      if (inner.code == HTCLIENT && !inner.hwnd && inner.parentTakes) return Hit{c, HTCLIENT};
    }
    int code = PtInRect(&cr, pt) ? HTCLIENT : HTBORDER;
    // A window of another thread is not asked and keeps the code worked out from its rectangles.
    if (askWindows && sameThread) code = static_cast<int>(Send(c, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
    if (code == HTTRANSPARENT) continue;
    return Hit{c, code};
  }
  return Hit{nullptr, HTNOWHERE};
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

int GetSystemMetrics(int i) {
  auto& m = Manager();
  switch (i) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN: return m.screenW;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return m.screenH;
    // The work area less a 19-pixel caption: 728 - 19 = 709 with the initial values.
    case SM_CYFULLSCREEN: return m.workArea.bottom - m.workArea.top - 19;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: return m.screenW + 12;
    case SM_CYMAXTRACK: return m.screenH + 12;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CMONITORS: return 1;
    case SM_SWAPBUTTON: return 0;
  }
  return 0;
}

BOOL SystemParametersInfo(UINT action, UINT, LPVOID pv, UINT) {
  auto& m = Manager();
  Guard g(m.lock);
  switch (action) {
    case SPI_GETWORKAREA:
      // A null pointer leaves the switch and ends in the same error as an unknown action.
      if (!pv) break;
      *static_cast<RECT*>(pv) = m.workArea;
      return TRUE;
    case SPI_SETWORKAREA:
      if (!pv) break;
      m.workArea = *static_cast<RECT*>(pv);
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace km::platform::ui {

void SetScreenSize(int width, int height) {
  auto& m = Manager();
  Guard g(m.lock);
  m.screenW = width;
  m.screenH = height;
  // Window and client rectangle of the desktop are equal and start at zero, which makes its client
  // coordinates screen coordinates. The desktop window must exist before this call.
  m.desktop->rect = m.desktop->client = RECT{0, 0, width, height};
  // The bottom 40 rows stay out of the work area, so a height of 768 gives 728; heights under 40
  // give an empty area.
  m.workArea = RECT{0, 0, width, std::max(0, height - 40)};
}

void SetWorkArea(const RECT& area) {
  Guard g(Manager().lock);
  Manager().workArea = area;
}

}  // namespace km::platform::ui

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL bMenu, DWORD exStyle) {
  if (!r) return FALSE;
  // Inverts ClientFromWindowRect by measuring what it takes off each side of a square too large
  // for its clamps to act. With WS_THICKFRAME and WS_CAPTION, (0,0,200,100) grows to
  // (-4,-23,204,104), and a menu moves the top to -42.
  RECT probe{0, 0, 1000, 1000};
  RECT c = ClientFromWindowRect(probe, style, exStyle);
  r->left -= c.left;
  r->top -= c.top + (bMenu ? GetSystemMetrics(SM_CYMENU) : 0);
  r->right += probe.right - c.right;
  r->bottom += probe.bottom - c.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL bMenu) { return AdjustWindowRectEx(r, style, bMenu, 0); }

BOOL GetWindowRect(HWND hWnd, LPRECT r) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || !r) return FALSE;
  *r = WindowRectOnScreen(w);
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT r) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || !r) return FALSE;
  *r = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || !p) return FALSE;
  POINT o = IsDesktop(hWnd) ? POINT{0, 0} : ClientOriginOnScreen(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p) {
  Guard g(Manager().lock);
  auto w = FindOrFail(hWnd);
  if (!w || !p) return FALSE;
  POINT o = IsDesktop(hWnd) ? POINT{0, 0} : ClientOriginOnScreen(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT n) {
  Guard g(Manager().lock);
  POINT a{0, 0}, b{0, 0};
  // A null handle or the desktop stands for the screen, whose origin is (0,0).
  if (from && !IsDesktop(from)) {
    auto w = FindOrFail(from);
    if (!w) return 0;
    a = ClientOriginOnScreen(w);
  }
  if (to && !IsDesktop(to)) {
    auto w = FindOrFail(to);
    if (!w) return 0;
    b = ClientOriginOnScreen(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < n; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  // An offset of 0 is a valid result, so the cleared error lets the caller tell it from a failure.
  SetLastError(0);
  return static_cast<int>(MAKELONG(static_cast<SHORT>(dx), static_cast<SHORT>(dy)));
}

BOOL IsWindowVisible(HWND hWnd) {
  Guard g(Manager().lock);
  // A window counts as visible only if each ancestor up to its top-level window has WS_VISIBLE
  // too.
  for (auto w = Find(hWnd); w; w = Find(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (IsTopLevel(w) || IsDesktop(w->handle)) return TRUE;
  }
  return FALSE;
}

BOOL IsIconic(HWND hWnd) {
  auto w = Find(hWnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd) {
  auto w = Find(hWnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto& m = Manager();
  WindowPtr w;
  WINDOWPOS wp{hWnd, after, x, y, cx, cy, flags};
  {
    Guard g(m.lock);
    w = FindOrFail(hWnd);
    if (!w || IsDesktop(hWnd)) return FALSE;
    // Fills in the current values so that the WM_WINDOWPOSCHANGING handler sees the real position
    // and size, not ignored arguments.
    if (flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
    bool visible = (w->style & WS_VISIBLE) != 0;
    // A show or hide that changes nothing loses its flag, so the steps below don't repaint,
    // activate or notify for it.
    if (visible) wp.flags &= ~SWP_SHOWWINDOW;
    else wp.flags &= ~SWP_HIDEWINDOW;
  }
  // The handler may edit wp, including its flags, so the code from here on uses wp rather than the
  // arguments.
  if (!(wp.flags & SWP_NOSENDCHANGING)) Send(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);

  RECT oldRect, oldClient, newRect;
  DWORD style, exStyle;
  bool moved, sized;
  {
    Guard g(m.lock);
    // The shared_ptr keeps the record valid, but the handler may have destroyed the window. The
    // rectangles are read afresh because it may also have moved it.
    if (!Find(hWnd)) return FALSE;
    oldRect = w->rect;
    oldClient = w->client;
    newRect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    if (wp.flags & SWP_NOMOVE) OffsetRect(&newRect, oldRect.left - newRect.left, oldRect.top - newRect.top);
    if (wp.flags & SWP_NOSIZE) {
      newRect.right = newRect.left + (oldRect.right - oldRect.left);
      newRect.bottom = newRect.top + (oldRect.bottom - oldRect.top);
    }
    // Judged from the rectangles and not the flags, so a call with the present position and size
    // counts as no change.
    moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
            (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    style = w->style;
    exStyle = w->exStyle;
  }
  RECT client = ClientFromWindowRect(newRect, style, exStyle);
  if (moved || sized || (wp.flags & SWP_FRAMECHANGED)) {
    // The proposed window rectangle goes out in rgrc[0] and the client rectangle comes back in it.
    // A procedure that leaves it alone gets a client as large as the window.
    NCCALCSIZE_PARAMS p{{newRect, oldRect, oldClient}, &wp};
    Send(hWnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    client = p.rgrc[0];
  }
  bool zChanged = false;
  {
    Guard g(m.lock);
    if (!Find(hWnd)) return FALSE;
    if (moved || sized) InvalidateClient(w->parent, &oldRect, true, false);  // uncovered area
    w->rect = newRect;
    w->client = client;
    if (!(wp.flags & SWP_NOZORDER)) {
      auto p = Find(w->parent);
      auto& sib = p->children;
      // The old order is kept to see whether anything really changed. The window is taken out
      // before its new place is sought, so it can't affect the search.
      auto before = sib;
      std::erase(sib, hWnd);
      HWND a = wp.hwndInsertAfter;
      // The topmost bit must be updated before the position is chosen, since the search below
      // depends on it.
      if (a == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (a == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      auto it = sib.begin();
      if (a == HWND_BOTTOM) {
        it = sib.end();
      } else if (a == HWND_TOP || a == HWND_TOPMOST || a == HWND_NOTOPMOST) {
        // An ordinary window goes below the leading topmost ones: raising B in T1, T2, A, B gives
        // T1, T2, B, A. A topmost window goes to the very front.
        if (!(w->exStyle & WS_EX_TOPMOST))
          while (it != sib.end() && Find(*it) && (Find(*it)->exStyle & WS_EX_TOPMOST)) ++it;
      } else {
        // If the given window is not a sibling, the search stops at the end and this window goes
        // to the bottom.
        it = std::find(sib.begin(), sib.end(), a);
        if (it != sib.end()) ++it;
      }
      sib.insert(it, hWnd);
      zChanged = sib != before;
    }
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  }
  // The area a hidden window leaves belongs to its parent, so the parent is invalidated there.
  if (wp.flags & SWP_HIDEWINDOW) {
    InvalidateClient(GetAncestor(hWnd, GA_PARENT), &newRect, true, false);
    OnWindowHidden(hWnd);
  } else if (!(wp.flags & SWP_NOREDRAW) && (moved || sized || (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || zChanged)) {
    InvalidateClient(hWnd, nullptr, true, true);
  }
  bool topLevel;
  {
    Guard g(m.lock);
    topLevel = IsTopLevel(w);
  }
  if (topLevel && (wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE)) ActivateWindow(hWnd, WA_ACTIVE);
  // From here wp reports what happened instead of what was asked, so WM_WINDOWPOSCHANGED handlers
  // can trust the SWP_NO flags for move, size and order.
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  if (!zChanged) wp.flags |= SWP_NOZORDER;
  wp.x = newRect.left;
  wp.y = newRect.top;
  wp.cx = newRect.right - newRect.left;
  wp.cy = newRect.bottom - newRect.top;
  bool changed = moved || sized || zChanged || (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED));
  if (changed) Send(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hWnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_SHOWWINDOW the activation step in SetWindowPos is not reached, so only the Z order
// changes.
BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ShowWindow(HWND hWnd, int cmd) {
  auto& m = Manager();
  WindowPtr w;
  bool wasVisible, child, sizeMoveSent;
  {
    Guard g(m.lock);
    w = FindOrFail(hWnd);
    if (!w || IsDesktop(hWnd)) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = (w->style & WS_CHILD) != 0;
    sizeMoveSent = w->sizeMoveSent;
  }
  bool show = cmd != SW_HIDE;
  if (show != wasVisible) {
    Send(hWnd, WM_SHOWWINDOW, show, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window.
    if (!IsWindow(hWnd)) return wasVisible;
    UINT flags = SWP_NOSIZE | SWP_NOMOVE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
    // Hiding, child windows and the no-activate commands also keep their place in the Z order;
    // other shows raise the window.
    bool noActivate = !show || child || cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA || cmd == SW_SHOWMINNOACTIVE;
    if (noActivate) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, flags);
  }
  if (show && !sizeMoveSent && IsWindow(hWnd)) {
    RECT c;
    {
      Guard g(m.lock);
      // WM_SIZE and WM_MOVE are sent on the first show only. The mark is set before sending, so a
      // ShowWindow call from either handler doesn't send them again.
      w->sizeMoveSent = true;
      c = w->client;
    }
    Send(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    Send(hWnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  }
  return wasVisible;
}

HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
  Guard g(Manager().lock);
  auto p = FindOrFail(parent);
  if (!p) return nullptr;
  RECT cr{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  // The point is in the parent's client coordinates. Outside the client the result is null; inside
  // it, with no matching direct child, the parent itself.
  if (!PtInRect(&cr, pt)) return nullptr;
  for (HWND h : p->children) {
    auto c = Find(h);
    if (!c) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
    if (PtInRect(&c->rect, pt)) return h;
  }
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

// Only the handle is kept, so a disabled top-level window is returned as well, without its HTERROR
// code.
HWND WindowFromPoint(POINT pt) { return HitTest(GetDesktopWindow(), pt, true).hwnd; }
