// The "ComboBox" class: a selection field (or edit field) with a button that drops a list.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls_impl.h"
#include "list_box.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/paint.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

// Implements a combo box as a window that paints the closed field, owns a popup list holding the
// entries and, for CBS_DROPDOWN and CBS_SIMPLE, has a child edit for the text. ComboBoxProc
// creates these parts in WM_CREATE, forwards entry messages to the list and keeps the selected
// index itself; the list's own highlight matters only between Drop and Close. Keys and focus
// changes reach the same helpers from the field and from the subclassed edit. Notices run the
// parent's code, which may destroy the window, so Drop, Close, KeySelect and LoseFocus check the
// window or its state again before going on.
enum { kComboState };  // window data slot
// Property on the edit that keeps its original window procedure while ComboEditProc stands in
// front of it.
constexpr char kEditProcProperty[] = "KmComboEditProc";
constexpr int kComboFrame = 3;  // the sunken edge and a pixel of margin

// One per combo box: made in WM_CREATE, reached through the window slot and deleted in
// WM_NCDESTROY.
struct ComboState {
  // Null for a drop-down list, where the field paints the selected entry itself; tests of it tell
  // the two modes apart.
  HWND edit = nullptr;
  HWND list = nullptr;
  // Index of the chosen entry, -1 for none. Kept apart from the list's highlight, so cancelling a
  // dropped list leaves it as it was.
  int selected = -1;
  bool dropped = false;
  // Height from the top of the field to the bottom of the dropped list, not of the list alone.
  int dropHeight = 100;
  HFONT font = nullptr;
  // True while the field or its edit counts as focused, so moves between the parts send the parent
  // no focus notices.
  bool focus = false;
  // The selection when the list dropped; Close compares with it to decide on CBN_SELCHANGE.
  int selectedAtDrop = -1;
  bool settingText = false;  // the combo box itself writes the edit field
};

// Null before WM_CREATE stores the state and after WM_NCDESTROY clears it; callers use this to see
// whether the combo box outlived a notice.
ComboState* ComboOf(HWND h) { return reinterpret_cast<ComboState*>(Slot(h, kComboState)); }

// The low two style bits hold the type: CBS_SIMPLE 1, CBS_DROPDOWN 2, CBS_DROPDOWNLIST 3.
DWORD ComboType(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 3; }

// A font 13 pixels high gives 19.
int ClosedHeight(const ComboState& s) { return FontTextMetrics(s.font).tmHeight + 2 * kComboFrame; }

// In client coordinates, inside the 2-pixel edge: a 100 by 19 client area and a scroll bar width
// of 17 give 81, 2, 98, 17.
RECT ButtonRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return RECT{rc.right - 2 - GetSystemMetrics(SM_CXVSCROLL), 2, rc.right - 2, rc.bottom - 2};
}

// Empty when the list is gone, the index is negative or the list refuses it.
std::string ItemText(const ComboState& s, int index) {
  if (!s.list || index < 0) return std::string();
  const LRESULT length = SendMessage(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return std::string();
  // One byte more than the text for the terminator LB_GETTEXT writes; the resize below takes it
  // off again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendMessage(s.list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

void SetEditText(ComboState& s, const std::string& text) {
  if (!s.edit) return;
  // Setting the text makes the edit send its change notices at once. While the flag is up,
  // WM_COMMAND drops them, so the parent hears only of changes not made here.
  s.settingText = true;
  SetWindowText(s.edit, text.c_str());
  s.settingText = false;
}

void LayoutEdit(HWND h, const ComboState& s) {
  if (!s.edit) return;
  RECT rc;
  GetClientRect(h, &rc);
  const RECT button = ButtonRect(h);
  // Leaves one pixel before the button; the limits at 0 keep a very small combo box from asking
  // for a negative size.
  MoveWindow(s.edit, kComboFrame, kComboFrame, std::max<LONG>(0, button.left - kComboFrame - 1),
             std::max<LONG>(0, rc.bottom - 2 * kComboFrame), TRUE);
}

void Drop(HWND h) {
  ComboState* s = ComboOf(h);
  if (!s || s->dropped || !IsWindowEnabled(h)) return;
  Notify(h, CBN_DROPDOWN);  // the parent may fill the list now
  // The parent's handler may have destroyed the combo box. The entries are counted only after it,
  // so those it added are included.
  if (!(s = ComboOf(h))) return;
  RECT wr;
  GetWindowRect(h, &wr);
  const int count = static_cast<int>(SendMessage(s->list, LB_GETCOUNT, 0, 0));
  const int itemHeight = static_cast<int>(SendMessage(s->list, LB_GETITEMHEIGHT, 0, 0));
  // dropHeight includes the field, so the window's height comes off. With 100, a field of 19 and
  // items of 13, the list gets 81; three entries cut that to 41. One item plus the border is the
  // least, and an empty list keeps the full room.
  int height = std::max(itemHeight + 2, s->dropHeight - static_cast<int>(wr.bottom - wr.top));
  if (count > 0) height = std::min(height, count * itemHeight + 2);
  // The highlight starts at the current selection; -1 clears it.
  SendMessage(s->list, LB_SETCURSEL, static_cast<WPARAM>(s->selected), 0);
  s->selectedAtDrop = s->selected;
  s->dropped = true;
  SetWindowPos(s->list, HWND_TOP, wr.left, wr.bottom, wr.right - wr.left, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // With the capture, the list also gets mouse messages from outside its window; Close gives it
  // back.
  SetCapture(s->list);
  InvalidateRect(h, nullptr, FALSE);
}

// With `take` the highlighted entry becomes the selection, otherwise the old one stays. The parent
// hears CBN_SELENDOK or CBN_SELENDCANCEL, then CBN_CLOSEUP, then CBN_SELCHANGE if the selection
// changed.
void Close(HWND h, bool take) {
  ComboState* s = ComboOf(h);
  if (!s || !s->dropped) return;
  // Cleared first, so a second Close arriving while the list is hidden or the capture released
  // returns at once.
  s->dropped = false;
  const int chosen = static_cast<int>(SendMessage(s->list, LB_GETCURSEL, 0, 0));
  ShowWindow(s->list, SW_HIDE);
  // Another window may have taken the capture meanwhile, and it keeps it.
  if (GetCapture() == s->list) ReleaseCapture();
  if (take && chosen >= 0) {
    s->selected = chosen;
    SetEditText(*s, ItemText(*s, chosen));
  }
  // Worked out before the notices, since the state may be gone after them. Taking the same entry
  // again is no change.
  const bool changed = take && s->selected != s->selectedAtDrop;
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, take ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!IsWindow(h)) return;
  Notify(h, CBN_CLOSEUP);
  if (changed && IsWindow(h)) Notify(h, CBN_SELCHANGE);
}

// Selects an entry with the list closed, as the user does with the keys.
void KeySelect(HWND h, int index) {
  ComboState* s = ComboOf(h);
  const int count = static_cast<int>(SendMessage(s->list, LB_GETCOUNT, 0, 0));
  if (count == 0) return;
  // Callers may pass an index outside the list: with 5 entries, Page Down from 1 asks for 9 and
  // gets 4, while Up at 0 asks for -1, stays at 0 and sends nothing.
  index = std::clamp(index, 0, count - 1);
  if (index == s->selected) return;
  s->selected = index;
  SetEditText(*s, ItemText(*s, index));
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, CBN_SELENDOK);
  if (IsWindow(h)) Notify(h, CBN_SELCHANGE);
}

// Serves the field and the edit alike. True means the key is used up; false lets the calling
// window procedure treat it as usual.
bool HandleKey(HWND h, UINT msg, WPARAM key, LPARAM l) {
  ComboState* s = ComboOf(h);
  if (!s) return false;
  // Bit 29 tells that Alt is held; WM_SYSKEYDOWN also comes without it, for F10 for one.
  const bool alt = msg == WM_SYSKEYDOWN && (l & (LPARAM(1) << 29));
  if ((alt && (key == VK_DOWN || key == VK_UP)) || (msg == WM_KEYDOWN && key == VK_F4)) {
    if (s->dropped)
      Close(h, true);
    else
      Drop(h);
    return true;
  }
  if (msg != WM_KEYDOWN) return false;
  if (s->dropped) {
    switch (key) {
      case VK_RETURN: Close(h, true); return true;
      case VK_ESCAPE: Close(h, false); return true;
      case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
        // Moves only the list's highlight; the selection follows when Close takes it.
        SendMessage(s->list, WM_KEYDOWN, key, l);
        return true;
    }
    return false;
  }
  const int count = static_cast<int>(SendMessage(s->list, LB_GETCOUNT, 0, 0));
  switch (key) {
    // Without a selection, Up and Down both land on entry 0.
    case VK_UP: KeySelect(h, s->selected < 0 ? 0 : s->selected - 1); return true;
    case VK_DOWN: KeySelect(h, s->selected + 1); return true;
    case VK_PRIOR: KeySelect(h, s->selected - 8); return true;
    case VK_NEXT: KeySelect(h, s->selected < 0 ? 7 : s->selected + 8); return true;
    case VK_HOME:
      // With an edit field, Home and End are left to it for moving the caret.
      if (ComboType(h) != CBS_DROPDOWNLIST) return false;
      KeySelect(h, 0);
      return true;
    case VK_END:
      if (ComboType(h) != CBS_DROPDOWNLIST) return false;
      KeySelect(h, count - 1);
      return true;
  }
  return false;
}

// The focus left the combo box (for a window outside it).
void LoseFocus(HWND h, HWND to) {
  ComboState* s = ComboOf(h);
  // Moves among the field, its edit and its list do not count as leaving. `to` is null when no
  // window of this thread takes the focus.
  if (!s || !s->focus || to == h || (to && (to == s->edit || to == s->list))) return;
  Close(h, false);
  // Close sends notices, so the state is looked up again.
  if (!(s = ComboOf(h))) return;
  s->focus = false;
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, CBN_KILLFOCUS);
}

// Called for WM_SETFOCUS when there is no edit, and for the edit's EN_SETFOCUS otherwise; a
// repeated call sends nothing.
void GainFocus(HWND h) {
  ComboState* s = ComboOf(h);
  if (!s || s->focus) return;
  s->focus = true;
  InvalidateRect(h, nullptr, FALSE);
  Notify(h, CBN_SETFOCUS);
}

// The edit field of a drop-down combo box: the combo box takes its list keys and its focus.
LRESULT ComboEditProc(HWND e, UINT msg, WPARAM w, LPARAM l) {
  auto own = reinterpret_cast<WNDPROC>(GetProp(e, kEditProcProperty));
  HWND combo = GetParent(e);
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (HandleKey(combo, msg, w, l)) return 0;
      break;
    case WM_GETDLGCODE: {
      const ComboState* s = ComboOf(combo);
      // While the list is down, a dialog must not take Enter and Escape for its own buttons:
      // HandleKey needs them to close the list.
      return CallWindowProc(own, e, msg, w, l) | (s && s->dropped ? DLGC_WANTMESSAGE : 0);
    }
    case WM_KILLFOCUS:
      LoseFocus(combo, reinterpret_cast<HWND>(w));
      break;
    // The window's last message: the property goes and the original procedure is put back. `own`
    // was read beforehand, so the call below still reaches it.
    case WM_NCDESTROY:
      RemoveProp(e, kEditProcProperty);
      SetWindowLongPtr(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
      return CallWindowProc(own, e, msg, w, l);
  }
  return CallWindowProc(own, e, msg, w, l);
}

void PaintCombo(HWND h, HDC dc, const ComboState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  const bool enabled = IsWindowEnabled(h);
  RECT field = rc;
  // BF_ADJUST shrinks `field` to the area inside the edge.
  DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  HWND parent = GetParent(h);
  // Set before the parent is asked for a brush, so its handler can override both colours. A null
  // answer falls back to the system brush.
  SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_3DFACE));
  HBRUSH bg = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC,
                                                            reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)))
                     : nullptr;
  if (!bg) bg = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_3DFACE);
  FillRect(dc, &field, bg);
  RECT button = ButtonRect(h);
  DrawFrameControl(dc, &button, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (s.dropped ? DFCS_PUSHED | DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE));
  if (s.edit) return;  // the edit field paints the text
  RECT text{field.left, field.top, button.left - 1, field.bottom};
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  // Only the closed field shows the highlight; with the list down, the highlighted entry is there.
  if (s.focus && !s.dropped && enabled) {
    FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  SetBkMode(dc, TRANSPARENT);
  RECT inner{text.left + 2, text.top, text.right - 1, text.bottom};
  DrawText(dc, ItemText(s, s.selected).c_str(), -1, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (s.focus && !s.dropped) DrawFocusRect(dc, &text);
  if (old) SelectObject(dc, old);
}

// CB_ERR once WM_DESTROY has taken the list away.
LRESULT ToList(const ComboState& s, UINT msg, WPARAM w, LPARAM l) { return s.list ? SendMessage(s.list, msg, w, l) : CB_ERR; }

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  ComboState* s = ComboOf(h);
  // Messages before WM_CREATE and after WM_NCDESTROY find no state and get the default treatment;
  // past this line `s` is null only for the two creation messages.
  if (!s && msg != WM_NCCREATE && msg != WM_CREATE) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      auto* state = new ComboState;
      // Stored before the list and edit exist, so messages sent to the combo box while they are
      // created find a state.
      SetSlot(h, kComboState, reinterpret_cast<LONG_PTR>(state));
      // The height asked for at creation is the dropped height; the window is cut to the closed
      // height below.
      state->dropHeight = cs->cy;
      const DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY |
                              ((cs->style & CBS_SORT) ? LBS_SORT : 0);
      state->list = CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", listStyle, 0, 0, cs->cx, cs->cy, h, nullptr,
                                   cs->hInstance, h);
      if (!state->list) return -1;
      if ((cs->style & 3) == CBS_DROPDOWN || (cs->style & 3) == CBS_SIMPLE) {
        state->edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, h,
                                     reinterpret_cast<HMENU>(static_cast<uintptr_t>(IDC_COMBO_EDIT)), cs->hInstance,
                                     nullptr);
        if (!state->edit) return -1;
        // The original procedure is recorded before ComboEditProc is installed, because
        // ComboEditProc reads it for each message.
        SetProp(state->edit, kEditProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtr(state->edit, GWLP_WNDPROC)));
        SetWindowLongPtr(state->edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
      }
      // The scroll bar styles are the list's: the field has none.
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(cs->style) & ~(WS_VSCROLL | WS_HSCROLL)));
      // This asks for exactly the closed height, which WM_WINDOWPOSCHANGING lets through without
      // touching dropHeight.
      SetWindowPos(h, nullptr, 0, 0, cs->cx, ClosedHeight(*state),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      LayoutEdit(h, *state);
      return 0;
    }
    case WM_DESTROY:
      // The list is a popup and not a child, so it is destroyed here; the null pointer then makes
      // ToList and ItemText answer without it.
      if (s->list) DestroyWindow(s->list);
      s->list = nullptr;
      break;
    case WM_NCDESTROY:
      delete s;
      SetSlot(h, kComboState, 0);
      break;
    case WM_WINDOWPOSCHANGING: {
      // The height given is the height with the list dropped; the window is the closed field.
      auto* wp = reinterpret_cast<WINDOWPOS*>(l);
      const int closed = ClosedHeight(*s);
      // A request for 120 sets dropHeight to 120 and leaves the window at its closed height. A
      // request for the closed height itself keeps the old dropHeight.
      if (wp && !(wp->flags & SWP_NOSIZE) && wp->cy != closed) {
        s->dropHeight = wp->cy;
        wp->cy = closed;
      }
      return DefWindowProc(h, msg, w, l);
    }
    case WM_SIZE:
      LayoutEdit(h, *s);
      return 0;
    case WM_GETDLGCODE:
      // Arrows and characters are wanted at any time, Enter and Escape only while the list is
      // down.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped ? DLGC_WANTMESSAGE : 0);
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintCombo(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Painting fills the whole client area, so a separate erase would only flicker.
      return 1;
    case WM_SETFONT: {
      s->font = reinterpret_cast<HFONT>(w);
      if (s->edit) SendMessage(s->edit, WM_SETFONT, w, l);
      if (s->list) SendMessage(s->list, WM_SETFONT, w, l);
      RECT wr;
      GetWindowRect(h, &wr);
      // Kept across the resize, so a new font changes the closed field and not the dropped height.
      const int drop = s->dropHeight;
      SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, ClosedHeight(*s), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if ((s = ComboOf(h))) s->dropHeight = drop;
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
      if (s->edit) EnableWindow(s->edit, static_cast<BOOL>(w));
      // A disabled combo box does not keep its list open; the highlighted entry is not taken.
      if (!w) Close(h, false);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      // The edit takes the real focus and its text is selected; GainFocus then runs from its
      // EN_SETFOCUS.
      if (s->edit) {
        SetFocus(s->edit);
        SendMessage(s->edit, EM_SETSEL, 0, -1);
      } else {
        GainFocus(h);
      }
      return 0;
    case WM_KILLFOCUS:
      LoseFocus(h, reinterpret_cast<HWND>(w));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      SetFocus(s->edit ? s->edit : h);
      // Changing the focus sends notices to the parent, so the state is looked up again.
      if (!(s = ComboOf(h))) return 0;
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      const RECT button = ButtonRect(h);
      // Without an edit the whole field drops the list; with one, only the button does.
      if (!s->edit || PtInRect(&button, p)) Drop(h);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (HandleKey(h, msg, w, l)) return 0;
      break;
    case WM_CHAR:
      if (!s->edit && w >= 32) {
        const char typed[2] = {static_cast<char>(w), 0};
        // LB_FINDSTRING starts after the given entry and wraps round, so typing a letter
        // repeatedly steps through the entries that begin with it.
        const int found = static_cast<int>(SendMessage(s->list, LB_FINDSTRING, static_cast<WPARAM>(s->selected),
                                                       reinterpret_cast<LPARAM>(typed)));
        if (found >= 0) KeySelect(h, found);
      }
      return 0;
    case WM_COMMAND:
      // The edit field's notices become the combo box's.
      if (s->edit && reinterpret_cast<HWND>(l) == s->edit && !s->settingText) {
        switch (HIWORD(w)) {
          case EN_CHANGE: Notify(h, CBN_EDITCHANGE); break;
          case EN_UPDATE: Notify(h, CBN_EDITUPDATE); break;
          // The loss of focus is caught in ComboEditProc instead, because WM_KILLFOCUS names the
          // window that gets it and EN_KILLFOCUS does not.
          case EN_SETFOCUS: GainFocus(h); break;
        }
      }
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      // The edit field's and the list's colours are the parent's choice.
      if (HWND parent = GetParent(h)) return SendMessage(parent, msg, w, l);
      return DefWindowProc(h, msg, w, l);
    case kComboCloseList:
      // A nonzero wParam takes the highlighted entry.
      Close(h, w != 0);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(l);
      if (s->edit) {
        SetEditText(*s, text ? text : "");
        return TRUE;
      }
      // Without an edit, the text must match a whole entry; -1 searches from the top. No match
      // keeps the selection.
      const int found = static_cast<int>(ToList(*s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), l));
      if (found < 0) return CB_ERR;
      s->selected = found;
      InvalidateRect(h, nullptr, FALSE);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (s->edit) return SendMessage(s->edit, msg, w, l);
      const std::string text = ItemText(*s, s->selected);
      if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
      if (!l || w == 0) return 0;
      // One byte is kept for the terminator: "Hello" into a buffer of 4 copies "Hel" and returns
      // 3.
      const size_t n = std::min(text.size(), static_cast<size_t>(w) - 1);
      std::memcpy(reinterpret_cast<char*>(l), text.data(), n);
      reinterpret_cast<char*>(l)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case CB_ADDSTRING:
      return ToList(*s, LB_ADDSTRING, w, l);
    case CB_INSERTSTRING: {
      const LRESULT at = ToList(*s, LB_INSERTSTRING, w, l);
      // An entry put at or before the selection moves it up: inserting at 1 turns 2 into 3. With
      // -1 nothing moves.
      if (at >= 0 && s->selected >= at) ++s->selected;
      return at;
    }
    case CB_DELETESTRING: {
      const LRESULT left = ToList(*s, LB_DELETESTRING, w, l);
      if (left >= 0) {
        // Deleting the selected entry leaves none selected; deleting an earlier one moves the
        // index down, so deleting 1 turns 3 into 2.
        if (s->selected == static_cast<int>(w)) s->selected = -1;
        else if (s->selected > static_cast<int>(w)) --s->selected;
        InvalidateRect(h, nullptr, FALSE);
      }
      return left;
    }
    case CB_RESETCONTENT:
      ToList(*s, LB_RESETCONTENT, 0, 0);
      s->selected = -1;
      SetEditText(*s, "");
      InvalidateRect(h, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return ToList(*s, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
      return s->selected;
    case CB_SETCURSEL: {
      const int count = static_cast<int>(ToList(*s, LB_GETCOUNT, 0, 0));
      const int index = static_cast<int>(w);
      // An index outside the list, -1 included, clears the selection and the edit's text, and the
      // answer is CB_ERR. The parent gets no CBN_SELCHANGE for a selection set by message.
      s->selected = index >= 0 && index < count ? index : -1;
      if (s->dropped) ToList(*s, LB_SETCURSEL, static_cast<WPARAM>(s->selected), 0);
      SetEditText(*s, ItemText(*s, s->selected));
      InvalidateRect(h, nullptr, FALSE);
      return s->selected >= 0 ? s->selected : CB_ERR;
    }
    case CB_GETLBTEXT:
      return ToList(*s, LB_GETTEXT, w, l);
    case CB_GETLBTEXTLEN:
      return ToList(*s, LB_GETTEXTLEN, w, l);
    case CB_FINDSTRING:
      return ToList(*s, LB_FINDSTRING, w, l);
    case CB_FINDSTRINGEXACT:
      return ToList(*s, LB_FINDSTRINGEXACT, w, l);
    case CB_SELECTSTRING: {
      const int found = static_cast<int>(ToList(*s, LB_FINDSTRING, w, l));
      // Goes through CB_SETCURSEL so the edit, the highlight and the painting follow; without a
      // match the selection stays.
      if (found >= 0) SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
      return found;
    }
    case CB_GETITEMDATA:
      return ToList(*s, LB_GETITEMDATA, w, l);
    case CB_SETITEMDATA:
      return ToList(*s, LB_SETITEMDATA, w, l);
    case CB_SETITEMHEIGHT:
      return ToList(*s, LB_SETITEMHEIGHT, 0, l);
    case CB_GETITEMHEIGHT:
      // -1 asks for the field, whose text height is given without the frame; other values get the
      // list's item height.
      return static_cast<int>(w) == -1 ? ClosedHeight(*s) - 2 * kComboFrame : ToList(*s, LB_GETITEMHEIGHT, 0, 0);
    case CB_SHOWDROPDOWN:
      if (w)
        Drop(h);
      else
        Close(h, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!l) return CB_ERR;
      RECT wr;
      GetWindowRect(h, &wr);
      *reinterpret_cast<RECT*>(l) = RECT{wr.left, wr.top, wr.right, wr.top + std::max<int>(s->dropHeight, wr.bottom - wr.top)};
      return TRUE;
    }
    case CB_SETEDITSEL:
      if (!s->edit) return CB_ERR;
      // The low word is the start and the high word the end. The SHORT casts turn 0xFFFF into -1,
      // which EM_SETSEL reads as the end of the text.
      SendMessage(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(l))), static_cast<SHORT>(HIWORD(l)));
      return TRUE;
    case CB_GETEDITSEL:
      if (!s->edit) return CB_ERR;
      return SendMessage(s->edit, EM_GETSEL, w, l);
    case CB_LIMITTEXT:
      if (!s->edit) return CB_ERR;
      SendMessage(s->edit, EM_LIMITTEXT, w, 0);
      return TRUE;
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
