// Plain child classes that the maker's dialogs name: an imprint preview, a status picture, a
// picture button and a progress bar of moving blocks. They draw themselves in the system colours
// and hold no state beyond what a click needs; the code that owns a dialog fills them in.
#include <algorithm>

#include "controls_impl.h"
#include "extra_classes.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "window_impl.h"

namespace km::platform::ui {
namespace {

enum { kPressed, kBlock };  // window slots: the button's pressed state; the first moving block
constexpr int kProgressBlocks = 5;
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPeriod = 150;

void FillColour(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

// A sheet of paper on the shadow colour, with a line of imprint near its top.
void PaintImprintPreview(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  FillColour(dc, rc, COLOR_BTNSHADOW);
  const int w = rc.right - rc.left, ht = rc.bottom - rc.top;
  const int margin = std::max(4, std::min(w, ht) / 10);
  RECT page{rc.left + margin, rc.top + margin, rc.right - margin, rc.bottom - margin};
  if (page.right <= page.left || page.bottom <= page.top) return;
  FillColour(dc, page, COLOR_WINDOW);
  FrameRect(dc, &page, GetSysColorBrush(COLOR_WINDOWFRAME));
  RECT imprint{page.left + (page.right - page.left) / 8, page.top + (page.bottom - page.top) / 12,
               page.right - (page.right - page.left) / 3, page.top + (page.bottom - page.top) / 12 + 2};
  if (imprint.right > imprint.left) FillColour(dc, imprint, COLOR_BTNTEXT);
}

// A white, sunken picture area.
void PaintStatusPicture(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  FillColour(dc, rc, COLOR_WINDOW);
  DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT);
}

// A push button face with a small picture of three bars, sunken while pressed.
void PaintPictureButton(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  const bool pressed = Slot(h, kPressed) != 0;
  DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  const int colour = IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  const int cx = (rc.left + rc.right) / 2 + (pressed ? 1 : 0), cy = (rc.top + rc.bottom) / 2 + (pressed ? 1 : 0);
  const int half = std::max(2, std::min(rc.right - rc.left, rc.bottom - rc.top) / 4);
  for (int i = -1; i <= 1; ++i) {
    const RECT bar{cx - half, cy + i * 3 - 1, cx + half, cy + i * 3};
    FillColour(dc, bar, colour);
  }
}

// A sunken bar with a run of highlight blocks that moves along while the timer runs.
void PaintProgress(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  FillColour(dc, rc, COLOR_BTNFACE);
  DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  const int ht = rc.bottom - rc.top;
  if (ht <= 2) return;
  const int block = std::max(4, (ht * 2) / 3);
  const int pitch = block + 2;
  const int slots = std::max(1, (rc.right - rc.left - 2) / pitch);
  const int first = static_cast<int>(Slot(h, kBlock) % slots);
  for (int i = 0; i < kProgressBlocks && i < slots; ++i) {
    const int x = rc.left + 1 + ((first + i) % slots) * pitch;
    const RECT b{x, rc.top + 1, x + block, rc.bottom - 1};
    FillColour(dc, b, COLOR_HIGHLIGHT);
  }
}

using Painter = void (*)(HWND, HDC);

LRESULT PaintWith(HWND h, Painter paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) paint(h, dc);
  EndPaint(h, &ps);
  return 0;
}

LRESULT ImprinterSettingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) return PaintWith(h, PaintImprintPreview);
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProc(h, msg, w, l);
}

LRESULT ImprinterStatusProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) return PaintWith(h, PaintStatusPicture);
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProc(h, msg, w, l);
}

LRESULT BitmapButtonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_PAINT:
      return PaintWith(h, PaintPictureButton);
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case WM_LBUTTONDOWN:
      SetCapture(h);
      SetSlot(h, kPressed, 1);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      const bool pressed = Slot(h, kPressed) != 0;
      SetSlot(h, kPressed, 0);
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      RECT rc;
      GetClientRect(h, &rc);
      const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      if (pressed && PtInRect(&rc, p)) Notify(h, BN_CLICKED);
      return 0;
    }
    case WM_KEYUP:
      if (w == VK_SPACE) Notify(h, BN_CLICKED);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProc(h, msg, w, l);
  }
}

LRESULT ProgressAnimationProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CREATE:
      SetTimer(h, kProgressTimer, kProgressPeriod, nullptr);
      return 0;
    case WM_TIMER:
      if (w != kProgressTimer) break;
      SetSlot(h, kBlock, Slot(h, kBlock) + 1);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_DESTROY:
      KillTimer(h, kProgressTimer);
      return 0;
    case WM_PAINT:
      return PaintWith(h, PaintProgress);
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace

void RegisterPlainChildClasses(WindowManager& m) {
  struct Def {
    const char* name;
    ATOM atom;
    WNDPROC proc;
  };
  const Def defs[] = {
      {"RuvImprinterSettingClass", 0xC0E1, ImprinterSettingProc},
      {"RuvImprinterStatusClass", 0xC0E2, ImprinterStatusProc},
      {"RuvBitmapButtonClass", 0xC0E3, BitmapButtonProc},
      {"RuvProgressAnimationClass", 0xC0E4, ProgressAnimationProc},
  };
  for (const auto& d : defs) {
    auto c = std::make_shared<WindowClass>();
    c->name = d.name;
    c->atom = d.atom;
    c->proc = d.proc;
    c->style = CS_DBLCLKS | CS_PARENTDC;
    c->wndExtra = 2 * kSlot;
    c->builtIn = true;
    m.classes.push_back(c);
  }
}

}  // namespace km::platform::ui
