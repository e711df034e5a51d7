/*
 * Works out rectangles whose right and bottom edges lie just outside the area, so a width is right
 * minus left. One emptiness test serves intersection, union and subtraction, and their return
 * value says whether any area is left. Inputs are read before the destination is written, so the
 * destination may be one of the sources.
 */
#include "platform/ui/geometry.h"

#include <algorithm>

BOOL SetRect(LPRECT r, int l, int t, int rt, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rt, b};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that only touch give a zero width or
  // height, which counts as empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(d);
    return FALSE;
  }
  *d = r;
  return TRUE;
}

BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty rectangle adds nothing, so its coordinates must not stretch the union.
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      SetRectEmpty(d);
      return FALSE;
    }
    *d = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *d = *a;
    return TRUE;
  }
  *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  return TRUE;
}

BOOL SubtractRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r = *a;
  RECT inter;
  if (IntersectRect(&inter, a, b)) {
    // Only a cut across the full width or height can leave a rectangle: {0,0,10,10} minus
    // {0,0,4,10} leaves {4,0,10,10}. A corner, a hole or a middle strip leaves the first rectangle
    // whole.
    bool fullW = inter.left == a->left && inter.right == a->right;
    bool fullH = inter.top == a->top && inter.bottom == a->bottom;
    if (fullW && fullH) {
      SetRectEmpty(d);
      return FALSE;
    }
    if (fullW) {
      if (inter.top == a->top) r.top = inter.bottom;
      else if (inter.bottom == a->bottom) r.bottom = inter.top;
    } else if (fullH) {
      if (inter.left == a->left) r.left = inter.right;
      else if (inter.right == a->right) r.right = inter.left;
    }
  }
  *d = r;
  return !IsRectEmpty(d);
}
