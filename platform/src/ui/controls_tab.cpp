// The "SysTabControl32" class: a row of tabs over a display area.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls_impl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/input.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/tabcontrol.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

// Runs a single row of labelled tabs, each with a caller's parameter, above a framed area. The
// TabState is allocated at WM_NCCREATE, held in a window slot and freed at WM_NCDESTROY, so
// handlers test for a null pointer outside that span. Tab positions are not stored: TabRects
// measures them anew for painting, hit testing, clicks and item queries, which keeps these in
// agreement. Clicks and arrow keys go through Select, which asks the parent before the change and
// tells it afterwards, while a selection set by message is silent.
enum { kTabState, kTabFont };  // window data slots

struct Tab {
  std::string text;
  LPARAM param = 0;
};

// The selected member is an index into tabs, or -1 when there are none. Code that inserts, deletes
// or clears tabs must keep the two in step.
struct TabState {
  std::vector<Tab> tabs;
  int selected = -1;
};

TabState* State(HWND h) { return reinterpret_cast<TabState*>(Slot(h, kTabState)); }

// The tabs' rectangles in client coordinates, measured with the control's font.
std::vector<RECT> TabRects(HWND h, const TabState& s) {
  std::vector<RECT> rects;
  HDC dc = GetDC(h);
  HFONT font = reinterpret_cast<HFONT>(Slot(h, kTabFont));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  // With a text height of 13 this gives 19, so the tabs span 2 to 21 vertically.
  const int height = tm.tmHeight + 6;
  int x = 2;
  for (const Tab& t : s.tabs) {
    SIZE size{};
    GetTextExtentPoint32(dc, t.text.c_str(), static_cast<int>(t.text.size()), &size);
    // Each tab starts where the last one ends. Text widths of 40 and 30 give 2 to 54 and 54 to 96.
    RECT r{x, 2, x + size.cx + 12, 2 + height};
    rects.push_back(r);
    x = r.right;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return rects;
}

// The tabs share one bottom edge, so the first rectangle is enough. Without tabs the row takes no
// height.
int RowHeight(HWND h, const TabState& s) {
  if (s.tabs.empty()) return 0;
  return TabRects(h, s).front().bottom;
}

// The send is synchronous, so the header can live on the stack. Without a parent the answer is 0,
// which Select takes as consent.
LRESULT NotifyParent(HWND h, UINT code) {
  HWND parent = GetParent(h);
  if (!parent) return 0;
  NMHDR n{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
  return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(n.idFrom), reinterpret_cast<LPARAM>(&n));
}

void Paint(HWND h, HDC dc, const TabState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  // The row of tabs and the frame are the control's; the display area inside the frame is left
  // to the windows shown there (a sheet's pages lie below the control in the Z order).
  HBRUSH bg = ControlColors(h, dc, WM_CTLCOLORSTATIC);
  RECT body = rc;
  // The frame starts one pixel above the tabs' bottom so that they overlap it. A row height of 21
  // gives 20, and an empty row is held at 0.
  body.top = std::max<LONG>(0, RowHeight(h, s) - 1);
  RECT row{rc.left, rc.top, rc.right, body.top + 2};
  FillRect(dc, &row, bg);
  HFONT font = reinterpret_cast<HFONT>(Slot(h, kTabFont));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // The frame comes before the tabs, so that the selected tab can paint over its top line.
  DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
  std::vector<RECT> rects = TabRects(h, s);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT r = rects[i];
    const bool selected = static_cast<int>(i) == s.selected;
    // The selected tab grows by two pixels on each side, so 2 to 54 becomes 0 to 56. The others
    // lose their bottom row and leave the frame's top line intact.
    if (selected) InflateRect(&r, 2, 2);
    else r.bottom -= 1;
    FillRect(dc, &r, bg);
    DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    if (selected) {
      // The selected tab opens into the display area.
      RECT join{r.left + 2, r.bottom - 1, r.right - 2, r.bottom + 1};
      FillRect(dc, &join, bg);
    }
    // The text uses the rectangle before it was enlarged, so a label does not move when its tab is
    // selected.
    RECT text = rects[i];
    DrawText(dc, s.tabs[i].text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (old) SelectObject(dc, old);
}

// An unchanged or out-of-range index is ignored, so callers need not check it. A nonzero answer to
// TCN_SELCHANGING vetoes the change, which is why it is sent before the index is stored.
// TCN_SELCHANGE follows the store, so a parent that asks for the selection gets the new one.
void Select(HWND h, TabState& s, int index, bool notify) {
  if (index == s.selected || index < 0 || index >= static_cast<int>(s.tabs.size())) return;
  if (notify && NotifyParent(h, TCN_SELCHANGING) != 0) return;
  s.selected = index;
  InvalidateRect(h, nullptr, TRUE);
  if (notify) NotifyParent(h, TCN_SELCHANGE);
}

}  // namespace

LRESULT TabControlProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  TabState* s = State(h);
  switch (msg) {
    case WM_NCCREATE:
      SetSlot(h, kTabState, reinterpret_cast<LONG_PTR>(new TabState));
      return DefWindowProc(h, msg, w, l);
    case WM_NCDESTROY:
      delete s;
      // Clearing the slot makes later messages find a null state instead of the deleted one.
      SetSlot(h, kTabState, 0);
      return DefWindowProc(h, msg, w, l);
    case WM_SETFONT:
      SetSlot(h, kTabFont, static_cast<LONG_PTR>(w));
      if (LOWORD(l)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return Slot(h, kTabFont);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_NCHITTEST: {
      // Only the tabs take the mouse; the display area lets it through to the page below.
      if (!s) return HTTRANSPARENT;
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      // Hit-test coordinates are relative to the screen, but TabRects works in client coordinates.
      ScreenToClient(h, &p);
      for (const RECT& r : TabRects(h, *s))
        if (PtInRect(&r, p)) return HTCLIENT;
      return HTTRANSPARENT;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (s) Paint(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!s) return 0;
      POINT p{static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l))};
      std::vector<RECT> rects = TabRects(h, *s);
      // PtInRect leaves out the right edge, so a click where two tabs meet belongs to the second
      // one only.
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) Select(h, *s, static_cast<int>(i), true);
      return 0;
    }
    case WM_KEYDOWN:
      // Stepping past either end gives an index that Select rejects, so the arrows do not wrap
      // round.
      if (s && (w == VK_LEFT || w == VK_RIGHT)) Select(h, *s, s->selected + (w == VK_LEFT ? -1 : 1), true);
      return 0;
    case TCM_GETITEMCOUNT:
      return s ? static_cast<LRESULT>(s->tabs.size()) : 0;
    case TCM_INSERTITEM: {
      auto* item = reinterpret_cast<const TCITEM*>(l);
      if (!s || !item) return -1;
      // A position past the end appends: 9 with three tabs becomes 3.
      const size_t at = std::min<size_t>(static_cast<size_t>(w), s->tabs.size());
      Tab t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      s->tabs.insert(s->tabs.begin() + static_cast<std::ptrdiff_t>(at), t);
      // The first tab becomes the selected one without a notification. After that, an insertion at
      // or before the selection moves the index along, so the same tab stays selected: with 1
      // selected, inserting at 0 gives 2.
      if (s->selected < 0) s->selected = 0;
      else if (static_cast<int>(at) <= s->selected && s->tabs.size() > 1) ++s->selected;
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case TCM_GETITEM: {
      auto* item = reinterpret_cast<TCITEM*>(l);
      if (!s || !item || w >= s->tabs.size()) return FALSE;
      const Tab& t = s->tabs[w];
      if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // The buffer size includes the terminator, so a size of 4 takes at most three characters.
        const size_t n = std::min<size_t>(t.text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, t.text.data(), n);
        item->pszText[n] = '\0';
      }
      if (item->mask & TCIF_PARAM) item->lParam = t.param;
      return TRUE;
    }
    case TCM_SETITEM: {
      auto* item = reinterpret_cast<const TCITEM*>(l);
      if (!s || !item || w >= s->tabs.size()) return FALSE;
      Tab& t = s->tabs[w];
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (!s || w >= s->tabs.size()) return FALSE;
      s->tabs.erase(s->tabs.begin() + static_cast<std::ptrdiff_t>(w));
      // Deleting an earlier tab shifts the index down. Deleting the selected tab selects its
      // successor, or its predecessor if it was last; deleting the only tab gives -1.
      if (static_cast<int>(w) < s->selected || s->selected >= static_cast<int>(s->tabs.size())) --s->selected;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      if (s) {
        s->tabs.clear();
        s->selected = -1;
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      if (!s || !r || w >= s->tabs.size()) return FALSE;
      *r = TabRects(h, *s)[w];
      return TRUE;
    }
    case TCM_GETCURSEL:
      return s ? s->selected : -1;
    case TCM_SETCURSEL: {
      if (!s || w >= s->tabs.size()) return -1;
      const int previous = s->selected;
      Select(h, *s, static_cast<int>(w), false);
      // The earlier index is returned, or -1 if there was none.
      return previous;
    }
    case TCM_ADJUSTRECT: {
      // TRUE: the display area to the control's rectangle; FALSE: the other way.
      auto* r = reinterpret_cast<RECT*>(l);
      if (!s || !r) return 0;
      const int row = RowHeight(h, *s);
      // The two branches must stay exact inverses. With a row of 21, the first moves the top up by
      // 25 and the second moves it down by 25, while the other sides shift by 4.
      if (w) {
        r->left -= 4;
        r->right += 4;
        r->bottom += 4;
        r->top -= row + 4;
      } else {
        r->left += 4;
        r->right -= 4;
        r->bottom -= 4;
        r->top += row + 4;
      }
      return 0;
    }
    default:
      return DefWindowProc(h, msg, w, l);
  }
}

}  // namespace km::platform::ui
