// The "ListBox" class, and "ComboLBox", the list a combo box drops.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "controls_impl.h"
#include "list_box.h"
#include "platform/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

// Runs list boxes, both as ordinary controls and as the list dropped by a combo box, with the
// state of each window in an object reached through a window data slot. One window procedure takes
// the messages and changes that state through shared helpers, which keep the first visible row in
// range and bring the scroll bar into line. A list has either one selected index or a flag per
// entry, depending on its style. User actions notify the parent, while a dropped list reports to
// its combo box; selections made by LB_ messages notify nobody.
enum { kListState };  // window data slot

struct ListItem {
  std::string text;
  LPARAM data = 0;
  bool selected = false;  // lists of several selected entries
};

struct ListState {
  std::vector<ListItem> items;
  // -1 for none. Lists of several selected entries use the flags in the items instead.
  int selected = -1;
  // The first visible entry. Handlers may set it out of range as long as they call UpdateScroll
  // next, which clamps it.
  int top = 0;
  // The entry with the focus mark. It is 0 in an empty list too, so it needs a range check before
  // it is used as an index.
  int caret = 0;
  int anchor = -1;  // where a Shift selection of an extended list starts
  int itemHeight = 0;  // 0: the font's
  HFONT font = nullptr;
  bool focus = false;
  bool pressed = false;        // the left button went down on the list
  // Compared with the selection on release, so a drag over many entries gives at most one
  // LBN_SELCHANGE.
  int selectedAtPress = -1;
  bool wantsScrollBar = false;  // created with WS_VSCROLL
  // Set while the scroll bar is updated: showing or hiding it can resize the client area, and
  // WM_SIZE leads back into UpdateScroll.
  bool updatingScroll = false;
  HWND combo = nullptr;  // the combo box a dropped list belongs to
};

// Null until WM_CREATE has stored the state, and again after WM_NCDESTROY.
ListState* ListOf(HWND h) { return reinterpret_cast<ListState*>(Slot(h, kListState)); }

bool IsSameNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  // Equal lengths let the loop index both strings without further checks.
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool BeginsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  // An empty text matches every entry.
  return a.size() >= n && IsSameNoCase(a.substr(0, n), b);
}

int ItemHeight(HWND, const ListState& s) {
  // A height set by LB_SETITEMHEIGHT wins over the font's. The result is at least 1, because
  // callers divide by it.
  if (s.itemHeight > 0) return s.itemHeight;
  return std::max<int>(1, FontTextMetrics(s.font).tmHeight);
}

int VisibleRows(HWND h, const ListState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  // Counts whole rows only, but at least one: 50 pixels with rows of 16 give 3.
  return std::max(1, static_cast<int>(rc.bottom - rc.top) / ItemHeight(h, s));
}

int Count(const ListState& s) { return static_cast<int>(s.items.size()); }

// A list that keeps a selection per entry.
bool IsMulti(HWND h, const ListState& s) {
  // A dropped list counts as single selection whatever its style says.
  return !s.combo && (GetWindowLong(h, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool IsExtended(HWND h) { return (GetWindowLong(h, GWL_STYLE) & LBS_EXTENDEDSEL) != 0; }

bool IsSelected(HWND h, const ListState& s, int i) {
  // The index is not checked here; callers pass one that is in range.
  return IsMulti(h, s) ? s.items[static_cast<size_t>(i)].selected : i == s.selected;
}

// Selects the entries first..last (either order) and, unless keepOthers, no other; answers
// whether anything changed.
bool SelectRun(ListState& s, int first, int last, bool keepOthers) {
  // The anchor may lie below the new entry: a run from 5 to 2 selects 2 to 5.
  if (first > last) std::swap(first, last);
  bool changed = false;
  for (int i = 0; i < Count(s); ++i) {
    ListItem& item = s.items[static_cast<size_t>(i)];
    const bool want = (i >= first && i <= last) || (keepOthers && item.selected);
    // Only a real difference counts, so selecting the same run again causes no LBN_SELCHANGE.
    changed |= item.selected != want;
    item.selected = want;
  }
  return changed;
}

// The scroll bar follows the rows: range 0..count-1, a page of the visible rows.
void UpdateScroll(HWND h, ListState& s) {
  const int rows = VisibleRows(h, s);
  // The last page stays full: 10 entries in 4 rows let top reach 6. This happens even without a
  // scroll bar, since painting and hit tests rely on it.
  s.top = std::clamp(s.top, 0, std::max(0, Count(s) - rows));
  if (!s.wantsScrollBar || s.updatingScroll) return;
  s.updatingScroll = true;
  // With a range of 0 to 9 and a page of 4 the bar's last position is 6, the same limit as for
  // top.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Count(s) - 1),
                static_cast<UINT>(rows), s.top, 0};
  if (GetWindowLong(h, GWL_STYLE) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  // The state is fetched again because the window may have been destroyed while the scroll bar
  // changed.
  if (ListState* again = ListOf(h)) again->updatingScroll = false;
}

void ShowItem(HWND h, ListState& s, int index) {
  if (index < 0) return;
  const int rows = VisibleRows(h, s);
  // Scrolls no further than needed: an entry above becomes the first row, one below the last.
  // Entry 9 in 4 rows gives top 6.
  if (index < s.top) s.top = index;
  if (index >= s.top + rows) s.top = index - rows + 1;
  UpdateScroll(h, s);
}

void NotifyList(HWND h, const ListState& s, WORD code) {
  if (s.combo) return;  // a dropped list tells its combo box directly
  if (GetWindowLong(h, GWL_STYLE) & LBS_NOTIFY) Notify(h, code);
}

int FindItem(const ListState& s, int start, const char* text, bool exact) {
  const int n = Count(s);
  if (!text || n == 0) return LB_ERR;
  // The search begins after start, wraps round and tries start itself last: with 5 entries and
  // start 3 the order is 4, 0, 1, 2, 3. A start out of range, such as -1, begins at entry 0.
  const int first = start < 0 || start >= n ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    if (exact ? IsSameNoCase(s.items[static_cast<size_t>(i)].text, text) : BeginsNoCase(s.items[static_cast<size_t>(i)].text, text))
      return i;
  }
  return LB_ERR;
}

int Insert(HWND h, ListState& s, int at, const char* text) {
  ListItem item{text ? text : "", 0};
  // A place out of range, such as the -1 from LB_ADDSTRING, means the end.
  if (at < 0 || at > Count(s)) at = Count(s);
  // A sorted list ignores the wanted place. The new entry goes after those that compare equal, so
  // equal texts keep the order in which they were added.
  if ((GetWindowLong(h, GWL_STYLE) & LBS_SORT) && !s.combo) {
    at = 0;
    while (at < Count(s) && lstrcmpi(s.items[static_cast<size_t>(at)].text.c_str(), item.text.c_str()) <= 0) ++at;
  }
  s.items.insert(s.items.begin() + at, std::move(item));
  // Keeps the same entry selected when the new one goes in at or before it.
  if (s.selected >= at) ++s.selected;
  UpdateScroll(h, s);
  InvalidateRect(h, nullptr, TRUE);
  return at;
}

// Sends no notification, so each caller decides whether the change came from the user. An index
// past the end clears the selection and leaves the caret where it was.
void Select(HWND h, ListState& s, int index) {
  if (index >= Count(s)) index = -1;
  if (index != s.selected) InvalidateRect(h, nullptr, TRUE);
  s.selected = index;
  if (index >= 0) {
    s.caret = index;
    ShowItem(h, s, index);
  }
}

int ItemAt(HWND h, const ListState& s, POINT p, bool* outside) {
  RECT rc;
  GetClientRect(h, &rc);
  const int height = ItemHeight(h, s);
  // With top 3 and rows of 16, y 40 gives entry 3 + 2 = 5. A point above the client area gives the
  // entry before top.
  int index = s.top + (p.y >= 0 ? p.y / height : -1);
  const bool out = !PtInRect(&rc, p) || index >= Count(s);
  if (outside) *outside = out;
  // The answer is clamped even for a point outside, and it is 0 for an empty list, so callers must
  // look at `outside` or the count before using it as an index.
  return std::clamp(index, 0, std::max(0, Count(s) - 1));
}

void PaintList(HWND h, HDC dc, const ListState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  const bool enabled = IsWindowEnabled(h);
  // The combo box or parent may choose the colours. The defaults are set before it is asked, so
  // whatever it sets in the DC stays.
  HWND colours = s.combo ? s.combo : GetParent(h);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  HBRUSH bg = colours ? reinterpret_cast<HBRUSH>(SendMessage(colours, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(h)))
                      : nullptr;
  if (!bg) bg = GetSysColorBrush(COLOR_WINDOW);
  FillRect(dc, &rc, bg);
  // Read back only after WM_CTLCOLORLISTBOX, to pick up a text colour set by its handler.
  const COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  const int height = ItemHeight(h, s);
  SetBkMode(dc, TRANSPARENT);
  // Runs until a row starts below the client area, so a last row that fits only partly is drawn
  // too.
  for (int i = s.top, y = 0; i < Count(s) && y < rc.bottom; ++i, y += height) {
    RECT row{0, y, rc.right, y + height};
    const bool selected = IsSelected(h, s, i);
    // A disabled list draws selected entries like the others, in grey.
    if (selected && enabled) {
      FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, text);
    }
    RECT tr{row.left + 2, row.top, row.right - 1, row.bottom};
    DrawText(dc, s.items[static_cast<size_t>(i)].text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (s.focus && i == s.caret && !s.combo) DrawFocusRect(dc, &row);
  }
  // The caller's font goes back into the DC before painting ends.
  if (old) SelectObject(dc, old);
}

// Moves the selection by the keys of a list; answers whether a key was one of them.
bool KeySelect(HWND h, ListState& s, WPARAM key) {
  const int n = Count(s);
  if (n == 0) return false;
  const int rows = VisibleRows(h, s);
  // Without a selection the keys start from the caret.
  const int from = s.selected >= 0 ? s.selected : s.caret;
  int to;
  switch (key) {
    case VK_UP: to = from - 1; break;
    // With nothing selected, Down picks the caret entry itself instead of skipping it.
    case VK_DOWN: to = s.selected >= 0 ? from + 1 : from; break;
    // A page moves one row less than is visible, so one row stays in view: 5 rows move by 4.
    case VK_PRIOR: to = from - (rows - 1); break;
    case VK_NEXT: to = from + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    default: return false;
  }
  to = std::clamp(to, 0, n - 1);
  // At either end the key still counts as handled, but nothing is reported.
  if (to != s.selected) {
    Select(h, s, to);
    NotifyList(h, s, LBN_SELCHANGE);
  }
  return true;
}

// The keys of a list of several selected entries: the arrows, pages, Home and End move the focus
// (an extended list selects the entry, with Shift the run from the anchor); the space bar turns
// the focus entry on or off in a multiple-selection list.
void MultiKey(HWND h, ListState& s, WPARAM key) {
  const int n = Count(s);
  if (n == 0) return;
  const int rows = VisibleRows(h, s);
  int to;
  switch (key) {
    case VK_UP: to = s.caret - 1; break;
    case VK_DOWN: to = s.caret + 1; break;
    case VK_PRIOR: to = s.caret - (rows - 1); break;
    case VK_NEXT: to = s.caret + (rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
      // The count is checked because the caret is used as an index here.
      if (!IsExtended(h) && s.caret < n) {
        s.items[static_cast<size_t>(s.caret)].selected = !s.items[static_cast<size_t>(s.caret)].selected;
        InvalidateRect(h, nullptr, TRUE);
        NotifyList(h, s, LBN_SELCHANGE);
      }
      return;
    default: return;
  }
  to = std::clamp(to, 0, n - 1);
  s.caret = to;
  bool changed = false;
  if (IsExtended(h)) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Without Shift the anchor moves along and the run is a single entry. With Shift it stays:
    // anchor 2 and Shift+Down from entry 4 select 2 to 5.
    if (!shift || s.anchor < 0) s.anchor = to;
    changed = SelectRun(s, s.anchor, to, false);
  }
  ShowItem(h, s, to);
  InvalidateRect(h, nullptr, TRUE);
  if (changed) NotifyList(h, s, LBN_SELCHANGE);
}

}  // namespace

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  ListState* s = ListOf(h);
  // Messages that arrive before the state exists or after it is deleted get the default handling;
  // the cases below may therefore use s, apart from WM_CREATE.
  if (!s && msg != WM_NCCREATE && msg != WM_CREATE) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_CREATE: {
      auto* state = new ListState;
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      state->wantsScrollBar = (cs->style & WS_VSCROLL) != 0;
      // The creation parameter is taken as the combo box only for a popup window; for other lists
      // it is ignored.
      if (cs->lpCreateParams && (cs->style & WS_POPUP)) state->combo = static_cast<HWND>(cs->lpCreateParams);
      // Stored before the calls below, because they send messages to this window whose handlers
      // need the state.
      SetSlot(h, kListState, reinterpret_cast<LONG_PTR>(state));
      if (state->wantsScrollBar && !(cs->style & LBS_DISABLENOSCROLL)) ShowScrollBar(h, SB_VERT, FALSE);
      UpdateScroll(h, *state);
      // Asks for the size the window already has, so that WM_WINDOWPOSCHANGING, now with a state
      // to work from, can trim it to whole rows.
      if (!(cs->style & LBS_NOINTEGRALHEIGHT))
        SetWindowPos(h, nullptr, 0, 0, cs->cx, cs->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_NCDESTROY:
      delete s;
      // Cleared so that later messages take the path without a state instead of using the deleted
      // object.
      SetSlot(h, kListState, 0);
      break;
    case WM_WINDOWPOSCHANGING: {
      // Whole rows only, unless the style says otherwise.
      auto* wp = reinterpret_cast<WINDOWPOS*>(l);
      if (wp && !(wp->flags & SWP_NOSIZE) && !(GetWindowLong(h, GWL_STYLE) & LBS_NOINTEGRALHEIGHT)) {
        RECT wr, cr;
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        // The part of the height that is not client area, measured from the current window.
        const int frame = (wr.bottom - wr.top) - (cr.bottom - cr.top);
        const int height = ItemHeight(h, *s);
        const int client = std::max(height, wp->cy - frame);
        // With a frame of 4, rows of 16 and a wanted height of 60, the client part of 56 drops to
        // 48 and the window becomes 52 high. At least one row always remains.
        wp->cy = frame + client - client % height;
      }
      return DefWindowProc(h, msg, w, l);
    }
    case WM_SIZE:
      UpdateScroll(h, *s);
      return 0;
    case WM_GETDLGCODE:
      // Keeps a dialog from using the arrow keys to move the focus to another control.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintList(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // PaintList fills the whole client area, so erasing first would only cause flicker.
      return 1;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(w);
      // Unless a fixed row height is set, a new font changes the number of visible rows. The font
      // stays the caller's; the list never deletes it.
      UpdateScroll(h, *s);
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
      NotifyList(h, *s, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      bool outside = false;
      const int index = ItemAt(h, *s, p, &outside);
      if (IsMulti(h, *s)) {
        SetFocus(h);
        // The focus is taken even if the click hits no entry.
        if (Count(*s) == 0 || outside) return 0;
        bool changed = false;
        // In a multiple-selection list each click turns one entry on or off and leaves the others
        // alone.
        if (!IsExtended(h)) {
          ListItem& item = s->items[static_cast<size_t>(index)];
          item.selected = !item.selected;
          changed = true;
        } else if ((w & MK_SHIFT) && s->anchor >= 0) {
          // The anchor stays put, so further Shift clicks select from the same start. Ctrl held as
          // well keeps the entries outside the run.
          changed = SelectRun(*s, s->anchor, index, (w & MK_CONTROL) != 0);
        } else if (w & MK_CONTROL) {
          ListItem& item = s->items[static_cast<size_t>(index)];
          item.selected = !item.selected;
          changed = true;
          s->anchor = index;
        } else {
          // A plain click leaves just this entry selected and makes it the anchor for later Shift
          // clicks.
          changed = SelectRun(*s, index, index, false);
          s->anchor = index;
        }
        s->caret = index;
        ShowItem(h, *s, index);
        InvalidateRect(h, nullptr, TRUE);
        if (changed) NotifyList(h, *s, LBN_SELCHANGE);
        if (msg == WM_LBUTTONDBLCLK) NotifyList(h, *s, LBN_DBLCLK);
        return 0;
      }
      if (s->combo) {
        // A press outside the dropped list closes it unchanged.
        if (outside)
          SendMessage(s->combo, kComboCloseList, FALSE, 0);
        else
          Select(h, *s, index);
        return 0;
      }
      SetFocus(h);
      if (Count(*s) == 0 || outside) return 0;
      s->pressed = true;
      // Must be saved before Select changes the selection below.
      s->selectedAtPress = s->selected;
      // Capture brings the button release here even if the pointer has left the list.
      SetCapture(h);
      Select(h, *s, index);
      if (msg == WM_LBUTTONDBLCLK) {
        // LBN_SELCHANGE goes out ahead of LBN_DBLCLK, so the parent knows the new selection first.
        // Updating selectedAtPress then keeps the release from reporting it again.
        if (s->selected != s->selectedAtPress) NotifyList(h, *s, LBN_SELCHANGE);
        s->selectedAtPress = s->selected;
        NotifyList(h, *s, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      bool outside = false;
      const int index = ItemAt(h, *s, p, &outside);
      // A dropped list follows the pointer with no button held, an ordinary one only during a
      // drag. Outside the entries the selection stays as it is.
      if ((s->combo || s->pressed) && !outside && index != s->selected) Select(h, *s, index);
      return 0;
    }
    case WM_LBUTTONUP: {
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      bool outside = false;
      const int index = ItemAt(h, *s, p, &outside);
      if (s->combo) {
        // The press that dropped the list is let go over the combo box: the list stays.
        if (!outside) {
          Select(h, *s, index);
          SendMessage(s->combo, kComboCloseList, TRUE, 0);
        }
        return 0;
      }
      // A release without a press on this list, or after the capture was lost, reports nothing.
      if (!s->pressed) return 0;
      s->pressed = false;
      if (GetCapture() == h) ReleaseCapture();
      if (s->selected != s->selectedAtPress) NotifyList(h, *s, LBN_SELCHANGE);
      return 0;
    }
    case WM_CAPTURECHANGED:
      s->pressed = false;
      return 0;
    case WM_KEYDOWN: {
      if ((GetWindowLong(h, GWL_STYLE) & LBS_WANTKEYBOARDINPUT) && !s->combo) {
        const LRESULT answer = SendMessage(GetParent(h), WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(w), s->caret),
                                           reinterpret_cast<LPARAM>(h));
        // The parent's handler may have destroyed the list, so the state is fetched again. An
        // answer of -2 means the parent dealt with the key.
        s = ListOf(h);
        if (!s || answer == -2) return 0;
        if (answer >= 0 && answer < Count(*s)) s->caret = static_cast<int>(answer);
      }
      if (IsMulti(h, *s))
        MultiKey(h, *s, w);
      else
        KeySelect(h, *s, w);
      return 0;
    }
    case WM_CHAR: {
      // A letter selects the next entry that begins with it.
      const char typed[2] = {static_cast<char>(w), 0};
      // Control characters such as Enter and Escape select nothing.
      if (w < 32) return 0;
      if (IsMulti(h, *s)) {
        // The search starts after the caret, so typing the same letter again walks through the
        // entries that begin with it. In a multiple-selection list only the caret moves.
        const int found = FindItem(*s, s->caret, typed, false);
        if (found == LB_ERR) return 0;
        s->caret = found;
        const bool changed = IsExtended(h) && SelectRun(*s, found, found, false);
        if (IsExtended(h)) s->anchor = found;
        ShowItem(h, *s, found);
        InvalidateRect(h, nullptr, TRUE);
        if (changed) NotifyList(h, *s, LBN_SELCHANGE);
        return 0;
      }
      // Starts after the selected entry, or at the top if there is none.
      const int found = FindItem(*s, s->selected, typed, false);
      if (found != LB_ERR && found != s->selected) {
        Select(h, *s, found);
        NotifyList(h, *s, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_VSCROLL: {
      const int rows = VisibleRows(h, *s);
      int top = s->top;
      switch (LOWORD(w)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_TOP: top = 0; break;
        // Past the last entry on purpose: UpdateScroll brings it back to the last full page.
        case SB_BOTTOM: top = Count(*s); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: top = HIWORD(w); break;
        default: return 0;
      }
      s->top = top;
      UpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // One wheel notch is 120 and moves three rows; a positive turn scrolls towards the top, so
      // 120 gives -3. The integer division drops anything less than a full notch.
      const int lines = -static_cast<SHORT>(HIWORD(w)) / 120 * 3;
      s->top += lines;
      UpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_ADDSTRING:
      return Insert(h, *s, -1, reinterpret_cast<const char*>(l));
    case LB_INSERTSTRING:
      return Insert(h, *s, static_cast<int>(w), reinterpret_cast<const char*>(l));
    case LB_DELETESTRING: {
      const int i = static_cast<int>(w);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      s->items.erase(s->items.begin() + i);
      // Deleting the selected entry leaves nothing selected; deleting an earlier one shifts the
      // index so the same entry stays selected.
      if (s->selected == i) s->selected = -1;
      else if (s->selected > i) --s->selected;
      // The caret steps back if an earlier entry goes or if it stood on the last one: deleting
      // entry 4 of 5 moves it from 4 to 3. Otherwise it stays, now on the entry that moved up.
      if (s->caret > i || (s->caret == i && s->caret >= Count(*s))) s->caret = std::max(0, s->caret - 1);
      if (s->anchor >= Count(*s)) s->anchor = -1;
      UpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return Count(*s);
    }
    case LB_RESETCONTENT:
      s->items.clear();
      s->selected = -1;
      s->anchor = -1;
      s->top = s->caret = 0;
      UpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_SETCURSEL: {
      if (IsMulti(h, *s)) return LB_ERR;
      const int i = static_cast<int>(w);
      // An index out of range, including -1, clears the selection and answers LB_ERR.
      Select(h, *s, i >= 0 && i < Count(*s) ? i : -1);
      return i >= 0 && i < Count(*s) ? i : LB_ERR;
    }
    case LB_GETCURSEL:
      // A list of several selected entries has no single selection, so the caret entry is the
      // answer.
      if (IsMulti(h, *s)) return Count(*s) ? s->caret : LB_ERR;
      return s->selected >= 0 ? s->selected : LB_ERR;
    case LB_GETSEL:
      return static_cast<int>(w) >= 0 && static_cast<int>(w) < Count(*s) ? IsSelected(h, *s, static_cast<int>(w)) : LB_ERR;
    case LB_SETSEL: {
      const int i = static_cast<int>(l);
      // The entry comes in lParam and the new state in wParam; entry -1 stands for all of them.
      if (!IsMulti(h, *s) || i < -1 || i >= Count(*s)) return LB_ERR;
      for (int k = 0; k < Count(*s); ++k)
        if (i == -1 || k == i) s->items[static_cast<size_t>(k)].selected = w != 0;
      if (i >= 0) {
        s->caret = i;
        if (w) s->anchor = i;
        ShowItem(h, *s, i);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETSELCOUNT:
    case LB_GETSELITEMS: {
      if (!IsMulti(h, *s)) return LB_ERR;
      int n = 0;
      auto* out = reinterpret_cast<int*>(l);
      for (int k = 0; k < Count(*s); ++k) {
        if (!s->items[static_cast<size_t>(k)].selected) continue;
        if (msg == LB_GETSELITEMS) {
          // For LB_GETSELITEMS wParam is the room in the caller's array, counted in ints, and no
          // more than that is written. LB_GETSELCOUNT runs the same loop without an array.
          if (!out || n >= static_cast<int>(w)) break;
          out[n] = k;
        }
        ++n;
      }
      return n;
    }
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
      const int i = static_cast<int>(w);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      const std::string& text = s->items[static_cast<size_t>(i)].text;
      // Copies the terminating zero too, so the caller's buffer needs one byte more than the
      // length answered by LB_GETTEXTLEN.
      if (msg == LB_GETTEXT && l) std::memcpy(reinterpret_cast<char*>(l), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETCOUNT:
      return Count(*s);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return FindItem(*s, static_cast<int>(w), reinterpret_cast<const char*>(l), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int found = FindItem(*s, static_cast<int>(w), reinterpret_cast<const char*>(l), false);
      if (found != LB_ERR) Select(h, *s, found);
      return found;
    }
    case LB_GETTOPINDEX:
      return s->top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted even in an empty list.
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= std::max(1, Count(*s))) return LB_ERR;
      s->top = static_cast<int>(w);
      // The clamp may leave top lower than asked: with 10 entries and 4 rows, 9 becomes 6.
      UpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      const int i = static_cast<int>(w);
      if (i < 0 || i >= std::max(1, Count(*s)) || !l) return LB_ERR;
      RECT rc;
      GetClientRect(h, &rc);
      // Entries scrolled out of view get a rectangle outside the client area: with top 3 and rows
      // of 16, entry 1 lies from -32 to -16.
      const int height = ItemHeight(h, *s);
      *reinterpret_cast<RECT*>(l) = RECT{0, (i - s->top) * height, rc.right, (i - s->top + 1) * height};
      return 1;
    }
    case LB_GETITEMDATA:
    case LB_SETITEMDATA: {
      const int i = static_cast<int>(w);
      if (i < 0 || i >= Count(*s)) return LB_ERR;
      if (msg == LB_SETITEMDATA) s->items[static_cast<size_t>(i)].data = l;
      return msg == LB_SETITEMDATA ? 0 : s->items[static_cast<size_t>(i)].data;
    }
    case LB_SETCARETINDEX:
      if (static_cast<int>(w) < 0 || static_cast<int>(w) >= Count(*s)) return LB_ERR;
      s->caret = static_cast<int>(w);
      ShowItem(h, *s, s->caret);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCARETINDEX:
      return s->caret;
    case LB_SETITEMHEIGHT:
      // One height from 1 to 255 applies to all entries; the index in wParam is not used.
      if (LOWORD(l) == 0 || LOWORD(l) > 255) return LB_ERR;
      s->itemHeight = LOWORD(l);
      UpdateScroll(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT:
      return ItemHeight(h, *s);
    case LB_ITEMFROMPOINT: {
      bool outside = false;
      const int i = ItemAt(h, *s, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &outside);
      // The low word is the nearest entry, the high word 1 if the point lies outside the entries.
      return MAKELONG(i, outside ? 1 : 0);
    }
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
