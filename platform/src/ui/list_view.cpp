// The "SysListView32" class in its report view.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common_controls.h"
#include "controls_impl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/listview.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

// Shows a list of items, each with one text, in rows under an optional column header, and answers
// the list view messages. ListViewProc is the way in: it allocates the state at WM_CREATE, keeps
// the pointer in this window slot and frees it at WM_NCDESTROY. Keys and clicks pass through
// LvUserSelect to LvChangeState, which asks the parent before it stores new state bits.
// LvUpdateScroll brings the first shown row back into range after the item count, font, images or
// size change. Notifications run the parent's code before they return, and that code may destroy
// the window, so the state is fetched again with LvStateOf before further use.
enum { kLvViewState };  // window data slot

// Negative widths that LVM_SETCOLUMNWIDTH takes as requests to compute a width; they are never
// stored in a column.
constexpr int kLvAutoSize = -1;
constexpr int kLvAutoSizeUseHeader = -2;

struct LvViewItem {
  std::string text;
  // Holds the LVIS_ flags and, in the bits of LVIS_STATEIMAGEMASK, a state image number counted
  // from one, where 0 means no state image.
  UINT state = 0;
  LPARAM param = 0;
  // An index into the small image list; a negative value draws no image but still leaves its space
  // free.
  int image = -1;
};

struct LvViewColumn {
  int width = 0;
  int format = LVCFMT_LEFT;
  std::string text;
};

// One per window, owned by the window slot. The image lists are destroyed with the window unless
// it has LVS_SHAREIMAGELISTS; the font stays the property of whoever set it.
struct LvViewState {
  std::vector<LvViewItem> items;
  std::vector<LvViewColumn> columns;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};  // LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE
  DWORD exStyle = 0;
  COLORREF background = CLR_INVALID;  // CLR_INVALID: the window colour
  // Index of the first row shown. Code may set it out of range as long as LvUpdateScroll runs
  // before it is used.
  int top = 0;
  // The selection mark, an item index or -1 for none. Inserting and deleting items shifts it so
  // that it stays with the same item.
  int mark = -1;
  HFONT font = nullptr;
  bool focus = false;
  // Taken from WS_VSCROLL at creation, because hiding the bar afterwards removes that style from
  // the window.
  bool wantsScrollBar = false;
  // Set while SetScrollInfo runs, so that a nested LvUpdateScroll clamps the top row but does not
  // set the bar again.
  bool updatingScroll = false;
};

LvViewState* LvStateOf(HWND h) { return reinterpret_cast<LvViewState*>(Slot(h, kLvViewState)); }
int LvCount(const LvViewState& s) { return static_cast<int>(s.items.size()); }
bool LvValid(const LvViewState& s, int i) { return i >= 0 && i < LvCount(s); }
DWORD LvStyle(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool LvIsSingle(HWND h) { return (LvStyle(h) & LVS_SINGLESEL) != 0; }

int LvTextHeight(HWND, const LvViewState& s) {
  return std::max<int>(1, FontTextMetrics(s.font).tmHeight);
}

SIZE LvImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (!list || !ImageList_GetIconSize(list, &cx, &cy)) return SIZE{0, 0};
  return SIZE{cx, cy};
}

// The tallest of the text with two pixels of padding, the state images and the small images. Text
// 13 high with 16 pixel images gives max(15, 16) = 16. The result is at least 3, so dividing by it
// is possible even without a font or images.
int LvRowHeight(HWND h, const LvViewState& s) {
  return std::max({LvTextHeight(h, s) + 2, static_cast<int>(LvImageSize(s.images[LVSIL_STATE]).cy),
                   static_cast<int>(LvImageSize(s.images[LVSIL_SMALL]).cy)});
}

int LvHeaderHeight(HWND h, const LvViewState& s) {
  return (LvStyle(h) & LVS_NOCOLUMNHEADER) ? 0 : LvTextHeight(h, s) + 6;
}

// The width of the rows: the columns side by side, or the client area without columns.
int LvRowWidth(HWND h, const LvViewState& s) {
  int width = 0;
  for (const LvViewColumn& c : s.columns) width += c.width;
  if (s.columns.empty()) {
    RECT rc;
    GetClientRect(h, &rc);
    width = rc.right;
  }
  return width;
}

// Counts whole rows below the header: a client height of 100, a header of 19 and rows of 16 give
// 81 / 16 = 5. The row cut off at the bottom is painted but not counted. The minimum of 1 keeps
// paging and scrolling defined in a window too small for a row.
int LvVisibleRows(HWND h, const LvViewState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  return std::max(1, static_cast<int>(rc.bottom - LvHeaderHeight(h, s)) / LvRowHeight(h, s));
}

// In client coordinates, relative to the top row: with a header of 19, rows of 16 and top 3, item
// 5 starts at 19 + 2 * 16 = 51. Items scrolled out above get a position above the end of the
// header, which can be negative.
RECT LvRowRect(HWND h, const LvViewState& s, int i) {
  const int height = LvRowHeight(h, s);
  const int y = LvHeaderHeight(h, s) + (i - s.top) * height;
  return RECT{0, y, LvRowWidth(h, s), y + height};
}

// Where the images of a row end and its text begins.
int LvStateImageWidth(const LvViewState& s) { return LvImageSize(s.images[LVSIL_STATE]).cx; }
int LvIconsRight(const LvViewState& s) { return LvStateImageWidth(s) + LvImageSize(s.images[LVSIL_SMALL]).cx; }

void LvUpdateScroll(HWND h, LvViewState& s) {
  const int rows = LvVisibleRows(h, s);
  // The last top row is the one that still fills the page: 10 items with 4 visible rows allow 0 to
  // 6. When everything fits, the upper bound is 0.
  s.top = std::clamp(s.top, 0, std::max(0, LvCount(s) - rows));
  if (!s.wantsScrollBar || s.updatingScroll) return;
  // SetScrollInfo can show or hide the bar, which changes the client area and sends WM_SIZE, and
  // that handler calls this function again. The flag stops the recursion.
  s.updatingScroll = true;
  // The range ends at the last index and the page is the visible rows, so the bar's own limit
  // agrees with the clamp above: for 10 items and 4 rows, 9 - 4 + 1 = 6.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, LvCount(s) - 1),
                static_cast<UINT>(rows), s.top, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  // The messages sent by SetScrollInfo may have destroyed the window, so the state is looked up
  // again instead of writing through the reference.
  if (LvViewState* again = LvStateOf(h)) again->updatingScroll = false;
}

// Scrolls by the least amount that shows the whole row. With 5 visible rows and top 0, item 7
// gives 7 - 5 + 1 = 3, so rows 3 to 7 are shown. An invalid index changes nothing.
void LvEnsureVisible(HWND h, LvViewState& s, int i) {
  if (!LvValid(s, i)) return;
  const int rows = LvVisibleRows(h, s);
  if (i < s.top) s.top = i;
  if (i >= s.top + rows) s.top = i - rows + 1;
  LvUpdateScroll(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

// Sends WM_NOTIFY and returns the parent's answer. Without a parent the answer is 0, which the
// callers take as consent. The parent's handler can change the items or destroy the list before
// this returns, so callers must not rely on earlier pointers or references into the state.
LRESULT LvNotifyParent(HWND h, UINT code, int item, UINT newState, UINT oldState, UINT changed, LPARAM param) {
  HWND parent = GetParent(h);
  if (!parent) return 0;
  NMLISTVIEW nm{};
  nm.hdr = NMHDR{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
  nm.iItem = item;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = param;
  return SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Changes the masked bits of an item's state with the parent's consent; false when refused or
// the item is gone. The state handed in the notifications is the item's whole state.
bool LvChangeState(HWND h, int index, UINT state, UINT mask, bool byUser) {
  LvViewState* s = LvStateOf(h);
  if (!s || !LvValid(*s, index)) return false;
  const UINT old = s->items[static_cast<size_t>(index)].state;
  // Nothing would change, so the call succeeds without notifying the parent.
  if (((old & ~mask) | (state & mask)) == old) return true;
  // Other items are touched only when this one newly gains a bit; clearing a bit or setting it
  // again leaves them alone.
  const UINT gaining = (state & mask) & ~old;
  // One item has the focus, and one the selection in a list of single selection.
  for (int j = 0; s && j < LvCount(*s); ++j) {
    if (j == index) continue;
    const UINT other = s->items[static_cast<size_t>(j)].state;
    UINT drop = 0;
    if ((gaining & LVIS_SELECTED) && LvIsSingle(h) && (other & LVIS_SELECTED)) drop |= LVIS_SELECTED;
    if ((gaining & LVIS_FOCUSED) && (other & LVIS_FOCUSED)) drop |= LVIS_FOCUSED;
    // The nested call only clears bits, so it gains nothing and cannot recurse further. It sends
    // its own notifications, which is why the state is fetched again before the loop goes on.
    if (drop) LvChangeState(h, j, 0, drop, false);
    s = LvStateOf(h);
  }
  if (!s || !LvValid(*s, index)) return false;
  // Read a second time because the parent may have changed this very item while the others were
  // being cleared.
  const UINT before = s->items[static_cast<size_t>(index)].state;
  const UINT after = (before & ~mask) | (state & mask);
  if (after == before) return true;
  const LPARAM param = s->items[static_cast<size_t>(index)].param;
  // A nonzero answer refuses the change. The state is stored only after this, and LVN_ITEMCHANGED
  // follows the store, so a parent that queries the item there sees the new bits.
  if (LvNotifyParent(h, LVN_ITEMCHANGING, index, after, before, LVIF_STATE, param) != 0) return false;
  s = LvStateOf(h);
  if (!s || !LvValid(*s, index)) return false;
  s->items[static_cast<size_t>(index)].state = after;
  // A user's selection moves the mark; a selection by message sets it only when there is none yet.
  if ((after & LVIS_SELECTED) && !(before & LVIS_SELECTED) && (byUser || s->mark < 0)) s->mark = index;
  InvalidateRect(h, nullptr, TRUE);
  LvNotifyParent(h, LVN_ITEMCHANGED, index, after, before, LVIF_STATE, param);
  return true;
}

// The user selects an item: it alone is selected and has the focus.
void LvUserSelect(HWND h, int index) {
  LvChangeState(h, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, true);
  if (LvViewState* s = LvStateOf(h)) {
    s->mark = index;
    LvEnsureVisible(h, *s, index);
  }
}

// Fills in the item and flags for info.pt and returns the item index or -1. The sub-item is 0
// throughout, since items have one text.
int LvHitTest(HWND h, const LvViewState& s, LVHITTESTINFO& info) {
  RECT rc;
  GetClientRect(h, &rc);
  info.iItem = -1;
  info.iSubItem = 0;
  const POINT p = info.pt;
  const int header = LvHeaderHeight(h, s);
  if (p.y < header) {
    info.flags = p.y < 0 ? LVHT_ABOVE : LVHT_NOWHERE;
    return -1;
  }
  // The point is at or below the header here, so the division never sees a negative number. With
  // top 3, a header of 19 and rows of 16, y = 55 gives 3 + 36 / 16 = 5.
  const int index = s.top + (p.y - header) / LvRowHeight(h, s);
  if (p.x < 0 || p.x >= LvRowWidth(h, s) || index >= LvCount(s)) {
    info.flags = p.y >= rc.bottom ? LVHT_BELOW : p.x < 0 ? LVHT_TOLEFT : LVHT_NOWHERE;
    return -1;
  }
  const UINT stateImage = (s.items[static_cast<size_t>(index)].state & LVIS_STATEIMAGEMASK) >> 12;
  // An item without a state image still has the space for one; a hit there counts as a hit on the
  // icon.
  if (p.x < LvStateImageWidth(s) && stateImage)
    info.flags = LVHT_ONITEMSTATEICON;
  else if (p.x < LvIconsRight(s))
    info.flags = LVHT_ONITEMICON;
  else
    info.flags = LVHT_ONITEMLABEL;
  info.iItem = index;
  return index;
}

void LvPaintHeader(HWND h, HDC dc, const LvViewState& s, int height) {
  RECT rc;
  GetClientRect(h, &rc);
  RECT all{0, 0, rc.right, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  int x = 0;
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (const LvViewColumn& c : s.columns) {
    RECT cell{x, 0, x + c.width, height};
    DrawEdge(dc, &cell, EDGE_RAISED, BF_RECT);
    RECT text{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
    const UINT align = c.format == LVCFMT_RIGHT ? DT_RIGHT : c.format == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawText(dc, c.text.c_str(), -1, &text, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    x = cell.right;
  }
}

// Draws one row from left to right: state image, small image, text. The images take the same
// widths as in LvIconsRight, so the text of every row starts at the same place. LvPaint has
// already selected the font and made the text background transparent.
void LvPaintRow(HWND h, HDC dc, const LvViewState& s, int i, RECT row, bool enabled) {
  const LvViewItem& item = s.items[static_cast<size_t>(i)];
  const bool selected = (item.state & LVIS_SELECTED) != 0;
  // Without the focus a selection is hidden unless the style has LVS_SHOWSELALWAYS, and then it is
  // drawn in the button colours.
  const bool showSelection = selected && (s.focus || (LvStyle(h) & LVS_SHOWSELALWAYS));
  const UINT stateImage = (item.state & LVIS_STATEIMAGEMASK) >> 12;
  const int textLeft = row.left + LvIconsRight(s);
  // The highlight first (under the images of a full-row selection), then the images, the text.
  RECT label{(s.exStyle & LVS_EX_FULLROWSELECT) ? row.left : textLeft, row.top, row.right, row.bottom};
  // The item's text belongs to the first column, so the highlight, the text and the focus
  // rectangle end at its right edge.
  if (!s.columns.empty()) label.right = std::min<LONG>(row.right, s.columns.front().width);
  if (showSelection) {
    FillRect(dc, &label, GetSysColorBrush(s.focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(s.focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  } else {
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  }
  int x = row.left;
  if (HIMAGELIST states = s.images[LVSIL_STATE]) {
    const SIZE size = LvImageSize(states);
    // State images count from one, image lists from zero: state bits 0x2000 give number 2, which
    // is image 1.
    if (stateImage > 0)
      ImageList_Draw(states, static_cast<int>(stateImage) - 1, dc, x, row.top + (row.bottom - row.top - size.cy) / 2,
                     ILD_TRANSPARENT);
    x += size.cx;
  }
  if (HIMAGELIST small = s.images[LVSIL_SMALL]) {
    const SIZE size = LvImageSize(small);
    if (item.image >= 0)
      ImageList_Draw(small, item.image, dc, x, row.top + (row.bottom - row.top - size.cy) / 2,
                     showSelection ? ILD_BLEND50 : ILD_TRANSPARENT);
  }
  RECT text{textLeft + 2, label.top, label.right - 2, label.bottom};
  DrawText(dc, item.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (s.focus && (item.state & LVIS_FOCUSED)) DrawFocusRect(dc, &label);
}

void LvPaint(HWND h, HDC dc, const LvViewState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  const bool enabled = IsWindowEnabled(h);
  HBRUSH back = s.background == CLR_INVALID ? nullptr : CreateSolidBrush(s.background);
  // The whole client area is filled here because WM_ERASEBKGND leaves the background to painting.
  // The system brush is not ours to delete; the one created for a set colour is.
  FillRect(dc, &rc, back ? back : GetSysColorBrush(COLOR_WINDOW));
  if (back) DeleteObject(back);
  HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const int header = LvHeaderHeight(h, s);
  const bool ownerDraw = (LvStyle(h) & LVS_OWNERDRAWFIXED) != 0;
  for (int i = s.top; i < LvCount(s); ++i) {
    const RECT row = LvRowRect(h, s, i);
    // The rows run downwards, so the first one that starts below the client area ends the loop.
    if (row.top >= rc.bottom) break;
    if (ownerDraw) {
      const LvViewItem& item = s.items[static_cast<size_t>(i)];
      UINT state = 0;
      if (item.state & LVIS_SELECTED) state |= ODS_SELECTED;
      if ((item.state & LVIS_FOCUSED) && s.focus) state |= ODS_FOCUS;
      if (!enabled) state |= ODS_DISABLED;
      // The parent draws the whole row and receives the item's param as itemData, along with the
      // selection, focus and disabled flags.
      DRAWITEMSTRUCT dis{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                         state, h, dc, row, static_cast<ULONG_PTR>(item.param)};
      SendMessage(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
      LvPaintRow(h, dc, s, i, row, enabled);
    }
  }
  if (header) LvPaintHeader(h, dc, s, header);
  if (oldFont) SelectObject(dc, oldFont);
}

// Measures the item texts with the list's font and adds the image space and 6 pixels. LvPaintRow
// insets the text by 2 on each side, so text 50 wide after 16 of images gives 72 and leaves 72 -
// 16 - 4 = 52 to draw it without an ellipsis.
int LvTextWidest(HWND h, const LvViewState& s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  int widest = 0;
  for (const LvViewItem& item : s.items) {
    SIZE size{};
    GetTextExtentPoint32(dc, item.text.c_str(), static_cast<int>(item.text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  return widest + LvIconsRight(s) + 6;
}

// Copies as much as fits; size includes the terminator, so "hello" into 4 bytes becomes "hel". The
// output is terminated whenever there is room for at least one byte.
void LvCopyText(const std::string& text, LPSTR out, int size) {
  if (!out || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Moves the focus and selection by a key; false for other keys.
bool LvKeySelect(HWND h, LvViewState& s, WPARAM key) {
  const int n = LvCount(s);
  if (n == 0) return false;
  // Without a focused item, -1 makes VK_DOWN land on item 0.
  int from = -1;
  for (int i = 0; i < n; ++i)
    if (s.items[static_cast<size_t>(i)].state & LVIS_FOCUSED) from = i;
  const int rows = LvVisibleRows(h, s);
  int to;
  switch (key) {
    case VK_UP: to = from < 0 ? 0 : from - 1; break;
    case VK_DOWN: to = from + 1; break;
    // A page moves by one row less than is visible, so one row of the old page stays in view.
    case VK_PRIOR: to = from - (rows - 1); break;
    case VK_NEXT: to = from + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE: to = std::max(from, 0); break;
    default: return false;
  }
  // Targets before the first or after the last item are pulled back here, so the switch needs no
  // checks of its own.
  LvUserSelect(h, std::clamp(to, 0, n - 1));
  return true;
}

LRESULT LvInsertItem(HWND h, LvViewState& s, const LVITEM& in) {
  LvViewItem item;
  if (in.mask & LVIF_TEXT) item.text = in.pszText ? in.pszText : "";
  if (in.mask & LVIF_PARAM) item.param = in.lParam;
  if (in.mask & LVIF_IMAGE) item.image = in.iImage;
  if (in.mask & LVIF_STATE) item.state = in.state & in.stateMask;
  // An index past the end appends and a negative one inserts at the front; the caller gets the
  // position actually used.
  const int at = std::clamp(in.iItem, 0, LvCount(s));
  s.items.insert(s.items.begin() + at, item);
  // Items from the insertion point on move down by one, and the mark moves with its item.
  if (s.mark >= at) ++s.mark;
  LvUpdateScroll(h, s);
  InvalidateRect(h, nullptr, TRUE);
  // Sent last, since the parent may change or destroy the list; neither s nor its items are
  // touched afterwards.
  LvNotifyParent(h, LVN_INSERTITEM, at, 0, 0, 0, item.param);
  return at;
}

BOOL LvDeleteItem(HWND h, int index) {
  LvViewState* s = LvStateOf(h);
  if (!s || !LvValid(*s, index)) return FALSE;
  // The parent is told while the item still exists, so it can release what param refers to. Its
  // handler may delete items itself, hence the second check of the index.
  LvNotifyParent(h, LVN_DELETEITEM, index, 0, 0, 0, s->items[static_cast<size_t>(index)].param);
  s = LvStateOf(h);
  if (!s || !LvValid(*s, index)) return FALSE;
  s->items.erase(s->items.begin() + index);
  if (s->mark == index) s->mark = -1;
  else if (s->mark > index) --s->mark;
  LvUpdateScroll(h, *s);
  InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

}  // namespace

LRESULT ListViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  LvViewState* s = LvStateOf(h);
  // Messages that arrive before WM_CREATE or after WM_NCDESTROY find no state and get the default
  // handling.
  if (!s && msg != WM_CREATE) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_CREATE: {
      auto* state = new LvViewState;
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      state->wantsScrollBar = (cs->style & WS_VSCROLL) != 0;
      // The slot must be filled before the scroll calls below: they can send WM_SIZE, and
      // LvUpdateScroll finds the state through the slot to reset its flag.
      SetSlot(h, kLvViewState, reinterpret_cast<LONG_PTR>(state));
      if (state->wantsScrollBar) ShowScrollBar(h, SB_VERT, FALSE);
      LvUpdateScroll(h, *state);
      return 0;
    }
    case WM_NCDESTROY: {
      if (!(LvStyle(h) & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST list : s->images)
          if (list) ImageList_Destroy(list);
      delete s;
      // With the slot empty, a later message falls back to DefWindowProc instead of reaching the
      // deleted state.
      SetSlot(h, kLvViewState, 0);
      return DefWindowProc(h, msg, w, l);
    }
    case WM_SIZE:
      LvUpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      LvPaint(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(w);
      // The row and header heights follow the font, so the number of visible rows may have
      // changed.
      LvUpdateScroll(h, *s);
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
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
      SetFocus(h);
      // Changing the focus sends messages to this and other windows, whose handlers may destroy
      // the list.
      s = LvStateOf(h);
      if (!s) return 0;
      LVHITTESTINFO info{POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, 0, -1, 0};
      const int index = LvHitTest(h, *s, info);
      if (index >= 0) {
        LvUserSelect(h, index);
      } else {
        // A click beside the items takes the selection away.
        for (int i = 0; (s = LvStateOf(h)) && i < LvCount(*s); ++i) LvChangeState(h, i, 0, LVIS_SELECTED, true);
      }
      return 0;
    }
    case WM_KEYDOWN:
      LvKeySelect(h, *s, w);
      return 0;
    case WM_VSCROLL: {
      const int rows = LvVisibleRows(h, *s);
      int top = s->top;
      switch (LOWORD(w)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = LvCount(*s); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = HIWORD(w); break;
        default: return 0;
      }
      // The value may be out of range, such as the item count for SB_BOTTOM; LvUpdateScroll clamps
      // it.
      s->top = top;
      LvUpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Three rows for each full step of 120, with wheel-up going towards the first item: a delta
      // of 240 gives -240 / 120 * 3 = -6. The integer division turns a delta smaller than 120 into
      // 0.
      s->top += -static_cast<SHORT>(HIWORD(w)) / 120 * 3;
      LvUpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;

    case LVM_GETBKCOLOR:
      return s->background == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : s->background;
    case LVM_SETBKCOLOR:
      // CLR_NONE is kept as CLR_INVALID, so the list then paints and reports the window colour.
      s->background = static_cast<COLORREF>(l) == CLR_NONE ? CLR_INVALID : static_cast<COLORREF>(l);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETIMAGELIST:
      return w <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[w]) : 0;
    case LVM_SETIMAGELIST: {
      // WPARAM is unsigned, so this one comparison keeps the index within the three image slots.
      if (w > LVSIL_STATE) return 0;
      HIMAGELIST before = s->images[w];
      s->images[w] = reinterpret_cast<HIMAGELIST>(l);
      LvUpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      // The replaced list goes back to the caller, who becomes responsible for it; only lists
      // still in the slots are destroyed with the window.
      return reinterpret_cast<LRESULT>(before);
    }
    case LVM_GETITEMCOUNT:
      return LvCount(*s);
    case LVM_INSERTITEMA:
      if (!l || reinterpret_cast<const LVITEM*>(l)->iSubItem != 0) return -1;
      return LvInsertItem(h, *s, *reinterpret_cast<const LVITEM*>(l));
    case LVM_DELETEITEM:
      return LvDeleteItem(h, static_cast<int>(w));
    case LVM_DELETEALLITEMS:
      // A nonzero answer only spares the parent the LVN_DELETEITEM for each item; the items are
      // deleted either way.
      if (!LvNotifyParent(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0))
        for (int i = 0; (s = LvStateOf(h)) && i < LvCount(*s); ++i)
          LvNotifyParent(h, LVN_DELETEITEM, i, 0, 0, 0, s->items[static_cast<size_t>(i)].param);
      if ((s = LvStateOf(h))) {
        s->items.clear();
        s->mark = -1;
        s->top = 0;
        LvUpdateScroll(h, *s);
        InvalidateRect(h, nullptr, TRUE);
      }
      return TRUE;
    case LVM_GETITEMA: {
      auto* item = reinterpret_cast<LVITEM*>(l);
      if (!item || !LvValid(*s, item->iItem)) return FALSE;
      const LvViewItem& it = s->items[static_cast<size_t>(item->iItem)];
      // Sub-items other than 0 have no text of their own and read as an empty string.
      if (item->mask & LVIF_TEXT) LvCopyText(item->iSubItem == 0 ? it.text : std::string(), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      if (item->mask & LVIF_IMAGE) item->iImage = it.image;
      return TRUE;
    }
    case LVM_SETITEMA: {
      const auto* item = reinterpret_cast<const LVITEM*>(l);
      if (!item || !LvValid(*s, item->iItem) || item->iSubItem != 0) return FALSE;
      LvViewItem& it = s->items[static_cast<size_t>(item->iItem)];
      if (item->mask & LVIF_TEXT) it.text = item->pszText ? item->pszText : "";
      if (item->mask & LVIF_PARAM) it.param = item->lParam;
      if (item->mask & LVIF_IMAGE) it.image = item->iImage;
      InvalidateRect(h, nullptr, TRUE);
      // The state comes last because its notifications may destroy the list or move its items,
      // after which neither it nor s may be used. If the parent refuses, the result is FALSE
      // although the other fields have been stored.
      if (item->mask & LVIF_STATE) return LvChangeState(h, item->iItem, item->state, item->stateMask, false);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEM*>(l);
      if (!item) return FALSE;
      const int index = static_cast<int>(static_cast<INT_PTR>(w));
      // Index -1 addresses all items, and that form returns TRUE even when the parent refuses some
      // of the changes.
      if (index != -1) return LvChangeState(h, index, item->state, item->stateMask, false);
      for (int i = 0; (s = LvStateOf(h)) && i < LvCount(*s); ++i) LvChangeState(h, i, item->state, item->stateMask, false);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      const int index = static_cast<int>(static_cast<INT_PTR>(w));
      return LvValid(*s, index) ? (s->items[static_cast<size_t>(index)].state & static_cast<UINT>(l)) : 0;
    }
    case LVM_GETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEM*>(l);
      const int index = static_cast<int>(static_cast<INT_PTR>(w));
      if (!item || !LvValid(*s, index) || !item->pszText || item->cchTextMax <= 0) return 0;
      LvCopyText(item->iSubItem == 0 ? s->items[static_cast<size_t>(index)].text : std::string(), item->pszText,
               item->cchTextMax);
      return static_cast<LRESULT>(std::strlen(item->pszText));
    }
    case LVM_SETITEMTEXTA: {
      const auto* item = reinterpret_cast<const LVITEM*>(l);
      const int index = static_cast<int>(static_cast<INT_PTR>(w));
      if (!item || !LvValid(*s, index) || item->iSubItem != 0) return FALSE;
      s->items[static_cast<size_t>(index)].text = item->pszText ? item->pszText : "";
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETNEXTITEM: {
      const int start = static_cast<int>(static_cast<INT_PTR>(w));
      const UINT flags = static_cast<UINT>(l);
      // LVNI_ABOVE gives the neighbouring index without looking at its state.
      if (flags & LVNI_ABOVE) return start - 1 >= 0 && start - 1 < LvCount(*s) ? start - 1 : -1;
      const UINT want = (flags & LVNI_SELECTED ? LVIS_SELECTED : 0) | (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0);
      // The search leaves out the start item, so -1 begins at item 0. An item must have all the
      // wanted bits; with no bits wanted, the next item matches.
      for (int i = std::max(start + 1, 0); i < LvCount(*s); ++i)
        if ((s->items[static_cast<size_t>(i)].state & want) == want) return i;
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
      LRESULT n = 0;
      for (const LvViewItem& item : s->items) n += (item.state & LVIS_SELECTED) ? 1 : 0;
      return n;
    }
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(l);
      const int index = static_cast<int>(static_cast<INT_PTR>(w));
      if (!rect || !LvValid(*s, index)) return FALSE;
      // On input, rect->left carries the code of the part wanted, so it is read before the
      // rectangle is overwritten. Codes other than the icon and the label give the whole row.
      const int code = rect->left;
      RECT row = LvRowRect(h, *s, index);
      if (code == LVIR_ICON) row.right = LvIconsRight(*s);
      if (code == LVIR_LABEL) row.left = LvIconsRight(*s);
      *rect = row;
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
      return info ? LvHitTest(h, *s, *info) : -1;
    }
    case LVM_ENSUREVISIBLE:
      LvEnsureVisible(h, *s, static_cast<int>(static_cast<INT_PTR>(w)));
      return TRUE;
    case LVM_GETTOPINDEX:
      return s->top;
    case LVM_GETCOUNTPERPAGE:
      return LvVisibleRows(h, *s);
    case LVM_INSERTCOLUMNA: {
      const auto* column = reinterpret_cast<const LVCOLUMN*>(l);
      if (!column) return -1;
      LvViewColumn c;
      if (column->mask & LVCF_WIDTH) c.width = std::max(column->cx, 0);
      // Keeps just the alignment bits, because LvPaintHeader compares the format as a whole value.
      if (column->mask & LVCF_FMT) c.format = column->fmt & 3;
      if ((column->mask & LVCF_TEXT) && column->pszText) c.text = column->pszText;
      const int at = std::clamp(static_cast<int>(static_cast<INT_PTR>(w)), 0, static_cast<int>(s->columns.size()));
      s->columns.insert(s->columns.begin() + at, c);
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      const size_t at = w;
      if (at >= s->columns.size()) return FALSE;
      s->columns.erase(s->columns.begin() + static_cast<std::ptrdiff_t>(at));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      return w < s->columns.size() ? s->columns[w].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (w >= s->columns.size()) return FALSE;
      // The width is a signed 16-bit value, so a low word of 0xFFFF becomes -1 and is recognised
      // as kLvAutoSize.
      int width = static_cast<int>(static_cast<SHORT>(LOWORD(l)));
      if (width == kLvAutoSize) {
        width = LvTextWidest(h, *s);
      } else if (width == kLvAutoSizeUseHeader) {
        RECT rc;
        GetClientRect(h, &rc);
        int others = 0;
        for (size_t i = 0; i < s->columns.size(); ++i)
          if (i != w) others += s->columns[i].width;
        // The last column takes what the others leave: a client width of 300 with 80 used gives
        // 220, and never less than 0. Any other column is sized to the item texts.
        width = w + 1 == s->columns.size() ? std::max<int>(rc.right - others, 0) : LvTextWidest(h, *s);
      }
      s->columns[w].width = std::max(width, 0);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD before = s->exStyle;
      // A mask of 0 replaces all the bits; otherwise bits outside the mask keep their value.
      const DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
      InvalidateRect(h, nullptr, TRUE);
      return before;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->exStyle;
    case LVM_GETSELECTIONMARK:
      return s->mark;
    case LVM_SETSELECTIONMARK: {
      const int before = s->mark;
      const int mark = static_cast<int>(l);
      // An index without an item clears the mark.
      s->mark = LvValid(*s, mark) ? mark : -1;
      return before;
    }
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
