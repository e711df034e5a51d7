// SDKPrevImgC: where the areas lie (settings, page pixels, client pixels), how an edited
// rectangle is written back, what lies under the pointer and the cursor it asks for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kit/base/SDKTexts.h"
#include "SDKPrevImgAreas.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKPreviewC.h"
#include "platform/msgbox.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

using namespace sdkprevimg;

namespace {

// A bit of the driver's m_dwDialogFlags. When it is set, AreasEditable answers false and
// SetAreaCursor shows the plain arrow. The hit-test flags also use the value 0x8000, for the
// bottom handle, but in a different word, so the two must not be mixed.
constexpr uint32_t kAreasLocked = 0x8000;

// a / b truncated, 0 for a zero divisor.
int64_t Div(int64_t a, int64_t b) { return b ? a / b : 0; }

// A null window gives an empty rectangle, which PageToClient and ClientToPage take as having no
// room and answer with an empty rectangle of their own.
RECT ClientOf(HWND hwnd) {
  RECT rc{};
  if (hwnd) GetClientRect(hwnd, &rc);
  return rc;
}

// The area's rectangle in pixels at the scan resolution, as the driver derives it.
RECT PixelRect(SDKDriverBaseC* d) {
  // Reads whole-pixel settings of whichever area is selected at the moment, so callers select
  // first. GetAreaRect works from the inch settings instead and may round differently, so compare
  // a PixelRect only with another PixelRect.
  const int32_t x = Long(d, StdTagXPosition), y = Long(d, StdTagYPosition);
  return RECT{x, y, x + Long(d, StdTagImageWidth), y + Long(d, StdTagImageLength)};
}

}  // namespace

void sdkprevimg::ShowAreaError(int32_t lCode, const char* pszCaption) {
  char text[64];
  std::snprintf(text, sizeof(text), "ZonErr: Error %x", static_cast<uint32_t>(lCode));
  MessageBox(nullptr, text, pszCaption, MB_OK);
}

// Without a driver nothing can be edited either.
bool SDKPrevImgC::AreasEditable() const {
  SDKDriverBaseC* d = Driver();
  return d && !(d->m_dwDialogFlags & kAreasLocked);
}

bool SDKPrevImgC::SingleWindow() const { return !m_pOwner || m_pOwner->m_bSingleWindow; }

// Writes a setting only when it differs, since a selection makes the driver look at its settings
// afresh. The window goes first and the sub-window is compared after it. Nothing is put back here:
// callers that must leave the selection alone hold an AreaGuard around the call.
void SDKPrevImgC::Select(int32_t w, int32_t s) {
  if (SingleWindow()) return;
  SDKDriverBaseC* d = Driver();
  if (Long(d, StdTagWindow) != w) SetLong(d, StdTagWindow, w);
  if (Long(d, StdTagSubWindow) != s) SetLong(d, StdTagSubWindow, s);
}

// Multiplies the inch settings by the resolution, in 64 bits. For s above 0 the result is relative
// to the corner of area w, and SubAreaClientRect adds that corner. Position is cut down but size
// is rounded to nearest: at 300 per inch, a position of 5/72 inch is 20.83 and gives 20, and a
// width of 5/72 gives (1500 + 36) / 72 = 21, so the rectangle runs from 20 to 41.
RECT SDKPrevImgC::GetAreaRect(int32_t w, int32_t s) {
  SDKDriverBaseC* d = Driver();
  AreaGuard guard(d, !SingleWindow());
  Select(w, s);
  const SDKRatC xres = Rat(d, StdTagXResolution), yres = Rat(d, StdTagYResolution);
  const SDKRatC px = Rat(d, StdTagXPositionInch), py = Rat(d, StdTagYPositionInch);
  const SDKRatC pw = Rat(d, StdTagImageWidthInch), pl = Rat(d, StdTagImageLengthInch);
  const int64_t xn = xres.GetNumerator(), xd = xres.GetDenominator();
  const int64_t yn = yres.GetNumerator(), yd = yres.GetDenominator();
  RECT r{};
  r.left = static_cast<LONG>(Div(px.GetNumerator() * xn, xd * px.GetDenominator()));
  r.top = static_cast<LONG>(Div(py.GetNumerator() * yn, yd * py.GetDenominator()));
  // The common divisors of the two sizes; adding half of each before dividing is what rounds to
  // nearest. A zero denominator makes Div answer 0, which leaves the area without size.
  const int64_t g = xd * pw.GetDenominator(), h = yd * pl.GetDenominator();
  r.right = static_cast<LONG>(Div(pw.GetNumerator() * xn + g / 2, g) + r.left);
  r.bottom = static_cast<LONG>(Div(pl.GetNumerator() * yn + h / 2, h) + r.top);
  return r;
}

// Scales each edge by client size over page size, rounded to nearest, so two rectangles that share
// an edge on the page still share it on screen. With a page 2550 wide in a client 400 wide, 1275
// becomes (510000 + 1275) / 2550 = 200.
RECT SDKPrevImgC::PageToClient(const RECT& r) {
  const RECT c = ClientOf(m_hwnd);
  const int64_t w = c.right - c.left, h = c.bottom - c.top;
  const int64_t pw = m_pOwner ? m_pOwner->m_lPageWidth : 0, pl = m_pOwner ? m_pOwner->m_lPageLength : 0;
  if (w <= 0 || h <= 0 || pw <= 0 || pl <= 0) return RECT{};  // no fit: nothing to show
  auto x = [&](int64_t v) { return static_cast<LONG>((v * w + pw / 2) / pw); };
  auto y = [&](int64_t v) { return static_cast<LONG>((v * h + pl / 2) / pl); };
  return RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

// The way back from PageToClient, for a rectangle the user has dragged. With bScaleSize false the
// size is taken from m_rcLastArea, in page pixels, so a plain move cannot change the size through
// rounding; that field must therefore hold the area being moved. With bScaleSize true the size is
// scaled as well and held to the page.
RECT SDKPrevImgC::ClientToPage(const RECT& r, bool bScaleSize) {
  const RECT c = ClientOf(m_hwnd);
  const int64_t w = c.right - c.left, h = c.bottom - c.top;
  const int64_t pw = m_pOwner ? m_pOwner->m_lPageWidth : 0, pl = m_pOwner ? m_pOwner->m_lPageLength : 0;
  if (w <= 0 || h <= 0 || pw <= 0 || pl <= 0) return RECT{};
  int64_t width = m_rcLastArea.right - m_rcLastArea.left, length = m_rcLastArea.bottom - m_rcLastArea.top;
  if (bScaleSize) {
    width = std::min(((r.right - r.left) * static_cast<int64_t>(pw) + w / 2) / w, pw);
    length = std::min(((r.bottom - r.top) * static_cast<int64_t>(pl) + h / 2) / h, pl);
  }
  // Pushes the rectangle back onto the page without changing its size: on a page of 2550, a start
  // of 1800 with size 1000 would end at 2800, so the start becomes 1550. A size larger than the
  // page starts at 0.
  auto place = [](int64_t start, int64_t size, int64_t page) {
    start = std::max<int64_t>(start, 0);
    if (start + size > page) start = std::max<int64_t>(page - size, 0);
    return start;
  };
  const int64_t left = place((r.left * pw + w / 2) / w, width, pw);
  const int64_t top = place((r.top * pl + h / 2) / h, length, pl);
  return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
              static_cast<LONG>(top + length)};
}

// Keeps the value as an exact fraction with no rounding to a grid: 75 pixels at 300/1 become
// 75/300 inch. The order of out is x, y, width, length, the same as in PixelsToUnits. A zero
// resolution gives 0/1 instead of a zero denominator.
void SDKPrevImgC::PixelsToInches(const RECT& r, SDKRatC out[4]) {
  SDKDriverBaseC* d = Driver();
  const SDKRatC xres = Rat(d, StdTagXResolution), yres = Rat(d, StdTagYResolution);
  auto inches = [](int64_t pixels, const SDKRatC& res) {
    if (res.GetNumerator() == 0) return SDKRatC(0, 1);
    return SDKRatC(static_cast<int32_t>(pixels * res.GetDenominator()), res.GetNumerator());
  };
  out[0] = inches(r.left, xres);
  out[1] = inches(r.top, yres);
  out[2] = inches(static_cast<int64_t>(r.right) - r.left, xres);
  out[3] = inches(static_cast<int64_t>(r.bottom) - r.top, yres);
}

void SDKPrevImgC::PixelsToUnits(const RECT& r, SDKRatC out[4]) {
  SDKDriverBaseC* d = Driver();
  PixelsToUnits(r, Long(d, StdTagUnits), Rat(d, StdTagXResolution), Rat(d, StdTagYResolution), out);
}

// Converts to inches on the grid of the chosen unit: eighths for 1, steps of 10/254 inch (one
// millimetre) for 2, and 1/72 inch for 3. With a zero resolution or another unit, out stays as the
// caller passed it.
void SDKPrevImgC::PixelsToUnits(const RECT& r, int32_t lUnits, const SDKRatC& xres, const SDKRatC& yres,
                                SDKRatC out[4]) {
  const int64_t xn = xres.GetNumerator(), xd = xres.GetDenominator();
  const int64_t yn = yres.GetNumerator(), yd = yres.GetDenominator();
  if (xn == 0 || yn == 0) return;  // no resolution: no grid
  // Position goes to the nearest eighth for unit 1 and down to the grid for unit 3. Unit 2 rounds
  // to 254ths first and then cuts to a multiple of 10: 100 pixels at 300 per inch give 85, then
  // 80/254.
  auto position = [&](int64_t v, int64_t n, int64_t dd) -> SDKRatC {
    switch (lUnits) {
      case 1: return SDKRatC(static_cast<int32_t>((v * 8 * dd + n / 2) / n), 8);
      case 2: return SDKRatC(static_cast<int32_t>(((v * 254 * dd + n / 2) / n) / 10 * 10), 254);
      default: return SDKRatC(static_cast<int32_t>(v * 72 * dd / n), 72);
    }
  };
  // Size goes up to the grid for units 2 and 3, so the snapped area does not lose a strip of what
  // was marked. At 300 per inch, 100 pixels in unit 2 give 85, then 90/254; 101 pixels in unit 3
  // give 7271 / 300 + 1 = 25, where the position would be 24. A zero size in unit 3 still gives
  // 1/72.
  auto size = [&](int64_t v, int64_t n, int64_t dd) -> SDKRatC {
    switch (lUnits) {
      case 1: return SDKRatC(static_cast<int32_t>((v * 8 * dd + n / 2) / n), 8);
      case 2: return SDKRatC(static_cast<int32_t>((((v * 254 * dd + n / 2) / n) + 9) / 10 * 10), 254);
      default: return SDKRatC(static_cast<int32_t>((v * 72 * dd - 1) / n + 1), 72);
    }
  };
  if (lUnits < 1 || lUnits > 3) return;
  out[0] = position(r.left, xn, xd);
  out[1] = position(r.top, yn, yd);
  out[2] = size(static_cast<int64_t>(r.right) - r.left, xn, xd);
  out[3] = size(static_cast<int64_t>(r.bottom) - r.top, yn, yd);
}

// Both rectangles must be in the same pixel coordinates. The sub-area is cut to the area first;
// then its left edge is kept at least 20 pixels before the area's right edge, and its right edge
// at least 20 past the area's left, with top and bottom alike. In an area from 0 to 100, a
// sub-area from 95 to 150 is cut to 95 to 100 and then becomes 80 to 100.
void SDKPrevImgC::ClampSubRect(const RECT& a, RECT& s) {
  s.right = std::min(s.right, a.right);
  s.bottom = std::min(s.bottom, a.bottom);
  s.left = std::max(s.left, a.left);
  s.top = std::max(s.top, a.top);
  if (s.left + 20 > a.right) s.left = a.right - 20;
  if (s.top + 20 > a.bottom) s.top = a.bottom - 20;
  if (s.right - 20 < a.left) s.right = a.left + 20;
  if (s.bottom - 20 < a.top) s.bottom = a.top + 20;
}

// The counterpart of ClampSubRect in inches, with x and y relative to the area. The order matters:
// the size is raised to a quarter inch first, then the sub-area is pulled in from the far edge,
// and the zero limit comes last, so one wider than its area starts at 0. With an area 2 wide, x =
// 3/2 and a width of 1 move x to 1.
void SDKPrevImgC::ClampSubArea(const SDKRatC& aw, const SDKRatC& al, SDKRatC& x, SDKRatC& y, SDKRatC& sw,
                               SDKRatC& sl) {
  const SDKRatC quarter(1, 4), zero(0, 1);
  if (sw < quarter) sw = quarter;
  if (sl < quarter) sl = quarter;
  if (x + sw > aw) x = aw - sw;
  if (y + sl > al) y = al - sl;
  if (x < zero) x = zero;
  if (y < zero) y = zero;
}

// Writes page pixels back to the driver for area w, or for its sub-area s. Without units or
// snapping the exact inches are written, otherwise values on the unit's grid. When a whole area
// with more than one sub-area is written, each sub-area is then fitted into the new size.
// bKeepWidth stops the width from being adjusted when the driver aligns the left edge.
void SDKPrevImgC::SetAreaRect(RECT r, int32_t w, int32_t s, bool bKeepWidth) {
  SDKDriverBaseC* d = Driver();
  const bool single = SingleWindow();
  AreaGuard guard(d, !single);
  Select(w, s);
  const int32_t snap = Long(d, StdTagSnapCoords), subCount = Long(d, StdTagSubWindowCount);
  const int32_t units = Long(d, StdTagUnits);
  const bool subs = !single && s == 0 && subCount > 1;
  SDKRatC v[4];
  if (units == 0 || snap == 0) {
    PixelsToInches(r, v);
    SetRat(d, StdTagXPositionInch, v[0]);
    // The driver may align the position: a resize by the left edge keeps the right edge where
    // the pointer put it.
    const int32_t left = (Rat(d, StdTagXPositionInch) * Rat(d, StdTagXResolution)).ToLong();
    if (left != r.left && !bKeepWidth) {
      // Asked for 100 to 300, a driver that settles on 96 makes r.right 304. The width is taken
      // from r.left, still 100, so it becomes 204, and 96 + 204 is again 300. Only the width in v
      // is written afterwards; the position stays as the driver aligned it.
      r.right += r.left - left;
      PixelsToInches(r, v);
    }
    SetRat(d, StdTagYPositionInch, v[1]);
    SetRat(d, StdTagImageWidthInch, v[2]);
    SetRat(d, StdTagImageLengthInch, v[3]);
    if (subs) {
      AreaGuard subGuard(d, true);
      for (int32_t i = 1; i <= subCount; ++i) {
        // The window is already selected by Select above, so only the sub-window has to change.
        // From here on the same settings read and write the sub-area, which is why the area's own
        // size is taken from v.
        SetLong(d, StdTagSubWindow, i);
        SDKRatC x = Rat(d, StdTagXPositionInch), y = Rat(d, StdTagYPositionInch);
        SDKRatC sw = Rat(d, StdTagImageWidthInch), sl = Rat(d, StdTagImageLengthInch);
        ClampSubArea(v[2], v[3], x, y, sw, sl);
        SetRat(d, StdTagXPositionInch, x);
        SetRat(d, StdTagYPositionInch, y);
        SetRat(d, StdTagImageWidthInch, sw);
        SetRat(d, StdTagImageLengthInch, sl);
      }
    }
    return;
  }
  PixelsToUnits(r, v);
  SetRat(d, StdTagXPositionInch, v[0]);
  SetRat(d, StdTagYPositionInch, v[1]);
  SetRat(d, StdTagImageWidthInch, v[2]);
  SetRat(d, StdTagImageLengthInch, v[3]);
  if (!subs) return;
  const SDKRatC xres = Rat(d, StdTagXResolution), yres = Rat(d, StdTagYResolution);
  const int64_t xn = xres.GetNumerator(), xd = xres.GetDenominator();
  const int64_t yn = yres.GetNumerator(), yd = yres.GetDenominator();
  // Cuts to whole pixels after each of the two divisions, and a zero denominator gives 0.
  auto pixels = [](const SDKRatC& inch, int64_t n, int64_t dd) {
    return Div(Div(static_cast<int64_t>(inch.GetNumerator()) * n, dd), inch.GetDenominator());
  };
  for (int32_t i = 1; i <= subCount; ++i) {
    SetLong(d, StdTagSubWindow, i);
    RECT sub{};
    // Sub-area positions are stored relative to the area, so the area's corner is added to bring
    // them into the coordinates of r for ClampSubRect and taken off again afterwards. With r.left
    // at 300, a stored position of 75 pixels is clamped as 375 and written back as 75.
    sub.left = static_cast<LONG>(r.left + pixels(Rat(d, StdTagXPositionInch), xn, xd));
    sub.top = static_cast<LONG>(r.top + pixels(Rat(d, StdTagYPositionInch), yn, yd));
    sub.right = static_cast<LONG>(sub.left + pixels(Rat(d, StdTagImageWidthInch), xn, xd));
    sub.bottom = static_cast<LONG>(sub.top + pixels(Rat(d, StdTagImageLengthInch), yn, yd));
    ClampSubRect(r, sub);
    OffsetRect(&sub, -r.left, -r.top);
    SDKRatC u[4];
    PixelsToUnits(sub, u);
    SetRat(d, StdTagXPositionInch, u[0]);
    SetRat(d, StdTagYPositionInch, u[1]);
    SetRat(d, StdTagImageWidthInch, u[2]);
    SetRat(d, StdTagImageLengthInch, u[3]);
  }
}

// Records where the areas lie, for InvalidateChangedWindows to compare with later. With a single
// window, entry 0 holds the one rectangle, together with the selection it belongs to. Otherwise
// entry i belongs to window i at the front or to window -i at the back, and entry 0 is not used.
void SDKPrevImgC::CacheWindowRects() {
  SDKDriverBaseC* d = Driver();
  if (SingleWindow()) {
    m_lCachedWindow = Long(d, StdTagWindow);
    m_lCachedSubWindow = Long(d, StdTagSubWindow);
    m_FrontRects.assign(1, PixelRect(d));
    return;
  }
  AreaGuard guard(d, true);
  // A negative count would turn into a huge size in the assign calls below.
  m_lFrontCount = std::max(Long(d, StdTagWindowCountFront), 0);
  m_lBackCount = std::max(Long(d, StdTagWindowCountBack), 0);
  m_FrontRects.assign(static_cast<size_t>(m_lFrontCount) + 1, RECT{});
  m_BackRects.assign(static_cast<size_t>(m_lBackCount) + 1, RECT{});
  for (int32_t i = 1; i <= m_lFrontCount; ++i) {
    Select(i, 0);
    m_FrontRects[i] = PixelRect(d);
  }
  for (int32_t i = 1; i <= m_lBackCount; ++i) {
    Select(-i, 0);
    m_BackRects[i] = PixelRect(d);
  }
}

// Asks for a repaint of just those areas whose pixel rectangle differs from the record. It walks
// the recorded counts, not the driver's present ones, so an area added since then is not looked
// at.
void SDKPrevImgC::InvalidateChangedWindows() {
  SDKDriverBaseC* d = Driver();
  if (SingleWindow()) {
    if (m_FrontRects.empty() || Long(d, StdTagWindow) != m_lCachedWindow ||
        Long(d, StdTagSubWindow) != m_lCachedSubWindow || !SameArea(PixelRect(d), m_FrontRects[0]))
      InvalidateWindow(0, 0);
    return;
  }
  AreaGuard guard(d, true);
  for (int32_t side : {1, -1}) {
    const std::vector<RECT>& record = side > 0 ? m_FrontRects : m_BackRects;
    const int32_t count = side > 0 ? m_lFrontCount : m_lBackCount;
    for (int32_t i = 1; i <= count && i < static_cast<int32_t>(record.size()); ++i) {
      // The current window is passed over even if it has moved, so its repaint has to be asked for
      // elsewhere.
      if (side * i == m_lWindow) continue;
      Select(side * i, 0);
      if (!SameArea(PixelRect(d), record[i])) InvalidateWindow(side * i, 0);
    }
  }
}

// Repaints the area with a margin wide enough for what may be drawn around it: the pointer's last
// movement, the label, one snapping step and 5 pixels more.
void SDKPrevImgC::InvalidateWindow(int32_t w, int32_t s) {
  SDKDriverBaseC* d = Driver();
  AreaGuard guard(d, !SingleWindow());
  RECT c = PageToClient(GetAreaRect(w, s));
  // GetAreaRect selects under a guard of its own, so the area has to be selected again before its
  // settings are read here.
  Select(w, s);
  int64_t ex = 0, ey = 0;
  const int32_t units = Long(d, StdTagUnits);
  if (Long(d, StdTagSnapCoords) && units) {
    const RECT client = ClientOf(m_hwnd);
    const int64_t cw = client.right - client.left, ch = client.bottom - client.top;
    const SDKRatC xres = Rat(d, StdTagXResolution), yres = Rat(d, StdTagYResolution);
    int64_t iw = Long(d, StdTagImageWidth), il = Long(d, StdTagImageLength);
    // With a zero size Div would answer 0 and the snapping margin would be lost; 100 stands in for
    // it.
    if (iw == 0) iw = 100;
    if (il == 0) il = 100;
    if (units == 1) {
      // An eighth of an inch in client pixels: a client 400 wide, 300 per inch and an image width
      // of 600 give 400 * 300 / (8 * 600) = 25.
      ex = Div(cw * xres.GetNumerator(), static_cast<int64_t>(xres.GetDenominator()) * 8 * iw);
      ey = Div(ch * yres.GetNumerator(), static_cast<int64_t>(yres.GetDenominator()) * 8 * il);
    } else if (units == 2) {
      ex = Div(cw * xres.GetNumerator() * 254, static_cast<int64_t>(xres.GetDenominator()) * 1000 * iw);
      ey = Div(ch * yres.GetNumerator() * 254, static_cast<int64_t>(yres.GetDenominator()) * 1000 * il);
    }
  }
  const int64_t dx = std::abs(m_lCurX - m_lPrevX) + m_lLabelExtent + ex + 5;
  const int64_t dy = std::abs(m_lCurY - m_lPrevY) + ey + 5;
  // The cap keeps the margin within int before the cast.
  InflateRect(&c, static_cast<int>(std::min<int64_t>(dx, 1 << 20)), static_cast<int>(std::min<int64_t>(dy, 1 << 20)));
  if (m_hwnd) InvalidateRect(m_hwnd, &c, FALSE);
}

// ---- Hit tests ----

RECT SDKPrevImgC::AreaClientRect(int32_t w) { return PageToClient(GetAreaRect(w, 0)); }

// Meant for s above 0: the area's client corner is added to a rectangle relative to it, and for s
// = 0 that corner would count twice.
RECT SDKPrevImgC::SubAreaClientRect(int32_t w, int32_t s) {
  const RECT area = AreaClientRect(w);
  RECT sub = PageToClient(GetAreaRect(w, s));
  OffsetRect(&sub, area.left, area.top);
  return sub;
}

// Each handle is 6 by 6 pixels, 2 outside the edge and 4 inside: for a rectangle from 10 to 110,
// the left ones span 8 to 14, the right ones 106 to 112 and the middle ones 57 to 63. Corners come
// before edge middles, so where squares overlap on a small rectangle HitTestHandles finds the
// corner first.
void sdkprevimg::HandleSquares(const RECT& r, HandleSquare out[8]) {
  const int cx = (r.right - r.left) / 2 + r.left, cy = (r.bottom - r.top) / 2 + r.top;
  out[0] = {0x100, {r.left - 2, r.top - 2, r.left + 4, r.top + 4}};
  out[1] = {0x200, {r.right - 4, r.top - 2, r.right + 2, r.top + 4}};
  out[2] = {0x800, {r.left - 2, r.bottom - 4, r.left + 4, r.bottom + 2}};
  out[3] = {0x400, {r.right - 4, r.bottom - 4, r.right + 2, r.bottom + 2}};
  out[4] = {0x2000, {cx - 3, r.top - 2, cx + 3, r.top + 4}};
  out[5] = {0x8000, {cx - 3, r.bottom - 4, cx + 3, r.bottom + 2}};
  out[6] = {0x1000, {r.left - 2, cy - 3, r.left + 4, cy + 3}};
  out[7] = {0x4000, {r.right - 4, cy - 3, r.right + 2, cy + 3}};
}

uint32_t SDKPrevImgC::HitTestHandles(const RECT& r, int x, int y) {
  HandleSquare squares[8];
  HandleSquares(r, squares);
  for (const HandleSquare& h : squares)
    if (PtInRect(&h.rc, POINT{x, y})) return h.dwFlag;
  return 0;
}

// The bands lie 3 pixels deep inside the rectangle. The first match wins, so a point in the top
// left corner counts as top, not left.
uint32_t SDKPrevImgC::HitTestBorders(const RECT& r, int x, int y) {
  const struct {
    uint32_t flag;
    RECT band;
  } borders[] = {
      {0x10000, {r.left, r.top, r.right, r.top + 3}},
      {0x20000, {r.left, r.top, r.left + 3, r.bottom}},
      {0x40000, {r.left, r.bottom - 3, r.right, r.bottom}},
      {0x80000, {r.right - 3, r.top, r.right, r.bottom}},
  };
  for (const auto& b : borders)
    if (PtInRect(&b.band, POINT{x, y})) return b.flag;
  return 0;
}

// A hit on the rectangle r of an area or sub-area: the current one is hit 1 pixel around it too
// and with its handles (flags dwCurrent), another one inside it (flags dwOther). A miss clears
// the flags and the rectangle.
bool SDKPrevImgC::HitTestRect(RECT r, int x, int y, bool bCurrent, uint32_t dwCurrent, uint32_t dwOther,
                              uint32_t* pFlags, RECT* pRect) {
  // The rectangle grows by 1 pixel just for the test and is shrunk back before the handles are
  // tested and it is handed out.
  if (bCurrent) {
    InflateRect(&r, 1, 1);
    if (PtInRect(&r, POINT{x, y})) {
      InflateRect(&r, -1, -1);
      *pFlags = dwCurrent | HitTestHandles(r, x, y);
      *pRect = r;
      return true;
    }
  } else if (PtInRect(&r, POINT{x, y})) {
    *pFlags = dwOther;
    *pRect = r;
    return true;
  }
  *pFlags = 0;
  *pRect = RECT{};
  return false;
}

// A miss is kNoArea because 0 and negative numbers are valid windows here; for sub-areas, numbered
// from 1, -1 is enough. In the flags, 0x1 marks an area and 0x2 the current one, 0x8 a sub-area
// and 0x10 the current one, so 0x1A is 0x10 + 0x8 + 0x2.
int32_t SDKPrevImgC::HitTestWindow(int x, int y, int32_t w, uint32_t* pFlags, RECT* pRect) {
  return HitTestRect(AreaClientRect(w), x, y, w == m_lWindow, 0x3, 0x1, pFlags, pRect) ? w : kNoArea;
}

int32_t SDKPrevImgC::HitTestSubWindow(int x, int y, int32_t w, int32_t s, uint32_t* pFlags, RECT* pRect) {
  return HitTestRect(SubAreaClientRect(w, s), x, y, s == m_lSubWindow, 0x1A, 0x8, pFlags, pRect) ? s : -1;
}

// Looks at the sub-areas of the current window in number order and takes the first border hit. The
// outputs are written on a hit alone, so callers can keep earlier values across a miss.
int32_t SDKPrevImgC::hitTestSubWindowBorder(int x, int y, uint32_t* pFlags, RECT* pRect, int32_t* pWindow) {
  SDKDriverBaseC* d = Driver();
  try {
    AreaGuard guard(d, !SingleWindow());
    const int32_t w = m_lWindow;
    Select(w, 0);
    const int32_t n = Long(d, StdTagSubWindowCount);
    if (n > 1) {
      for (int32_t i = 1; i <= n; ++i) {
        const RECT r = SubAreaClientRect(w, i);
        if (const uint32_t border = HitTestBorders(r, x, y)) {
          *pFlags = border | (i == m_lSubWindow ? 0x1A : 0xA);
          *pRect = r;
          *pWindow = w;
          return i;
        }
      }
    }
  } catch (int32_t code) {
    ShowAreaError(code, "hitTestSubWindowBorder");
  }
  return -1;
}

// Prefers a handle of the current sub-area, then any sub-area's border, then the inside of the
// current one, and last the smallest sub-area under the pointer. A driver error is shown and
// counts as a miss, -1.
int32_t SDKPrevImgC::hitTestSubWindows(int x, int y, uint32_t* pFlags, RECT* pRect, int32_t* pWindow) {
  if (SingleWindow()) return -1;
  SDKDriverBaseC* d = Driver();
  try {
    if (m_lSubWindow > 0) {
      uint32_t flags = 0;
      RECT r{};
      if (HitTestSubWindow(x, y, m_lWindow, m_lSubWindow, &flags, &r) != -1) {
        *pWindow = m_lWindow;
        // These bits are the handles. Without one, a border of another sub-area lying over the
        // current one still gets the hit.
        if (!(flags & 0xFF00)) {
          const int32_t border = hitTestSubWindowBorder(x, y, pFlags, pRect, pWindow);
          if (border != -1) return border;
        }
        *pFlags = flags;
        *pRect = r;
        return m_lSubWindow;
      }
    }
    const int32_t border = hitTestSubWindowBorder(x, y, pFlags, pRect, pWindow);
    if (border != -1) return border;
    AreaGuard guard(d, true);
    Select(m_lWindow, 0);
    const int32_t n = Long(d, StdTagSubWindowCount);
    if (n > 1) {
      int32_t best = -1;
      for (int32_t i = 1; i <= n; ++i) {
        uint32_t flags = 0;
        RECT r{};
        if (HitTestSubWindow(x, y, m_lWindow, i, &flags, &r) == -1) continue;
        // The test on best comes first because *pRect holds no candidate until then. The strict
        // comparison lets the lower number win between equals.
        if (best == -1 || HalfPerimeter(r) < HalfPerimeter(*pRect)) {
          best = i;
          *pFlags = flags;
          *pRect = r;
          *pWindow = m_lWindow;
        }
      }
      return best;
    }
  } catch (int32_t code) {
    ShowAreaError(code, "hitTest");
  }
  return -1;
}

// Tests from the most specific target to the least: handles of the current area and sub-area,
// border of the current area, borders of the other areas and the sub-areas, inside of the current
// area, and last the smallest area under the pointer. So a small target stays reachable inside a
// larger area. A miss gives kNoArea with the flags cleared.
int32_t SDKPrevImgC::hitTest(int x, int y, uint32_t* pFlags, RECT* pRect, int32_t* pSubWindow) {
  *pFlags = 0;
  *pRect = RECT{};
  *pSubWindow = 0;
  // In mode 7 the arrow keys move a colour pick point, and no area is looked for.
  if (m_lMode == 7) return 0;
  SDKDriverBaseC* d = Driver();
  const bool single = SingleWindow();
  const int32_t w = single ? 0 : m_lWindow;
  int32_t found = kNoArea;
  try {
    const int32_t front = single ? 0 : Long(d, StdTagWindowCountFront);
    const int32_t back = single ? 0 : Long(d, StdTagWindowCountBack);
    const RECT area = AreaClientRect(w);
    if (const uint32_t handle = HitTestHandles(area, x, y)) {
      *pFlags = handle | 0x3;
      *pRect = area;
      return w;
    }
    if (!single && m_lSubWindow > 0) {
      const RECT sub = SubAreaClientRect(w, m_lSubWindow);
      if (const uint32_t handle = HitTestHandles(sub, x, y)) {
        *pFlags = handle | 0x1A;
        *pRect = sub;
        return w;
      }
    }
    if (const uint32_t border = HitTestBorders(area, x, y)) {
      *pFlags = border | 0x3;
      *pRect = area;
      return w;
    }
    if (!single) {
      for (int32_t side : {1, -1}) {
        const int32_t count = side > 0 ? front : back;
        for (int32_t i = 1; i <= count; ++i) {
          const RECT r = AreaClientRect(side * i);
          if (const uint32_t border = HitTestBorders(r, x, y)) {
            *pFlags = border | 0x1 | (side * i == m_lWindow ? 0x2 : 0);
            *pRect = r;
            return side * i;
          }
        }
      }
      int32_t window = 0;
      const int32_t sub = hitTestSubWindowBorder(x, y, pFlags, pRect, &window);
      if (sub != -1) {
        *pSubWindow = sub;
        return window;
      }
    }
    if ((found = HitTestWindow(x, y, w, pFlags, pRect)) != kNoArea) return found;
    if (!single) {
      for (int32_t side : {1, -1}) {
        const int32_t count = side > 0 ? front : back;
        for (int32_t i = 1; i <= count; ++i) {
          // HitTestWindow clears its outputs on a miss, so each try gets its own; otherwise a
          // later miss would wipe the best hit so far.
          uint32_t flags = 0;
          RECT r{};
          if (HitTestWindow(x, y, side * i, &flags, &r) == kNoArea) continue;
          // Unlike in hitTestSubWindows, equals go to the later one, so a back window wins over a
          // front window of the same size.
          if (found == kNoArea || HalfPerimeter(r) <= HalfPerimeter(*pRect)) {
            found = side * i;
            *pFlags = flags;
            *pRect = r;
          }
        }
      }
    }
  } catch (int32_t code) {
    ShowAreaError(code, "hitTest");
  }
  if (found == kNoArea) *pFlags = 0;
  return found;
}

// Expects the flags of a hit test. Opposite corners share a diagonal cursor, and opposite edges
// share a straight one.
HCURSOR SDKPrevImgC::SetAreaCursor(uint32_t dwFlags) {
  SDKDriverBaseC* d = Driver();
  HCURSOR cursor = nullptr;
  if (dwFlags & 0x100000) cursor = LoadCursor(SDKGetModuleInstance(), "CURSOR_DROPPER");
  // Also entered when the dropper resource could not be loaded, so the pointer still gets a
  // cursor.
  if (!cursor) {
    if (d && (d->m_dwDialogFlags & kAreasLocked)) {
      cursor = LoadCursor(nullptr, IDC_ARROW);
    } else if ((dwFlags & 0xFFF00) == 0) {
      cursor = LoadCursor(nullptr, (dwFlags & 0x2) ? IDC_SIZEALL : IDC_ARROW);
    } else if (dwFlags & (0x100 | 0x400)) {
      cursor = LoadCursor(nullptr, IDC_SIZENWSE);
    } else if (dwFlags & (0x200 | 0x800)) {
      cursor = LoadCursor(nullptr, IDC_SIZENESW);
    } else if (dwFlags & (0x1000 | 0x4000)) {
      cursor = LoadCursor(nullptr, IDC_SIZEWE);
    } else if (dwFlags & (0x2000 | 0x8000)) {
      cursor = LoadCursor(nullptr, IDC_SIZENS);
    } else if ((dwFlags & 0x12) == 0x12) {
      return nullptr;  // a border of the current sub-area keeps the cursor
    } else {
      cursor = LoadCursor(nullptr, IDC_UPARROW);
    }
  }
  SetCursor(cursor);
  return cursor;
}
