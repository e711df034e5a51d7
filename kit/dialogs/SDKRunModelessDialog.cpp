// The modeless dialog runner and the modeless dialog procedure.
#include <atomic>
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKInstanceTable.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "runtime/hostobjects.h"

namespace {

constexpr size_t kModelessStartNameSize = 100;

// Set at the first WM_INITDIALOG of any modeless kit dialog; never cleared.
std::atomic<bool> g_bModelessInitialised{false};
// Cleared at each WM_INITDIALOG, set once the dialog's end has been handled.
std::atomic<bool> g_bModelessEndHandled{false};

// The dialog is gone: its count goes down (dropping the control classes at 0) and the
// message boxes lose their owner.
void ForgetModelessDialog(SDKDriverBaseC& driver) {
  // Tested first, so a repeated call cannot take the count below 0. A modal dialog still open
  // keeps it above 0, and the control classes stay.
  if (driver.m_nDialogCount > 0 && --driver.m_nDialogCount == 0) driver.m_pControlClasses.reset();
  driver.m_hwndDialog = nullptr;
}

// Does the work of SDKModelessDialogProc, which catches the codes thrown here. The two saved
// counts in params tell how many saves are still open; each loop takes them to 0, so a later end
// does not undo the same save twice.
INT_PTR ModelessMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, SDKModelessDlgParamsC* params) {
  SDKDriverBaseC* driver = params ? params->m_pDriver : nullptr;
  switch (uMsg) {
    case WM_INITDIALOG: {
      if (!params || !driver) return FALSE;
      // Set before the other calls, so messages they send to the dialog already find the
      // parameters.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
      SDKContextGuardC context(driver);
      SDKRtRegisterDialog(hwnd);
      driver->m_hwndDialog = hwnd;
      char caption[101] = "";
      GetWindowText(hwnd, caption, sizeof(caption));
      // An empty caption is left as it is, with no tag lookup and no localising.
      if (caption[0]) {
        if (SDKTagBaseC* tag = driver->FindTagByName(caption))
          SetWindowText(hwnd, tag->GetValueText(0, 0));
        else
          SDKLocaliseWindowText(hwnd);
      }
      SDKLocaliseDialogTexts(hwnd);
      SDKSaveWindowSelection(*driver);
      // One save is now open. OK flushes it; Cancel and SDKEndModelessDialog restore it.
      params->m_nSavedWindowSelection = 1;
      // The start handler's name, decorated and terminated, fits 100 characters.
      if (SDKDialogHandler start =
              SDKFindDialogHandler(driver->GetModuleHandle(), params->GetName(), "start", kModelessStartNameSize))
        start(driver, hwnd);
      // Set after the "start" handler. If the first modeless dialog throws before this, the catch
      // block skips SDKEndModelessDialog and only destroys the window.
      g_bModelessInitialised = true;
      RECT r{};
      GetWindowRect(hwnd, &r);
      params->m_iInitialWidth = r.right - r.left;
      params->m_iInitialHeight = r.bottom - r.top;
      driver->UpdateControls(1);
      // A modeless dialog whose template lacks WS_VISIBLE stays hidden until it is shown
      // explicitly.
      ShowWindow(hwnd, SW_SHOW);
      BringWindowToTop(hwnd);
      // From here a WM_CLOSE or WM_DESTROY may run the end of this dialog, once.
      g_bModelessEndHandled = false;
      return TRUE;
    }
    case WM_COMMAND: {
      if (!params || !driver) return FALSE;
      const int id = LOWORD(wParam);
      SDKModelessHostRecord* record = params->m_pHostRecord;
      if (id == IDOK) {
        // OK makes the values final before the host is asked. With both counts at 0, a second OK
        // flushes nothing more.
        for (; params->m_nSavedWindowSelection > 0; --params->m_nSavedWindowSelection) SDKFlushWindowSelection(*driver);
        for (; params->m_nSavedTagValues > 0; --params->m_nSavedTagValues) SDKHostTagRequestsC(*driver).TagFlushValue(0);
        // A negative answer ends the dialog's work. The counts are 0 by then, so what remains is
        // to refresh the controls, drop the context and call the exit-cancel handler.
        if (record && SDKCallHostRecordFunction(record, record->dwOkCallback) < 0) {
          g_bModelessEndHandled = true;
          SDKEndModelessDialog(driver, params, true);
        }
        driver->UpdateControls(1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // The host is asked before the values are restored, so its callback still runs with the
        // edited ones. No record or no callback counts as the answer 0, which closes the window.
        const int32_t answer = record ? SDKCallHostRecordFunction(record, record->dwCancelCallback) : 0;
        for (; params->m_nSavedWindowSelection > 0; --params->m_nSavedWindowSelection) SDKRestoreWindowSelection(*driver);
        for (; params->m_nSavedTagValues > 0; --params->m_nSavedTagValues) driver->TagRestoreValue(0);
        driver->UpdateControls(1);
        driver->m_pModelessContext.reset();
        driver->SDKCallExitCancelHandler(params->GetName().c_str());
        // Must precede DestroyWindow, which sends WM_DESTROY before it returns; that case would
        // otherwise run the end a second time.
        g_bModelessEndHandled = true;
        if (answer == 0) {
          DestroyWindow(hwnd);
          if (record) record->hwndDialog = nullptr;
          // Balances the count that SDKRunModelessDialog raised. It is done only when the window
          // is really gone.
          ForgetModelessDialog(*driver);
        } else if (answer != ZON_ERR_CANCEL) {
          // Other answers leave the window open. ZON_ERR_CANCEL does so silently, while the rest
          // are shown as system error codes.
          SDKShowDialogError(static_cast<DWORD>(answer));
        }
        return TRUE;
      }
      // Passes the whole parameter, so the notification code in the high word is kept.
      driver->DispatchControlCommand(wParam, hwnd);
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      if (!params || !driver) return FALSE;
      SDKAnswerDialogHelp(*driver, *params, hwnd, uMsg, wParam, lParam);
      return TRUE;
    case WM_SIZE:
      if (params && driver) driver->UpdateControls(1);
      return FALSE;
    case WM_GETMINMAXINFO:
      if (params && driver && lParam) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 0;
        info->ptMinTrackSize.y = params->m_iInitialHeight;
      }
      return FALSE;
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
      // Only at WM_DESTROY, because at WM_CLOSE the window still exists. It does not depend on
      // whether the end was handled.
      if (uMsg == WM_DESTROY && driver) SDKInstanceTableC::Get().RemoveDialog(driver, hwnd);
      if (params && driver && g_bModelessInitialised && !g_bModelessEndHandled) {
        // The false argument flushes the tag values rather than restoring them; the window
        // selection is restored all the same.
        SDKEndModelessDialog(driver, params, false);
        g_bModelessEndHandled = true;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// The driver's own window tag comes first, then the standard one. The result can be null, so
// callers test it.
SDKTagBaseC* SDKWindowTag(SDKDriverBaseC& driver) {
  return driver.m_pTagWindow ? driver.m_pTagWindow : driver.StdTag(StdTagWindow);
}

// Each call needs one matching SDKRestoreWindowSelection or SDKFlushWindowSelection. A tag that
// does not exist is skipped in all three.
void SDKSaveWindowSelection(SDKDriverBaseC& driver) {
  if (SDKTagBaseC* window = SDKWindowTag(driver)) window->SaveValue();
  if (SDKTagBaseC* sub = driver.StdTag(StdTagSubWindow)) sub->SaveValue();
}

void SDKRestoreWindowSelection(SDKDriverBaseC& driver) {
  if (SDKTagBaseC* window = SDKWindowTag(driver)) window->RestoreValue();
  if (SDKTagBaseC* sub = driver.StdTag(StdTagSubWindow)) sub->RestoreValue();
}

void SDKFlushWindowSelection(SDKDriverBaseC& driver) {
  if (SDKTagBaseC* window = SDKWindowTag(driver)) window->FlushValue();
  if (SDKTagBaseC* sub = driver.StdTag(StdTagSubWindow)) sub->FlushValue();
}

// A zero handle means no callback and gives 0. A handle that does not resolve throws
// ZON_ERR_PARAM, which SDKModelessDialogProc catches and shows before it destroys the dialog.
int32_t SDKCallHostRecordFunction(SDKModelessHostRecord* pRecord, uint32_t dwHandle) {
  if (!pRecord || !dwHandle) return 0;
  auto* callback = km::runtime::ResolveHostFunction<int32_t(SDKModelessHostRecord*)>(
      dwHandle, km::runtime::HostObjectKind::DialogCallback);
  if (!callback) throw ZON_ERR_PARAM;
  return callback(pRecord);
}

INT_PTR SDKModelessDialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* params = uMsg == WM_INITDIALOG
                     ? reinterpret_cast<SDKModelessDlgParamsC*>(lParam)
                     : reinterpret_cast<SDKModelessDlgParamsC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // The host's OK and Cancel callbacks may end the instance: the end waits until this returns.
  const SDKInstanceUseC hold = SDKHoldInstance(params ? params->m_pDriver : nullptr);
  try {
    return ModelessMessage(hwnd, uMsg, wParam, lParam, params);
  } catch (int32_t code) {
    SDKDriverBaseC* driver = params ? params->m_pDriver : nullptr;
    // params may be null here, and then the box is all that happens unless the end is still open;
    // SDKEndModelessDialog returns at once on null.
    SDKShowErrorBox(driver, code);
    if (g_bModelessInitialised && !g_bModelessEndHandled) {
      g_bModelessEndHandled = true;
      SDKEndModelessDialog(driver, params, false);
    }
    if (params && driver) {
      SDKModelessHostRecord* record = params->m_pHostRecord;
      // The record gets its handle only after creation has returned, so an error during
      // WM_INITDIALOG may find none there and uses hwnd.
      HWND target = record && record->hwndDialog ? record->hwndDialog : hwnd;
      // Cleared before the window goes, so the record does not name a dead window while WM_DESTROY
      // is handled.
      if (record) record->hwndDialog = nullptr;
      DestroyWindow(target);
      ForgetModelessDialog(*driver);
    }
    return TRUE;
  }
}

// Closes the open saves and calls the exit-cancel handler, but does not destroy the window.
// bRestore decides only about the tag values.
void SDKEndModelessDialog(SDKDriverBaseC* pDriver, SDKModelessDlgParamsC* pParams, bool bRestore) {
  if (!pDriver || !pParams) return;
  for (; pParams->m_nSavedWindowSelection > 0; --pParams->m_nSavedWindowSelection) SDKRestoreWindowSelection(*pDriver);
  for (; pParams->m_nSavedTagValues > 0; --pParams->m_nSavedTagValues) {
    if (bRestore)
      pDriver->TagRestoreValue(0);
    else
      SDKHostTagRequestsC(*pDriver).TagFlushValue(0);
  }
  pDriver->UpdateControls(1);
  pDriver->m_pModelessContext.reset();
  pDriver->SDKCallExitCancelHandler(pParams->GetName().c_str());
}

// Returns as soon as the dialog is created. What must outlive the call, the parameters and the
// context guard, is therefore kept in members and not in locals.
int32_t SDKDriverBaseC::SDKRunModelessDialog(HWND hwndParent, const char* pszName, SDKModelessHostRecord* pRecord,
                                             uint32_t dwFlags) {
  SDKSetDialogDriver(this);
  if (!pszName) pszName = "";
  if (dwFlags & SDK_DLG_PROPERTY_SHEET) {
    SDKContextGuardC context(this);
    std::string pages, caption;
    SDKSplitSheetDescription(pszName, pages, caption);
    const uint32_t hostFlags = pRecord ? pRecord->dwFlags : 0;
    m_dwDialogFlags = hostFlags;
    return RunPropertySheet(hwndParent, caption.c_str(), pages.c_str(), dwFlags | hostFlags, 1, pRecord);
  }
  // Reused from run to run; the window's user data points at this object.
  if (!m_pModelessDialog) m_pModelessDialog = std::make_unique<SDKModelessDlgParamsC>();
  SDKModelessDlgParamsC& params = *m_pModelessDialog;
  params.m_pDriver = this;
  TagSaveValue(0);
  // Matches the one TagSaveValue above, so the end of the dialog flushes or restores exactly once.
  params.m_nSavedTagValues = 1;
  m_dwDialogFlags = pRecord ? pRecord->dwFlags : 0;
  params.m_pHostRecord = pRecord;
  params.SetName(pszName);
  params.m_pfnProc = SDKModelessDialogProc;
  if (!m_pControlClasses) m_pControlClasses = std::make_unique<SDKControlClassesC>();
  // Lowered again by ForgetModelessDialog, not by this function.
  ++m_nDialogCount;
  m_pModelessContext = std::make_unique<SDKContextGuardC>(this);

  const HMODULE module = GetModuleHandle();
  const LPARAM param = reinterpret_cast<LPARAM>(&params);
  const std::string modelName = SDKModelTemplateName(pszName, m_nModel);
  auto create = [&](const char* name) -> HWND {
    // The copy is needed only during the call: the system has read the template by the time
    // CreateDialogIndirectParam returns.
    const std::vector<uint8_t> copy = SDKTemplateCopy(module, name);
    if (copy.empty()) return CreateDialogParam(module, name, hwndParent, params.m_pfnProc, param);
    return CreateDialogIndirectParam(module, copy.data(), hwndParent, params.m_pfnProc, param);
  };
  // WM_INITDIALOG is handled inside this call, so params must be complete before it. The plain
  // name is tried only if the model's template gives no window.
  HWND dialog = create(modelName.c_str());
  if (!dialog) dialog = create(pszName);
  if (pRecord) pRecord->hwndDialog = dialog;
  SDKInstanceTableC::Get().AddDialog(this, dialog);
  return 0;
}
