// SDKPrevImgC: the area layer drawn over the preview image (frames, labels, handles, sub-areas,
// the rubber band, the grey veil) and the pick cross.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/base/SDKTexts.h"
#include "kit/preview/SDKGrayHaze.h"
#include "SDKPrevImgAreas.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKPreviewC.h"
#include "platform/ui/paint.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

using namespace sdkprevimg;

namespace {

// COLORREF keeps its bytes as 0x00BBGGRR, so 0xFF8000 is blue 255, green 128, red 0, and
// kSubLabelColour below is pure blue rather than red.
constexpr COLORREF kSubAreaColour = 0xFF8000;
constexpr COLORREF kHandleColour = 0x404040;
constexpr COLORREF kSubLabelColour = 0xFF0000;
constexpr size_t kAreaLabelSize = 84;
constexpr size_t kSubLabelSize = 100;

// The setting's value text, cut to the buffer; a text of blanks only counts as none.
void ValueText(SDKTagBaseC* tag, char* buffer, size_t size) {
  // Cleared before the early return, so callers can test the first character even when there is no
  // tag or no text.
  buffer[0] = '\0';
  const char* text = tag ? tag->GetValueText(0, 0) : nullptr;
  if (!text) return;
  SDKCopyText(buffer, text, size);
  const bool blank = std::all_of(buffer, buffer + std::strlen(buffer), [](char c) { return c == ' '; });
  if (blank) buffer[0] = '\0';
}

// Appends text to a fixed buffer, cut where the buffer ends.
void AppendText(char* buffer, size_t size, const char* text) {
  // Needs room for at least one character and the terminator: with 99 characters in a 100-byte
  // buffer nothing is added.
  const size_t used = std::strlen(buffer);
  if (used + 1 < size) SDKCopyText(buffer + used, text, size - used);
}

// Measures in the font now selected into dc, so the label font must be selected before the call.
int TextWidth(HDC dc, const char* text) {
  SIZE size{};
  GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
  return size.cx;
}

// Sorts the corners so that a drag up or to the left still gives a proper rectangle: (50,40) to
// (20,60) becomes {20,40,50,60}.
RECT Normalised(int x0, int y0, int x1, int y1) {
  return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

// Paints the other areas, then the current one, then the rubber band, and lays the veils last.
// Drags are also completed from here, because paintWindow and paintNewWindow act on the release
// that MouseUp has only noted.
void SDKPrevImgC::paintWindows(HDC dc, const RECT& rcClient) {
  SDKDriverBaseC* d = Driver();
  if (!d) return;
  const bool single = SingleWindow();
  // Client rectangles in paint order. The current area must be the last entry, as the veil code
  // below takes drawn.back() for the part to keep clear.
  std::vector<RECT> drawn;
  // Every area's page rectangle is read once for this paint (a selection is dear to the driver).
  m_PaintRects.clear();
  m_bPaintRects = true;
  // Switches the rectangle cache off on every way out, including an exception. A cache left on
  // would hand later callers of PaintAreaRect outdated rectangles.
  struct CacheOff {
    SDKPrevImgC& image;
    ~CacheOff() {
      image.m_bPaintRects = false;
      image.m_PaintRects.clear();
    }
  } cacheOff{*this};
  try {
    {
      AreaGuard guard(d, !single);
      if (!single) {
        // Front areas are numbered 1 to front, back areas -1 to -back. With two front areas, one
        // back area and area 2 current, the order is 1, -1, 2.
        const int32_t front = Long(d, StdTagWindowCountFront), back = Long(d, StdTagWindowCountBack);
        for (int32_t i = 1; i <= front; ++i)
          if (i != m_lWindow) drawn.push_back(paintWindow(dc, rcClient, i));
        for (int32_t i = 1; i <= back; ++i)
          if (-i != m_lWindow) drawn.push_back(paintWindow(dc, rcClient, -i));
      }
      // Painted last so that its frame and handles lie on top of its neighbours.
      drawn.push_back(paintWindow(dc, rcClient, m_lWindow));
    }
    // Mode 3 is the drawing of a new area. It stays inside the try because on release it also
    // writes settings, and an error code thrown there is to end in the same handler.
    if (m_lMode == 3) paintNewWindow(dc);
  } catch (int32_t code) {
    ShowAreaError(code, "paintWindows");
    return;
  }
  // The current area stays clear; every other area drawn gets its own veil first.
  OutGrayHaze out(&d->m_GrayHaze, dc, rcClient, drawn.back());
  out.MakeClipWindow();
  // Stops before the last entry, the current area; with a single entry no inner veil is drawn.
  for (size_t i = 0; i + 1 < drawn.size(); ++i) {
    InGrayHaze veil(&d->m_GrayHaze, static_cast<int32_t>(i), dc, rcClient, drawn[i]);
    veil.Step();
  }
  out.Step();
}

// Looks the area up in this paint's list and reads it from the driver only the first time. A
// change made to an area during the paint therefore shows up here only in the next one. Outside
// paintWindows each call reads afresh.
RECT SDKPrevImgC::PaintAreaRect(int32_t w) {
  if (!m_bPaintRects) return GetAreaRect(w, 0);
  for (const auto& [area, rect] : m_PaintRects)
    if (area == w) return rect;
  const RECT r = GetAreaRect(w, 0);
  m_PaintRects.emplace_back(w, r);
  return r;
}

RECT SDKPrevImgC::paintWindow(HDC dc, const RECT& /*rcClient*/, int32_t w) {
  SDKDriverBaseC* d = Driver();
  const bool single = SingleWindow();
  const RECT r = PaintAreaRect(w);
  m_rcLastArea = r;
  // With area 0 current, area 1 is not drawn, and area -1 is left out too when its rectangle
  // matches that of area 0. The caller still gets an empty rectangle for its list.
  if (m_lWindow == 0 && (w == 1 || (w == -1 && SameArea(r, PaintAreaRect(0))))) return RECT{};
  const RECT c = PageToClient(r);
  const int previousMix = SetROP2(dc, R2_COPYPEN);
  HGDIOBJ oldPen = SelectObject(dc, m_hFramePen ? static_cast<HGDIOBJ>(m_hFramePen) : GetStockObject(BLACK_PEN));
  // The hollow brush leaves the image inside the frame visible.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, c.left, c.top, c.right, c.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SetROP2(dc, previousMix);
  if (w == m_lWindow) {
    // The ruler marks follow the area only while no sub-area is selected; otherwise paintSubWindow
    // sets them for the sub-area.
    paintHandles(dc, c, m_lSubWindow <= 0);
    // A finished move or resize is closed here, in the first paint after the button was released.
    if (m_lMode == 1) EndMove(w);
    if (m_lMode == 2) EndResize(w);
  }
  if (m_hLabelFont && !single) {
    HGDIOBJ oldFont = SelectObject(dc, m_hLabelFont);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int x = c.left + tm.tmAveCharWidth / 2 + 2;
    int y = c.top + tm.tmExternalLeading;
    auto startsAt = [&](int32_t other) {
      const RECT o = PaintAreaRect(other);
      return o.left == r.left && o.top == r.top;
    };
    // Back labels go on a second line so they don't cover front labels. Area -1 stays on the first
    // line unless it shares its top left corner with area 1.
    if (w < 0 && (w != -1 || startsAt(1))) y += tm.tmHeight + tm.tmExternalLeading;
    // Areas of the same side with a smaller number (area 0 has none).
    const int32_t step = w > 0 ? 1 : -1;
    // Each lower-numbered area with the same corner pushes the label four characters right: for
    // area 3 over 1 and 2, at an average width of 6, that is 48 pixels. The test for w != 0 is
    // needed, since counting down from -1 would never reach 0.
    for (int32_t other = step; w != 0 && other != w; other += step)
      if (startsAt(other)) x += 4 * tm.tmAveCharWidth;
    char label[kAreaLabelSize];
    {
      AreaGuard guard(d, true);
      Select(w, 0);
      ValueText(Tag(d, StdTagWindow), label, sizeof(label));
    }
    if (label[0]) {
      // A text label can only widen the stored extent, whereas the numbered label below replaces
      // it, and only for the current area while it is being moved.
      m_lLabelExtent = std::max<int32_t>(m_lLabelExtent, TextWidth(dc, label) + 2 * tm.tmAveCharWidth);
    } else {
      // Numbered labels count from zero on each side: area 2 reads "F 1", area -3 reads "B 2".
      std::snprintf(label, sizeof(label), w > 0 ? "F %d" : "B %d", w > 0 ? w - 1 : -w - 1);
      if (m_lMode == 1 && w == m_lWindow) m_lLabelExtent = TextWidth(dc, label) + 2 * tm.tmAveCharWidth;
    }
    const int previousBk = SetBkMode(dc, TRANSPARENT);
    TextOut(dc, x, y, label, static_cast<int>(std::strlen(label)));
    SetBkMode(dc, previousBk);
    SelectObject(dc, oldFont);
  }
  if (w == m_lWindow && !single) paintSubWindows(dc, c, w);
  return c;
}

// Handles its own error codes, so a failing sub-area doesn't stop paintWindows from going on to
// the veils.
void SDKPrevImgC::paintSubWindows(HDC dc, const RECT& rcArea, int32_t w) {
  if (SingleWindow()) return;
  SDKDriverBaseC* d = Driver();
  try {
    AreaGuard guard(d, true);
    // The sub-area count is read with the area itself selected, not one of its sub-areas.
    Select(w, 0);
    const int32_t n = Long(d, StdTagSubWindowCount);
    for (int32_t s = 1; s <= n; ++s) paintSubWindow(dc, rcArea, w, s);
  } catch (int32_t code) {
    ShowAreaError(code, "paintSubWindows");
  }
}

void SDKPrevImgC::paintSubWindow(HDC dc, const RECT& rcArea, int32_t w, int32_t s) {
  SDKDriverBaseC* d = Driver();
  const RECT r = GetAreaRect(w, s);
  m_rcLastArea = r;
  RECT sub = PageToClient(r);
  // A sub-area's rectangle is relative to its area, so the area's client corner has to be added
  // before drawing.
  OffsetRect(&sub, rcArea.left, rcArea.top);
  // The first of two calls per paint. It may write the dragged position and change sub, so the
  // frame below is already drawn at the new place; the second call, after the frame, draws the
  // drag outline.
  if (m_lMode == 4) DragSubWindow(dc, rcArea, sub, w, s, false);
  HPEN pen = CreatePen(PS_SOLID, 3, kSubAreaColour);
  const int previousMix = SetROP2(dc, R2_COPYPEN);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, sub.left, sub.top, sub.right, sub.bottom);
  // The pen must be out of the device context before it is deleted further down.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SetROP2(dc, previousMix);
  DeleteObject(pen);
  if (s == m_lSubWindow && w == m_lWindow) paintHandles(dc, sub, true);
  if (m_lMode == 4) DragSubWindow(dc, rcArea, sub, w, s, true);
  if (!m_hLabelFont) return;
  HGDIOBJ oldFont = SelectObject(dc, m_hLabelFont);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  char area[kAreaLabelSize], part[kAreaLabelSize], label[kSubLabelSize];
  {
    AreaGuard guard(d, true);
    // The area's text is read with sub-area 0 selected and the part's text with s selected, hence
    // two selections.
    Select(w, 0);
    ValueText(Tag(d, StdTagWindow), area, sizeof(area));
    Select(w, s);
    ValueText(Tag(d, StdTagSubWindow), part, sizeof(part));
  }
  if (!area[0]) std::snprintf(area, sizeof(area), w > 0 ? "F %d" : "B %d", w > 0 ? w - 1 : -w - 1);
  if (!part[0]) std::snprintf(part, sizeof(part), "%d", s);
  label[0] = '\0';
  // Area 2 with sub-area 3 and no texts gives "F 1, 3". Two long texts can exceed the 100 bytes;
  // then the end of the part's text is lost and the area's text stays.
  for (const char* text : {static_cast<const char*>(area), ", ", static_cast<const char*>(part)})
    AppendText(label, sizeof(label), text);
  if (m_lMode == 4 && w == m_lWindow && s == m_lSubWindow)
    m_lSubLabelExtent = TextWidth(dc, label) + 2 * tm.tmAveCharWidth;
  const COLORREF previousColour = SetTextColor(dc, kSubLabelColour);
  const int previousBk = SetBkMode(dc, TRANSPARENT);
  TextOut(dc, sub.left + tm.tmAveCharWidth / 2 + 2, sub.top + tm.tmExternalLeading, label,
          static_cast<int>(std::strlen(label)));
  SetBkMode(dc, previousBk);
  SetTextColor(dc, previousColour);
  SelectObject(dc, oldFont);
}

// Draws eight filled squares, pen and brush having the same colour, and passes r to the rulers
// when bMarks is set.
void SDKPrevImgC::paintHandles(HDC dc, const RECT& r, bool bMarks) {
  HandleSquare squares[8];
  HandleSquares(r, squares);
  HPEN pen = CreatePen(PS_SOLID, 0, kHandleColour);
  HBRUSH brush = CreateSolidBrush(kHandleColour);
  const int previousMix = SetROP2(dc, R2_COPYPEN);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  for (const HandleSquare& h : squares) Rectangle(dc, h.rc.left, h.rc.top, h.rc.right, h.rc.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SetROP2(dc, previousMix);
  DeleteObject(brush);
  DeleteObject(pen);
  if (bMarks) RulerMarks(r);
}

// Runs in every paint of mode 3. Until the button is released it only draws the band; afterwards
// it turns the band into a new area, but leaves m_lWindow as it was.
void SDKPrevImgC::paintNewWindow(HDC dc) {
  SDKDriverBaseC* d = Driver();
  RECT client{};
  GetClientRect(m_hwnd, &client);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  const int x = std::clamp<int>(m_lCurX, 0, std::max<int>(client.right, 0));
  const int y = std::clamp<int>(m_lCurY, 0, std::max<int>(client.bottom, 0));
  const RECT band = Normalised(m_rcDragStart.left, m_rcDragStart.top, x, y);
  FrameRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RulerMarks(band);
  if (!m_bReleased) return;
  // The drag ends before the check below, so it is over even when no further area can be added.
  m_lMode = 0;
  ReleaseCapture();
  InvalidateRect(m_hwnd, nullptr, FALSE);
  const RECT p = ClientToPage(band, true);
  int32_t n = 0;
  if (!CanAddWindow(true, &n)) return;
  // The sign of n picks the side and its size is the new count: -3 sets the back count to 3. The
  // count is raised before the new area is selected and filled.
  SetLong(d, n < 0 ? StdTagWindowCountBack : StdTagWindowCountFront, n < 0 ? -n : n);
  {
    AreaGuard guard(d, true);
    Select(n, 0);
    SetLong(d, StdTagSubWindowCount, 0);
    SetAreaRect(p, n, 0, true);
  }
  d->UpdateControls(1);
}

// Only ends the drag, for the dragged area and after the release. The position needs no writing,
// because WriteDragStep has stored it at each step.
void SDKPrevImgC::EndMove(int32_t w) {
  if (w != m_lDragWindow || !m_bReleased) return;
  m_lMode = 0;
  ReleaseCapture();
  Driver()->UpdateControls(1);
}

void SDKPrevImgC::EndResize(int32_t w) { EndMove(w); }

// Called before and after the sub-area's frame is drawn. The first call stores the new position
// and moves rcSub; the second shows the outline and the ruler marks.
void SDKPrevImgC::DragSubWindow(HDC dc, const RECT& rcArea, RECT& rcSub, int32_t w, int32_t s, bool bAfter) {
  if (w != m_lDragWindow || s != m_lDragSubWindow) return;
  SDKDriverBaseC* d = Driver();
  // Both set to -1 means the pointer hasn't moved since StartDrag. Then only the pointer's
  // distance from the sub-area's corner is noted, so that it won't jump to the pointer.
  if (m_lPrevX == -1 && m_lPrevY == -1) {
    if (!bAfter) {
      m_lGrabX = m_lCurX - rcSub.left;
      m_lGrabY = m_lCurY - rcSub.top;
    }
    return;
  }
  const int aw = rcArea.right - rcArea.left, ah = rcArea.bottom - rcArea.top;
  const int sw = rcSub.right - rcSub.left, sh = rcSub.bottom - rcSub.top;
  // Keeps the sub-area inside its area. With the area at 100 and 200 wide, a sub-area 50 wide, a
  // grab distance of 10 and the pointer at 290, 180 is cut to 150, which is 250 in the window. If
  // the sub-area is wider than the area, 0 wins.
  const int left = std::max(0, std::min(m_lCurX - rcArea.left - m_lGrabX, aw - sw));
  const int top = std::max(0, std::min(m_lCurY - rcArea.top - m_lGrabY, ah - sh));
  RECT n{left, top, left + sw, top + sh};
  RECT shown = n;
  OffsetRect(&shown, rcArea.left, rcArea.top);
  if (!bAfter) {
    // The conversion takes n, relative to the area, and not the shifted rectangle meant for the
    // screen.
    const RECT p = [&] {
      AreaGuard guard(d, true);
      Select(w, s);
      return ClientToPage(n, false);
    }();
    rcSub = shown;
    SetAreaRect(p, w, s, true);
    d->UpdateControls(1);
    return;
  }
  if (m_bReleased) {
    m_lMode = 0;
    ReleaseCapture();
    d->UpdateControls(1);
  } else {
    FrameRect(dc, &shown, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RulerMarks(shown);
  }
}

void SDKPrevImgC::paintPickCross(HDC dc, const RECT& rcClient) {
  HWND focus = GetFocus();
  // The cross appears only while this window or its parent has the keyboard focus.
  if (focus != m_hwnd && focus != GetParent(m_hwnd)) return;
  const int w = rcClient.right - rcClient.left, h = rcClient.bottom - rcClient.top;
  const int m = std::min(w, h);
  // The clamped position is written back, so after a shrink of the window the stored pick point
  // lies inside it as well. The max keeps the range valid for windows under two pixels.
  m_lPickX = std::clamp<int32_t>(m_lPickX, 1, std::max(w - 1, 1));
  m_lPickY = std::clamp<int32_t>(m_lPickY, 1, std::max(h - 1, 1));
  // The arms scale with the shorter side and leave the centre free: at 800 by 400 they run from 5
  // to 20 pixels away from the picked point.
  const int g = m / 80, a = m / 20;
  HPEN pen = CreatePen(PS_SOLID, 0, kSubAreaColour);
  const int previousMix = SetROP2(dc, R2_COPYPEN);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int x = m_lPickX, y = m_lPickY;
  const int arms[4][4] = {{x - g, y, x - a, y}, {x + g, y, x + a, y}, {x, y - g, x, y - a}, {x, y + g, x, y + a}};
  for (const auto& arm : arms) {
    MoveToEx(dc, arm[0], arm[1], nullptr);
    LineTo(dc, arm[2], arm[3]);
  }
  SelectObject(dc, oldPen);
  SetROP2(dc, previousMix);
  DeleteObject(pen);
}
