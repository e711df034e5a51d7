// The "STATIC" class: text, icons, rectangles, frames and etched lines.
#include <string>

#include "controls_impl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

// Runs a control that shows a fixed shape, an image or text, with the type bits of the window
// style choosing which. StaticProc keeps the font and image handles in the two window data slots
// indexed here, and PaintStatic reads them back at each WM_PAINT. A new image, text or enabled
// state is stored first and the window then invalidated, so the drawing itself happens only in the
// paint path.
enum { kStaticFont, kStaticImage };

void PaintStatic(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  DWORD type = style & SS_TYPEMASK;
  // Asked for before anything is drawn, because the call also puts the parent's text colours into
  // dc, and DrawText below depends on them.
  HBRUSH bg = ControlColors(h, dc, WM_CTLCOLORSTATIC);
  auto fill = [&](int color) { FillRect(dc, &rc, GetSysColorBrush(color)); };
  auto frame = [&](int color) { FrameRect(dc, &rc, GetSysColorBrush(color)); };
  switch (type) {
    case SS_BLACKRECT: fill(COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: fill(COLOR_BTNSHADOW); return;
    case SS_WHITERECT: fill(COLOR_WINDOW); return;
    case SS_BLACKFRAME: frame(COLOR_WINDOWFRAME); return;
    case SS_GRAYFRAME: frame(COLOR_BTNSHADOW); return;
    case SS_WHITEFRAME: frame(COLOR_WINDOW); return;
    case SS_ETCHEDHORZ: DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP); return;
    case SS_ETCHEDVERT: DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT); return;
    case SS_ETCHEDFRAME: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); return;
    case SS_OWNERDRAW: return;
  }
  // Image and text types clear their whole area here. This is needed because StaticProc answers
  // WM_ERASEBKGND without painting anything.
  FillRect(dc, &rc, bg);
  if (type == SS_ICON || type == SS_BITMAP) {
    HANDLE img = reinterpret_cast<HANDLE>(Slot(h, kStaticImage));
    if (type == SS_ICON && img) DrawIcon(dc, 0, 0, static_cast<HICON>(img));
    if (type == SS_BITMAP && img) {
      // BitBlt needs the bitmap selected into a memory DC. The old object goes back before
      // DeleteDC, so the bitmap is free to be selected again at the next paint.
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(img));
      BITMAP bm;
      GetObject(static_cast<HBITMAP>(img), sizeof bm, &bm);
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  } else {
    char text[1024];
    // Drawing shows at most 1023 characters, since the terminator takes the last place in the
    // buffer.
    GetWindowText(h, text, sizeof text);
    HFONT font = reinterpret_cast<HFONT>(Slot(h, kStaticFont));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    UINT fmt = DT_EXPANDTABS;
    if (type == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT) fmt |= DT_WORDBREAK;
    else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) fmt |= DT_SINGLELINE;
    if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    // DrawText centres vertically only with DT_SINGLELINE, so word breaking is dropped. SS_LEFT
    // with SS_CENTERIMAGE ends as DT_EXPANDTABS, DT_SINGLELINE and DT_VCENTER.
    if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    // The colours and the mode the parent chose (WM_CTLCOLORSTATIC): opaque text on the
    // background colour unless it asked for transparent text.
    if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, -1, &rc, fmt);
    if (oldFont) SelectObject(dc, oldFont);
  }
  // Drawn last so that the edge lies over the image or text. The rectangle, frame and etched types
  // have already returned.
  if (style & SS_SUNKEN) DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT);
}

}  // namespace

LRESULT StaticProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  switch (msg) {
    case WM_CREATE: {
      // An icon or bitmap static loads the image its text names from the module.
      auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
      DWORD type = style & SS_TYPEMASK;
      // With a null or empty name the slot is left alone, and an image can still arrive later
      // through STM_SETIMAGE.
      if ((type == SS_ICON || type == SS_BITMAP) && cs->lpszName && cs->lpszName[0]) {
        HANDLE img = type == SS_ICON ? static_cast<HANDLE>(LoadIcon(cs->hInstance, cs->lpszName))
                                     : static_cast<HANDLE>(LoadBitmap(cs->hInstance, cs->lpszName));
        SetSlot(h, kStaticImage, reinterpret_cast<LONG_PTR>(img));
      }
      return 0;
    }
    case WM_NCHITTEST:
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;  // plain labels let the mouse through
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintStatic(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    // Claiming the erase is done avoids painting the background twice, since PaintStatic fills it.
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      SetSlot(h, kStaticFont, static_cast<LONG_PTR>(w));
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return Slot(h, kStaticFont);
    case WM_SETTEXT: {
      // The base procedure stores the text first, so the repaint reads the new one.
      LRESULT r = DefWindowProc(h, msg, w, l);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) Notify(h, STN_CLICKED);
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      LONG_PTR old = Slot(h, kStaticImage);
      // STM_SETICON carries its handle in w and STM_SETIMAGE carries it in l. The previous handle
      // goes back to the sender, and nothing is deleted here.
      SetSlot(h, kStaticImage, msg == STM_SETICON ? static_cast<LONG_PTR>(w) : l);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return Slot(h, kStaticImage);
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
