// The "EDIT" class: one line of text with a selection, typing, the caret keys and the edit
// notifications.
#include <algorithm>
#include <cctype>
#include <string>

#include "controls_impl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

enum { kEditFont, kSelStart, kSelEnd, kLimit, kFocused };
constexpr LONG_PTR kDefaultLimit = 30000;

std::string Text(HWND h) {
  int n = GetWindowTextLength(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

void Select(HWND h, LONG_PTR a, LONG_PTR b) {
  LONG_PTR n = static_cast<LONG_PTR>(Text(h).size());
  if (a < 0) a = n;
  if (b < 0) b = n;
  SetSlot(h, kSelStart, std::clamp<LONG_PTR>(a, 0, n));
  SetSlot(h, kSelEnd, std::clamp<LONG_PTR>(b, 0, n));
  InvalidateRect(h, nullptr, TRUE);
}

// Replaces the selection with text, within the limit and the style's rules; notifies.
void Replace(HWND h, std::string ins) {
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  if (style & ES_READONLY) return;
  for (char& c : ins) {
    if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if ((style & ES_NUMBER) && std::any_of(ins.begin(), ins.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }))
    return;
  std::string s = Text(h);
  size_t a = static_cast<size_t>(std::min(Slot(h, kSelStart), Slot(h, kSelEnd)));
  size_t b = static_cast<size_t>(std::max(Slot(h, kSelStart), Slot(h, kSelEnd)));
  a = std::min(a, s.size());
  b = std::min(b, s.size());
  LONG_PTR limit = Slot(h, kLimit) ? Slot(h, kLimit) : kDefaultLimit;
  size_t room = static_cast<size_t>(limit) - std::min(static_cast<size_t>(limit), s.size() - (b - a));
  if (ins.size() > room) {
    ins.resize(room);
    Notify(h, EN_MAXTEXT);
  }
  if (ins.empty() && a == b) return;
  s = s.substr(0, a) + ins + s.substr(b);
  DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
  Select(h, static_cast<LONG_PTR>(a + ins.size()), static_cast<LONG_PTR>(a + ins.size()));
  Notify(h, EN_UPDATE);
  Notify(h, EN_CHANGE);
}

void PaintEdit(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  bool grey = (style & ES_READONLY) || !IsWindowEnabled(h);
  HBRUSH bg;
  if (grey) {
    bg = ControlColors(h, dc, WM_CTLCOLORSTATIC);
  } else {
    HWND parent = GetParent(h);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    bg = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(h)))
                : nullptr;
    if (!bg) bg = GetSysColorBrush(COLOR_WINDOW);
  }
  FillRect(dc, &rc, bg);
  HFONT font = reinterpret_cast<HFONT>(Slot(h, kEditFont));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  std::string s = Text(h);
  if (style & ES_PASSWORD) s.assign(s.size(), '*');
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  int y = std::max<int>(0, (rc.bottom - tm.tmHeight) / 2);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  TextOut(dc, 1, y, s.c_str(), static_cast<int>(s.size()));
  if (Slot(h, kFocused)) {
    LONG_PTR a = std::min(Slot(h, kSelStart), Slot(h, kSelEnd)), b = std::max(Slot(h, kSelStart), Slot(h, kSelEnd));
    if (a != b) {
      RECT sel{1 + static_cast<LONG>(a) * tm.tmAveCharWidth, y, 1 + static_cast<LONG>(b) * tm.tmAveCharWidth, y + tm.tmHeight};
      FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      std::string part = s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
      TextOut(dc, sel.left, y, part.c_str(), static_cast<int>(part.size()));
    } else {
      RECT caret{1 + static_cast<LONG>(Slot(h, kSelEnd)) * tm.tmAveCharWidth, y, 0, y + tm.tmHeight};
      caret.right = caret.left + 1;
      FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (style & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintEdit(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      SetSlot(h, kEditFont, static_cast<LONG_PTR>(w));
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return Slot(h, kEditFont);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, w, l);
      Select(h, 0, 0);
      Notify(h, EN_UPDATE);
      Notify(h, EN_CHANGE);
      return r;
    }
    case WM_SETFOCUS:
      SetSlot(h, kFocused, 1);
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      SetSlot(h, kFocused, 0);
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      LONG_PTR at = std::max(0, (GET_X_LPARAM(l) - 1 + 3) / 6);
      Select(h, at, at);
      return 0;
    }
    case WM_CHAR:
      if (w == 8) {  // backspace
        if (Slot(h, kSelStart) == Slot(h, kSelEnd) && Slot(h, kSelEnd) > 0)
          SetSlot(h, kSelStart, Slot(h, kSelEnd) - 1);
        Replace(h, "");
      } else if (w >= 32 && w < 256) {
        Replace(h, std::string(1, static_cast<char>(w)));
      }
      return 0;
    case WM_KEYDOWN: {
      LONG_PTR end = Slot(h, kSelEnd), n = static_cast<LONG_PTR>(Text(h).size());
      bool shift = GetKeyState(VK_SHIFT) & 0x8000;
      LONG_PTR to = end;
      switch (w) {
        case VK_LEFT: to = std::max<LONG_PTR>(0, end - 1); break;
        case VK_RIGHT: to = std::min(n, end + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n; break;
        case VK_DELETE:
          if (Slot(h, kSelStart) == end && end < n) SetSlot(h, kSelEnd, end + 1);
          Replace(h, "");
          return 0;
        default: return 0;
      }
      Select(h, shift ? Slot(h, kSelStart) : to, to);
      return 0;
    }
    case EM_GETSEL: {
      LONG_PTR a = std::min(Slot(h, kSelStart), Slot(h, kSelEnd)), b = std::max(Slot(h, kSelStart), Slot(h, kSelEnd));
      if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(a);
      if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(b);
      return MAKELRESULT(a, b);
    }
    case EM_SETSEL:
      Select(h, static_cast<LONG_PTR>(static_cast<int>(w)), l);
      return 0;
    case EM_REPLACESEL:
      Replace(h, l ? reinterpret_cast<const char*>(l) : "");
      return 0;
    case EM_LIMITTEXT:
      SetSlot(h, kLimit, w ? static_cast<LONG_PTR>(w) : 0x7FFFFFFE);
      return 0;
    case EM_GETLIMITTEXT:
      return Slot(h, kLimit) ? Slot(h, kLimit) : kDefaultLimit;
    case EM_SETREADONLY:
      SetWindowLong(h, GWL_STYLE, w ? static_cast<LONG>(style | ES_READONLY) : static_cast<LONG>(style & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
