// The non-client area: frames, caption bars and scroll bars.
#include <algorithm>

#include "menu_impl.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/text.h"
#include "scroll_bar.h"
#include "window_impl.h"

namespace km::platform::ui {

// Paints everything outside a window's client area, working from the outer edge inwards. It copies
// the window's state under the manager lock, then draws with the lock released. The rectangle r
// shrinks as the frame, caption and client edges are drawn, so each part starts where the last one
// ended. Scroll bars come last and are placed from the client rectangle instead.
void PaintNonClient(HWND hwnd) {
  RECT wr, cr;
  DWORD style, ex;
  std::string text;
  bool active;
  {
    Guard g(Manager().lock);
    auto w = Find(hwnd);
    if (!w) return;
    style = w->style;
    ex = w->exStyle;
    text = w->text;
    RECT screen = WindowRectOnScreen(w);
    // Both rectangles are relative to the window's top left corner, the origin of the window DC.
    wr = RECT{0, 0, screen.right - screen.left, screen.bottom - screen.top};
    POINT o = ClientOriginOnScreen(w);
    cr = RECT{o.x - screen.left, o.y - screen.top, o.x - screen.left + (w->client.right - w->client.left),
              o.y - screen.top + (w->client.bottom - w->client.top)};
    active = Manager().input.active == TopLevelOf(hwnd);
  }
  if (EqualRect(&wr, &cr)) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  RECT r = wr;
  if ((style & WS_THICKFRAME) || (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // DrawEdge has already used two pixels a side, so a metric of 4 leaves two face-coloured rings
    // to draw.
    int b = GetSystemMetrics(style & WS_THICKFRAME ? SM_CXFRAME : SM_CXDLGFRAME) - 2;
    for (int i = 0; i < b; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
      InflateRect(&r, -1, -1);
    }
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be compared; a nonzero
  // test would give bordered windows a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    int h = GetSystemMetrics(ex & WS_EX_TOOLWINDOW ? SM_CYSMCAPTION : SM_CYCAPTION);
    RECT bar{r.left, r.top, r.right, r.top + h - 1};
    FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    RECT line{r.left, r.top + h - 1, r.right, r.top + h};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DFACE));
    HFONT bold = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    const bool help = (style & WS_SYSMENU) && (ex & WS_EX_CONTEXTHELP);
    // The text stops 4 pixels short of the leftmost box: the close box starts 18 in from the
    // right, hence 22, and the help box 36 in, hence 40.
    RECT tr{bar.left + 4, bar.top, bar.right - (style & WS_SYSMENU ? (help ? 40 : 22) : 4), bar.bottom};
    DrawText(dc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(bold);
    if (style & WS_SYSMENU) {
      RECT box{bar.right - 18, bar.top + 2, bar.right - 2, bar.top + 2 + 14};
      DrawFrameControl(dc, &box, DFC_CAPTION, IsSystemCloseEnabled(hwnd) ? 0 : DFCS_INACTIVE);
      if (help) {
        RECT helpBox{box.left - 18, box.top, box.right - 18, box.bottom};
        DrawFrameControl(dc, &helpBox, DFC_CAPTION, DFCS_CAPTIONHELP);
      }
    }
    r.top += h;
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (style & (WS_VSCROLL | WS_HSCROLL)) PaintWindowScrollBars(hwnd, dc, cr, style);
  ReleaseDC(hwnd, dc);
}

}  // namespace km::platform::ui
