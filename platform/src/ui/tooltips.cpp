// The "tooltips_class32" class: tools, relayed mouse messages, a text asked for by callback and
// a tip shown under the cursor after the initial delay.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common_controls.h"
#include "controls_impl.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

enum { kTipState };  // window data slot

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT kInitialDelay = 500;
constexpr int kMargin = 3;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  bool callback = false;
  std::string text;
  LPARAM lParam = 0;
};

struct TipState {
  std::vector<Tool> tools;
  int maxWidth = -1;
  bool active = true;
  int hover = -1;  // the tool under the mouse, -1 none
  std::string shown;
  HFONT font = nullptr;
};

TipState* State(HWND h) { return reinterpret_cast<TipState*>(Slot(h, kTipState)); }

int FindTool(const TipState& s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// The tool a relayed mouse message is over: a window tool of the message's window or of one of
// its parents, else a rectangle of the message's window.
int ToolAt(const TipState& s, const MSG& m) {
  for (HWND w = m.hwnd; w; w = GetParent(w)) {
    for (size_t i = 0; i < s.tools.size(); ++i)
      if ((s.tools[i].flags & TTF_IDISHWND) && reinterpret_cast<HWND>(s.tools[i].id) == w) return static_cast<int>(i);
  }
  POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (!(t.flags & TTF_IDISHWND) && t.hwnd == m.hwnd && PtInRect(&t.rect, pt)) return static_cast<int>(i);
  }
  return -1;
}

void Hide(HWND h, TipState& s) {
  KillTimer(h, kShowTimer);
  s.shown.clear();
  if (IsWindowVisible(h)) ShowWindow(h, SW_HIDE);
}

std::string ToolText(HWND h, const Tool& t) {
  if (!t.callback) return t.text;
  NMTTDISPINFO info{};
  info.hdr = NMHDR{h, t.id, TTN_GETDISPINFOA};
  info.lpszText = info.szText;
  info.uFlags = t.flags;
  info.lParam = t.lParam;
  SendMessage(t.hwnd, WM_NOTIFY, static_cast<WPARAM>(t.id), reinterpret_cast<LPARAM>(&info));
  if (!info.lpszText) return std::string();
  if (IS_INTRESOURCE(info.lpszText)) {
    char text[1024] = "";
    LoadString(info.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(info.lpszText)), text, sizeof(text));
    return text;
  }
  return info.lpszText;
}

void Show(HWND h, TipState& s) {
  if (s.hover < 0 || !s.active) return;
  const std::string text = ToolText(h, s.tools[static_cast<size_t>(s.hover)]);
  if (text.empty()) return;
  s.shown = text;
  HDC dc = GetDC(h);
  HGDIOBJ old = s.font ? SelectObject(dc, s.font) : nullptr;
  RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 4096, 0};
  DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  if (old) SelectObject(dc, old);
  ReleaseDC(h, dc);
  POINT cursor{};
  GetCursorPos(&cursor);
  SetWindowText(h, text.c_str());
  SetWindowPos(h, HWND_TOPMOST, cursor.x, cursor.y + 20, r.right + 2 * kMargin, r.bottom + 2 * kMargin,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(h, nullptr, TRUE);
}

void Relay(HWND h, TipState& s, const MSG& m) {
  switch (m.message) {
    case WM_MOUSEMOVE: {
      const int tool = ToolAt(s, m);
      if (tool == s.hover) return;
      Hide(h, s);
      s.hover = tool;
      if (tool >= 0 && s.active) SetTimer(h, kShowTimer, kInitialDelay, nullptr);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      Hide(h, s);
      return;
    default: return;
  }
}

}  // namespace

LRESULT ToolTipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  TipState* s = State(h);
  switch (msg) {
    case WM_NCCREATE:
      SetSlot(h, kTipState, reinterpret_cast<LONG_PTR>(new TipState));
      return DefWindowProc(h, msg, w, l);
    case WM_NCDESTROY:
      delete s;
      SetSlot(h, kTipState, 0);
      return DefWindowProc(h, msg, w, l);
    case WM_SETFONT:
      if (s) s->font = reinterpret_cast<HFONT>(w);
      return 0;
    case WM_GETFONT:
      return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_TIMER:
      if (s && w == kShowTimer) {
        KillTimer(h, kShowTimer);
        Show(h, *s);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
      FrameRect(dc, &rc, GetSysColorBrush(COLOR_INFOTEXT));
      if (s) {
        HGDIOBJ old = s->font ? SelectObject(dc, s->font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        InflateRect(&rc, -kMargin, -kMargin);
        DrawText(dc, s->shown.c_str(), -1, &rc, DT_NOPREFIX | (s->maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        if (old) SelectObject(dc, old);
      }
      EndPaint(h, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case TTM_ACTIVATE:
      if (s) {
        s->active = w != 0;
        if (!s->active) Hide(h, *s);
      }
      return 0;
    case TTM_SETDELAYTIME:
      return 0;
    case TTM_ADDTOOLA: {
      auto* info = reinterpret_cast<const TOOLINFO*>(l);
      if (!s || !info || info->cbSize < offsetof(TOOLINFO, lParam)) return FALSE;
      Tool t;
      t.flags = info->uFlags;
      t.hwnd = info->hwnd;
      t.id = info->uId;
      t.rect = info->rect;
      t.hinst = info->hinst;
      t.callback = info->lpszText == LPSTR_TEXTCALLBACKA;
      if (!t.callback && info->lpszText && !IS_INTRESOURCE(info->lpszText)) t.text = info->lpszText;
      t.lParam = info->cbSize >= sizeof(TOOLINFO) ? info->lParam : 0;
      const int at = FindTool(*s, t.hwnd, t.id);
      if (at >= 0)
        s->tools[static_cast<size_t>(at)] = t;
      else
        s->tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      auto* info = reinterpret_cast<const TOOLINFO*>(l);
      if (!s || !info) return 0;
      const int at = FindTool(*s, info->hwnd, info->uId);
      if (at < 0) return 0;
      if (s->hover == at) Hide(h, *s), s->hover = -1;
      else if (s->hover > at) --s->hover;
      s->tools.erase(s->tools.begin() + at);
      return 0;
    }
    case TTM_GETTOOLINFOA: {
      auto* info = reinterpret_cast<TOOLINFO*>(l);
      if (!s || !info) return FALSE;
      const int at = FindTool(*s, info->hwnd, info->uId);
      if (at < 0) return FALSE;
      const Tool& t = s->tools[static_cast<size_t>(at)];
      info->uFlags = t.flags;
      info->rect = t.rect;
      info->hinst = t.hinst;
      if (t.callback) {
        info->lpszText = LPSTR_TEXTCALLBACKA;
      } else if (info->lpszText && info->lpszText != LPSTR_TEXTCALLBACKA) {
        const size_t n = std::min<size_t>(t.text.size(), 79);
        std::memcpy(info->lpszText, t.text.data(), n);
        info->lpszText[n] = '\0';
      }
      if (info->cbSize >= sizeof(TOOLINFO)) info->lParam = t.lParam;
      return TRUE;
    }
    case TTM_GETTEXTA: {
      auto* info = reinterpret_cast<TOOLINFO*>(l);
      if (!s || !info || !info->lpszText) return 0;
      const int at = FindTool(*s, info->hwnd, info->uId);
      const std::string text = at < 0 ? std::string() : ToolText(h, s->tools[static_cast<size_t>(at)]);
      const size_t room = w ? static_cast<size_t>(w) : 80;
      const size_t n = std::min(text.size(), room - 1);
      std::memcpy(info->lpszText, text.data(), n);
      info->lpszText[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT:
      return s ? static_cast<LRESULT>(s->tools.size()) : 0;
    case TTM_SETMAXTIPWIDTH: {
      if (!s) return -1;
      const int previous = s->maxWidth;
      s->maxWidth = static_cast<int>(static_cast<LONG_PTR>(l));
      return previous;
    }
    case TTM_GETMAXTIPWIDTH:
      return s ? s->maxWidth : -1;
    case TTM_POP:
      if (s) Hide(h, *s);
      return 0;
    case TTM_RELAYEVENT:
      if (s && l) Relay(h, *s, *reinterpret_cast<const MSG*>(l));
      return 0;
    default:
      return DefWindowProc(h, msg, w, l);
  }
}

}  // namespace km::platform::ui
