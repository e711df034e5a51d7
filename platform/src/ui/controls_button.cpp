// The "BUTTON" class: push buttons, check boxes, radio buttons and group boxes.
#include "controls_impl.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/text.h"

namespace km::platform::ui {

// Runs the button window class from one state word per window that holds the check mark, the
// pressed look, the focus and the shield. ButtonProc turns mouse, keyboard and BM_ messages into
// changes of that word, SetState redraws when a bit really changed, and Paint draws the control
// afresh from the word and the style bits. A completed press ends in Click, which updates the
// check mark and then tells the parent through WM_COMMAND. The helpers ahead of the unnamed
// namespace serve the edit box as well, which asks them for font sizes, parent colours and
// notifications.
void Notify(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

// Measures in a temporary memory DC, so no window is needed. A null font leaves the DC's default
// font in place and measures that. The old font goes back before DeleteDC so that the caller's
// font is not left selected in a dying DC.
TEXTMETRIC FontTextMetrics(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return tm;
}

// The default colours are set before the parent is asked, so that whatever its handler sets on the
// DC wins. A null reply falls back to the system face brush; the caller must not delete the brush
// it gets.
HBRUSH ControlColors(HWND h, HDC dc, UINT msg) {
  HWND parent = GetParent(h);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SetBkColor(dc, GetSysColor(COLOR_3DFACE));
  HBRUSH b = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(h)))
                    : nullptr;
  return b ? b : GetSysColorBrush(COLOR_3DFACE);
}

namespace {

enum { kState, kFont, kImage };  // window data slots
// The check mark sits in the low two bits, so the masked word compares directly with
// BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE. The other bits must stay clear of those two.
constexpr LONG_PTR kChecks = 3, kPushed = BST_PUSHED, kFocus = BST_FOCUS, kShield = 0x100;

// The type is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared with ==.
DWORD Type(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & BS_TYPEMASK; }

// These types carry no check mark: BM_SETCHECK ignores them, and BCM_SETSHIELD accepts no others.
bool IsPush(DWORD t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_USERBUTTON || t == BS_OWNERDRAW; }
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Compares before storing, so a repeated call, such as clearing the pressed bit twice at the end
// of a click, costs no extra repaint.
void SetState(HWND h, LONG_PTR mask, bool on) {
  LONG_PTR s = Slot(h, kState);
  LONG_PTR n = on ? (s | mask) : (s & ~mask);
  if (n != s) {
    SetSlot(h, kState, n);
    InvalidateRect(h, nullptr, TRUE);
  }
}

// The check mark changes before BN_CLICKED goes out, so a parent that reads BM_GETCHECK in its
// handler sees the new value. The types without "AUTO" keep their mark and leave the change to the
// parent.
void Click(HWND h) {
  DWORD t = Type(h);
  LONG_PTR s = Slot(h, kState);
  if (t == BS_AUTOCHECKBOX) {
    // An indeterminate mark counts as set here, so it goes to unchecked.
    SendMessage(h, BM_SETCHECK, (s & kChecks) ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (t == BS_AUTO3STATE) {
    // Steps 0, 1, 2 and back to 0: unchecked, checked, indeterminate, since (2 + 1) % 3 is 0.
    SendMessage(h, BM_SETCHECK, ((s & kChecks) + 1) % 3, 0);
  } else if (t == BS_AUTORADIOBUTTON) {
    // Checks this one and clears the other automatic radio buttons of its group.
    HWND parent = GetParent(h);
    SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
    // The walk goes round the group and ends when it comes back to this button or finds no further
    // item.
    for (HWND s2 = GetNextDlgGroupItem(parent, h, FALSE); s2 && s2 != h; s2 = GetNextDlgGroupItem(parent, s2, FALSE))
      if ((GetWindowLong(s2, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessage(s2, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  Notify(h, BN_CLICKED);
}

// The shield of a push button (BCM_SETSHIELD): a blue and yellow escutcheon.
constexpr int kShieldWidth = 10, kShieldHeight = 12;

void PaintShield(HDC dc, int x, int y, bool enabled) {
  const COLORREF blue = enabled ? RGB(0x20, 0x50, 0xC0) : GetSysColor(COLOR_GRAYTEXT);
  const COLORREF yellow = enabled ? RGB(0xF0, 0xC8, 0x20) : GetSysColor(COLOR_3DLIGHT);
  for (int row = 0; row < kShieldHeight; ++row) {
    // Straight sides down to two thirds, then a point.
    const int inset = row < 8 ? 0 : (row - 7);
    // Row 8 has inset 1 and fills columns 1 to 8; row 11 has inset 4 and fills just columns 4 and
    // 5, which makes the point.
    for (int col = inset; col < kShieldWidth - inset; ++col) {
      const bool left = col < kShieldWidth / 2, top = row < 6;
      const bool edge = col == inset || col == kShieldWidth - inset - 1 || row == 0 || row == kShieldHeight - 1;
      // The quarters alternate: top left and bottom right satisfy left == top and are blue, the
      // other two are yellow.
      COLORREF c = edge ? RGB(0x10, 0x28, 0x60) : ((left == top) ? blue : yellow);
      if (!enabled && edge) c = GetSysColor(COLOR_BTNSHADOW);
      SetPixelV(dc, x + col, y + row, c);
    }
  }
}

// Draws the background too, because WM_ERASEBKGND leaves it alone. The type picks one of four
// layouts: owner-drawn, push button, group box, or a box with a caption beside it.
void Paint(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  DWORD t = style & BS_TYPEMASK;
  LONG_PTR s = Slot(h, kState);
  bool enabled = IsWindowEnabled(h);
  HFONT font = reinterpret_cast<HFONT>(Slot(h, kFont));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  // The buffer bounds the drawn caption to 255 characters and the terminating null.
  char text[256];
  GetWindowText(h, text, sizeof text);
  if (t == BS_OWNERDRAW) {
    // Owner drawing is the parent's: it draws the whole button on WM_DRAWITEM.
    if (HWND parent = GetParent(h)) {
      DRAWITEMSTRUCT item{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE,
                          static_cast<UINT>(((s & kPushed) ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) |
                                            ((s & kFocus) ? ODS_FOCUS : 0)),
                          h, dc, rc, 0};
      SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
  } else if (IsPush(t)) {
    HBRUSH bg = ControlColors(h, dc, WM_CTLCOLORBTN);
    FillRect(dc, &rc, bg);
    RECT r = rc;
    if (t == BS_DEFPUSHBUTTON) {
      // The default button's dark frame takes the outermost pixel, so the face is drawn one pixel
      // further in to keep it visible.
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | ((s & kPushed) ? DFCS_PUSHED : 0));
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT tr = r;
    // Shifts the caption with the sunken face; the focus rectangle below uses the unshifted r.
    if (s & kPushed) OffsetRect(&tr, 1, 1);
    if (s & kShield) {
      // The shield and the caption are centred together, the shield first.
      RECT measure = tr;
      DrawText(dc, text, -1, &measure, DT_SINGLELINE | DT_CALCRECT);
      // A caption 40 wide gives 10 + 4 + 40 = 54; in a rectangle from 0 to 100 the shield starts
      // at 23 and the caption at 37. With no caption the gap is dropped too, so the shield alone
      // is centred.
      const int width = kShieldWidth + (text[0] ? 4 + (measure.right - measure.left) : 0);
      const int left = tr.left + ((tr.right - tr.left) - width) / 2;
      PaintShield(dc, left, tr.top + ((tr.bottom - tr.top) - kShieldHeight) / 2, enabled);
      tr.left = left + kShieldWidth + 4;
      DrawText(dc, text, -1, &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else {
      DrawText(dc, text, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (s & kFocus) {
      RECT f = r;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  } else if (t == BS_GROUPBOX) {
    HBRUSH bg = ControlColors(h, dc, WM_CTLCOLORSTATIC);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT frame = rc;
    // Lowers the top edge to the middle of the caption's line: with a height of 16 the edge runs
    // at 8.
    frame.top += tm.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (text[0]) {
      RECT tr{8, 0, rc.right - 8, tm.tmHeight};
      DrawText(dc, text, -1, &tr, DT_SINGLELINE | DT_CALCRECT);
      // Clears a gap in the etched line slightly wider than the caption. A caption from 8 to 48
      // clears 6 to 52, and the text then starts at 8 again. The rest of the interior is not
      // filled.
      tr.right += 4;
      tr.left -= 2;
      FillRect(dc, &tr, bg);
      tr.left += 2;
      if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      DrawText(dc, text, -1, &tr, DT_SINGLELINE);
    }
  } else {
    HBRUSH bg = ControlColors(h, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, bg);
    // The box is 13 wide with a gap of 4, hence the caption at 17. BS_LEFTTEXT mirrors this: in a
    // width of 100 the box starts at 87 and the caption ends at 83.
    RECT box{0, 0, 13, rc.bottom};
    RECT tr{17, 0, rc.right, rc.bottom};
    if (style & BS_LEFTTEXT) {
      box = RECT{rc.right - 13, 0, rc.right, rc.bottom};
      tr = RECT{0, 0, rc.right - 17, rc.bottom};
    }
    UINT state = IsRadio(t) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (s & kChecks) state |= DFCS_CHECKED;
    if (s & kPushed) state |= DFCS_PUSHED;
    if (!enabled) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &box, DFC_BUTTON, state);
    // The caption in the colours the parent chose (WM_CTLCOLORSTATIC), drawn in the DC's mode.
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, -1, &tr, DT_SINGLELINE | DT_VCENTER);
    if (s & kFocus) {
      RECT f = tr;
      DrawText(dc, text, -1, &f, DT_SINGLELINE | DT_CALCRECT);
      int h2 = f.bottom - f.top;
      // DT_CALCRECT measures from the top, while the caption was drawn centred, so the rectangle
      // is moved to match: 16 high in a box of 20 gives 2 to 18.
      f.top = (rc.bottom - h2) / 2;
      f.bottom = f.top + h2;
      InflateRect(&f, 1, 0);
      DrawFocusRect(dc, &f);
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace

LRESULT ButtonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD t = Type(h);
  switch (msg) {
    case WM_GETDLGCODE:
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (IsPush(t)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // Lets the mouse through to the controls that the group box surrounds.
      if (t == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_SETFONT:
      // Keeps just the handle; the font stays the sender's and must outlive its use here.
      SetSlot(h, kFont, static_cast<LONG_PTR>(w));
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return Slot(h, kFont);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, w, l);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      SetState(h, kFocus, true);
      if (GetWindowLong(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      SetState(h, kFocus, false);
      // Dropping the press along with the focus means that a Space key released later finds no
      // pressed bit and does not click.
      SetState(h, kPushed, false);
      if (GetWindowLong(h, GWL_STYLE) & BS_NOTIFY) Notify(h, BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click is handled like the first, so fast clicking counts both.
    case WM_LBUTTONDBLCLK:
      if (t == BS_GROUPBOX) return 0;
      // With the capture, the release arrives here even when the mouse has left the button.
      SetCapture(h);
      SetFocus(h);
      SetState(h, kPushed, true);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != h) return 0;
      // Read before ReleaseCapture, which sends WM_CAPTURECHANGED, whose handler clears this bit.
      bool pushed = Slot(h, kState) & kPushed;
      ReleaseCapture();
      RECT rc;
      GetClientRect(h, &rc);
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      SetState(h, kPushed, false);
      // A release outside the client area cancels the press. Click comes last because the parent's
      // handler runs inside it.
      if (pushed && PtInRect(&rc, p)) Click(h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      SetState(h, kPushed, false);
      return 0;
    case WM_KEYDOWN:
      if (w == VK_SPACE && t != BS_GROUPBOX) SetState(h, kPushed, true);
      return 0;
    case WM_KEYUP:
      if (w == VK_SPACE && (Slot(h, kState) & kPushed)) {
        SetState(h, kPushed, false);
        Click(h);
      }
      return 0;
    case BM_GETCHECK:
      return Slot(h, kState) & kChecks;
    case BM_SETCHECK: {
      if (IsPush(t) || t == BS_GROUPBOX) return 0;
      LONG_PTR v = static_cast<LONG_PTR>(w) & kChecks;
      // A type with two states stores a request for the indeterminate mark as checked.
      if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
      LONG_PTR s = Slot(h, kState);
      if ((s & kChecks) != v) {
        SetSlot(h, kState, (s & ~kChecks) | v);
        InvalidateRect(h, nullptr, TRUE);
      }
      // A checked radio button joins the tab order, as Win32 keeps one tab stop per group.
      if (IsRadio(t)) {
        LONG st = GetWindowLong(h, GWL_STYLE);
        SetWindowLong(h, GWL_STYLE, v ? (st | WS_TABSTOP) : (st & ~WS_TABSTOP));
      }
      return 0;
    }
    case BM_GETSTATE:
      // The shield bit is private to this class and is kept out of the reported state.
      return Slot(h, kState) & ~kShield;
    case BM_SETSTATE:
      SetState(h, kPushed, w != 0);
      return 0;
    case BM_SETSTYLE: {
      LONG st = GetWindowLong(h, GWL_STYLE);
      // An owner-drawn button stays owner-drawn when the dialog makes it the default one.
      WPARAM bits = w & 0xFFFF;
      if (t == BS_OWNERDRAW) bits = (bits & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW;
      // Replaces the low 16 style bits, which belong to the button class, and keeps the WS_ bits
      // above them.
      SetWindowLong(h, GWL_STYLE, static_cast<LONG>((st & ~0xFFFF) | bits));
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      // Clicks at once, without showing the pressed look.
      if (IsWindowEnabled(h) && t != BS_GROUPBOX) Click(h);
      return 0;
    case BM_SETIMAGE: {
      LONG_PTR old = Slot(h, kImage);
      SetSlot(h, kImage, l);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case BM_GETIMAGE:
      return Slot(h, kImage);
    case BCM_SETSHIELD:
      if (!IsPush(t)) return 0;
      SetState(h, kShield, l != 0);
      return 1;
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
