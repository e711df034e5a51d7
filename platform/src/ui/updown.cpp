// The up-down control ("msctls_updown32"): two arrow buttons stepping a position, with a buddy.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common_controls.h"
#include "controls_impl.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"

namespace km::platform::ui {
namespace {

// Runs an up-down control whose state is one heap record, made in WM_CREATE, kept in a window data
// slot and deleted in WM_NCDESTROY. A press, a repeat timer tick or an arrow key in the buddy
// window ends in the same stepping routine, which asks the parent, moves the position, rewrites
// the buddy's text and reports to the parent. The buddy is tied in by window properties and a
// replaced window procedure, so it has to be released while the state still exists. Every message
// sent to the parent can run code that destroys the control, so state pointers are not to be
// trusted across such calls.
enum { kUpDownState };  // window data slot
constexpr char kBuddyProcProperty[] = "KmUpDownBuddyProc";
constexpr char kBuddyOwnerProperty[] = "KmUpDownControl";
constexpr UINT_PTR kRepeatTimer = 1;
// A held button steps at once, again after 400 ms, then about every 80 ms: at 0, 400, 480, 560.
constexpr UINT kFirstRepeatMs = 400, kRepeatMs = 80;

struct UpDownState {
  int min = 100;  // the system's range at first runs from 100 down to 0
  int max = 0;
  int pos = 0;
  // Not owned: the buddy may be destroyed first, so ReleaseBuddy checks it with IsWindow before
  // touching it.
  HWND buddy = nullptr;
  int base = 10;
  std::vector<UDACCEL> accel;
  int pressed = 0;  // +1 the up (right) button, -1 the down (left) one, 0 none
};

UpDownState* StateOfUpDown(HWND h) { return reinterpret_cast<UpDownState*>(Slot(h, kUpDownState)); }

DWORD UpDownStyle(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool Horizontal(HWND h) { return (UpDownStyle(h) & UDS_HORZ) != 0; }

// Does nothing unless there is a buddy and UDS_SETBUDDYINT is set, so callers need not test
// either.
void WriteBuddy(HWND h, const UpDownState& s) {
  if (!s.buddy || !(UpDownStyle(h) & UDS_SETBUDDYINT)) return;
  char text[40];
  // Hexadecimal is unsigned with at least four digits: 255 gives 0x00FF and -1 gives 0xFFFFFFFF.
  if (s.base == 16) {
    std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(s.pos));
  } else {
    // Widened before abs, because the lowest int has no positive counterpart in 32 bits. The sign
    // is put back when the text is assembled.
    std::string digits = std::to_string(std::abs(static_cast<long long>(s.pos)));
    // Commas go in from the right, so earlier insertions don't shift later ones: 1234567 becomes
    // 1234,567 and then 1,234,567. Stopping at i > 0 keeps 123 from turning into ,123.
    if (!(UpDownStyle(h) & UDS_NOTHOUSANDS))
      for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    std::snprintf(text, sizeof(text), "%s%s", s.pos < 0 ? "-" : "", digits.c_str());
  }
  SetWindowText(s.buddy, text);
}

// One step: the parent may refuse or change it (UDN_DELTAPOS); then the position moves within
// the range, and the parent hears of it in any case.
void DoStep(HWND h, int direction) {
  UpDownState* s = StateOfUpDown(h);
  if (!s || !IsWindowEnabled(h)) return;
  // The up button always heads towards max. With min 100 and max 0 it therefore lowers the
  // position, so the sign is turned round.
  const int delta = s->min > s->max ? -direction : direction;
  HWND parent = GetParent(h);
  // The parent gets a pointer to this very struct, so a changed iDelta is what gets added below.
  NMUPDOWN nm{{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), UDN_DELTAPOS}, s->pos, delta};
  const LRESULT refused = parent ? SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
  // The parent's handler may have destroyed the control, so the state is fetched again before use.
  if (!(s = StateOfUpDown(h))) return;
  if (!refused) {
    const int low = std::min(s->min, s->max), high = std::max(s->min, s->max);
    // 64 bits, so that a large iDelta near the int limits can't overflow before the range check.
    int64_t next = static_cast<int64_t>(s->pos) + nm.iDelta;
    if (next < low || next > high) {
      // Wrapping lands on the opposite end and drops the excess: in 0 to 10, position 9 plus 5
      // gives 0, not 3.
      if (UpDownStyle(h) & UDS_WRAP)
        next = next < low ? high : low;
      else
        next = std::clamp<int64_t>(next, low, high);
    }
    if (next != s->pos) {
      s->pos = static_cast<int>(next);
      WriteBuddy(h, *s);
    }
  }
  // Only the low 16 bits of the position fit here: 70000 arrives as 4464. UDM_GETPOS32 returns the
  // whole value.
  if (parent)
    SendMessage(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s->pos)),
                reinterpret_cast<LPARAM>(h));
}

void EndSteps(HWND h) {
  HWND parent = GetParent(h);
  if (parent)
    SendMessage(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
}

// The buddy's Up and Down keys step the control (UDS_ARROWKEYS).
LRESULT BuddyProc(HWND b, UINT msg, WPARAM w, LPARAM l) {
  // One procedure serves all buddies, so each keeps its original procedure and its control as
  // properties on its own window.
  auto own = reinterpret_cast<WNDPROC>(GetProp(b, kBuddyProcProperty));
  auto control = static_cast<HWND>(GetProp(b, kBuddyOwnerProperty));
  if (control && IsWindow(control)) {
    if (msg == WM_KEYDOWN && (w == VK_UP || w == VK_DOWN)) {
      DoStep(control, w == VK_UP ? 1 : -1);
      // The key stops here, so the buddy's own procedure doesn't also act on it.
      return 0;
    }
    if (msg == WM_KEYUP && (w == VK_UP || w == VK_DOWN)) {
      EndSteps(control);
      return 0;
    }
  }
  return own ? CallWindowProc(own, b, msg, w, l) : DefWindowProc(b, msg, w, l);
}

void ReleaseBuddy(UpDownState& s) {
  if (!s.buddy || !IsWindow(s.buddy)) {
    s.buddy = nullptr;
    return;
  }
  if (auto own = reinterpret_cast<WNDPROC>(GetProp(s.buddy, kBuddyProcProperty))) {
    // The old procedure goes back only while BuddyProc is still the current one; otherwise a later
    // subclass would be overwritten.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtr(s.buddy, GWLP_WNDPROC)) == &BuddyProc)
      SetWindowLongPtr(s.buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    else
      SetProp(s.buddy, kBuddyOwnerProperty, nullptr);  // subclassed again since: the keys stop here
  }
  RemoveProp(s.buddy, kBuddyProcProperty);
  s.buddy = nullptr;
}

// Takes a buddy: the arrow keys, the alignment against its edge.
void TakeBuddy(HWND h, UpDownState& s, HWND buddy) {
  // Must come first. If the same buddy were taken twice without a release, BuddyProc would be
  // saved as the original procedure and would call itself without end.
  ReleaseBuddy(s);
  s.buddy = buddy;
  if (!buddy) return;
  const DWORD style = UpDownStyle(h);
  if (style & UDS_ARROWKEYS) {
    // Both properties are in place before the procedure is swapped, so BuddyProc finds them from
    // its first message.
    SetProp(buddy, kBuddyProcProperty, reinterpret_cast<HANDLE>(GetWindowLongPtr(buddy, GWLP_WNDPROC)));
    SetProp(buddy, kBuddyOwnerProperty, h);
    SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
  }
  // Both windows are moved in one coordinate system, which works only for siblings.
  if ((style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) && GetParent(buddy) == GetParent(h)) {
    RECT br, own;
    GetWindowRect(buddy, &br);
    GetWindowRect(h, &own);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&br), 2);
    const int width = own.right - own.left;
    const int height = br.bottom - br.top;
    // The control takes its width out of the buddy: a buddy from 10 to 110 and a control 16 wide
    // put the control at 94 and leave the buddy 84. With both styles set, right wins.
    if (style & UDS_ALIGNRIGHT) {
      MoveWindow(h, br.right - width, br.top, width, height, TRUE);
      MoveWindow(buddy, br.left, br.top, std::max<LONG>(0, br.right - br.left - width), height, TRUE);
    } else {
      MoveWindow(h, br.left, br.top, width, height, TRUE);
      MoveWindow(buddy, br.left + width, br.top, std::max<LONG>(0, br.right - br.left - width), height, TRUE);
    }
  }
  WriteBuddy(h, s);
}

// Returns the sign used by DoStep and pressed. The halves match PaintUpDown: at a client height of
// 17, rows 0 to 7 are up and the rest down.
int PartAt(HWND h, POINT p) {
  RECT rc;
  GetClientRect(h, &rc);
  if (Horizontal(h)) return p.x >= rc.right / 2 ? 1 : -1;
  return p.y < rc.bottom / 2 ? 1 : -1;
}

void PaintUpDown(HWND h, HDC dc, const UpDownState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  const bool enabled = IsWindowEnabled(h);
  const bool horizontal = Horizontal(h);
  RECT first = rc, second = rc;  // up (or right), then down (or left)
  if (horizontal) {
    second.right = rc.right / 2;
    first.left = second.right;
  } else {
    first.bottom = rc.bottom / 2;
    second.top = first.bottom;
  }
  const UINT inactive = enabled ? 0 : DFCS_INACTIVE;
  DrawFrameControl(dc, &first, DFC_SCROLL,
                   (horizontal ? DFCS_SCROLLRIGHT : DFCS_SCROLLUP) | inactive | (s.pressed == 1 ? DFCS_PUSHED : 0));
  DrawFrameControl(dc, &second, DFC_SCROLL,
                   (horizontal ? DFCS_SCROLLLEFT : DFCS_SCROLLDOWN) | inactive | (s.pressed == -1 ? DFCS_PUSHED : 0));
}

}  // namespace

LRESULT UpDownProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  UpDownState* s = StateOfUpDown(h);
  // Messages sent before WM_CREATE or after WM_NCDESTROY find no state, so the cases below may use
  // s freely.
  if (!s && msg != WM_NCCREATE && msg != WM_CREATE) return DefWindowProc(h, msg, w, l);
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      s = new UpDownState;
      SetSlot(h, kUpDownState, reinterpret_cast<LONG_PTR>(s));
      // Has to precede TakeBuddy, which reads the control's width to share out the space.
      if (cs->cx == 0 || cs->cy == 0)
        SetWindowPos(h, nullptr, 0, 0, cs->cx ? cs->cx : GetSystemMetrics(SM_CXVSCROLL),
                     cs->cy ? cs->cy : GetSystemMetrics(SM_CYVSCROLL) * 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (cs->style & UDS_AUTOBUDDY) TakeBuddy(h, *s, GetWindow(h, GW_HWNDPREV));
      return 0;
    }
    case WM_DESTROY:
      ReleaseBuddy(*s);
      KillTimer(h, kRepeatTimer);
      break;
    case WM_NCDESTROY:
      delete s;
      SetSlot(h, kUpDownState, 0);
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintUpDown(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    // Reports the background as erased, since painting covers both halves and erasing would only
    // flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    // The second of two quick clicks arrives as a double click and has to step as well.
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      s->pressed = PartAt(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      SetCapture(h);
      InvalidateRect(h, nullptr, FALSE);
      SetTimer(h, kRepeatTimer, kFirstRepeatMs, nullptr);
      // Comes last because it may destroy the control; s isn't used after it.
      DoStep(h, s->pressed);
      return 0;
    }
    case WM_TIMER:
      if (w == kRepeatTimer && s->pressed && GetCapture() == h) {
        SetTimer(h, kRepeatTimer, kRepeatMs, nullptr);
        DoStep(h, s->pressed);
      }
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (!s->pressed) return 0;
      // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED comes back to this case. It then
      // returns at the test above, and the parent gets one SB_ENDSCROLL.
      s->pressed = 0;
      KillTimer(h, kRepeatTimer);
      if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      EndSteps(h);
      return 0;
    case UDM_SETRANGE:
      // Max is in the low word and min in the high one, both signed 16-bit. The position is not
      // clamped again here.
      s->max = static_cast<SHORT>(LOWORD(l));
      s->min = static_cast<SHORT>(HIWORD(l));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(s->max), static_cast<WORD>(s->min));
    case UDM_SETRANGE32:
      s->min = static_cast<int>(w);
      s->max = static_cast<int>(l);
      return 0;
    case UDM_GETRANGE32:
      if (w) *reinterpret_cast<int*>(w) = s->min;
      if (l) *reinterpret_cast<int*>(l) = s->max;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = s->pos;
      // The short form is sign-extended from 16 bits, so a low word of 0xFFFF means -1.
      const int wanted = msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(l)) : static_cast<int>(l);
      s->pos = std::clamp(wanted, std::min(s->min, s->max), std::max(s->min, s->max));
      WriteBuddy(h, *s);
      return msg == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(old)) : old;
    }
    case UDM_GETPOS:
      return MAKELONG(static_cast<WORD>(s->pos), 0);
    case UDM_GETPOS32:
      if (l) *reinterpret_cast<BOOL*>(l) = FALSE;
      return s->pos;
    case UDM_SETBUDDY: {
      HWND old = s->buddy;
      TakeBuddy(h, *s, reinterpret_cast<HWND>(w));
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
      if (w != 10 && w != 16) return 0;
      const int old = s->base;
      s->base = static_cast<int>(w);
      WriteBuddy(h, *s);
      return old;
    }
    case UDM_GETBASE:
      return s->base;
    case UDM_SETACCEL: {
      const auto* accel = reinterpret_cast<const UDACCEL*>(l);
      if (!accel) return FALSE;
      s->accel.assign(accel, accel + w);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* out = reinterpret_cast<UDACCEL*>(l);
      // Copies no more than the caller has room for but returns the full count, so a call with w
      // of 0 asks for the size.
      const size_t n = std::min<size_t>(w, s->accel.size());
      if (out) std::copy_n(s->accel.begin(), n, out);
      return static_cast<LRESULT>(s->accel.size());
    }
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
