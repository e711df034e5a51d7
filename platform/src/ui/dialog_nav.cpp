// Keyboard navigation in dialogs (IsDialogMessage), tab and group order, and the control
// helpers.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/input.h"
#include "window_impl.h"

namespace km::platform::ui {
// Turns keyboard messages for a dialog into focus moves, commands and clicks, and dispatches
// whatever it does not consume. IsDialogMessage is the entry: it asks the target control which
// keys it wants, finds the next control through the tab, group or mnemonic search, and sends
// WM_NEXTDLGCTL so that the dialog itself moves the focus. The order in which ChildrenOf lists the
// children is the order of all three searches. The remaining functions find a control by id and
// pass text, numbers or check states to and from it.
void DialogFocus(HWND dlg, HWND ctl);
}

using namespace km::platform::ui;

namespace {

// Tests only the window's own style bits, so a disabled or hidden parent is not noticed here.
bool CanTakeFocus(HWND h) {
  DWORD s = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The mnemonic character of a text ('&' before it), or 0.
char Mnemonic(const std::string& text) {
  // The bound i + 1 < size ignores an '&' at the very end and copes with an empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // "&&" stands for a literal ampersand, so both characters are skipped: "A && &B" gives 'b'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

std::string TextOf(HWND h) {
  // Longer texts are cut to 255 characters, so a mnemonic beyond that is not found.
  char buf[256];
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

// A control whose text has the mnemonic: a button is pressed; a label gives the focus to the
// next control that takes it.
bool DoMnemonic(HWND dlg, char ch) {
  // Mnemonic returns lower case, so folding ch the same way makes the match ignore case.
  ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto kids = ChildrenOf(dlg);
  for (size_t i = 0; i < kids.size(); ++i) {
    HWND c = kids[i];
    // The first match in child order wins; a later control with the same mnemonic is not reached.
    if (!CanTakeFocus(c) || Mnemonic(TextOf(c)) != ch) continue;
    UINT code = static_cast<UINT>(Send(c, WM_GETDLGCODE, 0, 0));
    if (code & DLGC_STATIC) {
      // The search runs forward only, without wrapping, and does not ask for WS_TABSTOP.
      for (size_t k = i + 1; k < kids.size(); ++k)
        if (CanTakeFocus(kids[k]) && !(Send(kids[k], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
          // With TRUE in lParam, wParam is the window to focus; with 0 it is a direction, as Tab
          // uses it.
          Send(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(kids[k]), TRUE);
          return true;
        }
      // A label with nothing after it to focus still consumes the key.
      return true;
    }
    if (code & DLGC_BUTTON) {
      // The button gets the focus before the click, so its handler already runs with the focus
      // moved.
      Send(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
      Send(c, BM_CLICK, 0, 0);
      return true;
    }
    Send(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
    return true;
  }
  return false;
}

// The dialog's direct child that holds a window (the control a focused sub-window belongs to).
HWND ControlOf(HWND dlg, HWND h) {
  while (h && GetParent(h) != dlg && (GetWindowLong(h, GWL_STYLE) & WS_CHILD)) h = GetParent(h);
  return h && GetParent(h) == dlg ? h : nullptr;
}

}  // namespace

// Circular search for a visible, enabled WS_TABSTOP child. It begins beside ctl, so ctl itself is
// tried last; without a ctl in the dialog it begins at the first child, or the last when going
// back. With four children and ctl at 1, going back tries 0, 3, 2, 1.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  auto kids = ChildrenOf(dlg);
  if (kids.empty()) return nullptr;
  size_t n = kids.size(), start = previous ? n - 1 : 0;
  ctl = ControlOf(dlg, ctl);
  if (ctl) {
    for (size_t i = 0; i < n; ++i)
      if (kids[i] == ctl) start = previous ? (i + n - 1) % n : (i + 1) % n;
  }
  for (size_t k = 0; k < n; ++k) {
    // Adding n before subtracting keeps the unsigned index from wrapping below zero.
    size_t i = previous ? (start + n - k) % n : (start + k) % n;
    HWND c = kids[i];
    if (CanTakeFocus(c) && (GetWindowLong(c, GWL_STYLE) & WS_TABSTOP)) return c;
  }
  // No tab stop qualified: the caller gets its own control back, or null if it had none.
  return ctl;
}

// Circular search inside the group of ctl, regardless of WS_TABSTOP. Unlike the tab search it
// needs a starting control and returns null without one. With WS_GROUP on children 1 and 4 and ctl
// at 2, the group is 1 to 3: forward tries 3, 1, 2 and back tries 1, 3, 2.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  auto kids = ChildrenOf(dlg);
  ctl = ControlOf(dlg, ctl);
  if (kids.empty() || !ctl) return nullptr;
  size_t n = kids.size(), at = 0;
  for (size_t i = 0; i < n; ++i)
    if (kids[i] == ctl) at = i;
  // The group runs from the control with WS_GROUP at or before `at` to the one before the next.
  size_t first = at;
  while (first > 0 && !(GetWindowLong(kids[first], GWL_STYLE) & WS_GROUP)) --first;
  size_t last = at;
  while (last + 1 < n && !(GetWindowLong(kids[last + 1], GWL_STYLE) & WS_GROUP)) ++last;
  size_t size = last - first + 1;
  for (size_t k = 1; k <= size; ++k) {
    // Offsets are counted from first, so the modulo wraps within the group and not over the whole
    // dialog.
    size_t i = first + (previous ? (at - first + size - k) % size : (at - first + k) % size);
    if (CanTakeFocus(kids[i])) return kids[i];
  }
  return ctl;
}

// FALSE means the message is not for this dialog and the caller must dispatch it. TRUE means it
// was consumed or already dispatched here, so dispatching it again would deliver it twice.
BOOL IsDialogMessage(HWND dlg, LPMSG m) {
  if (!m || !dlg || (m->hwnd != dlg && !IsChild(dlg, m->hwnd))) return FALSE;
  // The message goes along so that a control can decide key by key; DLGC_WANTMESSAGE then bypasses
  // all the handling below.
  UINT code = static_cast<UINT>(Send(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m)));
  if (!(code & DLGC_WANTMESSAGE)) {
    switch (m->message) {
      case WM_KEYDOWN:
        switch (m->wParam) {
          case VK_TAB:
            // This break leaves the key switch, so the Tab goes on to the control through the
            // normal dispatch.
            if (code & DLGC_WANTTAB) break;
            // Bit 0x8000 of the key state means Shift is down; wParam 1 then asks for the previous
            // control.
            Send(dlg, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
            return TRUE;
          case VK_LEFT:
          case VK_UP:
          case VK_RIGHT:
          case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            bool back = m->wParam == VK_LEFT || m->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dlg, GetFocus(), back);
            // A group with no other usable control returns the current one, and then nothing is
            // sent.
            if (next && next != ControlOf(dlg, GetFocus())) {
              Send(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
              // An automatic radio button is clicked on arrival, so the arrows move the selection
              // along with the focus.
              UINT nc = static_cast<UINT>(Send(next, WM_GETDLGCODE, 0, 0));
              if ((nc & DLGC_RADIOBUTTON) &&
                  (GetWindowLong(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                Send(next, BM_CLICK, 0, 0);
            }
            return TRUE;
          }
          case VK_RETURN: {
            LRESULT dw = Send(dlg, DM_GETDEFID, 0, 0);
            // The answer holds a control id in its low word, valid only when the high word is
            // DC_HASDEFID.
            if (HIWORD(dw) == DC_HASDEFID) {
              HWND def = GetDlgItem(dlg, LOWORD(dw));
              // A missing or disabled default control gets no command, yet Return is still
              // consumed.
              if (def && IsWindowEnabled(def))
                Send(dlg, WM_COMMAND, MAKEWPARAM(LOWORD(dw), BN_CLICKED), reinterpret_cast<LPARAM>(def));
            } else {
              // Without a default id, Return means IDOK, even if the dialog has no such control.
              Send(dlg, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
            }
            return TRUE;
          }
          case VK_ESCAPE:
            Send(dlg, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
            return TRUE;
          case VK_F1:
            SendHelpFor(m->hwnd);
            return TRUE;
        }
        break;
      case WM_CHAR:
        if (m->wParam == '\t' || m->wParam == '\r' || m->wParam == 27) return TRUE;
        // A bare letter works as a mnemonic only where the focused control takes no characters; an
        // edit box keeps its typing. With Alt (WM_SYSCHAR) the mnemonic is tried in either case.
        if (!(code & DLGC_WANTCHARS) && DoMnemonic(dlg, static_cast<char>(m->wParam))) return TRUE;
        break;
      case WM_SYSCHAR:
        if (DoMnemonic(dlg, static_cast<char>(m->wParam))) return TRUE;
        break;
    }
  }
  // Messages that are not keys, such as mouse and paint messages, also come through here.
  TranslateMessage(m);
  DispatchMessage(m);
  return TRUE;
}

// A missing control gives 0, which looks the same as a control answering 0.
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM w, LPARAM l) {
  HWND c = GetDlgItem(dlg, id);
  return c ? Send(c, msg, w, l) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, LPCSTR s) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowText(c, s) : FALSE;
}

UINT GetDlgItemText(HWND dlg, int id, LPSTR s, int max) {
  // Emptied first, so the caller has a valid string even when the control does not exist.
  if (s && max > 0) s[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(GetWindowText(c, s, max)) : 0;
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT v, BOOL isSigned) {
  char buf[16];
  // The same 32 bits are read either way: 0xFFFFFFFF becomes "-1" or "4294967295".
  if (isSigned) snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
  else snprintf(buf, sizeof buf, "%u", v);
  return SetDlgItemText(dlg, id, buf);
}

// A result of 0 can be a real value or a failure; only *ok tells them apart, and it stays FALSE
// until the text has passed the checks.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned) {
  char buf[32];
  if (ok) *ok = FALSE;
  if (!GetDlgItemText(dlg, id, buf, sizeof buf)) return 0;
  char* p = buf;
  while (*p == ' ') ++p;
  char* end = nullptr;
  long long v = isSigned ? strtoll(p, &end, 10) : static_cast<long long>(strtoull(p, &end, 10));
  // At least one digit is needed, and only a space may follow: "12 " passes, "12a" fails. The
  // minus test is there because strtoull accepts a sign and negates the value.
  if (end == p || (*end && *end != ' ') || (!isSigned && *p == '-')) return 0;
  if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v > static_cast<long long>(UINT32_MAX))) return 0;
  if (ok) *ok = TRUE;
  // A negative value comes back as its unsigned bit pattern: -5 is 4294967291, which the caller
  // casts back to int.
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  Send(c, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control reads as unchecked.
UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(Send(c, BM_GETCHECK, 0, 0)) : 0;
}

// The range includes last, and ids without a control are skipped. A check id outside the range
// clears every button in it.
BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) Send(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
