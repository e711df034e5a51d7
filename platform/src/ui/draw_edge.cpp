// Three-dimensional edges and frame controls in the classic look.
#include <algorithm>

#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"

namespace {

// Draws classic edges and frame controls, mostly from small filled rectangles whose right and
// bottom are exclusive. DrawEdge builds an edge from one-pixel rings, each shrinking the rectangle
// for the next. DrawFrameControl uses it for borders and puts the glyph on top: a check mark,
// radio dot, question mark, X or arrow. Both work on a copy of the caller's rectangle, which
// changes only when DrawEdge is given BF_ADJUST.
void Fill(HDC dc, int l, int t, int r, int b, int sysColor) {
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, GetSysColorBrush(sysColor));
}

void Solid(HDC dc, int l, int t, int r, int b, COLORREF c) {
  HBRUSH br = CreateSolidBrush(c);
  RECT rc{l, t, r, b};
  FillRect(dc, &rc, br);
  // This brush is created per call and must be deleted; the system colour brushes in Fill belong
  // to the system and are not.
  DeleteObject(br);
}

// One ring of an edge: top and left in one colour, bottom and right in another.
void Ring(HDC dc, RECT& r, UINT flags, int topLeft, int bottomRight) {
  if (flags & BF_TOP) Fill(dc, r.left, r.top, r.right, r.top + 1, topLeft);
  if (flags & BF_LEFT) Fill(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
  // Drawn after top and left, so the shared corners at lower left and upper right take the
  // bottomRight colour.
  if (flags & BF_BOTTOM) Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
  if (flags & BF_RIGHT) Fill(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
  // Shrinks only the sides that were drawn, and only after all four, so every side used the same
  // rectangle.
  if (flags & BF_TOP) r.top++;
  if (flags & BF_LEFT) r.left++;
  if (flags & BF_BOTTOM) r.bottom--;
  if (flags & BF_RIGHT) r.right--;
}

}  // namespace

// With both rings on all sides, a rectangle from 10 to 30 leaves an interior from 12 to 28;
// BF_ADJUST hands that interior back to the caller.
BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  if (!rc) return FALSE;
  RECT r = *rc;
  // BF_MONO takes precedence over BF_FLAT. Both use one colour per ring, so raised and sunken look
  // alike.
  if (flags & BF_MONO) {
    if (edge & BDR_OUTER) Ring(hdc, r, flags, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    if (edge & BDR_INNER) Ring(hdc, r, flags, COLOR_WINDOW, COLOR_WINDOW);
  } else if (flags & BF_FLAT) {
    if (edge & BDR_OUTER) Ring(hdc, r, flags, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
    if (edge & BDR_INNER) Ring(hdc, r, flags, COLOR_3DFACE, COLOR_3DFACE);
  } else {
    // Raised wins if both the raised and the sunken bit of a ring are set.
    if (edge & BDR_RAISEDOUTER) Ring(hdc, r, flags, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    else if (edge & BDR_SUNKENOUTER) Ring(hdc, r, flags, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    if (edge & BDR_RAISEDINNER) Ring(hdc, r, flags, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    else if (edge & BDR_SUNKENINNER) Ring(hdc, r, flags, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  // Fills what the rings left over, so it must follow them.
  if (flags & BF_MIDDLE) Fill(hdc, r.left, r.top, r.right, r.bottom, COLOR_3DFACE);
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

// Returns FALSE for a null rectangle or a type without a case below, with nothing drawn.
BOOL DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state) {
  if (!rc) return FALSE;
  RECT r = *rc;
  bool inactive = (state & DFCS_INACTIVE) != 0;
  COLORREF ink = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  switch (type) {
    case DFC_BUTTON: {
      if (state & DFCS_BUTTONPUSH) {
        // Pushed and checked look the same: a plain face with a one-pixel shadow frame.
        if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
          Fill(hdc, r.left, r.top, r.right, r.bottom, COLOR_3DFACE);
          FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        } else {
          DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE | (state & DFCS_FLAT ? BF_FLAT : 0));
        }
        return TRUE;
      }
      // The box is at most 13 pixels, at the left edge and centred vertically: in a height of 20
      // it starts (20 - 13) / 2 = 3 pixels down.
      int size = std::min<int>(13, std::min(r.right - r.left, r.bottom - r.top));
      RECT box{r.left, r.top + (r.bottom - r.top - size) / 2, 0, 0};
      box.right = box.left + size;
      box.bottom = box.top + size;
      // An inactive or pressed box shows the button face instead of the window colour.
      int face = inactive || (state & DFCS_PUSHED) ? COLOR_3DFACE : COLOR_WINDOW;
      if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) {
        // A sunken circle: shadow on the upper left, highlight on the lower right.
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HBRUSH fill = GetSysColorBrush(face);
        HGDIOBJ op = SelectObject(hdc, shadow), ob = SelectObject(hdc, fill);
        Ellipse(hdc, box.left, box.top, box.right - 1, box.bottom - 1);
        // The old pen and brush go back first, because a pen must not be deleted while selected
        // into a DC.
        SelectObject(hdc, op);
        SelectObject(hdc, ob);
        DeleteObject(shadow);
        if (state & DFCS_CHECKED) {
          // The dot is a 4 x 2 and a 2 x 4 rectangle crossing at the centre. For a box from 0 to
          // 13 the centre is 6, and the dot covers pixels 4 to 7 both ways.
          int cx = (box.left + box.right - 1) / 2, cy = (box.top + box.bottom - 1) / 2;
          Solid(hdc, cx - 2, cy - 1, cx + 2, cy + 1, ink);
          Solid(hdc, cx - 1, cy - 2, cx + 1, cy + 2, ink);
        }
        return TRUE;
      }
      // BF_ADJUST takes two pixels off each side, so a 13-pixel box keeps a 9-pixel interior for
      // the fill and the mark.
      DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST | (state & DFCS_FLAT ? BF_FLAT : 0));
      Fill(hdc, box.left, box.top, box.right, box.bottom, face);
      if (state & DFCS_CHECKED) {
        // A check mark in a 7 x 7 square, each column three pixels tall.
        int x = box.left + (box.right - box.left - 7) / 2, y = box.top + (box.bottom - box.top - 7) / 2;
        static const int kTop[7] = {2, 3, 4, 3, 2, 1, 0};  // top row of the stroke in each column
        // Column 2 is the lowest point, rows 4 to 6; from there the stroke climbs one row per
        // column to the right.
        for (int c = 0; c < 7; ++c) Solid(hdc, x + c, y + kTop[c], x + c + 1, y + kTop[c] + 3, ink);
      }
      return TRUE;
    }
    case DFC_CAPTION:
    case DFC_SCROLL: {
      bool pushed = (state & DFCS_PUSHED) != 0;
      DrawEdge(hdc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
      int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      // The low four bits name the caption button; state flags such as DFCS_PUSHED lie above them.
      if (type == DFC_CAPTION && (state & 0xF) == DFCS_CAPTIONHELP) {
        // A question mark, its strokes two pixels wide.
        static const char* const kMark[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
        // Each '#' is two pixels wide and one tall, so neighbours overlap and the 5 columns cover
        // 6 pixels, cx - 3 to cx + 2.
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (kMark[row][col] == '#') Solid(hdc, cx - 3 + col, cy - 4 + row, cx - 1 + col, cy - 3 + row, ink);
        return TRUE;
      }
      if (type == DFC_CAPTION) {
        for (int i = -3; i <= 3; ++i) {  // an X, two pixels wide
          // The two strokes mirror each other about the centre: at i = -3 they start at cx - 4 and
          // cx + 2, and at i = 0 they coincide.
          Solid(hdc, cx + i - 1, cy + i, cx + i + 1, cy + i + 1, ink);
          Solid(hdc, cx - i - 1, cy + i, cx - i + 1, cy + i + 1, ink);
        }
        return TRUE;
      }
      // Only the low two bits give the direction, so DFCS_SCROLLCOMBOBOX (5) draws the down arrow.
      UINT dir = state & 0x3;
      for (int i = 0; i < 4; ++i) {  // a triangle of four rows
        switch (dir) {
          // Row i is 2i + 1 pixels wide, so the rows are 1, 3, 5 and 7 pixels from the tip; the
          // other directions turn or mirror this.
          case DFCS_SCROLLUP: Solid(hdc, cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i, ink); break;
          case DFCS_SCROLLDOWN: Solid(hdc, cx - i, cy + 1 - i, cx + i + 1, cy + 2 - i, ink); break;
          case DFCS_SCROLLLEFT: Solid(hdc, cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1, ink); break;
          case DFCS_SCROLLRIGHT: Solid(hdc, cx + 1 - i, cy - i, cx + 2 - i, cy + i + 1, ink); break;
        }
      }
      return TRUE;
    }
  }
  return FALSE;
}
