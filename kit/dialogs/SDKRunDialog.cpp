// The modal dialog runner and SDKDialogFunc, the procedure of every plain kit dialog.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/ui/help.h"
#include "platform/ui/resources.h"

namespace {

// A plain dialog's handler names hold 99 characters.
constexpr size_t kDialogHandlerNameSize = 100;
// Room for 100 characters and the terminator; GetWindowText cuts a longer caption, tail included.
constexpr size_t kDialogCaptionSize = 101;
constexpr char kMainIcon[] = "MAINICON";

// Calls a plain dialog's handler (N + suffix, else "_" + N + suffix + "@8"); false when the
// module exports neither.
bool CallPlainHandler(SDKDriverBaseC& driver, const std::string& name, const char* pszSuffix, HWND hwnd,
                      int32_t& lResult) {
  // lResult is written only when a handler was found, so callers set it to 0 first and a missing
  // handler then reads as the answer 0.
  SDKDialogHandler handler = SDKFindDialogHandler(driver.GetModuleHandle(), name, pszSuffix, kDialogHandlerNameSize);
  if (!handler) return false;
  lResult = handler(&driver, hwnd);
  return true;
}

// Accepts a child or a grandchild of the dialog, as the focus may sit on a window nested in a
// control, such as the edit field of a combo box. A null window gives false.
bool IsInDialog(HWND hwnd, HWND hwndDialog) {
  HWND parent = hwnd ? GetParent(hwnd) : nullptr;
  return parent && (parent == hwndDialog || GetParent(parent) == hwndDialog);
}

// The codes of the previous and the current message SDKDialogFunc received, whatever dialog
// received them: one pair for the process (an Enter key reaches a dialog as DM_GETDEFID,
// WM_USER, just before its WM_COMMAND IDOK).
std::atomic<UINT> g_uPreviousDialogMessage{0};
std::atomic<UINT> g_uCurrentDialogMessage{0};

// Runs once per dialog, from WM_INITDIALOG. The caption is settled first, then the parameters are
// attached to the window, then the "start" handler runs, and the size is taken last.
BOOL InitialiseDialog(HWND hwnd, SDKDlgParamsC& params) {
  SDKDriverBaseC& driver = *params.m_pDriver;
  SDKContextGuardC context(&driver);
  SDKRtRegisterDialog(hwnd);
  // SDKRunDialog has kept the handle that was here and puts it back when the dialog ends, so
  // nested dialogs return to their outer one.
  driver.m_hwndDialog = hwnd;
  params.m_bKeepWindow = 1;
  if (HICON icon = LoadIcon(driver.GetModuleHandle(), kMainIcon)) {
    SendMessage(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessage(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  // Only help that is enabled and not HTML gets the "?" button. It sits in the caption bar beside
  // the close button, so WS_SYSMENU is set with it; in the other case the button is taken away.
  const DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
  if (driver.m_Help.IsEnabled() && !(driver.m_Help.GetFlags() & SDK_HELP_HTML)) {
    SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(ex | WS_EX_CONTEXTHELP));
    SetWindowLong(hwnd, GWL_STYLE, GetWindowLong(hwnd, GWL_STYLE) | static_cast<LONG>(WS_SYSMENU));
  } else {
    SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG>(ex & ~static_cast<DWORD>(WS_EX_CONTEXTHELP)));
  }
  // A caption ending in ",0" or ",1" says whether the dialog edits the common settings of the
  // scan windows; a caption naming a tag shows the tag's value.
  char caption[kDialogCaptionSize] = "";
  GetWindowText(hwnd, caption, sizeof(caption));
  const size_t length = std::strlen(caption);
  // At least one character must precede the comma. "Options,1" has length 9, a comma at index 7
  // and '1' at index 8, so it is scoped; ",1" alone has length 2 and is not.
  const bool scoped =
      length > 2 && caption[length - 2] == ',' && (caption[length - 1] == '0' || caption[length - 1] == '1');
  if (scoped) {
    params.m_bKeepWindow = caption[length - 1] == '1' ? 1 : 0;
    // The tail goes before the text is localised and before the tag lookup below, so both work on
    // "Options" and not on "Options,1".
    caption[length - 2] = '\0';
    SetWindowText(hwnd, SDKLocalise(caption).c_str());
  }
  if (SDKTagBaseC* tag = driver.FindTagByName(caption))
    SetWindowText(hwnd, tag->GetValueText(0, 0));
  else if (!scoped)
    SDKLocaliseWindowText(hwnd);  // a caption with a qualifier tail ("Preview~addon") shows its plain form
  SDKLocaliseDialogTexts(hwnd);
  params.m_bToolTips = driver.CreateDialogToolTips(hwnd);
  // Until this line SDKDialogFunc finds null parameters for every message but WM_INITDIALOG. It
  // has to come before the "start" handler, whose calls may send messages to the dialog.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&params));
  // The selection is saved before the window tag is set to 0. IDOK and IDCANCEL restore it under
  // the same test, so m_bKeepWindow must not change while the dialog is open.
  if (params.m_bKeepWindow && SDKWindowTag(driver)) {
    SDKSaveWindowSelection(driver);
    SDKWindowTag(driver)->SetLong(0, 0);
  }
  // The handler's answer is dropped: "start" cannot stop the dialog from opening.
  if (!params.GetName().empty()) {
    int32_t ignored = 0;
    CallPlainHandler(driver, params.GetName(), "start", hwnd, ignored);
  }
  // Measured after the "start" handler, so a size set there counts. This is the whole window with
  // its frame, the same measure that ptMinTrackSize uses.
  RECT r{};
  GetWindowRect(hwnd, &r);
  params.m_iWidth = r.right - r.left;
  params.m_iHeight = r.bottom - r.top;
  driver.UpdateControls(1);
  return TRUE;
}

// The flag is cleared after the removal, so a second call does nothing.
void RemoveToolTips(SDKDriverBaseC& driver, SDKDlgParamsC& params) {
  if (params.m_bToolTips) driver.RemoveDialogToolTips();
  params.m_bToolTips = false;
}

// Answers OK, Cancel and control clicks. EndDialog only marks the dialog as ended and the window
// lives until the procedure returns, so the steps after it may still use the window.
BOOL Command(HWND hwnd, WPARAM wParam, SDKDlgParamsC& params) {
  SDKDriverBaseC* driver = params.m_pDriver;
  switch (LOWORD(wParam)) {
    case IDOK: {
      if (!driver) return TRUE;
      HWND focus = GetFocus();
      SDKCustCtrlC* control = nullptr;
      const bool focusInside = IsInDialog(focus, hwnd);
      // Enter on a kit push button presses it; the dialog stays.
      if (g_uPreviousDialogMessage == WM_USER && focusInside &&
          driver->FindDialogControl(static_cast<uint32_t>(GetDlgCtrlID(focus)), hwnd, &control)) {
        // Reached when the message before this one was WM_USER and the focus is on a control that
        // FindDialogControl accepts. Otherwise OK goes on to close the dialog.
        control->OnPush();
        return FALSE;
      }
      // A control being edited commits its value.
      if (focusInside && (driver->FindDialogControl(static_cast<uint32_t>(GetDlgCtrlID(focus)), hwnd, &control), control))
        SendMessage(focus, WM_KILLFOCUS, 0, 0);
      // Asked after the focused control got WM_KILLFOCUS, so the "exit" handler runs once the edit
      // is committed. Only ZON_ERR_CANCEL keeps the dialog open; other answers, or no handler, let
      // it close.
      int32_t answer = 0;
      if (!params.GetName().empty() && CallPlainHandler(*driver, params.GetName(), "exit", hwnd, answer) &&
          answer == ZON_ERR_CANCEL)
        return TRUE;
      RemoveToolTips(*driver, params);
      // The end code 0 tells SDKRunDialog to flush the saved tag values instead of restoring them.
      EndDialog(hwnd, 0);
      if (params.m_bKeepWindow && SDKWindowTag(*driver)) {
        SDKRestoreWindowSelection(*driver);
        driver->UpdateControls(1);
      }
      return TRUE;
    }
    case IDCANCEL: {
      if (driver) {
        int32_t answer = 0;
        // Any answer other than 0 keeps the dialog open, unlike the "exit" handler, where only
        // ZON_ERR_CANCEL does.
        if (CallPlainHandler(*driver, params.GetName(), "OnCancel", hwnd, answer) && answer != 0) return TRUE;
        if (params.m_bKeepWindow && SDKWindowTag(*driver)) {
          SDKRestoreWindowSelection(*driver);
          driver->UpdateControls(1);
        }
        RemoveToolTips(*driver, params);
      }
      // Reached without a driver too, so the dialog can still be closed. The code makes
      // SDKRunDialog restore the tag values.
      EndDialog(hwnd, ZON_ERR_CANCEL);
      return TRUE;
    }
    // For example, an edit field with id 5 that reports EN_CHANGE (0x0300) sends 0x03000005, which
    // is not 5, while a button click sends plain 5.
    default:
      // The whole parameter: only a control's click (notification 0) matches its id.
      if (driver) driver->PushControlById(static_cast<uint32_t>(wParam), hwnd);
      return FALSE;
  }
}

}  // namespace

// ---- Shared by the runners ----

void SDKAnswerDialogHelp(SDKDriverBaseC& driver, const SDKDlgParamsC& params, HWND hwnd, UINT uMsg, WPARAM wParam,
                         LPARAM lParam) {
  // HTML help is opened by the dialog's name, while other help gets the message itself with its
  // parameters.
  if (driver.m_Help.IsEnabled() && (driver.m_Help.GetFlags() & SDK_HELP_HTML))
    driver.ShowContextHelp(nullptr, params.GetName().c_str());
  else
    driver.m_Help.OnHelpMessage(hwnd, uMsg, wParam, lParam);
}

// Takes the error code as an argument because calls made in between could overwrite the thread's
// last error. If the system has no text for the code, the box comes up with an empty text.
void SDKShowDialogError(DWORD dwError) {
  char text[512] = "";
  FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, text, sizeof(text),
                nullptr);
  const std::string caption = SDKLocalise("Dialog Error");
  MessageBox(nullptr, text, caption.c_str(), MB_ICONINFORMATION);
}

// Runs the template made for the driver's model and, if that ends with -1, the plain one. On
// return, shown holds the name tried last, which SDKRunDialog passes to the exit-cancel handler.
INT_PTR SDKDialogBoxByName(SDKDriverBaseC& driver, HWND hwndOwner, const char* pszName, SDKDlgParamsC& params,
                           std::string& shown) {
  const HMODULE module = driver.GetModuleHandle();
  const LPARAM param = reinterpret_cast<LPARAM>(&params);
  auto run = [&](const std::string& name) -> INT_PTR {
    // An empty copy means the system loads the template by name. Otherwise the copy must stay
    // alive while the dialog runs, which it does because the call returns only after the dialog
    // has ended.
    const std::vector<uint8_t> copy = SDKTemplateCopy(module, name.c_str());
    if (copy.empty()) return DialogBoxParam(module, name.c_str(), hwndOwner, SDKDialogFunc, param);
    return DialogBoxIndirectParam(module, copy.data(), hwndOwner, SDKDialogFunc, param);
  };
  shown = SDKModelTemplateName(pszName, driver.m_nModel);
  INT_PTR end = run(shown);
  if (end == -1) {
    shown = pszName;
    end = run(shown);
  }
  return end;
}

// Splits at the first comma: "A,B,C" gives the pages "A" and the caption "B,C". Without a comma
// the whole text is pages and the caption is the default one; null counts as empty text.
void SDKSplitSheetDescription(const char* pszDescription, std::string& pages, std::string& caption) {
  char text[1024];
  SDKCopyText(text, pszDescription ? pszDescription : "", sizeof(text));
  pages = text;
  const size_t comma = pages.find(',');
  if (comma != std::string::npos) {
    // Copied out before the resize below cuts it off.
    caption = pages.substr(comma + 1);
    pages.resize(comma);
  } else {
    caption = SDKLocalise("Properties for %s");
  }
}

// The name "SETUP" with model 3 gives "SETUP_3".
std::string SDKModelTemplateName(const char* pszName, int32_t nModel) {
  char name[1100];
  std::snprintf(name, sizeof(name), "%s_%d", pszName, nModel);
  return name;
}

// ---- The runner ----

int32_t SDKDriverBaseC::SDKRunDialog(HWND hwndParent, const char* pszName, uint32_t dwFlags) {
  // Opens a dialog and blocks until it closes. Tag values are saved before it and then flushed on
  // OK or restored on any other end, unless SDK_DLG_KEEP_VALUES turns all three steps off.
  SDKContextGuardC context(this);
  SDKSetDialogDriver(this);
  if (!pszName) pszName = "";

  // A property sheet leaves here, before this function saves values or counts the dialog.
  if (dwFlags & SDK_DLG_PROPERTY_SHEET) {
    std::string pages, caption;
    SDKSplitSheetDescription(pszName, pages, caption);
    return RunPropertySheet(hwndParent, caption.c_str(), pages.c_str(), dwFlags, 0, nullptr);
  }

  // The window keeps a raw pointer to this object, so it has to outlive the modal loop.
  auto params = std::make_unique<SDKDlgParamsC>();
  HWND previousDialog = m_hwndDialog;
  if (std::strcmp(pszName, "ABOUTDIALOG") == 0 && SDKShiftAndControlHeld()) m_bShowTagInfo = true;
  params->m_pDriver = this;
  params->SetName(pszName);
  m_dwDialogFlags = dwFlags;
  // Shared by all open dialogs of the driver: the first one makes it, and the one that takes the
  // count back to 0 drops it. A dialog opened from another moves the count 1, 2, 1, 0.
  if (!m_pControlClasses) m_pControlClasses = std::make_unique<SDKControlClassesC>();
  ++m_nDialogCount;
  const bool keepValues = (dwFlags & SDK_DLG_KEEP_VALUES) != 0;

  int32_t result = 0;
  try {
    if (!keepValues) TagSaveValue(0);
    std::string shown;
    const INT_PTR end = SDKDialogBoxByName(*this, hwndParent, pszName, *params, shown);
    // Read at once, before another call can change it; only the error branch uses it.
    const DWORD lastError = GetLastError();
    m_hwndDialog = previousDialog;

    result = static_cast<int32_t>(end);
    if (end == 0) {
      if (!keepValues) SDKHostTagRequestsC(*this).TagFlushValue(0);
    } else if (end == ZON_ERR_CANCEL) {
      if (!keepValues) TagRestoreValue(0);
      SDKCallExitCancelHandler(shown.c_str());
      UpdateControls(1);
      // Unless SDK_DLG_CANCEL_RESULT is set, the caller gets 0 for a cancelled dialog, the same as
      // for OK.
      result = (m_dwDialogFlags & SDK_DLG_CANCEL_RESULT) ? ZON_ERR_CANCEL : 0;
    } else {
      // Any other end code, such as -1 when no template could be opened, is shown as a system
      // error and also returned to the caller.
      if (!keepValues) TagRestoreValue(0);
      UpdateControls(1);
      SDKShowDialogError(lastError);
    }
  } catch (...) {
    // Undoes the handle and the count as the normal path does, since the rethrow skips the lines
    // below.
    m_hwndDialog = previousDialog;
    if (--m_nDialogCount == 0) m_pControlClasses.reset();
    throw;
  }
  params.reset();
  if (--m_nDialogCount == 0) m_pControlClasses.reset();
  return result;
}

// ---- The dialog procedure ----

INT_PTR SDKDialogFunc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG brings the parameters in lParam, as the window's user data is not set yet.
  // Messages that arrive earlier get null here, so each case tests for it.
  SDKDlgParamsC* params = uMsg == WM_INITDIALOG ? reinterpret_cast<SDKDlgParamsC*>(lParam)
                                                 : reinterpret_cast<SDKDlgParamsC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // exchange returns the code it replaces. After WM_USER and then WM_COMMAND, previous is WM_USER
  // and current is WM_COMMAND, which is what the IDOK case looks for.
  g_uPreviousDialogMessage = g_uCurrentDialogMessage.exchange(uMsg);
  SDKDriverBaseC* driver = params ? params->m_pDriver : nullptr;
  // What the host does while the dialog runs (its callbacks, its own windows' messages) may end
  // the instance: the end waits until this procedure has returned.
  const SDKInstanceUseC hold = SDKHoldInstance(driver);
  try {
    switch (uMsg) {
      case WM_INITDIALOG:
        if (!params || !driver) return FALSE;
        return InitialiseDialog(hwnd, *params);
      case WM_COMMAND:
        if (!params) return TRUE;
        return Command(hwnd, wParam, *params);
      case WM_SIZE:
        if (driver) driver->UpdateControls(1);
        return FALSE;
      case WM_GETMINMAXINFO:
        if (params && lParam) {
          // As narrow as the system allows, never lower than made.
          auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
          info->ptMinTrackSize.x = 0;
          // A dialog that was 300 high after its "start" handler cannot be dragged below 300.
          info->ptMinTrackSize.y = params->m_iHeight;
        }
        return FALSE;
      case WM_NOTIFY:
        if (driver && driver->m_pToolTips && driver->m_pToolTips->IsAvailable())
          driver->GetToolTipText(reinterpret_cast<NMHDR*>(lParam));
        return FALSE;
      case WM_HELP:
      case WM_CONTEXTMENU:
        if (!params || !driver) return FALSE;
        SDKAnswerDialogHelp(*driver, *params, hwnd, uMsg, wParam, lParam);
        return TRUE;
      default:
        return FALSE;
    }
  } catch (int32_t code) {
    // Thrown int32_t codes stop here instead of passing through the system's message dispatch. The
    // dialog ends as if cancelled, so SDKRunDialog restores the tag values.
    SDKShowErrorBox(driver, code);
    EndDialog(hwnd, ZON_ERR_CANCEL);
    return TRUE;
  }
}
