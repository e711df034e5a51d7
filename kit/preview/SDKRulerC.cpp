// SDKRulerC: the rulers beside the preview image.
#include "kit/preview/SDKRulerC.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/text.h"

namespace {

// Draws a ruler's scale and its moving marks for the preview image. A paint takes the extent from
// the client area, works out the pixels per unit from the image window's width and the page, picks
// a graduation level from the unit's table and then draws ticks and labels. The figures it used
// are kept, and Refresh compares them with the current ones to decide on a repaint. Marks are XOR
// lines on top of the scale, so the stored positions must match what is on the screen.
struct RulerLevel {
  // Sub-units in one unit. With divisor 4 and steps {40, 20, 4, 2, 1}, a label comes every 40 / 4
  // = 10 units and the smallest tick every quarter.
  int32_t divisor;
  int count;
  // Each used step must be a multiple of the last one, since DrawScale walks in that stride, and
  // the first a multiple of the divisor, so that labels are whole numbers.
  int32_t steps[6];  // sub-units, largest (the label step) first
  int32_t ticks[6];  // tick lengths in pixels
};

// Per unit, in table order; the choice runs from the last level up.
constexpr RulerLevel kInches[] = {
    {1, 3, {1000, 500, 100}, {16, 6, 3}},
    {1, 3, {100, 50, 5}, {16, 6, 3}},
    {1, 3, {10, 5, 1}, {16, 6, 3}},
    {2, 4, {20, 10, 2, 1}, {16, 6, 4, 2}},
    {4, 5, {40, 20, 4, 2, 1}, {16, 9, 6, 4, 2}},
    {8, 4, {8, 4, 2, 1}, {16, 6, 4, 2}},
    {16, 5, {16, 8, 4, 2, 1}, {16, 8, 6, 4, 2}},
    {32, 6, {32, 16, 8, 4, 2, 1}, {16, 10, 8, 6, 4, 2}},
    {64, 6, {64, 32, 16, 8, 4, 1}, {16, 10, 8, 6, 4, 2}},
};
constexpr RulerLevel kCentimetres[] = {
    {1, 3, {1000, 500, 100}, {16, 6, 3}},
    {1, 4, {100, 50, 10, 5}, {16, 6, 4, 2}},
    {1, 3, {10, 5, 1}, {16, 6, 3}},
    {2, 4, {20, 10, 2, 1}, {16, 9, 6, 3}},
    {10, 3, {10, 5, 1}, {16, 6, 3}},
    {20, 4, {20, 10, 2, 1}, {16, 12, 6, 3}},
    {100, 5, {100, 50, 10, 5, 1}, {16, 12, 9, 6, 3}},
};
constexpr RulerLevel kPoints[] = {
    {12, 3, {110592, 13824, 1728}, {16, 6, 3}},
    {12, 3, {13824, 1728, 432}, {16, 6, 3}},
    {144, 3, {1728, 144, 72}, {16, 6, 3}},
    {12, 3, {1728, 864, 144}, {16, 6, 3}},
    {24, 3, {144, 24, 12}, {16, 6, 3}},
    {144, 4, {144, 72, 24, 12}, {16, 9, 6, 3}},
};
constexpr RulerLevel kPixels[] = {
    {1, 3, {100000, 50000, 10000}, {16, 6, 3}},
    {1, 4, {10000, 5000, 1000, 500}, {16, 12, 6, 3}},
    {1, 4, {1000, 500, 100, 50}, {16, 12, 6, 3}},
    {1, 4, {1000, 500, 100, 50}, {16, 12, 6, 3}},
    {1, 3, {100, 50, 10}, {16, 6, 3}},
    {1, 3, {10, 5, 1}, {16, 6, 3}},
};

struct RulerTable {
  const RulerLevel* levels;
  int count;
};

// Unit 0, which DrawScale uses when the tag is missing, falls to the pixel table.
RulerTable TableOf(int32_t lUnits) {
  switch (lUnits) {
    case 1: return {kInches, static_cast<int>(std::size(kInches))};
    case 2: return {kCentimetres, static_cast<int>(std::size(kCentimetres))};
    case 3: return {kPoints, static_cast<int>(std::size(kPoints))};
    default: return {kPixels, static_cast<int>(std::size(kPixels))};
  }
}

// Ticks run from this coordinate towards 0; a 16-pixel tick ends at 6.
constexpr int kTickBase = 22;

}  // namespace

SDKRulerC::~SDKRulerC() {
  // The window may outlive the ruler; with its user data cleared, WndProc finds no object and
  // leaves the message to DefWindowProc.
  if (m_hwnd && IsWindow(m_hwnd)) SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
}

// Returns the finest level whose labels and ticks have room. With 96 pixels per inch and an end at
// 800 the largest label has one digit, needing 11 pixels: level 8 fails with 1.5 pixels per
// smallest tick, level 7 passes with 3. Level 0 is the untested fallback.
int SDKRulerC::ChooseLevel(int32_t lUnits, double s, int32_t lExtentEnd) {
  const RulerTable table = TableOf(lUnits);
  const int64_t n = s > 0 ? static_cast<int64_t>(lExtentEnd / s) : 0;
  int digits = 1;
  for (int64_t v = n < 0 ? -n : n; v >= 10; v /= 10) ++digits;
  for (int level = table.count - 1; level > 0; --level) {
    const RulerLevel& l = table.levels[level];
    const double f = s / l.divisor;
    if (static_cast<int64_t>(l.steps[0] * f) >= digits * 9 + 2 && l.steps[l.count - 1] * f >= 2.0) return level;
  }
  return 0;
}

int32_t SDKRulerC::LabelStep(int32_t lUnits, int iLevel) { return TableOf(lUnits).levels[iLevel].steps[0]; }
int32_t SDKRulerC::Divisor(int32_t lUnits, int iLevel) { return TableOf(lUnits).levels[iLevel].divisor; }

int32_t SDKRulerC::ImageClientWidth() const {
  RECT rc{};
  if (m_pOwner && m_pOwner->m_hImageWnd) GetClientRect(m_pOwner->m_hImageWnd, &rc);
  return rc.right - rc.left;
}

double SDKRulerC::PixelsPerInch() const {
  if (!m_pOwner || m_pOwner->m_lPageWidth == 0) return 0;
  const SDKRatC& res = m_pOwner->m_XResolution;
  if (res.GetDenominator() == 0) return 0;
  // A 2550-pixel page at 300/1 in an 850-pixel window gives 850 * 300 / 2550 = 100. Both rulers
  // use this horizontal figure.
  return static_cast<double>(ImageClientWidth()) * res.GetNumerator() / res.GetDenominator() /
         static_cast<double>(static_cast<uint32_t>(m_pOwner->m_lPageWidth));
}

void SDKRulerC::Refresh() {
  SDKDriverBaseC* driver = m_pOwner ? m_pOwner->m_pDriver : nullptr;
  if (!driver || !m_hwnd) return;
  try {
    auto longOf = [driver](SDKStdTag tag) {
      SDKTagBaseC* t = driver->StdTag(tag);
      return t ? t->GetLong(0) : 0;
    };
    RECT rc{};
    GetClientRect(m_hwnd, &rc);
    const int32_t start = m_bHorizontal ? rc.left : rc.top;
    const int32_t end = m_bHorizontal ? rc.right : rc.bottom;
    // These members hold what the last paint used, so an unchanged ruler is not repainted.
    if (longOf(StdTagUnits) != m_lUnits || longOf(StdTagImageWidth) != m_lPageWidth ||
        longOf(StdTagImageLength) != m_lPageLength || start != m_lExtentStart || end != m_lExtentEnd)
      InvalidateRect(m_hwnd, nullptr, TRUE);
  } catch (int32_t code) {
    SDKShowErrorBox(driver, code);
  }
}

void SDKRulerC::DrawMarkLine(HDC dc, int32_t lPosition) {
  // Positions outside the extent, such as -1 for no mark, draw nothing.
  if (lPosition + m_lExtentStart < m_lExtentStart || lPosition + m_lExtentStart > m_lExtentEnd) return;
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  // A dashed pen; with the device context's opaque background its gaps are inverted as well, so
  // the mark shows as one line.
  HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, pen);
  // XOR with white inverts the pixels, so a second call at the same position removes the line.
  const int previous = SetROP2(dc, R2_XORPEN);
  if (m_bHorizontal) {
    MoveToEx(dc, lPosition, 0, nullptr);
    // LineTo leaves out its end point, so the mark stops short of the dark edge line that Paint
    // draws at bottom - 1.
    LineTo(dc, lPosition, rc.bottom - 2);
  } else {
    MoveToEx(dc, 0, lPosition, nullptr);
    LineTo(dc, rc.right - 2, lPosition);
  }
  SetROP2(dc, previous);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void SDKRulerC::MovePositionMarker(int x, int y) {
  if (!m_hwnd) return;
  const int32_t position = (m_bHorizontal ? x : y) - 1;
  HDC dc = GetDC(m_hwnd);
  // The old marker is erased by drawing it again; a negative position means none is shown.
  if (m_lMarker >= 0) DrawMarkLine(dc, m_lMarker);
  if (position >= 0) DrawMarkLine(dc, position);
  m_lMarker = position;
  ReleaseDC(m_hwnd, dc);
}

void SDKRulerC::SetSelectionMarks(const RECT* pRect) {
  if (!m_hwnd) return;
  const RECT next = pRect ? *pRect : RECT{-1, -1, -1, -1};
  const int32_t oldEdges[2] = {m_bHorizontal ? m_rcSelection.left : m_rcSelection.top,
                               m_bHorizontal ? m_rcSelection.right : m_rcSelection.bottom};
  const int32_t newEdges[2] = {m_bHorizontal ? next.left : next.top, m_bHorizontal ? next.right : next.bottom};
  HDC dc = GetDC(m_hwnd);
  // An edge that stays is left alone, as a second XOR would erase it: from 10..50 to 10..80 the
  // line at 50 goes and the one at 80 comes.
  if (oldEdges[0] != -1)
    for (int i = 0; i < 2; ++i)
      if (oldEdges[i] != newEdges[i]) DrawMarkLine(dc, oldEdges[i]);
  if (newEdges[0] != -1)
    for (int i = 0; i < 2; ++i)
      if (newEdges[i] != oldEdges[i]) DrawMarkLine(dc, newEdges[i]);
  m_rcSelection = next;
  ReleaseDC(m_hwnd, dc);
}

void SDKRulerC::Paint(HDC dc) {
  RECT rc{};
  GetClientRect(m_hwnd, &rc);
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN dark = CreatePen(PS_SOLID, 1, RGB(0x40, 0x40, 0x40));
  HGDIOBJ old = SelectObject(dc, white);
  SetROP2(dc, R2_COPYPEN);
  if (m_bHorizontal) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, rc.right, 0);
    SelectObject(dc, dark);
    MoveToEx(dc, 0, rc.bottom - 1, nullptr);
    LineTo(dc, rc.right, rc.bottom - 1);
    m_lExtentStart = rc.left;
    m_lExtentEnd = rc.right;
  } else {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 0, rc.bottom);
    SelectObject(dc, dark);
    MoveToEx(dc, rc.right - 1, 0, nullptr);
    LineTo(dc, rc.right - 1, rc.bottom);
    m_lExtentStart = rc.top;
    m_lExtentEnd = rc.bottom;
  }
  // DrawScale reads the extent, so it must be set above.
  DrawScale(dc);
  // The marker is forgotten, so the next move draws its line without first inverting the old
  // place.
  m_lMarker = -1;
  const RECT marks = m_rcSelection;
  // With the stored selection emptied, SetSelectionMarks sees both edges as new and draws them;
  // otherwise equal edges would be skipped.
  m_rcSelection = RECT{-1, -1, -1, -1};
  SetSelectionMarks(&marks);
  SelectObject(dc, old);
  DeleteObject(white);
  DeleteObject(dark);
}

void SDKRulerC::DrawScale(HDC dc) {
  SDKDriverBaseC* driver = m_pOwner ? m_pOwner->m_pDriver : nullptr;
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  SDKTagBaseC* units = driver ? driver->StdTag(StdTagUnits) : nullptr;
  m_lUnits = units ? units->GetLong(0) : 0;
  m_lPageWidth = m_pOwner ? m_pOwner->m_lPageWidth : 0;
  m_lPageLength = m_pOwner ? m_pOwner->m_lPageLength : 0;
  const double ppi = PixelsPerInch();
  double s = 0;
  switch (m_lUnits) {
    case 1: s = ppi; break;
    case 2: s = ppi / 2.540005; break;
    case 3: s = ppi / 72.25433526; break;
    default: s = m_lPageWidth ? static_cast<double>(ImageClientWidth()) / static_cast<uint32_t>(m_lPageWidth) : 0;
  }
  // A scale of 0, as without an owner or a page width, leaves the ruler without ticks.
  if (s > 0 && std::isfinite(s)) {
    const RulerTable table = TableOf(m_lUnits);
    const RulerLevel& l = table.levels[ChooseLevel(m_lUnits, s, m_lExtentEnd)];
    const double f = s / l.divisor;
    const int32_t last = l.steps[l.count - 1];
    int64_t k = static_cast<int64_t>(m_lExtentStart / f);
    // Rounds up to a multiple of the smallest step, for example 7 to 10 with a step of 5, so the
    // remainder tests below hit the larger steps.
    k = (k + last - 1) / last * last;
    double p = static_cast<double>(k) * f;
    const double q = last * f;
    for (; p <= m_lExtentEnd; p += q, k += last) {
      const int32_t x = static_cast<int32_t>(p + 0.5);
      if (x < m_lExtentStart || x >= m_lExtentEnd) continue;
      // Finds the largest step that divides k: with {32, 16, 8, 4, 2, 1}, k = 48 stops at 16 and
      // takes the second tick length.
      int step = 0;
      while (step < l.count - 1 && k % l.steps[step] != 0) ++step;
      const int32_t tick = l.ticks[step];
      const int32_t at = x - m_lExtentStart;
      if (x != m_lExtentStart) {
        if (m_bHorizontal) {
          MoveToEx(dc, at, kTickBase, nullptr);
          LineTo(dc, at, kTickBase - tick);
        } else {
          MoveToEx(dc, kTickBase, at, nullptr);
          LineTo(dc, kTickBase - tick, at);
        }
      }
      if (step != 0) continue;
      const std::string label = std::to_string(std::llabs(k) / l.divisor);
      if (m_bHorizontal) {
        int pen = x - 4;
        for (char digit : label) {
          // Digits advance 6 pixels, but 4 after a 1, which is drawn one pixel further left.
          pen += 6;
          TextOut(dc, pen - m_lExtentStart - (digit == '1' ? 1 : 0), 0, &digit, 1);
          if (digit == '1') pen -= 2;
        }
      } else {
        const int h = tm.tmHeight - 3;
        const int n = static_cast<int>(label.size());
        // The most significant digit at the tick, the number reading downward.
        for (int i = 0; i < n; ++i) TextOut(dc, 3, at + i * h, &label[static_cast<size_t>(i)], 1);
      }
    }
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
}

LRESULT SDKRulerC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* ruler = reinterpret_cast<SDKRulerC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        ruler = static_cast<SDKRulerC*>(create->lpCreateParams);
        if (ruler) {
          SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ruler));
          ruler->m_hwnd = hwnd;
          // The shape at creation fixes the direction: wider than tall is horizontal.
          ruler->m_bHorizontal = create->cx > create->cy;
        }
        break;
      }
      case WM_PAINT:
        if (!ruler) break;
        {
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(hwnd, &ps);
          ruler->Paint(dc);
          EndPaint(hwnd, &ps);
        }
        return 0;
      default:
        break;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(ruler && ruler->m_pOwner ? ruler->m_pOwner->m_pDriver : nullptr, code);
  }
  return DefWindowProc(hwnd, uMsg, wParam, lParam);
}
