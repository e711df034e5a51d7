// SDKPrevImgC: editing the scan areas with the mouse (select, move, resize, draw) and the
// preview control's keys (add, delete, step).
#include <algorithm>

#include "SDKPrevImgAreas.h"
#include "kit/preview/SDKPrevImgC.h"
#include "kit/preview/SDKPreviewC.h"
#include "kit/preview/SDKRulerC.h"
#include "platform/msgbox.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

using namespace sdkprevimg;

namespace {

// Eight bits, one for each handle; SizeWindow tells them apart as 0x100 to 0x8000.
constexpr uint32_t kHandles = 0xFF00;
constexpr uint32_t kBorders = 0xF0000;
// Smallest width and height, in client pixels, that a resize can leave.
constexpr int kMinimumSize = 8;

}  // namespace

// Passes a client rectangle to both rulers. Does nothing without an owner or with rulers switched
// off, and either ruler may be absent.
void SDKPrevImgC::RulerMarks(const RECT& r) {
  if (!m_pOwner || !m_pOwner->m_bRulers) return;
  for (SDKRulerC* ruler : {m_pOwner->m_pHRuler, m_pOwner->m_pVRuler})
    if (ruler) ruler->SetSelectionMarks(&r);
}

// Puts the drag state in order for modes 1 (move), 2 (resize), 3 (draw a new area) and 4 (move a
// sub-area). Callers add the drag window and start rectangle themselves.
void SDKPrevImgC::StartDrag(int x, int y, uint32_t dwFlags, int32_t lMode) {
  SetCapture(m_hwnd);
  m_lMode = lMode;
  // Marks a drag without movement so far; DragWindow and DragSubWindow then take the grab distance
  // instead of moving anything.
  m_lPrevX = m_lPrevY = -1;
  m_lCurX = x;
  m_lCurY = y;
  // A release left over from the previous drag would make the next paint end this one at once.
  m_bReleased = 0;
  m_dwDragFlags = dwFlags;
}

// The order of the tests sets the priority: Ctrl, a drag already running, Shift to draw, a handle,
// another area, and last a move of the current area.
void SDKPrevImgC::MouseDown(int x, int y, WPARAM wKeys) {
  SDKDriverBaseC* d = Driver();
  const bool single = SingleWindow();
  uint32_t flags = 0;
  RECT rect{};
  int32_t sub = 0;
  const int32_t h = hitTest(x, y, &flags, &rect, &sub);
  SetAreaCursor(flags);
  if (wKeys & MK_CONTROL) {
    // Ctrl on the spot where areas 1 and -1 lie together selects area 0: with area 1 current the
    // hit has to be -1, and the other way round. A handle or a selected sub-area rules this out.
    if (!single && (m_lWindow == 1 || m_lWindow == -1) && m_lSubWindow == 0 && h == -m_lWindow && sub == 0 &&
        !(flags & kHandles)) {
      m_lWindow = 0;
      SetLong(d, StdTagWindow, 0);
      m_lSubWindow = 0;
      d->UpdateControls(1);
    }
    return;
  }
  if (m_lMode != 0) return;
  if ((wKeys & MK_SHIFT) && !single) {
    int32_t index = 0;
    // Asked before the drag so that the user doesn't draw a band in vain. The index isn't kept,
    // since paintNewWindow asks again on release.
    if (!CanAddWindow(true, &index)) {
      MessageBeep(0);
      return;
    }
    StartDrag(x, y, flags, 3);
    m_rcDragStart = RECT{x, y, x, y};
    m_lDragWindow = 0;
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return;
  }
  if (flags & kHandles) {
    // Only the handle bits are kept, because SizeWindow compares the whole value with each handle.
    StartDrag(x, y, flags & kHandles, 2);
    m_rcDragStart = rect;
    m_lDragWindow = m_lWindow;
    CacheWindowRects();
    SizeWindow(m_lWindow);
    return;
  }
  // A click on another area only selects it. If the button stays down, the next MouseMove finds
  // mode 0 and can start the move from there.
  if (h != kNoArea && h != m_lWindow) {
    m_lWindow = h;
    SetLong(d, StdTagWindow, h);
    // Read after the area has been set, so that it is the sub-area belonging to the new area.
    m_lSubWindow = Long(d, StdTagSubWindow);
    d->UpdateControls(1);
    InvalidateRect(m_hwnd, nullptr, FALSE);
    return;
  }
  if (flags & 0x2) {
    StartDrag(x, y, flags, 1);
    m_rcDragStart = rect;
    m_lDragWindow = m_lWindow;
    m_lDragSubWindow = m_lSubWindow;
    CacheWindowRects();
    // With no movement yet, this call only notes the grab distance.
    DragWindow(m_lWindow);
  }
}

void SDKPrevImgC::MouseMove(int x, int y, WPARAM wKeys) {
  if (!(wKeys & MK_LBUTTON)) {
    uint32_t flags = 0;
    RECT rect{};
    int32_t sub = 0;
    hitTest(x, y, &flags, &rect, &sub);
    // Handles and borders of the areas take precedence; sub-areas are looked for only when none of
    // these was hit.
    if (!(flags & (kHandles | kBorders)) && !SingleWindow()) {
      uint32_t subFlags = 0;
      RECT subRect{};
      int32_t window = 0;
      if (hitTestSubWindows(x, y, &subFlags, &subRect, &window) != -1) flags = subFlags;
    }
    SetAreaCursor(flags);
    // No drag continues without the left button, so the mode is reset and a capture still held is
    // given back.
    m_lMode = 0;
    if (GetCapture() == m_hwnd) ReleaseCapture();
    return;
  }
  switch (m_lMode) {
    // Button held but no drag yet, as after the click that selected this area: a move starts from
    // what lies under the pointer.
    case 0: {
      uint32_t flags = 0;
      RECT rect{};
      int32_t sub = 0;
      int32_t area = hitTest(x, y, &flags, &rect, &sub);
      if (!(flags & (kHandles | kBorders))) {
        uint32_t subFlags = 0;
        RECT subRect{};
        int32_t window = 0;
        const int32_t s = hitTestSubWindows(x, y, &subFlags, &subRect, &window);
        if (s != -1) {
          flags = subFlags;
          rect = subRect;
          area = window;
          sub = s;
        }
      }
      if (wKeys & (MK_CONTROL | MK_SHIFT)) return;
      if (area != kNoArea) RulerMarks(rect);
      // A handle doesn't start a resize here; only MouseDown does that.
      if ((flags & kHandles) || !(flags & 0x2)) return;
      // Bit 0x10 decides between moving a sub-area (mode 4) and moving the whole area (mode 1).
      StartDrag(x, y, flags, (flags & 0x10) ? 4 : 1);
      m_rcDragStart = rect;
      m_lDragWindow = m_lWindow;
      if (m_lMode == 4) {
        m_lDragSubWindow = sub;
        // A sub-area is moved by the paint itself, through DragSubWindow, so a repaint has to be
        // requested; a whole area is moved directly by DragWindow.
        InvalidateWindow(m_lWindow, sub);
      } else {
        m_lDragSubWindow = m_lSubWindow;
        CacheWindowRects();
        DragWindow(m_lWindow);
      }
      return;
    }
    case 1:
    case 4:
      // The old position is saved before it is overwritten. This also removes the -1 mark, so from
      // the first real movement on the drag steps are carried out.
      m_lPrevX = m_lCurX;
      m_lPrevY = m_lCurY;
      m_lCurX = x;
      m_lCurY = y;
      if (m_lMode == 4) {
        InvalidateWindow(m_lWindow, m_lSubWindow);
      } else {
        DragWindow(m_lWindow);
      }
      InvalidateChangedWindows();
      CacheWindowRects();
      return;
    case 2:
      m_lPrevX = m_lCurX;
      m_lPrevY = m_lCurY;
      m_lCurX = x;
      m_lCurY = y;
      SizeWindow(m_lWindow);
      InvalidateChangedWindows();
      CacheWindowRects();
      return;
    case 3:
      m_lPrevX = m_lCurX;
      m_lPrevY = m_lCurY;
      m_lCurX = x;
      m_lCurY = y;
      // The band exists only in the paint, which draws it from the start point to the current
      // position.
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return;
    default:
      return;
  }
}

// Only notes the release and the last position, and only for modes 1 to 3. The paint that follows
// closes the drag or creates the new area.
void SDKPrevImgC::MouseUp(int x, int y) {
  uint32_t flags = 0;
  RECT rect{};
  int32_t sub = 0;
  hitTest(x, y, &flags, &rect, &sub);
  if (m_lMode < 1 || m_lMode > 3) return;
  m_bReleased = 1;
  m_lPrevX = m_lCurX;
  m_lPrevY = m_lCurY;
  m_lCurX = x;
  m_lCurY = y;
  Driver()->UpdateControls(1);
}

// Moves the area by the pointer, keeping the grab distance from the first call, and holds it
// within the window.
void SDKPrevImgC::DragWindow(int32_t w) {
  if (w != m_lDragWindow) return;
  SDKDriverBaseC* d = Driver();
  const RECT r = GetAreaRect(w, 0);
  m_rcLastArea = r;
  const RECT c = PageToClient(r);
  if (m_lPrevX == -1 && m_lPrevY == -1) {
    m_lGrabX = m_lCurX - c.left;
    m_lGrabY = m_lCurY - c.top;
    return;
  }
  AreaGuard guard(d, !SingleWindow());
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const int cw = c.right - c.left, ch = c.bottom - c.top;
  int left = std::max(m_lCurX - m_lGrabX, 0);
  // With a window 800 wide, an area 200 wide, the pointer at 750 and a grab distance of 50, left
  // is 700 and becomes 600. This limit comes second, so for an area wider than the window the
  // right edge is the one that fits.
  if (left + cw > client.right) left = client.right - cw;
  int top = std::max(m_lCurY - m_lGrabY, 0);
  if (top + ch > client.bottom) top = client.bottom - ch;
  WriteDragStep(w, RECT{left, top, left + cw, top + ch}, false, true);
}

// Starts from the area's present rectangle at each step and moves only the edges belonging to the
// grabbed handle.
void SDKPrevImgC::SizeWindow(int32_t w) {
  if (w != m_lDragWindow) return;
  SDKDriverBaseC* d = Driver();
  const RECT r = GetAreaRect(w, 0);
  m_rcLastArea = r;
  const RECT c = PageToClient(r);
  AreaGuard guard(d, !SingleWindow());
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const int x = std::clamp<int>(m_lCurX, 0, std::max<int>(client.right, 0));
  const int y = std::clamp<int>(m_lCurY, 0, std::max<int>(client.bottom, 0));
  const int l = c.left, t = c.top, rr = c.right, b = c.bottom;
  // The four helpers keep the moved edge 8 pixels from the opposite one, so a rectangle can't turn
  // over: with the left edge at 100 and the pointer at 103, the right edge becomes 108.
  auto leftOf = [&] { return std::min(x, rr - kMinimumSize); };
  auto rightOf = [&] { return std::max(x, l + kMinimumSize); };
  auto topOf = [&] { return std::min(y, b - kMinimumSize); };
  auto bottomOf = [&] { return std::max(y, t + kMinimumSize); };
  RECT n = c;
  switch (m_dwDragFlags) {
    case 0x100: n = RECT{leftOf(), topOf(), rr, b}; break;
    case 0x200: n = RECT{l, topOf(), rightOf(), b}; break;
    case 0x400: n = RECT{l, t, rightOf(), bottomOf()}; break;
    case 0x800: n = RECT{leftOf(), t, rr, bottomOf()}; break;
    case 0x1000: n = RECT{leftOf(), t, rr, b}; break;
    case 0x2000: n = RECT{l, topOf(), rr, b}; break;
    case 0x4000: n = RECT{l, t, rightOf(), b}; break;
    case 0x8000: n = RECT{l, t, rr, bottomOf()}; break;
    // A value that isn't exactly one handle bit changes nothing.
    default: return;
  }
  // Handles that move the left edge keep the right edge where the pointer put it.
  const bool keepWidth = m_dwDragFlags != 0x100 && m_dwDragFlags != 0x800 && m_dwDragFlags != 0x1000;
  WriteDragStep(w, n, true, keepWidth);
}

// Shared last step of move and resize. DragWindow and SizeWindow must have put the area's old page
// rectangle into m_rcLastArea first, as the comparison at the end depends on it.
void SDKPrevImgC::WriteDragStep(int32_t w, RECT n, bool bScaleSize, bool bKeepWidth) {
  SDKDriverBaseC* d = Driver();
  Select(w, 0);
  RECT p = ClientToPage(n, bScaleSize);
  SetAreaRect(p, w, 0, bKeepWidth);
  // When coordinates snap, the rectangle is read back after writing, so the ruler marks and the
  // comparison use the stored values and not the pointer's.
  if (Long(d, StdTagSnapCoords)) {
    p = GetAreaRect(w, 0);
    n = PageToClient(p);
  }
  RulerMarks(n);
  // A pointer movement that leaves the stored rectangle unchanged causes no repaint and no update
  // of the controls.
  if (!SameArea(p, m_rcLastArea)) {
    InvalidateWindow(w, 0);
    d->UpdateControls(1);
  }
}

// Finds the number for a new area and writes it to pIndex only on success. Nothing can be added
// while area 0 is current.
bool SDKPrevImgC::CanAddWindow(bool bFromMouse, int32_t* pIndex) {
  if (m_lWindow == 0) return false;
  SDKDriverBaseC* d = Driver();
  const int32_t front = Long(d, StdTagWindowCountFront), back = Long(d, StdTagWindowCountBack);
  // Drawn areas fill up front and back in turn: counts 1 and 0 give -1, counts 1 and 1 give 2.
  // With several front areas and no back area the front goes on, so 2 and 0 give 3. Without the
  // mouse, the side of the current area decides.
  const bool onBack = bFromMouse ? (front > back && !(front > 1 && back < 1)) : m_lWindow < 0;
  const int32_t count = std::max((onBack ? back : front) + 1, 1);
  if (count > Largest(d, onBack ? StdTagWindowCountBack : StdTagWindowCountFront)) return false;
  *pIndex = onBack ? -count : count;
  return true;
}

bool SDKPrevImgC::CanAddSubWindow(int32_t* pIndex) {
  SDKDriverBaseC* d = Driver();
  const int32_t k = std::max(Long(d, StdTagSubWindowCount) + 1, 2) - 1;
  if (k > Largest(d, StdTagSubWindow)) return false;
  *pIndex = k;
  return true;
}

void SDKPrevImgC::AddWindow() {
  SDKDriverBaseC* d = Driver();
  // Taken before the count and the selection change, because the new area is derived from the one
  // current now.
  RECT r = GetAreaRect(m_lWindow, 0);
  int32_t i = 0;
  if (!CanAddWindow(false, &i)) return;
  SetLong(d, i > 0 ? StdTagWindowCountFront : StdTagWindowCountBack, i > 0 ? i : -i);
  Select(i, 0);
  SetLong(d, StdTagSubWindowCount, 0);
  // Negative amounts shrink the rectangle on each side, so the new area lies visibly inside the
  // old one: {0,0,400,600} becomes {20,20,380,580}.
  InflateRect(&r, -20, -20);
  SetAreaRect(r, i, 0, true);
  m_lWindow = i;
  m_lSubWindow = 0;
  InvalidateRect(m_hwnd, nullptr, FALSE);
  d->UpdateControls(1);
}

void SDKPrevImgC::AddSubWindow() {
  SDKDriverBaseC* d = Driver();
  RECT r = GetAreaRect(m_lWindow, 0);
  int32_t k = 0;
  if (!CanAddSubWindow(&k)) return;
  SetLong(d, StdTagSubWindowCount, k + 1);
  SetLong(d, StdTagSubWindow, k);
  // Shifted to the origin because a sub-area is placed relative to its area: {100,200,500,600}
  // becomes {0,0,400,400} and, after the inset, {20,20,380,380}.
  OffsetRect(&r, -r.left, -r.top);
  InflateRect(&r, -20, -20);
  SetAreaRect(r, m_lWindow, k, true);
  m_lSubWindow = k;
  InvalidateRect(m_hwnd, nullptr, FALSE);
  d->UpdateControls(1);
}

// From the keyboard w is ignored: the selected sub-area goes first and, if there is none, the
// current area.
void SDKPrevImgC::DeleteWindow(int32_t w, bool bFromKey) {
  SDKDriverBaseC* d = Driver();
  if (bFromKey) {
    w = m_lWindow;
    if (m_lSubWindow > 0) {
      DeleteSubWindow(w, m_lSubWindow);
      return;
    }
  }
  const int32_t front = Long(d, StdTagWindowCountFront), back = Long(d, StdTagWindowCountBack);
  // Area 0 can't be removed; with exactly one area on each side it is reset to full size instead.
  if (w == 0 && front == 1 && back == 1) {
    ResetWindow(0, 0);
    return;
  }
  // Deleting just lowers the count, so only the highest number of a side can go. Any other area
  // gets a beep, as its removal would leave a gap in the numbering.
  const bool lastFront = w > 0 && w == front, lastBack = w < 0 && w == -back;
  if (!lastFront && !lastBack) {
    MessageBeep(0);
    return;
  }
  const int32_t count = lastFront ? front : back;
  // The last area of a side is kept and reset to full size.
  if (count <= 1) {
    ResetWindow(w, 0);
    return;
  }
  SetLong(d, lastFront ? StdTagWindowCountFront : StdTagWindowCountBack, count - 1);
  // Moves one step towards zero, 3 to 2 or -3 to -2. The count is at least 2 here, so area 0 can't
  // be reached.
  m_lWindow = lastFront ? w - 1 : w + 1;
  m_lSubWindow = 0;
  SetLong(d, StdTagWindow, m_lWindow);
  SetLong(d, StdTagSubWindow, 0);
  InvalidateRect(m_hwnd, nullptr, FALSE);
  d->UpdateControls(1);
}

void SDKPrevImgC::DeleteSubWindow(int32_t w, int32_t s) {
  SDKDriverBaseC* d = Driver();
  try {
    SetLong(d, StdTagWindow, w);
    SDKTagBaseC* count = Tag(d, StdTagSubWindowCount);
    // As with areas, only the last sub-area can be removed; a missing count tag also ends in the
    // beep.
    if (count && s == count->GetLong(0)) {
      count->SetLong(0, s - 1);
      SetLong(d, StdTagSubWindow, 0);
      // Like 0, a value of -1 counts as no selected sub-area in paintWindow and DeleteWindow.
      m_lSubWindow = -1;
      InvalidateRect(m_hwnd, nullptr, FALSE);
    } else {
      MessageBeep(0);
    }
    d->UpdateControls(1);
  } catch (int32_t code) {
    SDKShowErrorBox(d, code);
  }
}

// Moves the area to the origin and gives it the largest size its tags allow; a size tag that
// doesn't exist is passed over.
void SDKPrevImgC::ResetWindow(int32_t w, int32_t s) {
  SDKDriverBaseC* d = Driver();
  Select(w, s);
  SetRat(d, StdTagXPositionInch, SDKRatC(0, 1));
  SetRat(d, StdTagYPositionInch, SDKRatC(0, 1));
  for (SDKStdTag size : {StdTagImageWidthInch, StdTagImageLengthInch})
    if (Tag(d, size)) SetRat(d, size, LargestRat(d, size));
  InvalidateRect(m_hwnd, nullptr, FALSE);
  d->UpdateControls(1);
}

// Kind 0 steps through the sub-areas and then on to the next area, kind 1 circles within the
// sub-areas, and kind 2 steps through the areas. Area 0 takes no part.
void SDKPrevImgC::SelectNextWindow(bool bForward, int32_t lKind) {
  if (m_lWindow == 0) return;
  SDKDriverBaseC* d = Driver();
  // Written first, so that the sub-area count read next belongs to the current area.
  SetLong(d, StdTagWindow, m_lWindow);
  SetLong(d, StdTagSubWindow, m_lSubWindow);
  const int32_t n = Tag(d, StdTagSubWindowCount) ? Long(d, StdTagSubWindowCount) : 0;
  if (lKind == 1 && n == 0) lKind = 2;
  int32_t w = m_lWindow, s = m_lSubWindow;
  bool areaStep = lKind == 2;
  if (lKind == 0) {
    if (bForward && s + 1 <= n) {
      ++s;
    } else if (!bForward && s - 1 > 0) {
      --s;
    } else {
      areaStep = true;
    }
  } else if (lKind == 1) {
    // Wraps at both ends: with three sub-areas, 3 goes forward to 1 and 1 goes back to 3.
    s = bForward ? (s + 1 > n ? 1 : s + 1) : (s - 1 < 1 ? n : s - 1);
  }
  if (areaStep) {
    const int32_t front = Long(d, StdTagWindowCountFront), back = Long(d, StdTagWindowCountBack);
    // A newly reached area starts without a selected sub-area.
    s = 0;
    // Forward runs through the front areas, then the back ones, and starts again; with two on each
    // side that is 1, 2, -1, -2, 1. Backward takes the same ring in reverse, and a side without
    // areas is skipped.
    if (bForward) {
      if (w > 0) {
        w = w < front ? w + 1 : (back > 0 ? -1 : 1);
      } else {
        w = -w < back ? w - 1 : 1;
      }
    } else {
      if (w == 1) {
        w = back > 0 ? -back : front;
      } else if (w > 1) {
        w = w - 1;
      } else if (w == -1) {
        w = front;
      } else {
        w = w + 1;
      }
    }
  }
  m_lWindow = w;
  m_lSubWindow = s;
  SetLong(d, StdTagWindow, w);
  SetLong(d, StdTagSubWindow, s);
  d->UpdateControls(1);
}

// Left and right step through sub-areas, or through areas where there are none; up and down always
// step through areas. Mode 7 ignores the keys.
void SDKPrevImgC::OnArrowKey(WPARAM wKey) {
  if (m_lMode == 7) return;
  switch (wKey) {
    case VK_LEFT: SelectNextWindow(false, 1); break;
    case VK_UP: SelectNextWindow(false, 2); break;
    case VK_RIGHT: SelectNextWindow(true, 1); break;
    case VK_DOWN: SelectNextWindow(true, 2); break;
    default: break;
  }
}
