// The default window procedure.
#include <algorithm>

#include "help_impl.h"
#include "menu_impl.h"
#include "platform/ui/gdi.h"
#include "platform/ui/help.h"
#include "platform/input.h"
#include "platform/ui/paint.h"
#include "scroll_bar.h"
#include "window_impl.h"
#include "window_pos.h"

using namespace km::platform::ui;

namespace {

// Gives the default behaviour for messages that a window procedure passes on. Many messages lead
// to others: a press on the close box becomes WM_SYSCOMMAND, then WM_CLOSE, which destroys the
// window, and a position change becomes WM_MOVE and WM_SIZE. HitTestSelf supplies the part codes
// that the non-client button messages act on. Window fields such as text, icons and styles live in
// an object found by handle, and the manager's lock is released before any message is sent. Child
// windows offer cursor, wheel, help and context menu messages to their parent.
LRESULT HitTestSelf(HWND hwnd, POINT pt) {
  RECT wr, cr;
  DWORD style, ex;
  {
    Guard g(Manager().lock);
    auto w = Find(hwnd);
    if (!w) return HTNOWHERE;
    wr = WindowRectOnScreen(w);
    POINT o = ClientOriginOnScreen(w);
    // The client size is placed at the client origin on screen, so both rectangles use the same
    // coordinates as pt.
    cr = RECT{o.x, o.y, o.x + (w->client.right - w->client.left), o.y + (w->client.bottom - w->client.top)};
    style = w->style;
    ex = w->exStyle;
  }
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  if (PtInRect(&cr, pt)) return HTCLIENT;
  // WS_CAPTION consists of two style bits, so both must be present; a window with only a border
  // has no caption.
  if ((style & WS_CAPTION) == WS_CAPTION && pt.y < cr.top && pt.y >= wr.top + GetSystemMetrics(SM_CYFRAME) - 1) {
    // With a client right edge of 300 and SM_CXSIZE of 18, the close box starts at 282 and the
    // help button covers 264 to 281. The close box must be tested first, since the help test has
    // no right limit.
    if (pt.x >= cr.right - GetSystemMetrics(SM_CXSIZE) && (style & WS_SYSMENU)) return HTCLOSE;
    // The help button stands left of the close box.
    if ((ex & WS_EX_CONTEXTHELP) && pt.x >= cr.right - 2 * GetSystemMetrics(SM_CXSIZE)) return HTHELP;
    return HTCAPTION;
  }
  // Each bar is limited to the length of the client area, so the corner where the two meet falls
  // through to HTBORDER.
  if (style & WS_VSCROLL && pt.x >= cr.right && pt.y >= cr.top && pt.y < cr.bottom) return HTVSCROLL;
  if (style & WS_HSCROLL && pt.y >= cr.bottom && pt.x >= cr.left && pt.x < cr.right) return HTHSCROLL;
  return HTBORDER;
}

// The style test matters because GetParent can return the owner of a top-level window. With it,
// messages climb only from child to parent.
HWND ParentOfChild(HWND hwnd) { return (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr; }

}  // namespace

LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName) {
        Guard g(Manager().lock);
        // The initial title is stored here, so a class procedure that handles WM_NCCREATE must
        // still pass it on, as TabControlProc does.
        if (auto w = Find(hWnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      WindowPtr w = Find(hWnd);
      if (!w || !lParam) return 0;
      RECT* r = reinterpret_cast<RECT*>(lParam);  // also the first rectangle of NCCALCSIZE_PARAMS
      DWORD style, ex;
      {
        Guard g(Manager().lock);
        style = w->style;
        ex = w->exStyle;
      }
      *r = ClientFromWindowRect(*r, style, ex);
      return 0;
    }
    case WM_NCHITTEST:
      return HitTestSelf(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Presses on the caption or the border match none of these tests and have no effect here.
      if (wParam == HTHELP) Send(hWnd, WM_SYSCOMMAND, SC_CONTEXTHELP, lParam);
      if (wParam == HTCLOSE) Send(hWnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
      if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        ClickWindowScrollBar(hWnd, static_cast<int>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_SETTEXT: {
      Guard g(Manager().lock);
      auto w = Find(hWnd);
      if (!w) return FALSE;
      // A null pointer clears the title.
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      w->ncPaint = true;
      return TRUE;
    }
    case WM_GETTEXT: {
      Guard g(Manager().lock);
      auto w = Find(hWnd);
      char* buf = reinterpret_cast<char*>(lParam);
      if (!w || !buf || wParam == 0) return 0;
      // The size includes the terminator: "Dialog" with a size of 5 copies "Dial" and returns 4. A
      // size of 0 was rejected above, because the subtraction would wrap.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Guard g(Manager().lock);
      auto w = Find(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE && IsSystemCloseEnabled(hWnd)) Send(hWnd, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_CONTEXTHELP) EnterContextHelpMode();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F1) SendHelpFor(hWnd);
      return 0;
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The button message carries client coordinates, while WM_CONTEXTMENU carries screen
      // coordinates.
      ClientToScreen(hWnd, &pt);
      Send(hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtr(hWnd, GCLP_HBRBACKGROUND));
      // A zero result says that the background has not been erased.
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hWnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair is needed even though nothing is drawn: BeginPaint validates the update region,
      // and without that WM_PAINT would keep coming.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_NCPAINT:
      PaintNonClient(hWnd);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      DWORD style = static_cast<DWORD>(GetWindowLong(hWnd, GWL_STYLE));
      // Size limits apply to windows with a sizing frame and to those that are neither popup nor
      // child, and only when the size may change.
      if (wp && !(wp->flags & SWP_NOSIZE) && ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)))) {
        MINMAXINFO mmi{};
        // The system limits are filled in first, so a window that ignores WM_GETMINMAXINFO still
        // gets them and one that handles it can alter them.
        mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        Send(hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. A minimum of 200 with a maximum of 150 yields 200.
        wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      RECT c;
      {
        Guard g(Manager().lock);
        auto w = Find(hWnd);
        if (!w) return 0;
        c = w->client;
      }
      // A window that handles WM_WINDOWPOSCHANGED without passing it on does not get these two
      // messages from here.
      if (!(wp->flags & SWP_NOMOVE)) Send(hWnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      if (!(wp->flags & SWP_NOSIZE))
        Send(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
      return 0;
    }
    case WM_ACTIVATE:
      // A minimized window becomes active without taking the keyboard focus.
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hWnd)) SetFocus(hWnd);
      return 0;
    case WM_NCACTIVATE: {
      Guard g(Manager().lock);
      if (auto w = Find(hWnd)) w->ncPaint = true;
      return TRUE;
    }
    case WM_MOUSEACTIVATE:
      if (HWND p = ParentOfChild(hWnd)) {
        // The parent decides first; a zero answer leaves the decision to the default below.
        LRESULT r = Send(p, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      // If the parent returns nonzero it has set the cursor, and the class cursor must not replace
      // it.
      if (HWND p = ParentOfChild(hWnd))
        if (Send(p, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtr(hWnd, GCLP_HCURSOR));
        if (c) SetCursor(c);
        return c ? TRUE : FALSE;
      }
      return FALSE;
    case WM_CANCELMODE:
      if (GetCapture() == hWnd) ReleaseCapture();
      return 0;
    case WM_CONTEXTMENU:
    case WM_HELP:
    case WM_MOUSEWHEEL:
      // This goes up one level. A parent that also leaves the message to this procedure passes it
      // further, until a window without WS_CHILD is reached.
      if (HWND p = ParentOfChild(hWnd)) return Send(p, msg, wParam, lParam);
      return 0;
    case WM_SETICON: {
      Guard g(Manager().lock);
      auto w = Find(hWnd);
      if (!w) return 0;
      // Any value other than ICON_BIG selects the small icon. The old handle is returned to the
      // caller and not destroyed.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      Guard g(Manager().lock);
      auto w = Find(hWnd);
      if (!w) return 0;
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_SETREDRAW: {
      Guard g(Manager().lock);
      if (auto w = Find(hWnd)) w->redrawOff = !wParam;
      return 0;
    }
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      return -1;  // the list acts on the key itself
    case WM_CTLCOLORSCROLLBAR: {
      // The classic track: a dither of the face and the light colour.
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetSysColor(COLOR_3DFACE));
      SetBkColor(dc, GetSysColor(COLOR_3DHILIGHT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      // The background colour matches the returned brush, so opaque text blends into the area the
      // control fills with it.
      SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
    }
    case WM_PRINTCLIENT:
    case WM_PRINT:
      return 0;
  }
  return 0;
}
