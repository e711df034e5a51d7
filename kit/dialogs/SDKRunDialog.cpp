// The modal dialog runner and the modal dialog procedure.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

// Both the down-now and the pressed-since-the-last-query bits.
bool HeldAndPressed(int vk) { return (static_cast<uint16_t>(GetAsyncKeyState(vk)) & 0x8001) == 0x8001; }

// The "Dialog Error" box with the system's text of an error code, without owner.
void ShowDialogError(DWORD dwError) {
  char text[512] = "";
  FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, text, sizeof(text),
                nullptr);
  const std::string caption = SDKLocalise("Dialog Error");
  MessageBox(nullptr, text, caption.c_str(), MB_ICONINFORMATION);
}

}  // namespace

void SDKSplitSheetDescription(const char* pszDescription, std::string& pages, std::string& caption) {
  char text[1024];
  SDKCopyText(text, pszDescription ? pszDescription : "", sizeof(text));
  pages = text;
  const size_t comma = pages.find(',');
  if (comma != std::string::npos) {
    caption = pages.substr(comma + 1);
    pages.resize(comma);
  } else {
    caption = SDKLocalise("Properties for %s");
  }
}

std::string SDKModelTemplateName(const char* pszName, int32_t nModel) {
  char name[1100];
  std::snprintf(name, sizeof(name), "%s_%d", pszName, nModel);
  return name;
}

int32_t SDKDriverBaseC::SDKRunDialog(HWND hwndParent, const char* pszName, uint32_t dwFlags) {
  SDKContextGuardC context(this);
  SDKSetDialogDriver(this);
  if (!pszName) pszName = "";

  if (dwFlags & SDK_DLG_PROPERTY_SHEET) {
    std::string pages, caption;
    SDKSplitSheetDescription(pszName, pages, caption);
    return SDKRunPropertySheet(*this, hwndParent, caption, pages, dwFlags, false, nullptr);
  }

  auto params = std::make_unique<SDKDlgParamsC>();
  HWND previousDialog = m_hwndDialog;
  if (std::strcmp(pszName, "ABOUTDIALOG") == 0) {
    // Query both keys: each query consumes its own pressed bit.
    const bool shift = HeldAndPressed(VK_SHIFT);
    const bool control = HeldAndPressed(VK_CONTROL);
    if (shift && control) m_bShowTagInfo = true;
  }
  params->m_pDriver = this;
  params->SetName(pszName);
  m_dwDialogFlags = dwFlags;
  if (!m_pControlClasses) m_pControlClasses = std::make_unique<SDKControlClassesC>();
  ++m_nDialogCount;
  const bool keepValues = (dwFlags & SDK_DLG_KEEP_VALUES) != 0;

  int32_t result = 0;
  try {
    if (!keepValues) TagSaveValue(0);
    const HMODULE module = GetModuleHandle();
    std::string shown = SDKModelTemplateName(pszName, m_nModel);
    const LPARAM param = reinterpret_cast<LPARAM>(params.get());
    auto run = [&](const std::string& name) -> INT_PTR {
      const std::vector<uint8_t> copy = SDKTemplateCopy(module, name.c_str());
      if (copy.empty()) return DialogBoxParam(module, name.c_str(), hwndParent, SDKDialogFunc, param);
      return DialogBoxIndirectParam(module, copy.data(), hwndParent, SDKDialogFunc, param);
    };
    INT_PTR end = run(shown);
    if (end == -1) {
      shown = pszName;
      end = run(shown);
    }
    const DWORD lastError = GetLastError();
    m_hwndDialog = previousDialog;

    result = static_cast<int32_t>(end);
    if (end == 0) {
      if (!keepValues) SDKHostTagRequestsC(*this).TagFlushValue(0);
    } else if (end == ZON_ERR_CANCEL) {
      if (!keepValues) TagRestoreValue(0);
      SDKCallExitCancelHandler(shown.c_str());
      UpdateControls(1);
      result = (m_dwDialogFlags & SDK_DLG_CANCEL_RESULT) ? ZON_ERR_CANCEL : 0;
    } else {
      if (!keepValues) TagRestoreValue(0);
      UpdateControls(1);
      ShowDialogError(lastError);
    }
  } catch (...) {
    m_hwndDialog = previousDialog;
    if (--m_nDialogCount == 0) m_pControlClasses.reset();
    throw;
  }
  params.reset();
  if (--m_nDialogCount == 0) m_pControlClasses.reset();
  return result;
}

INT_PTR SDKDialogFunc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  SDKDlgParamsC* params = uMsg == WM_INITDIALOG ? reinterpret_cast<SDKDlgParamsC*>(lParam)
                                                 : reinterpret_cast<SDKDlgParamsC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!params || !params->m_pDriver) return FALSE;
  SDKDriverBaseC& driver = *params->m_pDriver;
  try {
    switch (uMsg) {
      case WM_INITDIALOG: {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, lParam);
        driver.m_hwndDialog = hwnd;
        RECT r{};
        GetWindowRect(hwnd, &r);
        params->m_iWidth = r.right - r.left;
        params->m_iHeight = r.bottom - r.top;
        int32_t ignored = 0;
        driver.CallDialogHandler(params->GetName(), "start", hwnd, ignored);
        driver.UpdateControls(1);
        return TRUE;
      }
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        int32_t answer = 0;
        if (id == IDOK) {
          if (driver.CallDialogHandler(params->GetName(), "exit", hwnd, answer) && answer == ZON_ERR_CANCEL) return TRUE;
          EndDialog(hwnd, 0);
          return TRUE;
        }
        if (id == IDCANCEL) {
          if (driver.CallDialogHandler(params->GetName(), "OnCancel", hwnd, answer) && answer != 0) return TRUE;
          EndDialog(hwnd, ZON_ERR_CANCEL);
          return TRUE;
        }
        driver.DispatchControlCommand(wParam, hwnd);
        return TRUE;
      }
      default:
        return FALSE;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(&driver, code);
    return TRUE;
  }
}
