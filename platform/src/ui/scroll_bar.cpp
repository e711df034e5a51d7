// The "ScrollBar" control and the scroll bars of windows: state, layout, drawing, the mouse and
// keys, and the SetScrollInfo family.
#include "scroll_bar.h"

#include <algorithm>
#include <cstdint>

#include "controls_impl.h"
#include "platform/errors.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace km::platform::ui {
namespace {

// The parts of a bar a press can land on. Layout turns a ScrollState into rectangles, PartAt turns
// a point into one of these parts, and CodeOf turns the part into the scroll code sent to the
// window. PaintBar draws from the same Layout, so what is drawn and what is hit agree.
enum class BarPart { None, First, PageFirst, Thumb, PageSecond, Second };

// The layout of a bar in its rectangle.
struct BarLayout {
  // The two arrows and the track tile the bar without gaps; the thumb lies inside the track and
  // stays empty unless thumbShown is set.
  RECT first{}, second{}, track{}, thumb{};
  bool thumbShown = false;
  int trackLength = 0;
  int thumbLength = 0;
};

// Worked out in 64 bits because max - min can exceed an int, as with INT_MIN to INT_MAX.
int64_t Span(const ScrollState& s) { return static_cast<int64_t>(s.max) - s.min; }

// The highest position the page leaves.
int TopPosition(const ScrollState& s) {
  // With a range of 0 to 99 and a page of 10 the top is 90, where the page shows 90 to 99. A page
  // of 0 or 1 leaves the top at max.
  const int64_t top = static_cast<int64_t>(s.max) - std::max<int64_t>(static_cast<int64_t>(s.page) - 1, 0);
  return static_cast<int>(std::max<int64_t>(top, s.min));
}

// Must run after each change of range, page or position, since Layout and PositionAt rely on min
// <= pos <= top. The order matters: the range is mended first, then the page is cut to it, then
// the position is held to what the page leaves. A range of 0 to 9 with a page of 20 becomes page
// 10 and position 0.
void Normalise(ScrollState& s) {
  if (s.max < s.min) s.max = s.min;
  const int64_t values = Span(s) + 1;
  if (s.page > values) s.page = static_cast<UINT>(std::min<int64_t>(values, UINT32_MAX));
  s.pos = std::clamp(s.pos, s.min, TopPosition(s));
  // During a drag trackPos belongs to the mouse, so a program that sets the position meanwhile
  // doesn't pull the thumb away.
  if (!s.tracking) s.trackPos = s.pos;
}

// Whether the range holds more than one page (a window's bar is needed).
bool Scrolls(const ScrollState& s) { return Span(s) + 1 > static_cast<int64_t>(s.page) && s.max > s.min; }

// Places the parts for a thumb standing at position `at`. For a bar 200 long and 16 wide, with
// range 0 to 99 and page 10, the arrows take 16 each and the track 168. The thumb is 168 * 10 /
// 100 = 16 long, leaving 152 of room, and position 45 of 90 puts it 76 into the track.
BarLayout Layout(const RECT& r, bool vertical, const ScrollState& s, int at) {
  BarLayout l;
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const int breadth = vertical ? r.right - r.left : r.bottom - r.top;
  // The arrows are square, but on a bar too short for that they share its length: 20 long and 16
  // wide gives two arrows of 10.
  const int arrow = std::max(0, std::min(breadth, length / 2));
  auto span = [&](int from, int to) {
    return vertical ? RECT{r.left, r.top + from, r.right, r.top + to} : RECT{r.left + from, r.top, r.left + to, r.bottom};
  };
  l.first = span(0, arrow);
  l.second = span(length - arrow, length);
  l.track = span(arrow, length - arrow);
  l.trackLength = std::max(0, length - 2 * arrow);
  const int64_t range = Span(s);
  // No thumb when everything fits in one page or the track is under 8 pixels, the smallest thumb.
  // The caller still gets the arrows and track.
  if (range <= 0 || s.page > range || l.trackLength < 8) return l;
  // Without a page size the thumb is as long as the bar is wide, within the limits below.
  int thumb = arrow;
  if (s.page > 0) thumb = static_cast<int>(l.trackLength * static_cast<int64_t>(s.page) / (range + 1));
  thumb = std::clamp(thumb, std::min(8, l.trackLength), l.trackLength);
  const int64_t steps = static_cast<int64_t>(TopPosition(s)) - s.min;
  const int room = l.trackLength - thumb;
  // The product is formed in 64 bits, since a wide range times the room would overflow an int.
  const int offset = steps > 0 ? static_cast<int>(room * (static_cast<int64_t>(std::clamp(at, s.min, TopPosition(s))) - s.min) / steps) : 0;
  l.thumb = span(arrow + offset, arrow + offset + thumb);
  l.thumbLength = thumb;
  l.thumbShown = true;
  return l;
}

BarPart PartAt(const BarLayout& l, bool vertical, POINT p) {
  if (PtInRect(&l.first, p)) return BarPart::First;
  if (PtInRect(&l.second, p)) return BarPart::Second;
  if (l.thumbShown && PtInRect(&l.thumb, p)) return BarPart::Thumb;
  if (!PtInRect(&l.track, p)) return BarPart::None;
  // With no thumb there is no before or after, so a press on the bare track does nothing.
  if (!l.thumbShown) return BarPart::None;
  const bool before = vertical ? p.y < l.thumb.top : p.x < l.thumb.left;
  return before ? BarPart::PageFirst : BarPart::PageSecond;
}

// Serves both directions, as the left and right codes have the same values as the up and down
// ones. The thumb gives -1 because its codes need a position and come from the mouse handling.
int CodeOf(BarPart part) {
  switch (part) {
    case BarPart::First: return SB_LINEUP;
    case BarPart::Second: return SB_LINEDOWN;
    case BarPart::PageFirst: return SB_PAGEUP;
    case BarPart::PageSecond: return SB_PAGEDOWN;
    default: return -1;
  }
}

// The classic dither of the track: the DC's text and background colours, pixel by pixel.
void FillDither(HDC dc, const RECT& r) {
  const COLORREF a = GetTextColor(dc), b = GetBkColor(dc);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) SetPixelV(dc, x, y, ((x + y) & 1) ? a : b);
}

void PaintBar(HDC dc, const RECT& r, bool vertical, const ScrollState& s, bool enabled, HBRUSH track, bool focus,
              BarPart pressed) {
  // A disabled window draws both arrows greyed, which also leaves out the thumb below, whatever
  // the bar's own arrow state.
  const UINT arrows = enabled ? s.arrows : ESB_DISABLE_BOTH;
  // While the thumb is dragged it is drawn at the mouse's position, although pos stays as it was
  // until the program sets it.
  const BarLayout l = Layout(r, vertical, s, s.tracking ? s.trackPos : s.pos);
  RECT first = l.first, second = l.second;
  DrawFrameControl(dc, &first, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | ((arrows & ESB_DISABLE_LTUP) ? DFCS_INACTIVE : 0) |
                       (pressed == BarPart::First ? DFCS_PUSHED | DFCS_FLAT : 0));
  DrawFrameControl(dc, &second, DFC_SCROLL,
                   (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | ((arrows & ESB_DISABLE_RTDN) ? DFCS_INACTIVE : 0) |
                       (pressed == BarPart::Second ? DFCS_PUSHED | DFCS_FLAT : 0));
  // The system scroll bar brush stands for the dither in the DC's colours; another brush, such as
  // one a parent returns, fills the track plainly.
  if (track == GetSysColorBrush(COLOR_SCROLLBAR))
    FillDither(dc, l.track);
  else
    FillRect(dc, &l.track, track);
  if (l.thumbShown && arrows != ESB_DISABLE_BOTH) {
    RECT thumb = l.thumb;
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    if (focus) {
      InflateRect(&thumb, -3, -3);
      DrawFocusRect(dc, &thumb);
    }
  }
}

// ---- the control ----

enum { kBarState };  // window data slot

// The state of one control, made in WM_CREATE, kept in the window's data slot and deleted in
// WM_NCDESTROY. The handlers test for null because messages can arrive outside that span.
struct ScrollControl {
  ScrollState s;
  BarPart pressed = BarPart::None;
  int grab = 0;  // where the thumb was taken, from its start
  bool focus = false;
};

ScrollControl* ControlOf(HWND h) { return reinterpret_cast<ScrollControl*>(Slot(h, kBarState)); }

bool IsVerticalBar(HWND h) { return (GetWindowLong(h, GWL_STYLE) & SBS_VERT) != 0; }

// The message has room for only 16 bits of the position, so 70000 arrives as 4464. During
// SB_THUMBTRACK a parent can read the full value with GetScrollInfo and SIF_TRACKPOS.
void NotifyScroll(HWND bar, bool vertical, int code, int pos) {
  HWND parent = GetParent(bar);
  if (parent)
    SendMessage(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                reinterpret_cast<LPARAM>(bar));
}

void PaintControl(HWND h, HDC dc) {
  ScrollControl* c = ControlOf(h);
  if (!c) return;
  RECT rc;
  GetClientRect(h, &rc);
  // The parent chooses the track's brush and colours; by default the dither of face and light.
  HWND parent = GetParent(h);
  // Set before the parent is asked, so that it can replace the colours while answering
  // WM_CTLCOLORSCROLLBAR.
  SetTextColor(dc, GetSysColor(COLOR_3DFACE));
  SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLORSCROLLBAR,
                                                               reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)))
                        : nullptr;
  if (!brush) brush = GetSysColorBrush(COLOR_SCROLLBAR);
  PaintBar(dc, rc, IsVerticalBar(h), c->s, IsWindowEnabled(h), brush, c->focus, c->pressed);
}

// The position the thumb stands for when its start is at `start` pixels into the track.
int PositionAt(const BarLayout& l, const ScrollState& s, int start) {
  const int room = l.trackLength - l.thumbLength;
  const int64_t steps = static_cast<int64_t>(TopPosition(s)) - s.min;
  if (room <= 0 || steps <= 0) return s.min;
  const int offset = std::clamp(start, 0, room);
  return static_cast<int>(s.min + (offset * steps + room / 2) / room);
}

}  // namespace

// The control never moves its own position for a click, drag or key. It tells the parent, which is
// expected to answer with SetScrollPos or SetScrollInfo; until then pos keeps its old value.
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  ScrollControl* c = ControlOf(h);
  const bool vertical = IsVerticalBar(h);
  switch (msg) {
    case WM_CREATE:
      SetSlot(h, kBarState, reinterpret_cast<LONG_PTR>(new ScrollControl));
      return 0;
    case WM_NCDESTROY:
      delete c;
      // Cleared so that later messages and StateOf find no state instead of the freed one.
      SetSlot(h, kBarState, 0);
      break;
    case WM_GETDLGCODE:
      // Keeps a dialog from using the arrow keys to move the focus, so they reach WM_KEYDOWN here.
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintControl(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Painting covers the whole client area, so erasing first would only flicker.
      return 1;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (c) c->focus = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!c || !IsWindowEnabled(h)) return 0;
      if (GetWindowLong(h, GWL_STYLE) & WS_TABSTOP) SetFocus(h);
      RECT rc;
      GetClientRect(h, &rc);
      const BarLayout layout = Layout(rc, vertical, c->s, c->s.pos);
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      const BarPart part = PartAt(layout, vertical, p);
      if (part == BarPart::None) return 0;
      // One disabled arrow blocks only itself; with both disabled, the track and thumb ignore the
      // mouse too.
      if ((part == BarPart::First && (c->s.arrows & ESB_DISABLE_LTUP)) ||
          (part == BarPart::Second && (c->s.arrows & ESB_DISABLE_RTDN)) || c->s.arrows == ESB_DISABLE_BOTH)
        return 0;
      c->pressed = part;
      SetCapture(h);
      if (part == BarPart::Thumb) {
        // Remembering where the thumb was taken keeps that point under the mouse, so the thumb
        // doesn't jump when the drag starts.
        c->grab = vertical ? p.y - layout.thumb.top : p.x - layout.thumb.left;
        c->s.tracking = true;
        c->s.trackPos = c->s.pos;
      } else {
        NotifyScroll(h, vertical, CodeOf(part), 0);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!c || !c->s.tracking || GetCapture() != h) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      // Only the track and the thumb's length are used from this layout, and neither depends on
      // the position, so pos serves as well as trackPos.
      const BarLayout layout = Layout(rc, vertical, c->s, c->s.pos);
      const int at = (vertical ? GET_Y_LPARAM(l) - layout.track.top : GET_X_LPARAM(l) - layout.track.left) - c->grab;
      const int pos = PositionAt(layout, c->s, at);
      // Small mouse moves often stand for the same position; the parent hears only of changes.
      if (pos != c->s.trackPos) {
        c->s.trackPos = pos;
        InvalidateRect(h, nullptr, FALSE);
        NotifyScroll(h, vertical, SB_THUMBTRACK, pos);
      }
      return 0;
    }
    // Losing the capture ends a press just as releasing the button does, and a drag then settles
    // at its last position.
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      if (!c || c->pressed == BarPart::None) return 0;
      const BarPart part = c->pressed;
      // Cleared before ReleaseCapture, which brings a WM_CAPTURECHANGED back into this procedure;
      // that one must find nothing pressed, or the parent would get the closing messages twice.
      c->pressed = BarPart::None;
      if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      if (part == BarPart::Thumb && c->s.tracking) {
        const int pos = c->s.trackPos;
        c->s.tracking = false;
        NotifyScroll(h, vertical, SB_THUMBPOSITION, pos);
        // The state is fetched again because the parent may have destroyed the bar while handling
        // the message. If it left the position alone, the thumb now goes back to pos.
        if ((c = ControlOf(h))) c->s.trackPos = c->s.pos;
      }
      NotifyScroll(h, vertical, SB_ENDSCROLL, 0);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_KEYDOWN: {
      int code = -1;
      // Either pair of arrow keys works on a bar of either direction.
      switch (w) {
        case VK_LEFT:
        case VK_UP: code = SB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
      }
      if (code >= 0 && IsWindowEnabled(h)) NotifyScroll(h, vertical, code, 0);
      return 0;
    }
    case WM_KEYUP:
      switch (w) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          if (IsWindowEnabled(h)) NotifyScroll(h, vertical, SB_ENDSCROLL, 0);
      }
      return 0;
    // The SBM messages go through the public functions with SB_CTL, so messages and calls share
    // the same checks and limits.
    case SBM_SETPOS:
      return SetScrollPos(h, SB_CTL, static_cast<int>(w), static_cast<BOOL>(l));
    case SBM_GETPOS:
      return GetScrollPos(h, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      return SetScrollRange(h, SB_CTL, static_cast<int>(w), static_cast<int>(l), msg == SBM_SETRANGEREDRAW);
    case SBM_GETRANGE:
      return GetScrollRange(h, SB_CTL, reinterpret_cast<int*>(w), reinterpret_cast<int*>(l));
    case SBM_ENABLE_ARROWS:
      return EnableScrollBar(h, SB_CTL, static_cast<UINT>(w));
    case SBM_SETSCROLLINFO:
      return SetScrollInfo(h, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(l), static_cast<BOOL>(w));
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(h, SB_CTL, reinterpret_cast<LPSCROLLINFO>(l));
  }
  return DefWindowProc(h, msg, w, l);
}

namespace {

// The state of a bar, or null: the control's own, or the window's bar (made on first use).
ScrollState* StateOf(HWND hwnd, int bar, bool make) {
  if (bar == SB_CTL) {
    // The data slot may be read as a ScrollControl only in windows of this class. The test looks
    // at the class's procedure, not the window's, so a bar whose own procedure was replaced still
    // passes.
    if (!IsWindow(hwnd) || GetClassLongPtr(hwnd, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&ScrollBarProc))
      return nullptr;
    ScrollControl* c = ControlOf(hwnd);
    return c ? &c->s : nullptr;
  }
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  // Guards the lookup and the creation of the state. The guard ends on return, before the caller
  // uses the pointer.
  Guard g(Manager().lock);
  auto w = Find(hwnd);
  if (!w) return nullptr;
  if (!w->scrollBars) {
    if (!make) return nullptr;
    w->scrollBars = std::make_shared<WindowScrollBars>();
  }
  return bar == SB_HORZ ? &w->scrollBars->horz : &w->scrollBars->vert;
}

void Redraw(HWND hwnd, int bar) {
  if (bar == SB_CTL) {
    InvalidateRect(hwnd, nullptr, FALSE);
  } else {
    // A window's own bars lie in its frame, outside the client area, so the frame must be redrawn.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  }
}

void SetBarStyle(HWND hwnd, int bar, bool shown) {
  const DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  // Skips the frame change when nothing differs; it makes the window work out its client area
  // again.
  if (((style & bit) != 0) == shown) return;
  SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(shown ? (style | bit) : (style & ~bit)));
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// A window's bar shows while its range scrolls, or stays disabled when asked to.
void FollowRange(HWND hwnd, int bar, ScrollState& s, bool keep) {
  if (bar == SB_CTL) return;
  if (Scrolls(s)) {
    // Arrows are enabled again only if this function disabled them, so a choice made with
    // EnableScrollBar survives a change of range.
    if (s.keptForNoScroll) s.arrows = ESB_ENABLE_BOTH;
    s.keptForNoScroll = false;
    SetBarStyle(hwnd, bar, true);
  } else if (keep) {
    s.keptForNoScroll = true;
    s.arrows = ESB_DISABLE_BOTH;
    SetBarStyle(hwnd, bar, true);
  } else {
    SetBarStyle(hwnd, bar, false);
  }
}

}  // namespace

void PaintWindowScrollBars(HWND hwnd, HDC dc, const RECT& client, DWORD style) {
  // Copied under the lock and painted from the copy, so the lock isn't held while drawing. A
  // window that never set its bars gets the default state.
  WindowScrollBars bars;
  {
    Guard g(Manager().lock);
    auto w = Find(hwnd);
    if (w && w->scrollBars) bars = *w->scrollBars;
  }
  const bool enabled = IsWindowEnabled(hwnd);
  SetTextColor(dc, GetSysColor(COLOR_3DFACE));
  SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
  const int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  if (style & WS_VSCROLL) {
    // The bars lie just outside the client rectangle, along its right and bottom edges.
    // ClickWindowScrollBar must use the same geometry, or clicks would miss what is drawn.
    RECT r{client.right, client.top, client.right + cx, client.bottom};
    PaintBar(dc, r, true, bars.vert, enabled, GetSysColorBrush(COLOR_SCROLLBAR), false, BarPart::None);
  }
  if (style & WS_HSCROLL) {
    RECT r{client.left, client.bottom, client.right, client.bottom + cy};
    PaintBar(dc, r, false, bars.horz, enabled, GetSysColorBrush(COLOR_SCROLLBAR), false, BarPart::None);
  }
  // With both bars shown, neither covers the square where they would meet.
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    RECT corner{client.right, client.bottom, client.right + cx, client.bottom + cy};
    FillRect(dc, &corner, GetSysColorBrush(COLOR_3DFACE));
  }
}

void ClickWindowScrollBar(HWND hwnd, int hitCode, POINT screen) {
  const bool vertical = hitCode == HTVSCROLL;
  ScrollState* state = StateOf(hwnd, vertical ? SB_VERT : SB_HORZ, true);
  if (!state || !IsWindowEnabled(hwnd)) return;
  const ScrollState s = *state;
  RECT client;
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // The hit point is in screen coordinates, so the client rectangle is moved there before the bar
  // is laid out.
  OffsetRect(&client, origin.x, origin.y);
  const RECT bar = vertical ? RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom}
                            : RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  const BarPart part = PartAt(Layout(bar, vertical, s, s.pos), vertical, screen);
  const int code = CodeOf(part);
  if (code < 0 || s.arrows == ESB_DISABLE_BOTH) return;
  if ((part == BarPart::First && (s.arrows & ESB_DISABLE_LTUP)) || (part == BarPart::Second && (s.arrows & ESB_DISABLE_RTDN)))
    return;
  const UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  // A press is one step, followed at once by its end. The last parameter is 0 for a window's own
  // bar, where the control passes its handle.
  SendMessage(hwnd, msg, MAKEWPARAM(code, 0), 0);
  SendMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

int SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO info, BOOL redraw) {
  ScrollState* s = StateOf(hwnd, nBar, true);
  if (!s || !info || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) s->page = info->nPage;
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  Normalise(*s);
  // Read before FollowRange, whose style change can run the window's own code and so set the bar
  // again.
  const int pos = s->pos;
  // Only a new range or page can show or hide a window's bar; setting the position alone never
  // does.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) FollowRange(hwnd, nBar, *s, (info->fMask & SIF_DISABLENOSCROLL) != 0);
  if (redraw) Redraw(hwnd, nBar);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO info) {
  if (!info || info->cbSize != sizeof(SCROLLINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ScrollState* s = StateOf(hwnd, nBar, true);
  if (!s) {
    SetLastError(ERROR_NO_SCROLLBARS);
    return FALSE;
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = s->page;
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  // Outside a drag the tracking position is simply the current one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->tracking ? s->trackPos : s->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int nBar, int nPos, BOOL redraw) {
  ScrollState* s = StateOf(hwnd, nBar, true);
  if (!s) return 0;
  const int old = s->pos;
  s->pos = nPos;
  Normalise(*s);
  if (redraw) Redraw(hwnd, nBar);
  // Returns the position before the call, unlike SetScrollInfo, which returns the new one after
  // limiting.
  return old;
}

int GetScrollPos(HWND hwnd, int nBar) {
  ScrollState* s = StateOf(hwnd, nBar, true);
  return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int nBar, int nMinPos, int nMaxPos, BOOL redraw) {
  ScrollState* s = StateOf(hwnd, nBar, true);
  if (!s) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->min = nMinPos;
  s->max = nMaxPos;
  Normalise(*s);
  // Passing false means a window's bar with nothing to scroll is hidden, even if
  // SIF_DISABLENOSCROLL had kept it shown.
  FollowRange(hwnd, nBar, *s, false);
  if (redraw) Redraw(hwnd, nBar);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int nBar, int* lpMinPos, int* lpMaxPos) {
  ScrollState* s = StateOf(hwnd, nBar, true);
  if (!s) {
    if (lpMinPos) *lpMinPos = 0;
    if (lpMaxPos) *lpMaxPos = 0;
    return FALSE;
  }
  if (lpMinPos) *lpMinPos = s->min;
  if (lpMaxPos) *lpMaxPos = s->max;
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT wSBflags, UINT wArrows) {
  // SB_BOTH becomes the window's two bars; otherwise the second entry is -1 and is skipped.
  const int bars[2] = {wSBflags == SB_BOTH ? SB_HORZ : static_cast<int>(wSBflags), wSBflags == SB_BOTH ? SB_VERT : -1};
  BOOL changed = FALSE;
  for (int bar : bars) {
    if (bar < 0) continue;
    ScrollState* s = StateOf(hwnd, bar, true);
    if (!s) continue;
    if (s->arrows != (wArrows & ESB_DISABLE_BOTH)) {
      s->arrows = wArrows & ESB_DISABLE_BOTH;
      changed = TRUE;
      Redraw(hwnd, bar);
    }
  }
  return changed;
}

BOOL ShowScrollBar(HWND hwnd, int wBar, BOOL bShow) {
  if (!IsWindow(hwnd)) return FALSE;
  if (wBar == SB_CTL) {
    ShowWindow(hwnd, bShow ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  // Changes only the style bits; range, page and position are kept for when the bar is shown
  // again.
  if (wBar == SB_HORZ || wBar == SB_BOTH) SetBarStyle(hwnd, SB_HORZ, bShow != 0);
  if (wBar == SB_VERT || wBar == SB_BOTH) SetBarStyle(hwnd, SB_VERT, bShow != 0);
  return TRUE;
}
