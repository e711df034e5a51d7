// The tone-curve box: painting, the mouse, and the dialog procedure that carries them.
#include "driver/settings/ToneCurveBox.h"

#include <algorithm>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/helpers/AppInfo.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/GammaTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"

namespace {

// The dialog's driver and drag state, kept on the dialog window rather than once for the
// process: each driver may show its own box at once, and its procedure must reach its own driver.
constexpr char kBoxStateProperty[] = "RuvToneCurveBox";
// The box is painted again this long after the dialog painted itself.
constexpr UINT kRepaintDelay = 50;

// Created by InstallDialogSubclass, reached through the window property and deleted at
// WM_NCDESTROY. The driver is only pointed to, so it must outlive the dialog.
struct ToneCurveBoxState {
  SDKDriverC* pDriver = nullptr;
  bool bDragging = false;
  // Last pointer position in the placeholder's coordinates; meaningful only while bDragging is
  // set.
  POINT previous{};
};

ToneCurveBoxState* StateOf(HWND hDialog) { return static_cast<ToneCurveBoxState*>(GetProp(hDialog, kBoxStateProperty)); }

LRESULT PassOn(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetProp(hDialog, km::driver::kPrevWndProcProperty));
  // CallWindowProc is needed because the value SetWindowLongPtr returned may be a handle and not a
  // plain function address. Without a stored procedure the system default answers.
  return previous ? CallWindowProc(previous, hDialog, uMsg, wParam, lParam)
                  : DefWindowProc(hDialog, uMsg, wParam, lParam);
}

// For log output only: on 64-bit builds the upper half is dropped.
unsigned Bits32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The quarter grid in the grid colour, then the border again in the text colour.
void DrawToneCurveGrid(HDC dc, const RECT& b, int p, COLORREF grid, HPEN textPen) {
  HPEN gridPen = CreatePen(PS_SOLID, p, grid);
  SelectObject(dc, gridPen);
  for (int i = 1; i <= 3; ++i) {
    // A box 101 high gets its lines at 25, 50 and 75 below the top.
    const int y = i * (b.bottom - b.top + 1) / 4 + b.top;
    MoveToEx(dc, b.left, y, nullptr);
    LineTo(dc, b.right, y);
    const int x = i * (b.right - b.left + 1) / 4 + b.left;
    MoveToEx(dc, x, b.top, nullptr);
    LineTo(dc, x, b.bottom);
  }
  // Does two jobs: it frees gridPen for deletion, as a selected pen must not be deleted, and sets
  // the colour for the border, which the grid lines have just crossed.
  SelectObject(dc, textPen);
  DeleteObject(gridPen);
  const POINT border[] = {{b.left, b.top}, {b.right - 1, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1},
                          {b.left, b.top}};
  Polyline(dc, border, 5);
}

// The diagonal while Gamma is 0; otherwise a dot per level of the selected channel's table, as
// the table reads (the factor's curve in the factor mode). A table shorter than its length shows
// the levels it has.
void PlotToneCurve(SDKDriverC& driver, HDC dc, const RECT& b, int p, COLORREF text) {
  if (driver.Tags().Gamma.GetLong(0) == 0) {
    MoveToEx(dc, b.left, b.bottom - 1, nullptr);
    LineTo(dc, b.right - 1, b.top);
    // LineTo leaves out its end point, so the corner pixel is set by hand.
    SetPixel(dc, b.right - 1, b.top, text);
    return;
  }
  SDKTagBaseC* pTable = nullptr;
  SDKTagBaseC* pLength = nullptr;
  if (!GetGammaTablePair(driver, pTable, pLength)) return;
  const int32_t n = std::min(pLength->GetLong(0), pTable->GetLength());
  if (n <= 0) return;
  const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
  HBRUSH dot = CreateSolidBrush(text);
  HGDIOBJ oldBrush = SelectObject(dc, dot);
  for (int32_t i = 0; i < n; ++i) {
    const int x = i * (w - 2) / n;
    // Turned over because y grows downwards. With b.bottom 101 and h 102, value 0 lands at 100,
    // 128 at 50 and 255 at 1.
    const int y = b.bottom - pTable->GetLong(i) * (h - 2) / 256 - 1;
    if (p <= 1) {
      SetPixel(dc, x, y, text);
    } else {
      const int r = p / 4;
      // Ellipse leaves out the right and bottom edges, hence the + 1: p = 4 gives r = 1 and a dot
      // 3 pixels wide.
      Ellipse(dc, x - r, y - r, x + r + 1, y + r + 1);
    }
  }
  SelectObject(dc, oldBrush);
  DeleteObject(dot);
}

// Three markers around the box, each over its shadow: white at the top left (the bright end),
// black at the bottom left (the dark end), white at the bottom right.
void DrawToneCurveMarkers(HDC dc, HWND hDialog, HWND hPlaceholder, int p) {
  const int cx = GetSystemMetrics(SM_CXBORDER), cy = GetSystemMetrics(SM_CYBORDER);
  const int d = 5 * p * cx;
  RECT box, dialog;
  GetWindowRect(hPlaceholder, &box);
  GetWindowRect(hDialog, &dialog);
  // The window rectangles are in screen coordinates while the DC starts at the client area, so the
  // frame edge and the caption height are taken off.
  const int edgeX = GetSystemMetrics(SM_CXEDGE);
  const int edgeY = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYEDGE);
  const int left = box.left - dialog.left - edgeX, right = box.right - dialog.left - edgeX;
  const int top = box.top - dialog.top - edgeY, bottom = box.bottom - dialog.top - edgeY;
  struct Marker {
    int x, y, colour;
  };
  const Marker markers[] = {
      {left - d / 2 - 4 * p * cx, top - p * cy, COLOR_WINDOW},
      {left - d / 2 - 4 * p * cx, bottom + d / 2 + p * cy, COLOR_BTNTEXT},
      {right, bottom + d / 2 + p * cy, COLOR_WINDOW},
  };
  HPEN shadowPen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, shadowPen);
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
  for (const Marker& m : markers) {
    const int x = m.x - d / 2, y = m.y - d / 2;
    // Selected again on each turn, because the marker before left its own brush in the DC.
    SelectObject(dc, shadowPen);
    SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
    Ellipse(dc, x + p * cx, y + p * cy, x + d + p * cx, y + d + p * cy);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(m.colour));
    SelectObject(dc, pen);
    SelectObject(dc, GetSysColorBrush(m.colour));
    Ellipse(dc, x, y, x + d, y + d);
    // Takes the marker's pen out of the DC so that it can be deleted. The system colour brushes
    // belong to the system and are not deleted.
    SelectObject(dc, shadowPen);
    DeleteObject(pen);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(shadowPen);
}

// A press or a move with the left button down: the levels under the pointer (curve mode) or the
// factor through it (factor mode). Not while the tags read the batch's own values.
void EditStep(ToneCurveBoxState& state, HWND hDialog, LPARAM lParam) {
  SDKDriverC& driver = *state.pDriver;
  SDKDriverBaseC& kit = driver;
  if (kit.IsScanning() && kit.IsOwnerThread()) return;
  HWND hPlaceholder = GetDlgItem(hDialog, km::driver::kToneCurveBoxId);
  if (!hPlaceholder) return;
  // The casts to short keep the sign: a pointer one pixel left of the dialog is -1, where LOWORD
  // alone would give 65535.
  POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  MapWindowPoints(hDialog, hPlaceholder, &point, 1);
  RECT client;
  GetClientRect(hPlaceholder, &client);
  const int cw = client.right, ch = client.bottom;
  auto inside = [&](const POINT& q) { return q.x >= 0 && q.x <= cw && q.y >= 0 && q.y <= ch; };
  PelmoTagSetC& tags = driver.Tags();
  const int32_t lMode = tags.GammaMode.GetLong(0);
  // A step that leaves the box still counts if it began inside, so a fast drag draws right up to
  // the edge.
  if (inside(point) || (state.bDragging && inside(state.previous))) {
    const int32_t x = point.x, y = point.y;
    const int32_t levelX = x * 256 / (cw + 1), levelY = 255 - y * 256 / (ch + 1);
    SDKTagBaseC* pTable = nullptr;
    SDKTagBaseC* pLength = nullptr;
    if (lMode == 0 && GetGammaTablePair(driver, pTable, pLength)) {
      // One pixel may cover several levels: with cw = 127, x = 10 covers levels 20 to 21.
      int32_t s = levelX, e = (x + 1) * 256 / (cw + 1) - 1, ys = levelY, ye = levelY;
      if (state.bDragging) {
        const int32_t px = state.previous.x, py = state.previous.y;
        // Joins this point to the last, since mouse messages skip pixels. With cw = 127, a drag
        // from 10 to 12 fills levels 20 to 25. Moving left, the last point becomes the right end
        // instead, so s stays the lower level.
        if (px < x) {
          s = px * 256 / (cw + 1);
          ys = 255 - py * 256 / (ch + 1);
        } else {
          e = (px + 1) * 256 / (cw + 1) - 1;
          ye = 255 - py * 256 / (ch + 1);
        }
      }
      // In a box 256 or more pixels wide a single point can give e == s, which would divide by
      // zero.
      const float k = e != s ? static_cast<float>(ye - ys) / static_cast<float>(e - s) : 0.0F;
      for (int32_t i = s; i <= e; ++i) {
        const auto v = static_cast<int32_t>(static_cast<float>(i - s) * k + static_cast<float>(ys));
        // Drops the part of the line outside the table, as happens when one end of the step lies
        // outside the box.
        if (i >= 0 && i <= 255 && v >= 0 && v <= 255) pTable->SetLong(i, v);
      }
      km::driver::RedrawToneCurves(driver);
    } else if (lMode == 1) {
      tags.GammaFactor.SetFactorFromCurvePoint(levelX, levelY);
    }
  }
  // The point is kept even when outside the box, so a drag that comes back in is joined from
  // there. Factor mode needs no earlier point.
  if (lMode == 0) {
    state.bDragging = true;
    state.previous = point;
  } else {
    state.bDragging = false;
  }
}

// WM_CLOSE: true when the procedure answers it here.
bool CloseHere(ToneCurveBoxState& state, HWND hDialog) {
  const DriverPrivateData* pRecord = state.pDriver->pM.get();
  if (!pRecord) return false;
  // Answered without doing anything, so the dialog stays open.
  if (pRecord->m_AppInfo.Get(km::driver::AppInfo::NoCloseItem) != 0) return true;
  // With a process handle recorded, the close goes on to the dialog's previous procedure.
  if (pRecord->m_ProcessInfo.hProcess) return false;
  // Closes by way of Cancel, so the dialog runs its own Cancel handling.
  SendMessage(hDialog, WM_COMMAND, IDCANCEL, 0);
  return true;
}

}  // namespace

namespace km::driver {

void RedrawToneCurves(SDKDriverC& driver) {
  for (const OpenDialogRegistry::Entry& entry : driver.m_OpenDialogs.entries) {
    // An entry may have no window or one already destroyed; dialogs without the box are passed
    // over below.
    if (!entry.hWnd || !IsWindow(entry.hWnd)) continue;
    if (HWND hPlaceholder = GetDlgItem(entry.hWnd, kToneCurveBoxId)) DrawToneCurve(driver, entry.hWnd, hPlaceholder);
  }
}

void DrawToneCurve(SDKDriverC& driver, HWND hDialog, HWND hPlaceholder) {
  RECT r;
  GetWindowRect(hPlaceholder, &r);
  // Treats the RECT as two points and moves both from screen to dialog coordinates.
  MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&r), 2);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // Line thickness grows with the box: a height of 74 gives 1, 149 gives 2. Below 74 it is 0,
  // which CreatePen draws one pixel wide.
  const int p = (h + 1) / 75;
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF grid = GetSysColor(COLOR_BTNFACE);
  HDC dialogDc = GetDC(hDialog);
  if (!dialogDc) return;
  // Everything is drawn into a bitmap and copied over in one go, so the half-drawn box never
  // shows.
  HDC dc = CreateCompatibleDC(dialogDc);
  HBITMAP bitmap = CreateCompatibleBitmap(dialogDc, w + 2, h + 2);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const RECT b{0, 0, w + 2, h + 2};
  FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
  HPEN textPen = CreatePen(PS_SOLID, p, text);
  HGDIOBJ oldPen = SelectObject(dc, textPen);
  HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
  Rectangle(dc, b.left, b.top, b.right, b.bottom);
  DrawToneCurveGrid(dc, b, p, grid, textPen);
  // Caught here and not left to DialogSubclassProc, so that the bitmap, pen and DCs below are
  // still released.
  try {
    PlotToneCurve(driver, dc, b, p, text);
  } catch (int32_t) {
    // A setting that cannot be read leaves the box without its curve.
  }
  BitBlt(dialogDc, r.left, r.top, w + 2, h + 2, dc, 0, 0, SRCCOPY);
  // The original objects go back first, because GDI objects must not be deleted while selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBitmap);
  DeleteObject(textPen);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // The markers lie around the box, outside the bitmap, so they are drawn straight onto the
  // dialog.
  DrawToneCurveMarkers(dialogDc, hDialog, hPlaceholder, p);
  ReleaseDC(hDialog, dialogDc);
}

LRESULT DialogSubclassProc(HWND hDialog, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ToneCurveBoxState* state = StateOf(hDialog);
  if (!state) return PassOn(hDialog, uMsg, wParam, lParam);
  HWND hPlaceholder = GetDlgItem(hDialog, kToneCurveBoxId);
  try {
    switch (uMsg) {
      case WM_PAINT: {
        if (!hPlaceholder) break;
        // The dialog paints itself (erasing its background) first; the box goes over it, and once
        // more a moment later.
        ShowWindow(hPlaceholder, SW_HIDE);
        const LRESULT lResult = PassOn(hDialog, uMsg, wParam, lParam);
        DrawToneCurve(*state->pDriver, hDialog, hPlaceholder);
        SetTimer(hDialog, 0, kRepaintDelay, nullptr);
        return lResult;
      }
      case WM_TIMER:
        // Makes the repaint a single one; otherwise the timer would keep firing every 50 ms.
        KillTimer(hDialog, wParam);
        if (hPlaceholder) DrawToneCurve(*state->pDriver, hDialog, hPlaceholder);
        return 0;
      case WM_LBUTTONDOWN:
        EditStep(*state, hDialog, lParam);
        // The mouse cases break and do not return, so the dialog's previous procedure sees the
        // message too.
        break;
      case WM_MOUSEMOVE:
        // Asks for the button itself: if it was released outside the dialog, no WM_LBUTTONUP
        // arrived here, and the next move ends the drag.
        if (GetAsyncKeyState(VK_LBUTTON) & 0x8000) {
          EditStep(*state, hDialog, lParam);
        } else {
          state->bDragging = false;
        }
        break;
      case WM_LBUTTONUP:
        state->bDragging = false;
        break;
      case WM_CLOSE:
        if (CloseHere(*state, hDialog)) return 0;
        break;
      case WM_COMMAND:
        // Runs before the previous procedure handles OK and may close the dialog.
        if (LOWORD(wParam) == IDOK && state->pDriver->m_OpenDialogs.FindDialogId(hDialog) == OpenDialogRegistry::kExtendedDialogId)
          state->pDriver->ApplyBrightnessContrastToWindows();
        break;
      case WM_NCDESTROY: {
        // Passed on first, because PassOn still needs the stored procedure; only then are the
        // properties removed and the state deleted.
        const LRESULT lResult = PassOn(hDialog, uMsg, wParam, lParam);
        RemoveProp(hDialog, kBoxStateProperty);
        RemoveProp(hDialog, kPrevWndProcProperty);
        delete state;
        return lResult;
      }
      default:
        break;
    }
  } catch (int32_t lCode) {
    LogPrintf("DialogSubclassProc : message 0x%04x, code %d", static_cast<unsigned>(uMsg), static_cast<int>(lCode));
  }
  return PassOn(hDialog, uMsg, wParam, lParam);
}

bool InstallDialogSubclass(SDKDriverC& driver, HWND hDialog) {
  // A stored procedure means the dialog is already subclassed. A second round would store
  // DialogSubclassProc as its own predecessor, and PassOn would call it without end.
  if (!hDialog || !IsWindow(hDialog) || GetProp(hDialog, kPrevWndProcProperty)) return false;
  if (SettingsIni::GetInt(kOptionsSection, "SetWndProc", 1) == 0) return false;
  // Set before the procedure is swapped, so that the first message to reach DialogSubclassProc
  // finds its state.
  SetProp(hDialog, kBoxStateProperty, new ToneCurveBoxState{&driver});
  const LONG_PTR previous = SetWindowLongPtr(hDialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogSubclassProc));
  SetProp(hDialog, kPrevWndProcProperty, reinterpret_cast<HANDLE>(previous));
  LogPrintf("hwnd=0x%08x, PrevWndProc=0x%08x", Bits32(hDialog), Bits32(reinterpret_cast<const void*>(previous)));
  return true;
}

}  // namespace km::driver

void SDKDriverC::RedrawGammaCurves() { km::driver::RedrawToneCurves(*this); }
