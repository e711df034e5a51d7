// Dialog windows: placement, the fix-ups of kit controls, the slider icons and the edge-emphasis
// row.
#include "driver/ui/DialogWindowHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classlib/SliderGlyphs.h"
#include "driver/flow/IconControl.h"
#include "driver/object/SDKDriverC.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/text.h"
#include "platform/ui/text.h"

namespace km::driver {
namespace {

// Adjusts dialog windows and their controls after creation, working from window classes, styles
// and measured rectangles. FixDialogChildren walks the direct children and passes each to
// FitEditToSpin, which in turn has ApplyEditLimit read the limit from the kit control's text.
// Rectangles are read in screen coordinates and have to be mapped to the parent's before a child
// is moved. A missing window or one of another class is skipped rather than treated as an error.
constexpr char kLimitMark[] = ",<Limit:";

std::string WindowText(HWND hWnd) {
  const int n = GetWindowTextLength(hWnd);
  // One extra byte takes the terminator. The reported length may exceed what is copied, so the
  // text is cut at its real end afterwards.
  std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
  GetWindowText(hWnd, text.data(), static_cast<int>(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A window's rectangle in its dialog's client coordinates.
RECT RectInDialog(HWND hDialog, HWND hWnd) {
  RECT r{};
  GetWindowRect(hWnd, &r);
  MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The width of a window's text in its own font.
int TextWidth(HWND hWnd) {
  char text[256] = "";
  const int n = GetWindowText(hWnd, text, sizeof text);
  HDC dc = GetDC(hWnd);
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessage(hWnd, WM_GETFONT, 0, 0));
  // A window without a font of its own is measured in the DC's default font. The previous font
  // goes back in before the DC is released.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text, n, &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(hWnd, dc);
  return size.cx;
}

// The icon overlays by item: kind 0 a bright sun, 1 a dim sun, 2 high contrast, 3 low contrast.
struct IconItem {
  int iItem;
  int iKind;
};
constexpr IconItem kSliderIcons[] = {{1239, kGlyphBrightSun},     {1250, kGlyphBrightSun},
                                     {1237, kGlyphDarkSun},       {1246, kGlyphDarkSun},
                                     {1241, kGlyphHighContrast},  {1240, kGlyphLowContrast},
                                     {1258, kGlyphHighContrast},  {1257, kGlyphLowContrast}};

}  // namespace

// Compares without regard to case. A null window gives false, so callers can pass the result of
// GetWindow unchecked.
bool IsWindowOfClass(HWND hWnd, const char* pszClass) {
  char name[64] = "";
  return hWnd && GetClassName(hWnd, name, sizeof name) > 0 && lstrcmpi(name, pszClass) == 0;
}

// ---- Window placement ----

void RaiseWindow(HWND hWnd, bool bStayTopmost) {
  if (!hWnd) return;
  // Topmost first lifts the window over the others; taking the state away again leaves it in front
  // of the ordinary windows.
  SetWindowPos(hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (!bStayTopmost) SetWindowPos(hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Moves a window that sticks out back to the desktop's edge with its size unchanged. On a desktop
// from 0 to 1920, a window from 1800 to 2100 is 300 wide and goes to x = 1620. Where both edges
// stick out, the left and the top one win.
void KeepOnScreen(HWND hWnd) {
  if (!hWnd) return;
  RECT desktop{}, window{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(hWnd, &window);
  const int width = window.right - window.left, height = window.bottom - window.top;
  int x = window.left, y = window.top;
  if (window.left < desktop.left) {
    x = desktop.left;
  } else if (window.right > desktop.right) {
    x = desktop.right - width;
  }
  if (window.top < desktop.top) {
    y = desktop.top;
  } else if (window.bottom > desktop.bottom) {
    y = desktop.bottom - height;
  }
  // A child's rectangle is kept in its parent's coordinates.
  POINT at{x, y};
  if (HWND parent = GetParent(hWnd); parent && (GetWindowLong(hWnd, GWL_STYLE) & WS_CHILD)) ScreenToClient(parent, &at);
  MoveWindow(hWnd, at.x, at.y, width, height, FALSE);
}

// ---- Control fix-ups ----

bool IsKitTextControl(HWND hWnd) {
  for (const char* kit : {"SDKCheckBox", "SDKComboBox", "SDKPushButton", "SDKRadio", "SDKPreviewButton", "SDKStatic",
                          "SDKPushDlg", "SDKPushFunc"})
    if (IsWindowOfClass(hWnd, kit)) return true;
  return false;
}

// Grandchildren are reached only through their kit wrapper, since the loop visits direct children.
void FixDialogChildren(HWND hDialog) {
  if (!hDialog) return;
  for (HWND child = GetWindow(hDialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    bool bCopied = false;
    if (IsKitTextControl(child)) {
      // The kit control shows its caption through its own child: the wrapper takes its text.
      if (HWND inner = GetWindow(child, GW_CHILD)) {
        const std::string text = WindowText(inner);
        if (!text.empty()) {
          SetWindowText(child, text.c_str());
          bCopied = true;
        }
      }
    }
    if (!bCopied && IsWindowOfClass(child, "Static") && (GetWindowLong(child, GWL_STYLE) & SS_TYPEMASK) == SS_ETCHEDHORZ) {
      RECT r{};
      GetWindowRect(child, &r);
      // An etched line takes two pixel rows, so one that came out a single pixel high is made 2
      // high with its place and width kept.
      if (r.bottom - r.top == 1)
        SetWindowPos(child, nullptr, 0, 0, r.right - r.left, 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FitEditToSpin(child);
  }
}

// Takes the number after the mark in the kit control's text: a text ending in ",<Limit:12>" limits
// the edit box to 12 characters, as atoi stops at the bracket. Without the mark the box keeps its
// limit. A negative number becomes 0, which an edit control takes as its largest limit, not as no
// input.
void ApplyEditLimit(HWND hKitEdit, HWND hEditBox) {
  const std::string text = WindowText(hKitEdit);
  const size_t at = text.find(kLimitMark);
  if (at == std::string::npos) return;
  const int limit = std::atoi(text.c_str() + at + std::strlen(kLimitMark));
  SendMessage(hEditBox, EM_LIMITTEXT, static_cast<WPARAM>(std::max(limit, 0)), 0);
}

// Expects an SDKEdit whose first child is an Edit, followed by its up-down control. The limit is
// applied before the up-down control is looked for, so a field without one gets it too.
void FitEditToSpin(HWND hWnd) {
  if (!IsWindowOfClass(hWnd, "SDKEdit")) return;
  HWND edit = GetWindow(hWnd, GW_CHILD);
  if (!IsWindowOfClass(edit, "Edit")) return;
  ApplyEditLimit(hWnd, edit);
  HWND spin = GetWindow(edit, GW_HWNDNEXT);
  if (!IsWindowOfClass(spin, UPDOWN_CLASS)) return;
  RECT spinRect{}, editRect{};
  GetWindowRect(spin, &spinRect);
  GetWindowRect(edit, &editRect);
  // Still in screen coordinates: with the spin's left edge at 200 the edit ends at 202,
  // overlapping it by 2 pixels.
  editRect.right = spinRect.left + 2;
  MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&editRect), 2);
  MoveWindow(edit, editRect.left, editRect.top, editRect.right - editRect.left, editRect.bottom - editRect.top, TRUE);
}

// Sizes each static icon or bitmap control to its picture; a control whose picture size cannot be
// read is left alone.
void FitStaticImages(HWND hDialog) {
  if (!hDialog) return;
  for (HWND child = GetWindow(hDialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowOfClass(child, "Static")) continue;
    const DWORD type = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)) & SS_TYPEMASK;
    SIZE size{0, 0};
    if (type == SS_ICON) {
      HICON icon = reinterpret_cast<HICON>(SendMessage(child, STM_GETICON, 0, 0));
      ICONINFO info{};
      if (!icon || !GetIconInfo(icon, &info)) continue;
      BITMAP bm{};
      if (info.hbmColor && GetObject(info.hbmColor, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
      // GetIconInfo makes new bitmaps for the caller, which would leak if not deleted here. A
      // monochrome icon has no colour bitmap, so its size stays 0 and the control is not resized.
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    } else if (type == SS_BITMAP) {
      // This handle is the control's own picture and is not deleted.
      HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessage(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
      BITMAP bm{};
      if (bitmap && GetObject(bitmap, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
    } else {
      continue;
    }
    if (size.cx > 0 && size.cy > 0)
      SetWindowPos(child, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// ---- Icons and the edge-emphasis row ----

void CreateSliderIcons(SDKDriverC& /*driver*/, HWND hDialog) {
  if (!hDialog) return;
  // Each overlay belongs to its window; an absent item has none.
  for (const IconItem& icon : kSliderIcons) CreateIconControl(hDialog, icon.iItem, icon.iKind);
  FitSliderBetweenLabels(hDialog, kItemEdgeSlider, kItemEdgeSoft, kItemEdgeSharp);
}

// Shrinks both labels to their text, the left one from its left edge and the right one from its
// right edge, and gives the slider the room between. With a left label at 10 and text 30 wide, a
// right label ending at 300 with text 40 wide and a border of 1, the gap is 8 and the slider runs
// from 48 to 252. If one of the three controls is absent, nothing moves.
void FitSliderBetweenLabels(HWND hDialog, int iSlider, int iLeftLabel, int iRightLabel) {
  HWND slider = GetDlgItem(hDialog, iSlider);
  HWND left = slider ? GetDlgItem(hDialog, iLeftLabel) : nullptr;
  HWND right = left ? GetDlgItem(hDialog, iRightLabel) : nullptr;
  if (!right) return;
  RECT s = RectInDialog(hDialog, slider), l = RectInDialog(hDialog, left), r = RectInDialog(hDialog, right);
  l.right = l.left + TextWidth(left);
  r.left = r.right - TextWidth(right);
  const int gap = 8 * GetSystemMetrics(SM_CXBORDER);
  s.left = l.right + gap;
  s.right = r.left - gap;
  MoveWindow(left, l.left, l.top, l.right - l.left, l.bottom - l.top, TRUE);
  MoveWindow(right, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  // Labels that meet or overlap would give a negative width, so it stops at 0.
  MoveWindow(slider, s.left, s.top, std::max<LONG>(0, s.right - s.left), s.bottom - s.top, TRUE);
}

}  // namespace km::driver
