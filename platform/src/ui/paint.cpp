// Invalid areas, WM_PAINT and WM_ERASEBKGND, and immediate redrawing.
#include <algorithm>

#include "gdi_impl.h"
#include "platform/ui/paint.h"
#include "queue.h"
#include "window_impl.h"

namespace km::platform::ui {

namespace {

// Marks the area invalid (lock held) and notes the owner thread to wake.
void InvalidateLocked(HWND hwnd, const RECT* rect, bool erase, bool children, DWORD& tid) {
  auto w = Find(hwnd);
  if (!w || IsDesktop(hwnd)) return;
  RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r = client;
  // The area is clipped to the client, so one wholly outside it adds nothing to the update box.
  if (rect) IntersectRect(&r, rect, &client);
  if (!IsRectEmpty(&r)) {
    // One bounding box is kept: adding {90,90,100,100} to {0,0,10,10} gives {0,0,100,100}. The
    // erase request sticks until the area is painted or validated.
    UnionRect(&w->update, &w->update, &r);
    w->erase = w->erase || erase;
  }
  // A null rectangle means the whole window, so the frame is marked as well.
  if (!rect) w->ncPaint = true;
  tid = w->thread;
  if (!children || (w->style & WS_CLIPCHILDREN)) return;
  for (HWND ch : w->children) {
    auto c = Find(ch);
    if (!c) continue;
    if (!rect) {
      InvalidateLocked(ch, nullptr, erase, true, tid);
      continue;
    }
    RECT part;
    if (!IntersectRect(&part, &r, &c->rect)) continue;
    // Shifts from the parent's client coordinates to the child's: with the child's client at
    // (20,30), {25,40,50,60} becomes {5,10,30,30}.
    OffsetRect(&part, -c->client.left, -c->client.top);
    InvalidateLocked(ch, &part, erase, true, tid);
  }
}

}  // namespace

void InvalidateClient(HWND hwnd, const RECT* rect, bool erase, bool children) {
  DWORD tid = 0;
  {
    Guard g(Manager().lock);
    InvalidateLocked(hwnd, rect, erase, children, tid);
  }
  // Queue locks are never taken under the window lock.
  if (tid && tid != CurrentThreadId())
    if (auto q = QueueOfThread(tid)) q->Wake();
}

namespace {

// Needs the manager lock held. A parent is found before its children, and a hidden window or one
// with redraw off hides its whole subtree from the search. A pending frame alone does not count.
HWND FindInvalid(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w || !(w->style & WS_VISIBLE) || w->redrawOff) return nullptr;
  if (!IsRectEmpty(&w->update)) return hwnd;
  for (HWND c : w->children)
    if (HWND h = FindInvalid(c)) return h;
  return nullptr;
}

}  // namespace

HWND WindowNeedingPaint(DWORD tid, HWND filter) {
  Guard g(Manager().lock);
  if (filter) {
    auto f = Find(filter);
    // A filter limits the search to that window and its descendants, and finds nothing if another
    // thread owns it.
    return f && f->thread == tid ? FindInvalid(filter) : nullptr;
  }
  for (HWND h : Manager().desktop->children) {
    auto w = Find(h);
    if (!w || w->thread != tid) continue;
    if (HWND found = FindInvalid(h)) return found;
  }
  return nullptr;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

BOOL InvalidateRect(HWND hWnd, const RECT* r, BOOL erase) {
  if (!hWnd) return TRUE;  // the whole screen: the surfaces repaint on their own
  if (!IsWindow(hWnd)) return FALSE;
  InvalidateClient(hWnd, r, erase != 0, true);
  return TRUE;
}

BOOL InvalidateRgn(HWND hWnd, HRGN rgn, BOOL erase) {
  RECT r;
  // Only the region's bounding box is invalidated; a null region stands for the whole window.
  if (rgn && GetRgnBox(rgn, &r) == ERROR) return FALSE;
  return InvalidateRect(hWnd, rgn ? &r : nullptr, erase);
}

BOOL ValidateRect(HWND hWnd, const RECT* r) {
  Guard g(Manager().lock);
  auto w = Find(hWnd);
  if (!w) return FALSE;
  if (!r) {
    w->update = RECT{};
    w->erase = false;
    return TRUE;
  }
  RECT rest;
  // Only a full-width or full-height strip can be cut off: {0,0,100,100} less {0,0,100,40} leaves
  // {0,40,100,100}, but less {0,0,50,50} it stays whole.
  SubtractRect(&rest, &w->update, r);  // a rectangle is kept: the box of what stays invalid
  w->update = rest;
  if (IsRectEmpty(&w->update)) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT r, BOOL) {
  Guard g(Manager().lock);
  auto w = Find(hWnd);
  if (!w) return FALSE;
  if (r) *r = w->update;
  return !IsRectEmpty(&w->update);
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  RECT update;
  bool erase, nc;
  {
    Guard g(Manager().lock);
    auto w = Find(hWnd);
    if (!w) return nullptr;
    update = w->update;
    erase = w->erase;
    nc = w->ncPaint;
    // Cleared under the same lock as the read and before any message goes out, so an area
    // invalidated by the handlers called below is not lost here.
    w->update = RECT{};
    w->erase = false;
    w->ncPaint = false;
  }
  if (nc) Send(hWnd, WM_NCPAINT, 1, 0);
  HDC dc = GetDC(hWnd);
  if (!dc) return nullptr;
  HRGN clip = CreateRectRgnIndirect(&update);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  ps->hdc = dc;
  ps->rcPaint = update;
  ps->fErase = TRUE;
  if (erase && !IsRectEmpty(&update)) ps->fErase = Send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(hWnd, ps->hdc);
  return TRUE;
}

namespace {

// Paints a window and then its children, bottom of the Z order first so that upper ones end on top.
void PaintTree(HWND hwnd, bool children, bool evenHidden = false) {
  bool needs, nc;
  {
    Guard g(Manager().lock);
    auto w = Find(hwnd);
    if (!w || (!(w->style & WS_VISIBLE) && !evenHidden)) return;
    needs = !IsRectEmpty(&w->update);
    nc = w->ncPaint;
  }
  // WM_PAINT takes precedence because BeginPaint sends WM_NCPAINT itself when the frame is
  // pending; the other branch serves a window with only its frame to paint.
  if (needs) Send(hwnd, WM_PAINT, 0, 0);
  else if (nc) {
    {
      Guard g(Manager().lock);
      if (auto w = Find(hwnd)) w->ncPaint = false;
    }
    Send(hwnd, WM_NCPAINT, 1, 0);
  }
  {
    // A procedure that did not validate is not asked again here.
    Guard g(Manager().lock);
    // The window is looked up again because its procedure may have destroyed it.
    if (auto w = Find(hwnd)) {
      w->update = RECT{};
      w->erase = false;
      w->ncPaint = false;
    }
  }
  if (!children) return;
  auto kids = ChildrenOf(hwnd);
  // evenHidden is not passed on, so it applies to the top window alone and hidden children are
  // still skipped.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) PaintTree(*it, true);
}

}  // namespace

namespace km::platform::ui {

void PaintNow(HWND top, bool evenHidden) {
  InvalidateClient(top, nullptr, true, true);
  PaintTree(top, true, evenHidden);
}

}  // namespace km::platform::ui

BOOL UpdateWindow(HWND hWnd) {
  if (!IsWindow(hWnd)) return FALSE;
  // Painting calls window procedures directly, so a thread may only update its own windows.
  if (WindowThread(hWnd) != CurrentThreadId()) return FALSE;
  PaintTree(hWnd, true);
  return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* r, HRGN rgn, UINT flags) {
  if (!hWnd || !IsWindow(hWnd)) return FALSE;
  RECT box;
  // A usable region overrides the rectangle, reduced to its bounding box.
  if (rgn && GetRgnBox(rgn, &box) != ERROR) r = &box;
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN; with neither, children are included unless the
  // window has WS_CLIPCHILDREN.
  bool children = (flags & RDW_ALLCHILDREN) ||
                  (!(flags & RDW_NOCHILDREN) && !(GetWindowLong(hWnd, GWL_STYLE) & WS_CLIPCHILDREN));
  if (flags & RDW_INVALIDATE) InvalidateClient(hWnd, r, (flags & RDW_ERASE) != 0, children);
  if (flags & RDW_FRAME) {
    Guard g(Manager().lock);
    if (auto w = Find(hWnd)) w->ncPaint = true;
  }
  // Runs after the invalidation, so with both flags the area ends up valid before any immediate
  // painting.
  if (flags & RDW_VALIDATE) ValidateRect(hWnd, r);
  // RDW_ERASENOW is handled like RDW_UPDATENOW: both paint fully before returning.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintTree(hWnd, children);
  return TRUE;
}
