// Pixels, lines, shapes and the rectangle helpers.
#include <algorithm>
#include <cmath>
#include <functional>

#include "gdi_impl.h"

namespace km::platform::ui {

// Turns drawing calls in logical coordinates into pixel writes on a DC's surface. The public calls
// find the DC, take the GDI lock and map points with ToDevice; Painter then adds the DC origin and
// clips. Straight-edged fills go through FillSpan, lines through DrawLine and PenDot, and curved
// shapes through DrawRegion with a test for which pixels are inside. Painter takes no lock and
// computes its clip once, so it must be built with the lock held and after any change to the DC's
// target, bounds or clip.
Painter::Painter(DeviceContext& d) : dc(d) {
  clip = d.bounds;
  // Row and the pixel access do no range checks, so the clip must never reach past the surface,
  // even if the DC's bounds do. The DC must have a target by now.
  RECT surf{0, 0, d.target->width, d.target->height};
  IntersectRect(&clip, &clip, &surf);
  if (d.st.hasClip) {
    RECT c = d.st.clip;
    // The DC's clip is in device coordinates and has to be moved to the surface first: with origin
    // (100, 50), a clip of {0, 0, 10, 10} becomes {100, 50, 110, 60}. If nothing is left, Visible
    // fails for all pixels and FillSpan returns early.
    OffsetRect(&c, d.origin.x, d.origin.y);
    IntersectRect(&clip, &clip, &c);
  }
}

// Combines pen and destination bit by bit. An unknown mode falls to the default and acts as
// R2_COPYPEN.
uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
  uint32_t r;
  switch (rop2) {
    case R2_BLACK: r = 0; break;
    case R2_NOTMERGEPEN: r = ~(p | d); break;
    case R2_MASKNOTPEN: r = ~p & d; break;
    case R2_NOTCOPYPEN: r = ~p; break;
    case R2_MASKPENNOT: r = p & ~d; break;
    case R2_NOT: r = ~d; break;
    case R2_XORPEN: r = p ^ d; break;
    case R2_NOTMASKPEN: r = ~(p & d); break;
    case R2_MASKPEN: r = p & d; break;
    case R2_NOTXORPEN: r = ~(p ^ d); break;
    case R2_NOP: r = d; break;
    case R2_MERGENOTPEN: r = ~p | d; break;
    case R2_MERGEPENNOT: r = p | ~d; break;
    case R2_MERGEPEN: r = p | d; break;
    case R2_WHITE: r = 0xFFFFFF; break;
    default: r = p; break;
  }
  // The inversions also set the unused top byte: R2_NOT on black gives 0xFFFFFFFF, which the mask
  // brings back to 0xFFFFFF.
  return r & 0xFFFFFF;
}

void Painter::Plot(int dx, int dy, uint32_t pixel, int rop2) {
  int sx = Sx(dx), sy = Sy(dy);
  if (!Visible(sx, sy)) return;
  uint32_t& d = dc.target->Row(sy)[sx];
  d = ApplyRop2(rop2, pixel, d);
  // Monochrome surfaces hold only 0 and 0xFFFFFF, so a nonzero result such as 0x000080 turns
  // white. This comes after the raster operation, which needs the old pixel.
  if (dc.target->bitsPerPixel == 1) d = d ? 0xFFFFFF : 0;
}

// Gives the brush's colour at a surface position. When draw comes back false the caller must leave
// the destination as it is, whatever value is returned.
uint32_t Painter::BrushPixel(const GdiObject& b, int sx, int sy, bool* draw) const {
  *draw = true;
  // Patterns are anchored to the DC's origin plus its brush origin, not to the surface corner, so
  // neighbouring fills in one DC line up.
  int px = sx - dc.origin.x - dc.st.brushOrg.x, py = sy - dc.origin.y - dc.st.brushOrg.y;
  switch (b.brushStyle) {
    case BS_NULL: *draw = false; return 0;
    case BS_HATCHED: {
      // The remainder of a negative number is negative in C++, so 8 is added and the remainder
      // taken again: -3 becomes 5. Without it the pattern would break left of or above the brush
      // origin.
      int x = ((px % 8) + 8) % 8, y = ((py % 8) + 8) % 8;
      bool on = false;
      switch (b.hatch) {
        case HS_HORIZONTAL: on = y == 4; break;
        case HS_VERTICAL: on = x == 4; break;
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x + y == 7; break;
        case HS_CROSS: on = x == 4 || y == 4; break;
        case HS_DIAGCROSS: on = x == y || x + y == 7; break;
      }
      if (on) return ToPixel(b.color);
      // The gaps between hatch lines take the background colour in opaque mode and are skipped in
      // transparent mode.
      if (dc.st.bkMode == TRANSPARENT) *draw = false;
      return ToPixel(dc.st.bk);
    }
    case BS_PATTERN: {
      auto& s = *b.pattern;
      int x = ((px % s.width) + s.width) % s.width, y = ((py % s.height) + s.height) % s.height;
      uint32_t v = s.Get(x, y);
      // A monochrome pattern has no colours of its own: set pixels take the DC's background colour
      // and clear ones its text colour, both read at drawing time.
      if (s.bitsPerPixel == 1) return v ? ToPixel(dc.st.bk) : ToPixel(dc.st.text);
      return v;
    }
  }
  return ToPixel(b.dcBrush ? dc.st.dcBrush : b.color);
}

void Painter::PlotBrush(int dx, int dy, const GdiObject& brush, int rop2) {
  int sx = Sx(dx), sy = Sy(dy);
  if (!Visible(sx, sy)) return;
  bool draw;
  uint32_t p = BrushPixel(brush, sx, sy, &draw);
  if (draw) Plot(dx, dy, p, rop2);
}

// Fills from dx0 up to but not including dx1. The span is clipped before any pixel is touched: 0
// to 100 with a clip from 10 to 50 writes pixels 10 to 49. The loops below can then index the row
// without a test per pixel.
void Painter::FillSpan(int dx0, int dx1, int dy, const GdiObject& brush, int rop2) {
  int sy = Sy(dy);
  if (sy < clip.top || sy >= clip.bottom) return;
  int a = std::max(Sx(dx0), static_cast<int>(clip.left)), b = std::min(Sx(dx1), static_cast<int>(clip.right));
  if (a >= b) return;
  uint32_t* row = dc.target->Row(sy);
  bool mono = dc.target->bitsPerPixel == 1;
  // A solid brush in copy mode doesn't depend on the old pixels, so the whole run gets one value.
  // Other cases must go pixel by pixel.
  if (brush.brushStyle == BS_SOLID && rop2 == R2_COPYPEN) {
    uint32_t p = ToPixel(brush.dcBrush ? dc.st.dcBrush : brush.color);
    if (mono) p = p ? 0xFFFFFF : 0;
    std::fill(row + a, row + b, p);
    return;
  }
  for (int sx = a; sx < b; ++sx) {
    bool draw;
    uint32_t p = BrushPixel(brush, sx, sy, &draw);
    if (!draw) continue;
    row[sx] = ApplyRop2(rop2, p, row[sx]);
    if (mono) row[sx] = row[sx] ? 0xFFFFFF : 0;
  }
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

// The order of the members matters, as they are initialised in this order: the lock must be held
// before Painter and the pen and brush lookups read the DC. They are destroyed in reverse, so the
// DC outlives both the painter and the lock.
struct Drawing {
  DcPtr dc;
  GdiGuard guard;
  Painter painter;
  ObjectPtr pen;
  ObjectPtr brush;
  explicit Drawing(DcPtr d)
      : dc(std::move(d)), guard(GdiLock()), painter(*dc), pen(ObjectOf(dc->st.pen, Kind::Pen)),
        brush(ObjectOf(dc->st.brush, Kind::Brush)) {}
  // Reads the pen without a null check, so callers must test NoPen first.
  uint32_t PenPixel() const { return ToPixel(pen->dcBrush ? dc->st.dcPen : pen->color); }
  bool NoPen() const { return !pen || pen->penStyle == PS_NULL; }
};

// Dash patterns in pixels: on, off, on, off...
std::vector<int> DashPattern(int style) {
  // Even positions are drawn and odd ones are gaps. Every list has an even length, so wrapping
  // from the last entry to the first keeps that alternation. An empty list means an unbroken line.
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
  }
  return {};
}

void PenDot(Drawing& d, int x, int y, uint32_t pixel) {
  int w = d.pen->penWidth;
  if (w <= 1) {
    d.painter.Plot(x, y, pixel, d.dc->st.rop2);
    return;
  }
  // A square nib of the pen's width centred on the point.
  int lo = -(w - 1) / 2;
  // The nib starts at -(w - 1) / 2, rounded toward zero: width 3 covers -1 to 1, and width 4
  // covers -1 to 2, with the extra pixel to the right and below.
  for (int j = lo; j < lo + w; ++j)
    for (int i = lo; i < lo + w; ++i) d.painter.Plot(x + i, y + j, pixel, d.dc->st.rop2);
}

// Device-coordinate line from a to b; the end point is left out for thin pens, as Win32 does.
void DrawLine(Drawing& d, POINT a, POINT b) {
  if (d.NoPen()) return;
  // Dashes apply only to pens one pixel wide; wider pens draw solid whatever their style.
  auto dashes = DashPattern(d.pen->penWidth > 1 ? PS_SOLID : d.pen->penStyle);
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  // Bresenham's method: err tracks the distance from the true line, with dy held as a negative
  // number. From (0, 0) to (4, 2), dx is 4, dy is -2 and err starts at 2; a thin pen plots (0, 0),
  // (1, 1), (2, 1) and (3, 2).
  int err = dx + dy, x = a.x, y = a.y;
  size_t seg = 0;
  int left = dashes.empty() ? 0 : dashes[0];
  bool wide = d.pen->penWidth > 1;
  for (;;) {
    bool atEnd = x == b.x && y == b.y;
    // Leaving before the end point is plotted lets joined segments share a corner without drawing
    // it twice, which would cancel out in XOR mode. A thin line of zero length therefore draws
    // nothing, while a wide pen still leaves one nib.
    if (atEnd && !wide) break;
    bool on = dashes.empty() || seg % 2 == 0;
    if (on) PenDot(d, x, y, d.PenPixel());
    else if (d.dc->st.bkMode == OPAQUE) d.painter.Plot(x, y, ToPixel(d.dc->st.bk), d.dc->st.rop2);
    if (!dashes.empty() && --left == 0) {
      seg = (seg + 1) % dashes.size();
      left = dashes[seg];
    }
    if (atEnd) break;
    // Both tests below must use the same value, so it is saved before err changes. When both pass,
    // the step is diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Fills and outlines the pixels of a device-space box for which inside() holds: pixels within
// the pen width of an outside pixel take the pen, the others the brush.
void DrawRegion(Drawing& d, RECT box, const std::function<bool(int, int)>& inside) {
  // Width 0 switches the edge search off, so without a pen all inside pixels go to the brush.
  int w = d.NoPen() ? 0 : d.pen->penWidth;
  uint32_t pen = d.NoPen() ? 0 : d.PenPixel();
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      if (!inside(x, y)) continue;
      // Looks for an outside pixel among offsets whose horizontal and vertical parts add up to at
      // most w. Width 1 checks the four direct neighbours; width 2 adds (1, 1) and (2, 0) but not
      // (2, 1). Only inside pixels are candidates, so a thicker outline grows inward.
      bool edge = false;
      for (int j = -w; j <= w && !edge && w; ++j)
        for (int i = -w; i <= w && !edge; ++i)
          if (std::max(std::abs(i), std::abs(j)) <= w && (i || j) && std::abs(i) + std::abs(j) <= w &&
              !inside(x + i, y + j))
            edge = true;
      if (edge) d.painter.Plot(x, y, pen, d.dc->st.rop2);
      else if (d.brush) d.painter.PlotBrush(x, y, *d.brush, d.dc->st.rop2);
    }
  }
}

// The ellipse that fits a box, kept as centre and half-axes so that odd sizes can have their
// centre between pixels.
struct EllipseShape {
  double cx, cy, a, b;
  EllipseShape(const RECT& r)
      : cx((r.left + r.right) / 2.0), cy((r.top + r.bottom) / 2.0), a((r.right - r.left) / 2.0),
        b((r.bottom - r.top) / 2.0) {}
  bool Inside(int x, int y) const {
    // An empty box contains nothing, and returning here avoids dividing by zero.
    if (a <= 0 || b <= 0) return false;
    // Tests the middle of the pixel. In a 4 by 4 box, pixel (0, 0) gives 0.5625 + 0.5625 = 1.125
    // and is outside, while (1, 0) gives 0.0625 + 0.5625 and is inside.
    double u = (x + 0.5 - cx) / a, v = (y + 0.5 - cy) / b;
    return u * u + v * v <= 1.0;
  }
  // Counter-clockwise angle (screen y points down) of a point seen from the centre.
  double Angle(double x, double y) const { return std::atan2(-(y - cy) * a / b, x - cx); }
  // Reverses Angle for points on the ellipse. Both measure as if the ellipse were stretched into a
  // circle, so their angles can be mixed freely.
  void At(double angle, double& x, double& y) const {
    x = cx + a * std::cos(angle);
    y = cy - b * std::sin(angle);
  }
};

// Sorts the corners first, so callers may pass them in any order and the loops over the box can
// count upward.
RECT DeviceBox(const DeviceContext& dc, int l, int t, int r, int b) {
  POINT p = ToDevice(dc, std::min(l, r), std::min(t, b)), q = ToDevice(dc, std::max(l, r), std::max(t, b));
  return RECT{p.x, p.y, q.x, q.y};
}

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  GdiGuard g(GdiLock());
  Painter p(*dc);
  POINT d = ToDevice(*dc, x, y);
  if (!p.Visible(p.Sx(d.x), p.Sy(d.y))) return CLR_INVALID;
  p.Plot(d.x, d.y, ToPixel(c), R2_COPYPEN);
  // Reads the pixel back instead of returning c, because a monochrome surface may have stored
  // white for a colour that was asked for.
  return ToColor(dc->target->Get(p.Sx(d.x), p.Sy(d.y)));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) { return SetPixel(hdc, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = Dc(hdc);
  if (!dc) return CLR_INVALID;
  GdiGuard g(GdiLock());
  Painter p(*dc);
  POINT d = ToDevice(*dc, x, y);
  int sx = p.Sx(d.x), sy = p.Sy(d.y);
  if (!p.Visible(sx, sy)) return CLR_INVALID;
  return ToColor(dc->target->Get(sx, sy));
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  GdiGuard g(GdiLock());
  if (old) *old = dc->st.pos;
  // The position is kept in logical coordinates and mapped only when LineTo uses it, so a change
  // of origin in between also moves the start of the line.
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  Drawing d(dc);
  DrawLine(d, ToDevice(*dc, dc->st.pos.x, dc->st.pos.y), ToDevice(*dc, x, y));
  // The position moves even when the pen is null and nothing was drawn.
  dc->st.pos = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  auto dc = Dc(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  Drawing d(dc);
  // Each segment is a separate line, so dash patterns start afresh at every point. The DC's
  // current position is neither used nor moved.
  for (int i = 1; i < n; ++i)
    DrawLine(d, ToDevice(*dc, pts[i - 1].x, pts[i - 1].y), ToDevice(*dc, pts[i].x, pts[i].y));
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  auto dc = Dc(hdc);
  if (!dc || !pts || n < 2) return FALSE;
  Drawing d(dc);
  std::vector<POINT> v;
  for (int i = 0; i < n; ++i) v.push_back(ToDevice(*dc, pts[i].x, pts[i].y));
  int top = v[0].y, bottom = v[0].y;
  for (auto& p : v) {
    top = std::min<int>(top, p.y);
    bottom = std::max<int>(bottom, p.y);
  }
  if (d.brush) {
    for (int y = top; y <= bottom; ++y) {  // even-odd rule on pixel centres
      std::vector<double> xs;
      double cy = y + 0.5;
      for (size_t i = 0; i < v.size(); ++i) {
        POINT a = v[i], b = v[(i + 1) % v.size()];
        // Vertices have whole coordinates and cy ends in .5, so a scan line never passes exactly
        // through a vertex. Horizontal edges fail both tests, which also keeps the division below
        // from having a zero divisor.
        if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
          xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      // Crossings are taken in sorted pairs, and the rounding picks pixels whose centres lie
      // between them: 2.0 to 5.0 becomes the span 2 to 5, which fills pixels 2, 3 and 4.
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        d.painter.FillSpan(static_cast<int>(std::ceil(xs[i] - 0.5)), static_cast<int>(std::ceil(xs[i + 1] - 0.5)), y,
                           *d.brush, d.dc->st.rop2);
    }
  }
  // The outline comes after the fill so that it stays on top. The index wraps to close the shape,
  // and each line's missing end point is drawn as the start of the next.
  for (size_t i = 0; i < v.size(); ++i) DrawLine(d, v[i], v[(i + 1) % v.size()]);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  Drawing d(dc);
  RECT box = DeviceBox(*dc, l, t, r, b);
  if (d.NoPen()) {
    // Without a pen the filled area is one pixel smaller to the right and bottom.
    for (int y = box.top; y < box.bottom - 1 && d.brush; ++y)
      d.painter.FillSpan(box.left, box.right - 1, y, *d.brush, dc->st.rop2);
    return TRUE;
  }
  int w = d.pen->penWidth;
  // The fill is inset by the pen width, so brush and border don't touch the same pixels. For a box
  // of 10 by 6 with width 1, it covers x 1 to 8 and y 1 to 4.
  for (int y = box.top + w; y < box.bottom - w && d.brush; ++y)
    d.painter.FillSpan(box.left + w, box.right - w, y, *d.brush, dc->st.rop2);
  uint32_t pen = d.PenPixel();
  // Thin dashed borders need DrawLine for their pattern. The corners use right - 1 and bottom - 1
  // because the box excludes its right and bottom edges.
  if (w == 1 && d.pen->penStyle != PS_SOLID && d.pen->penStyle != PS_INSIDEFRAME) {
    POINT c[5] = {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                  {box.left, box.bottom - 1}, {box.left, box.top}};
    for (int i = 0; i < 4; ++i) DrawLine(d, c[i], c[i + 1]);
    return TRUE;
  }
  // Visits each border pixel once, so modes such as XOR work at the corners too. If the box is
  // narrower than twice the pen width, all of it takes the pen.
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (x < box.left + w || x >= box.right - w || y < box.top + w || y >= box.bottom - w)
        d.painter.Plot(x, y, pen, dc->st.rop2);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  Drawing d(dc);
  RECT box = DeviceBox(*dc, l, t, r, b);
  EllipseShape e(box);
  DrawRegion(d, box, [&](int x, int y) { return e.Inside(x, y); });
  return TRUE;
}

namespace {

// Chord and pie: the ellipse cut by the chord between the two radial points, or the sector
// swept counter-clockwise from the first radial point to the second.
BOOL ArcShape(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2, bool pie) {
  auto dc = Dc(hdc);
  if (!dc) return FALSE;
  Drawing d(dc);
  RECT box = DeviceBox(*dc, l, t, r, b);
  EllipseShape e(box);
  POINT p1 = ToDevice(*dc, x1, y1), p2 = ToDevice(*dc, x2, y2);
  double a1 = e.Angle(p1.x, p1.y), a2 = e.Angle(p2.x, p2.y);
  // Angles from atan2 can make the difference negative: from 90 to 0 degrees is -90, which becomes
  // 270. Equal angles become a full turn, so both shapes then cover the whole ellipse.
  double sweep = a2 - a1;
  while (sweep <= 0) sweep += kTwoPi;
  double sx, sy, ex, ey, mx, my;
  e.At(a1, sx, sy);
  e.At(a2, ex, ey);
  e.At(a1 + sweep / 2, mx, my);
  // The sign tells on which side of the chord a point lies. The middle of the arc marks the side
  // to keep, so a pixel is inside when its product with mSide isn't negative.
  auto side = [&](double px, double py) { return (ex - sx) * (py - sy) - (ey - sy) * (px - sx); };
  double mSide = side(mx, my);
  auto inside = [&](int x, int y) {
    if (!e.Inside(x, y)) return false;
    double px = x + 0.5, py = y + 0.5;
    if (!pie) return side(px, py) * mSide >= 0;
    // Measures the pixel's angle from the first radial and brings it into the range from 0 to a
    // full turn, so one comparison with sweep decides even when the sector crosses the angle where
    // atan2 jumps.
    double ang = e.Angle(px, py) - a1;
    while (ang < 0) ang += kTwoPi;
    while (ang >= kTwoPi) ang -= kTwoPi;
    return ang <= sweep;
  };
  DrawRegion(d, box, inside);
  return TRUE;
}

}  // namespace

BOOL Chord(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return ArcShape(hdc, l, t, r, b, x1, y1, x2, y2, false);
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  return ArcShape(hdc, l, t, r, b, x1, y1, x2, y2, true);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  auto dc = Dc(hdc);
  // BrushFor also accepts a system colour index plus one. The DC's selected brush and raster mode
  // play no part here.
  auto brush = BrushFor(hbr);
  if (!dc || !rc || !brush) return 0;
  GdiGuard g(GdiLock());
  Painter p(*dc);
  RECT box = DeviceBox(*dc, rc->left, rc->top, rc->right, rc->bottom);
  for (int y = box.top; y < box.bottom; ++y) p.FillSpan(box.left, box.right, y, *brush, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
  // Rejects an empty rectangle first, as the one-unit strips below would otherwise still be drawn.
  if (!rc || IsRectEmpty(rc)) return 0;
  RECT edges[4] = {{rc->left, rc->top, rc->right, rc->top + 1},
                   {rc->left, rc->bottom - 1, rc->right, rc->bottom},
                   {rc->left, rc->top, rc->left + 1, rc->bottom},
                   {rc->right - 1, rc->top, rc->right, rc->bottom}};
  // The strips overlap at the corners, which does no harm because FillRect overwrites rather than
  // combines.
  for (auto& e : edges)
    if (!FillRect(hdc, &e, hbr)) return 0;
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
  if (!rc) return FALSE;
  return PatBlt(hdc, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
  auto dc = Dc(hdc);
  if (!dc || !rc) return FALSE;
  GdiGuard g(GdiLock());
  Painter p(*dc);
  RECT b = DeviceBox(*dc, rc->left, rc->top, rc->right, rc->bottom);
  // Every other pixel of the border, inverted, so that drawing it twice removes it.
  for (int x = b.left; x < b.right; ++x) {
    // The dots follow one checkerboard counted from the top left corner. In a box 5 wide and 4
    // high, the top row inverts x 0, 2 and 4 and the bottom row x 1 and 3.
    if ((x - b.left) % 2 == 0) p.Plot(x, b.top, 0xFFFFFF, R2_XORPEN);
    // In a box one pixel high the top and bottom rows are the same, and inverting it twice would
    // erase the dots; hence the second condition. The right column below has the same guard for
    // width.
    if ((x - b.left + b.bottom - 1 - b.top) % 2 == 0 && b.bottom - 1 > b.top) p.Plot(x, b.bottom - 1, 0xFFFFFF, R2_XORPEN);
  }
  // The corners belong to the rows above, so the columns leave them out and no pixel is inverted
  // twice.
  for (int y = b.top + 1; y < b.bottom - 1; ++y) {
    if ((y - b.top) % 2 == 0) p.Plot(b.left, y, 0xFFFFFF, R2_XORPEN);
    if ((y - b.top + b.right - 1 - b.left) % 2 == 0 && b.right - 1 > b.left) p.Plot(b.right - 1, y, 0xFFFFFF, R2_XORPEN);
  }
  return TRUE;
}
