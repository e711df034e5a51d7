/*
 * Paints the small sun and contrast symbols as overlays. NewSliderGlyph picks a class by type, and
 * each class's OnPaint passes only its proportions or colours to one of two shared painters. Both
 * first fill the area with the button colour and then scale the symbol to the window's smaller
 * side.
 */
#include "classlib/SliderGlyphs.h"

#include <algorithm>

#include "classlib/GdiObjects.h"

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kGrey = 0x808080;
constexpr COLORREF kLightGrey = 0xC0C0C0;
constexpr COLORREF kWhite = 0xFFFFFF;

// A sun in the overlay's area: a glyph square of side s (odd) centred in the smaller side, eight
// rays from its edges and corners, and a disc of radius s / radiusDivisor in the middle.
void PaintSun(CSubclassWnd& overlay, HWND window, int sizeSixteenths, int radiusDivisor, COLORREF discColour) {
  RECT area;
  overlay.GetClientArea(area, nullptr);
  CGdiPaintDC dc(window);
  dc.DrawRect(area, GetSysColor(COLOR_BTNFACE));

  const int m = std::min(area.right - area.left, area.bottom - area.top);
  // The last bit is set to make s odd, which gives the square a middle pixel. For m = 101 and 15
  // sixteenths, s is 95, o is 3 and c is 50.
  const int s = ((m + 1) * sizeSixteenths / 16) | 1;
  const int o = (m - s) / 2;
  const int c = o + s / 2;
  const int e = o + s - 1;
  const int k5 = s / 5, k6 = s / 6;
  const struct {
    int x, y, dx, dy;
  } rays[] = {
      {c, 0, 0, k5},             {c, e, 0, -k5},           {0, c, k5, 0},       {e, c, -k5, 0},
      {e - k6, k6, -k6, k6},     {e - k6, e - k6, -k6, -k6}, {k6, e - k6, k6, -k6}, {k6, k6, k6, k6},
  };

  // Rounded up so that the pen is at least one pixel wide; s = 95 gives 3.
  CGdiPen pen(PS_SOLID, (s + 31) / 32, kBlack);
  dc.SelectPen(pen);
  for (const auto& ray : rays) {
    MoveToEx(dc.GetDC(), ray.x, ray.y, nullptr);
    LineTo(dc.GetDC(), ray.x + ray.dx, ray.y + ray.dy);
  }
  CGdiBrush disc(BS_SOLID, discColour, 0);
  dc.SelectBrush(disc);
  const int r = s / radiusDivisor;
  // Ellipse leaves out its right and bottom edges, so the added 1 centres the disc on c.
  Ellipse(dc.GetDC(), c - r, c - r, c + r + 1, c + r + 1);
}

struct ContrastColours {
  COLORREF discPen, discFill;    // the whole disc
  COLORREF chordPen, chordFill;  // its right half
};

// A contrast disc in the overlay's client rectangle: the disc, its right half over it, and a
// black outline around both.
void PaintContrast(CSubclassWnd& overlay, HWND window, const ContrastColours& colours) {
  RECT area;
  overlay.GetClientArea(area, nullptr);
  CGdiPaintDC dc(window);
  dc.DrawRect(area, GetSysColor(COLOR_BTNFACE));

  RECT client{};
  GetClientRect(window, &client);
  const int m = std::min(client.right - client.left, client.bottom - client.top);
  // Three quarters of the side: m = 100 gives d = 75, o = 12, the dividing line x = 50 and a pen
  // of 3.
  const int d = m * 12 / 16;
  const int o = (m - d) / 2;
  const int x = o + (d + 1) / 2;
  const int p = (d + 31) / 32;
  HDC hdc = dc.GetDC();

  {
    CGdiPen pen(PS_SOLID, p, colours.discPen);
    CGdiBrush brush(BS_SOLID, colours.discFill, 0);
    dc.SelectPenAndBrush(pen, brush);
    Ellipse(hdc, o, o, o + d, o + d);
  }
  {
    CGdiPen pen(PS_SOLID, p, colours.chordPen);
    CGdiBrush brush(BS_SOLID, colours.chordFill, 0);
    dc.SelectPenAndBrush(pen, brush);
    // Arcs run counterclockwise by default, so going from the bottom point to the top one encloses
    // the right half; swapping the points would fill the left.
    Chord(hdc, o, o, o + d, o + d, x, o + d, x, o);
  }
  CGdiPen pen(PS_SOLID, p, kBlack);
  // The hollow brush keeps this last ellipse from painting over both halves.
  CGdiBrush hollow(BS_HOLLOW, 0, 0);
  dc.SelectPenAndBrush(pen, hollow);
  Ellipse(hdc, o, o, o + d, o + d);
}

}  // namespace

void CBrightGlyphWnd::OnPaint(HWND window, WPARAM, LPARAM) { PaintSun(*this, window, 15, 4, kWhite); }

void CDarkGlyphWnd::OnPaint(HWND window, WPARAM, LPARAM) { PaintSun(*this, window, 14, 6, kGrey); }

void CHighContrastGlyphWnd::OnPaint(HWND window, WPARAM, LPARAM) {
  PaintContrast(*this, window, {kBlack, kWhite, kBlack, kBlack});
}

void CLowContrastGlyphWnd::OnPaint(HWND window, WPARAM, LPARAM) {
  PaintContrast(*this, window, {kLightGrey, kLightGrey, kGrey, kGrey});
}

// An unknown type gives null. The objects come from new because RemoveOverlay frees them with
// delete.
CSubclassWnd* NewSliderGlyph(int type) {
  switch (type) {
    case kGlyphBrightSun: return new CBrightGlyphWnd;
    case kGlyphDarkSun: return new CDarkGlyphWnd;
    case kGlyphHighContrast: return new CHighContrastGlyphWnd;
    case kGlyphLowContrast: return new CLowContrastGlyphWnd;
  }
  return nullptr;
}
