// The trackbar ("msctls_trackbar32"): a thumb over a channel, tick marks, the mouse and keys.
#include <algorithm>
#include <vector>

#include "common_controls.h"
#include "controls_impl.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace km::platform::ui {
namespace {

enum { kTrackState };  // window data slot
constexpr int kTickSpace = 4;    // a tick of three pixels and a gap
constexpr int kDefaultThumb = 20;

struct TrackState {
  int min = 0;
  int max = 100;
  int pos = 0;
  int lineSize = 1;
  int pageSize = -1;  // -1: a fifth of the range
  int frequency = 1;
  std::vector<int> manualTicks;
  std::vector<DWORD> ticks;  // the interior ticks, as TBM_GETPTICS hands them out
  int thumbLength = kDefaultThumb;
  bool thumbLengthSet = false;
  int selStart = 0;
  int selEnd = 0;
  bool focus = false;
  bool dragging = false;
  int grab = 0;
  bool paging = false;
};

TrackState* TrackOf(HWND h) { return reinterpret_cast<TrackState*>(Slot(h, kTrackState)); }

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool Vertical(HWND h) { return (Style(h) & TBS_VERT) != 0; }

// Lengths along the channel (x of a horizontal bar) and across it.
struct Frame {
  int along;   // client length along the channel
  int across;  // client length across
};

Frame FrameOf(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return Vertical(h) ? Frame{rc.bottom, rc.right} : Frame{rc.right, rc.bottom};
}

int ThumbLength(HWND h, const TrackState& s) {
  if (s.thumbLengthSet || (Style(h) & TBS_FIXEDLENGTH)) return std::max(4, s.thumbLength);
  const int across = FrameOf(h).across;
  const int room = across - 4 - ((Style(h) & TBS_NOTICKS) ? 0 : kTickSpace) * ((Style(h) & TBS_BOTH) ? 2 : 1);
  return std::clamp(room, 4, kDefaultThumb);
}

int ThumbWidth(int length) { return std::max(5, (length * 11) / 20) | 1; }

// Where the thumb's face starts across the bar.
int ThumbStart(HWND h, const TrackState& s) {
  const DWORD style = Style(h);
  if (style & TBS_NOTICKS) return std::max(2, (FrameOf(h).across - ThumbLength(h, s)) / 2);
  return (style & (TBS_TOP | TBS_BOTH)) ? 2 + kTickSpace : 2;
}

// The channel in logical lengths: where positions map to (first to last pixel of the thumb's centre).
struct Channel {
  int first;
  int last;
  int centre;  // across
};

Channel ChannelOf(HWND h, const TrackState& s) {
  const int width = ThumbWidth(ThumbLength(h, s));
  const int margin = width / 2 + 2;
  const Frame f = FrameOf(h);
  return Channel{margin, std::max(margin, f.along - margin - 1), ThumbStart(h, s) + ThumbLength(h, s) / 2};
}

int PixelOf(const Channel& c, const TrackState& s, int pos) {
  if (s.max <= s.min) return c.first;
  return c.first + static_cast<int>(static_cast<int64_t>(c.last - c.first) * (pos - s.min) / (s.max - s.min));
}

int PositionOf(const Channel& c, const TrackState& s, int pixel) {
  if (c.last <= c.first || s.max <= s.min) return s.min;
  const int64_t span = s.max - s.min;
  const int64_t at = std::clamp(pixel, c.first, c.last) - c.first;
  return s.min + static_cast<int>((at * span + (c.last - c.first) / 2) / (c.last - c.first));
}

RECT Oriented(HWND h, int alongFrom, int alongTo, int acrossFrom, int acrossTo) {
  return Vertical(h) ? RECT{acrossFrom, alongFrom, acrossTo, alongTo} : RECT{alongFrom, acrossFrom, alongTo, acrossTo};
}

RECT ThumbRect(HWND h, const TrackState& s) {
  const Channel c = ChannelOf(h, s);
  const int width = ThumbWidth(ThumbLength(h, s));
  const int centre = PixelOf(c, s, s.pos);
  const int start = ThumbStart(h, s);
  return Oriented(h, centre - width / 2, centre + width / 2 + 1, start, start + ThumbLength(h, s));
}

RECT ChannelRect(HWND h, const TrackState& s) {
  const Channel c = ChannelOf(h, s);
  return Oriented(h, c.first - 2, c.last + 3, c.centre - 2, c.centre + 2);
}

int PageSize(const TrackState& s) { return s.pageSize >= 0 ? s.pageSize : std::max(1, (s.max - s.min) / 5); }

// The interior ticks, in order: every `frequency` positions from the minimum (auto ticks) and
// the ones set by hand.
void RebuildTicks(HWND h, TrackState& s) {
  s.ticks.clear();
  if (Style(h) & TBS_NOTICKS) return;
  std::vector<int> all = s.manualTicks;
  if ((Style(h) & TBS_AUTOTICKS) && s.frequency > 0)
    for (int64_t p = static_cast<int64_t>(s.min) + s.frequency; p < s.max; p += s.frequency) all.push_back(static_cast<int>(p));
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (int p : all)
    if (p > s.min && p < s.max) s.ticks.push_back(static_cast<DWORD>(p));
}

void SetPosition(HWND h, TrackState& s, int pos, bool redraw) {
  pos = std::clamp(pos, s.min, std::max(s.min, s.max));
  if (pos == s.pos) return;
  s.pos = pos;
  if (redraw) InvalidateRect(h, nullptr, TRUE);
}

void Tell(HWND h, int code, int pos = 0) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessage(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
              reinterpret_cast<LPARAM>(h));
}

void Step(HWND h, int code, int pos) {
  TrackState* s = TrackOf(h);
  SetPosition(h, *s, pos, true);
  Tell(h, code);
}

void PaintThumb(HDC dc, HWND h, const TrackState& s, bool enabled) {
  RECT r = ThumbRect(h, s);
  const DWORD style = Style(h);
  const bool pointedDown = !(style & (TBS_TOP | TBS_BOTH | TBS_NOTICKS));
  const bool pointedUp = (style & TBS_TOP) && !(style & (TBS_BOTH | TBS_NOTICKS));
  const int width = r.right - r.left;
  const int point = (pointedDown || pointedUp) && !Vertical(h) ? width / 2 : 0;
  const COLORREF face = GetSysColor(enabled ? COLOR_3DFACE : COLOR_3DFACE);
  const COLORREF light = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW),
                 dark = GetSysColor(COLOR_3DDKSHADOW);
  // The face, as a shape pointing at the ticks.
  const int top = r.top + (pointedUp ? point : 0), bottom = r.bottom - (pointedDown ? point : 0);
  RECT body{r.left, top, r.right, bottom};
  HBRUSH faceBrush = CreateSolidBrush(face);
  FillRect(dc, &body, faceBrush);
  for (int i = 0; i < point; ++i) {
    const int y = pointedDown ? bottom + i : top - 1 - i;
    RECT row{r.left + i + 1, y, r.right - i - 1, y + 1};
    FillRect(dc, &row, faceBrush);
  }
  DeleteObject(faceBrush);
  auto line = [&](int x1, int y1, int x2, int y2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
  line(r.left, top, r.left, bottom, light);
  if (!pointedUp) line(r.left, r.top, r.right - 1, r.top, light);
  line(r.right - 1, top, r.right - 1, bottom, dark);
  line(r.right - 2, top + 1, r.right - 2, bottom, shadow);
  if (!pointedDown) line(r.left, r.bottom - 1, r.right, r.bottom - 1, dark);
  if (pointedDown) {
    line(r.left, bottom, r.left + point, bottom + point, light);
    line(r.right - 1, bottom, r.right - 1 - point, bottom + point, dark);
  }
  if (pointedUp) {
    line(r.left, top, r.left + point, top - point, light);
    line(r.right - 1, top, r.right - 1 - point, top - point, dark);
  }
  if (!enabled) {
    // A disabled thumb shows its face dithered.
    for (int y = r.top + 2; y < bottom - 1; y += 2)
      for (int x = r.left + 2 + (y & 1); x < r.right - 2; x += 2) SetPixelV(dc, x, y, light);
  }
}

void PaintTrack(HWND h, HDC dc, const TrackState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  const bool enabled = IsWindowEnabled(h);
  FillRect(dc, &rc, ControlColors(h, dc, WM_CTLCOLORSTATIC));
  RECT channel = ChannelRect(h, s);
  DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &channel, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE));
  const DWORD style = Style(h);
  const Channel c = ChannelOf(h, s);
  if (!(style & TBS_NOTICKS)) {
    const int start = ThumbStart(h, s), length = ThumbLength(h, s);
    std::vector<int> marks{s.min};
    for (DWORD t : s.ticks) marks.push_back(static_cast<int>(t));
    if (s.max > s.min) marks.push_back(s.max);
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    for (int m : marks) {
      const int p = PixelOf(c, s, m);
      const bool end = m == s.min || m == s.max;
      if (!(style & TBS_TOP) || (style & TBS_BOTH)) {
        const int from = start + length + 1;
        RECT tick = Oriented(h, p, p + 1, from, from + (end ? 4 : 3));
        FillRect(dc, &tick, ink);
      }
      if (style & (TBS_TOP | TBS_BOTH)) {
        const int to = start - 1;
        RECT tick = Oriented(h, p, p + 1, to - (end ? 4 : 3), to);
        FillRect(dc, &tick, ink);
      }
    }
  }
  if (!(style & TBS_NOTHUMB)) PaintThumb(dc, h, s, enabled);
  if (s.focus) DrawFocusRect(dc, &rc);
}

}  // namespace

LRESULT TrackbarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  TrackState* s = TrackOf(h);
  if (!s && msg != WM_NCCREATE && msg != WM_CREATE) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_CREATE:
      s = new TrackState;
      SetSlot(h, kTrackState, reinterpret_cast<LONG_PTR>(s));
      RebuildTicks(h, *s);
      return 0;
    case WM_NCDESTROY:
      delete s;
      SetSlot(h, kTrackState, 0);
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintTrack(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_STYLECHANGED:
      RebuildTicks(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focus = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      SetFocus(h);
      if (!(s = TrackOf(h))) return 0;
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      const RECT thumb = ThumbRect(h, *s);
      SetCapture(h);
      if (PtInRect(&thumb, p)) {
        s->dragging = true;
        const int along = Vertical(h) ? p.y : p.x;
        s->grab = along - PixelOf(ChannelOf(h, *s), *s, s->pos);
        return 0;
      }
      s->paging = true;
      const int along = Vertical(h) ? p.y : p.x;
      const bool before = along < PixelOf(ChannelOf(h, *s), *s, s->pos);
      Step(h, before ? TB_PAGEUP : TB_PAGEDOWN, s->pos + (before ? -PageSize(*s) : PageSize(*s)));
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!s->dragging || GetCapture() != h) return 0;
      const int along = Vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
      const int pos = PositionOf(ChannelOf(h, *s), *s, along - s->grab);
      if (pos != s->pos) {
        SetPosition(h, *s, pos, true);
        Tell(h, TB_THUMBTRACK, pos);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      const bool dragged = s->dragging, paged = s->paging;
      s->dragging = s->paging = false;
      if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      if (dragged) Tell(h, TB_THUMBPOSITION, TrackOf(h) ? TrackOf(h)->pos : 0);
      if ((dragged || paged) && IsWindow(h)) Tell(h, TB_ENDTRACK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!IsWindowEnabled(h)) return 0;
      switch (w) {
        case VK_LEFT:
        case VK_UP: Step(h, TB_LINEUP, s->pos - s->lineSize); return 0;
        case VK_RIGHT:
        case VK_DOWN: Step(h, TB_LINEDOWN, s->pos + s->lineSize); return 0;
        case VK_PRIOR: Step(h, TB_PAGEUP, s->pos - PageSize(*s)); return 0;
        case VK_NEXT: Step(h, TB_PAGEDOWN, s->pos + PageSize(*s)); return 0;
        case VK_HOME: Step(h, TB_TOP, s->min); return 0;
        case VK_END: Step(h, TB_BOTTOM, s->max); return 0;
      }
      return 0;
    }
    case WM_KEYUP:
      switch (w) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
          Tell(h, TB_ENDTRACK);
      }
      return 0;
    case TBM_GETPOS:
      return s->pos;
    case TBM_GETRANGEMIN:
      return s->min;
    case TBM_GETRANGEMAX:
      return s->max;
    case TBM_GETTIC:
      return static_cast<int>(w) >= 0 && static_cast<size_t>(w) < s->ticks.size() ? static_cast<LRESULT>(s->ticks[w]) : -1;
    case TBM_SETTIC:
      if (static_cast<int>(l) <= s->min || static_cast<int>(l) >= s->max) return FALSE;
      s->manualTicks.push_back(static_cast<int>(l));
      RebuildTicks(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TBM_SETPOS:
      SetPosition(h, *s, static_cast<int>(l), w != 0);
      return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      if (msg == TBM_SETRANGE) {
        s->min = static_cast<SHORT>(LOWORD(l));
        s->max = static_cast<SHORT>(HIWORD(l));
      } else if (msg == TBM_SETRANGEMIN) {
        s->min = static_cast<int>(l);
      } else {
        s->max = static_cast<int>(l);
      }
      if (s->max < s->min) s->max = s->min;
      s->pos = std::clamp(s->pos, s->min, s->max);
      RebuildTicks(h, *s);
      if (w) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_CLEARTICS:
      s->manualTicks.clear();
      RebuildTicks(h, *s);
      if (w) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETSEL:
      s->selStart = static_cast<SHORT>(LOWORD(l));
      s->selEnd = static_cast<SHORT>(HIWORD(l));
      return 0;
    case TBM_SETSELSTART:
      s->selStart = static_cast<int>(l);
      return 0;
    case TBM_SETSELEND:
      s->selEnd = static_cast<int>(l);
      return 0;
    case TBM_GETSELSTART:
      return s->selStart;
    case TBM_GETSELEND:
      return s->selEnd;
    case TBM_CLEARSEL:
      s->selStart = s->selEnd = 0;
      return 0;
    case TBM_GETPTICS:
      return s->ticks.empty() ? 0 : reinterpret_cast<LRESULT>(s->ticks.data());
    case TBM_GETTICPOS: {
      if (static_cast<int>(w) < 0 || static_cast<size_t>(w) >= s->ticks.size()) return -1;
      return PixelOf(ChannelOf(h, *s), *s, static_cast<int>(s->ticks[w]));
    }
    case TBM_GETNUMTICS:
      return (Style(h) & TBS_NOTICKS) ? 0 : static_cast<LRESULT>(s->ticks.size()) + 2;
    case TBM_SETTICFREQ:
      if (Style(h) & TBS_AUTOTICKS) {
        s->frequency = std::max(1, static_cast<int>(w));
        RebuildTicks(h, *s);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case TBM_SETPAGESIZE: {
      const int old = PageSize(*s);
      s->pageSize = std::max(0, static_cast<int>(l));
      return old;
    }
    case TBM_GETPAGESIZE:
      return PageSize(*s);
    case TBM_SETLINESIZE: {
      const int old = s->lineSize;
      s->lineSize = std::max(0, static_cast<int>(l));
      return old;
    }
    case TBM_GETLINESIZE:
      return s->lineSize;
    case TBM_GETTHUMBRECT:
      if (l) *reinterpret_cast<RECT*>(l) = ThumbRect(h, *s);
      return 0;
    case TBM_GETCHANNELRECT:
      if (l) *reinterpret_cast<RECT*>(l) = ChannelRect(h, *s);
      return 0;
    case TBM_SETTHUMBLENGTH:
      s->thumbLength = std::max(4, static_cast<int>(w));
      s->thumbLengthSet = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_GETTHUMBLENGTH:
      return ThumbLength(h, *s);
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
