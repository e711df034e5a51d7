// The settings sheet around the model's pages: its size, its buttons and their procedures, and
// the pages' conditional and optional controls.
#include <algorithm>
#include <new>
#include <string>

#include "driver/helpers/HelpFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/ui/DialogWindowHelpers.h"
#include "kit/base/SDKTexts.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/tabcontrol.h"

namespace km::driver {
namespace {

// Prepares a property sheet around a driver's pages: sizes it to a page, labels its buttons and
// hooks its window procedures. Each hook keeps the replaced procedure in a window property, or in
// a record held by one, and its procedure looks that up on every message to pass the message on.
// The property also marks the window as hooked, so a repeated setup call does not hook it twice.
// The page functions work on single controls and leave a page without the control untouched.
constexpr char kSheetPreviousProc[] = "RuvWindowProc";
constexpr char kSheetDriver[] = "SDK_DRIVERC";
constexpr char kDefaultButtonProc[] = "OrigProcForLostFocus";
constexpr char kSheetTabRecord[] = "MainTabProcChangeWind";
constexpr uint32_t kDialogFlagConditional = 0x2;

// One is allocated for each hooked sheet and owned by that sheet's window property; SheetTabProc
// frees it.
struct SheetTabRecord {
  SDKDriverC* pDriver;
  WNDPROC pfnPrevious;
};

// The null test matters: FindWindowEx with a null parent would search the desktop's children and
// could return a tab control of another window.
HWND TabControlOf(HWND hSheet) { return hSheet ? FindWindowEx(hSheet, nullptr, WC_TABCONTROL, nullptr) : nullptr; }

// The sheet's Help button asks for the topic of the page shown; every message goes on to the
// sheet's own procedure.
LRESULT SheetHelpProc(HWND hSheet, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetProp(hSheet, kSheetPreviousProc));
  // The whole wParam is compared, not just its low word, so only a notification code of zero
  // (BN_CLICKED) matches; other notifications of the button just pass through.
  if (uMsg == WM_COMMAND && wParam == static_cast<WPARAM>(kSheetHelpButton)) {
    if (auto* driver = static_cast<SDKDriverC*>(GetProp(hSheet, kSheetDriver))) SDKHelpFuncChild(driver, hSheet);
  }
  return previous ? CallWindowProc(previous, hSheet, uMsg, wParam, lParam) : 0;
}

LRESULT DefaultButtonProc(HWND hButton, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Read before anything else, because WM_DESTROY removes the property below and that message
  // still has to be passed on.
  auto previous = reinterpret_cast<WNDPROC>(GetProp(hButton, kDefaultButtonProc));
  if (uMsg == WM_COMMAND) SetFocus(hButton);
  if (uMsg == WM_DESTROY) RemoveProp(hButton, kDefaultButtonProc);
  return previous ? CallWindowProc(previous, hButton, uMsg, wParam, lParam)
                  : DefWindowProc(hButton, uMsg, wParam, lParam);
}

LRESULT SheetTabProc(HWND hSheet, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* record = static_cast<SheetTabRecord*>(GetProp(hSheet, kSheetTabRecord));
  // Copied out of the record first, since the record may be deleted before the call at the end.
  WNDPROC previous = record ? record->pfnPrevious : nullptr;
  // The record lives until the window's last message, so every message reaches the kept
  // procedure, WM_NCDESTROY (which frees the sheet's own state) included, whatever procedure
  // subclassed the sheet after this one.
  if (uMsg == WM_NCDESTROY && record) {
    RemoveProp(hSheet, kSheetTabRecord);
    delete record;
  }
  return previous ? CallWindowProc(previous, hSheet, uMsg, wParam, lParam) : DefWindowProc(hSheet, uMsg, wParam, lParam);
}

}  // namespace

// Widens the tab control, never narrows it, until the page's controls fit, then sizes the sheet
// around it. The tab keeps its height. Nothing is changed if the tab, OK or Cancel is missing.
void FitSheetToPage(HWND hPage) {
  HWND sheet = hPage ? GetParent(hPage) : nullptr;
  HWND tab = TabControlOf(sheet);
  HWND ok = sheet ? GetDlgItem(sheet, IDOK) : nullptr;
  HWND cancel = sheet ? GetDlgItem(sheet, IDCANCEL) : nullptr;
  if (!tab || !ok || !cancel) return;
  RECT tabRect{};
  GetWindowRect(tab, &tabRect);
  // The rectangle is converted from screen to sheet client coordinates, so left and top become the
  // sheet's margins around the tab.
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&tabRect), 2);
  const int left = tabRect.left, top = tabRect.top, height = tabRect.bottom - tabRect.top;
  int width = tabRect.right - tabRect.left;
  RECT okRect{}, cancelRect{};
  GetWindowRect(ok, &okRect);
  GetWindowRect(cancel, &cancelRect);
  const int buttonHeight = okRect.bottom - okRect.top;
  // The space between OK and Cancel, with Cancel on the right, serves as the margin beyond the
  // page's controls.
  const int gap = cancelRect.left - okRect.right;
  // How far the page's controls reach.
  bool bAny = false;
  LONG right = 0, bottom = 0;
  // Direct children are measured whether visible or not, so hidden controls still count towards
  // the size.
  for (HWND child = GetWindow(hPage, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, hPage, reinterpret_cast<POINT*>(&r), 2);
    // The first control sets the reach directly instead of being compared with the initial zero.
    right = bAny ? std::max(right, r.right) : r.right;
    bottom = bAny ? std::max(bottom, r.bottom) : r.bottom;
    bAny = true;
  }
  if (bAny) {
    RECT display{0, 0, right + gap, bottom + gap};
    // TRUE turns the wanted display area into the tab window that holds it. With controls reaching
    // 320 and a gap of 6, the area is 326 wide; if the tab's borders add 8, the result is 334,
    // which replaces a tab width of 300.
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&display));
    width = std::max<int>(width, display.right - display.left);
  }
  SetWindowPos(tab, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Side margins count twice; the top margin counts three times, above the tab, between tab and
  // buttons, and below the buttons. For margins of 7, a 334 by 200 tab and buttons 23 high, the
  // client area is 348 by 244.
  RECT client{0, 0, width + 2 * left, 3 * top + height + buttonHeight};
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLong(sheet, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLong(sheet, GWL_EXSTYLE)));
  SetWindowPos(sheet, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetUpSheetButtons(SDKDriverC& driver, HWND hSheet) {
  if (!hSheet) return;
  driver.m_OpenDialogs.hwndMainDialog = TabControlOf(hSheet);
  {
    SDKContextGuardC context(&driver);
    // Only the caption depends on this; the button keeps the IDOK identifier either way.
    const bool bScan = driver.IsTwainMode() && !driver.IsDialogFlagSet();
    SetDlgItemText(hSheet, IDOK, SDKLocalise(bScan ? "Scan" : "OK").c_str());
    SetDlgItemText(hSheet, IDCANCEL, SDKLocalise("Cancel").c_str());
    SetDlgItemText(hSheet, kSheetDefaultButton, SDKLocalise("&Default~tab").c_str());
    SetDlgItemText(hSheet, kSheetHelpButton, SDKLocalise("&Help").c_str());
    if (HWND help = GetDlgItem(hSheet, kSheetHelpButton)) ShowWindow(help, SW_SHOW);
  }
  // Labels are set again on every call, but the hook only once: a second pass would store
  // SheetHelpProc as its own previous procedure and recurse without end.
  if (!GetProp(hSheet, kSheetDriver)) {
    // Stored before the procedure is swapped, so the first message to reach SheetHelpProc already
    // finds it.
    SetProp(hSheet, kSheetPreviousProc, reinterpret_cast<HANDLE>(GetWindowLongPtr(hSheet, GWLP_WNDPROC)));
    SetWindowLongPtr(hSheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetHelpProc));
    SetProp(hSheet, kSheetDriver, &driver);
  }
  if (HWND apply = GetDlgItem(hSheet, kSheetApplyButton)) DestroyWindow(apply);
}

void OrderDefaultButton(HWND hSheet) {
  HWND button = hSheet ? GetDlgItem(hSheet, kSheetDefaultButton) : nullptr;
  HWND cancel = hSheet ? GetDlgItem(hSheet, IDCANCEL) : nullptr;
  // Placing the button behind Cancel in the z-order also puts it after Cancel in the tab order.
  if (button && cancel) SetWindowPos(button, cancel, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SubclassDefaultButton(HWND hButton) {
  if (!hButton || !IsWindow(hButton) || GetProp(hButton, kDefaultButtonProc)) return;
  SetProp(hButton, kDefaultButtonProc, reinterpret_cast<HANDLE>(GetWindowLongPtr(hButton, GWLP_WNDPROC)));
  SetWindowLongPtr(hButton, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefaultButtonProc));
}

void SubclassSheetTabs(HWND hSheet, SDKDriverC& driver) {
  if (!hSheet || !IsWindow(hSheet) || GetProp(hSheet, kSheetTabRecord)) return;
  // If the allocation fails, the sheet simply stays unhooked.
  auto* record = new (std::nothrow) SheetTabRecord{&driver, nullptr};
  if (!record) return;
  record->pfnPrevious = reinterpret_cast<WNDPROC>(GetWindowLongPtr(hSheet, GWLP_WNDPROC));
  SetProp(hSheet, kSheetTabRecord, record);
  SetWindowLongPtr(hSheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetTabProc));
}

void HideAreaButton(SDKDriverC& driver, HWND hPage) {
  if (driver.m_dwDialogFlags & kDialogFlagConditional) return;
  if (HWND area = hPage ? GetDlgItem(hPage, kItemArea) : nullptr) {
    ShowWindow(area, SW_HIDE);
    // Disabled as well as hidden, since a hidden button could still answer its keyboard mnemonic.
    EnableWindow(area, FALSE);
  }
}

void ShowOptionalControl(SDKDriverC& driver, HWND hPage, int iLeft, int iTop, int iRight, int iBottom) {
  HWND item = hPage ? GetDlgItem(hPage, kItemOptional) : nullptr;
  if (!item) return;
  // The scanner reports the sensor the control switches (its capability inquiry at the start).
  if (driver.pM && driver.pM->m_abFeedChecks[3] != 0) {
    EnableWindow(item, TRUE);
    ShowWindow(item, SW_SHOW);
    // The arguments are edges, not sizes: 10, 20, 110, 40 gives a control 100 wide and 20 high.
    MoveWindow(item, iLeft, iTop, iRight - iLeft, iBottom - iTop, TRUE);
  } else {
    EnableWindow(item, FALSE);
    ShowWindow(item, SW_HIDE);
    // Shrunk to nothing at the origin, so that a later FitSheetToPage, which also measures hidden
    // controls, gets no extra width from it.
    MoveWindow(item, 0, 0, 0, 0, FALSE);
  }
}

void ExtraDialogHook(SDKDriverC& /*driver*/, HWND /*hDialog*/) {}

}  // namespace km::driver
