// Property sheets of the driver's pages: a description "PAGE1|PAGE2[,caption]" becomes a sheet
// whose pages are the module's templates (the model's variant first), each with its handlers.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/resources.h"
#include "runtime/hostobjects.h"

namespace {

// The parameters of one page; the sheet's end is handled by its first page.
class SheetPageParamsC : public SDKDlgParamsC {
 public:
  bool m_bFirst = false;
  bool m_bModeless = false;
  uint32_t m_dwFlags = 0;
  SDKModelessHostRecord* m_pHostRecord = nullptr;
};

std::string TemplateFor(HMODULE module, const std::string& page, int32_t nModel) {
  const std::string model = SDKModelTemplateName(page.c_str(), nModel);
  return FindResource(module, model.c_str(), RT_DIALOG) ? model : page;
}

// "%1" becomes the connection's value text, "%s" the scanner's name.
std::string SheetCaption(SDKDriverBaseC& driver, std::string caption) {
  auto replace = [&caption](const char* mark, SDKTagBaseC* tag) {
    const size_t at = caption.find(mark);
    if (at != std::string::npos) caption.replace(at, 2, tag ? tag->GetValueText(0, 0) : "");
  };
  replace("%1", driver.StdTag(StdTagConfig_1));
  replace("%s", driver.FindTagByName("ScannerID"));
  return caption;
}

int32_t CallHost(SDKModelessHostRecord* record, uint32_t handle) {
  if (!record || !handle) return 0;
  auto* callback = km::runtime::ResolveHostFunction<int32_t(SDKModelessHostRecord*)>(
      handle, km::runtime::HostObjectKind::DialogCallback);
  return callback ? callback(record) : ZON_ERR_PARAM;
}

// A modeless sheet's end: the values kept or put back, the host told, the count lowered.
void EndModelessSheet(SDKDriverBaseC& driver, SheetPageParamsC& p, bool accepted) {
  if (!(p.m_dwFlags & SDK_DLG_KEEP_VALUES)) {
    if (accepted)
      SDKHostTagRequestsC(driver).TagFlushValue(0);
    else
      driver.TagRestoreValue(0);
  }
  if (driver.m_bPresetMode) driver.EndPresetMode(accepted);
  driver.UpdateControls(1);
  if (p.m_pHostRecord) CallHost(p.m_pHostRecord, accepted ? p.m_pHostRecord->dwOkCallback : p.m_pHostRecord->dwCancelCallback);
}

INT_PTR SheetPageProc(HWND page, UINT msg, WPARAM w, LPARAM l) {
  auto* p = msg == WM_INITDIALOG
                ? reinterpret_cast<SheetPageParamsC*>(reinterpret_cast<const PROPSHEETPAGE*>(l)->lParam)
                : reinterpret_cast<SheetPageParamsC*>(GetWindowLongPtr(page, GWLP_USERDATA));
  if (!p || !p->m_pDriver) return FALSE;
  SDKDriverBaseC& driver = *p->m_pDriver;
  try {
    switch (msg) {
      case WM_INITDIALOG: {
        SetWindowLongPtr(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        int32_t ignored = 0;
        driver.CallDialogHandler(p->GetName(), "start", page, ignored);
        return TRUE;
      }
      case WM_NOTIFY: {
        const UINT code = reinterpret_cast<const NMHDR*>(l)->code;
        LRESULT answer = 0;
        if (code == PSN_SETACTIVE) {
          driver.m_hwndDialog = GetParent(page);
          driver.UpdateControls(1);
        } else if (code == PSN_APPLY) {
          int32_t result = 0;
          if (driver.CallDialogHandler(p->GetName(), "exit", page, result) && result == ZON_ERR_CANCEL)
            answer = PSNRET_INVALID;
          else if (p->m_bFirst && p->m_bModeless)
            EndModelessSheet(driver, *p, true);
        } else if (code == PSN_RESET) {
          if (p->m_bFirst && p->m_bModeless) EndModelessSheet(driver, *p, false);
        } else {
          return FALSE;
        }
        SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
        return TRUE;
      }
      case WM_COMMAND:
        driver.DispatchControlCommand(w, page);
        return TRUE;
      case WM_DESTROY:
        if (p->m_bFirst && p->m_bModeless) {
          if (p->m_pHostRecord) p->m_pHostRecord->hwndDialog = nullptr;
          if (driver.m_nDialogCount > 0 && --driver.m_nDialogCount == 0) driver.m_pControlClasses.reset();
          driver.m_hwndDialog = nullptr;
        }
        return FALSE;
      default:
        return FALSE;
    }
  } catch (int32_t code) {
    SDKShowErrorBox(&driver, code);
    return TRUE;
  }
}

}  // namespace

int32_t SDKRunPropertySheet(SDKDriverBaseC& driver, HWND hwndParent, const std::string& caption,
                            const std::string& pageList, uint32_t dwFlags, bool bModeless,
                            SDKModelessHostRecord* pRecord) {
  const HMODULE module = driver.GetModuleHandle();
  std::vector<std::unique_ptr<SheetPageParamsC>> params;
  std::vector<std::vector<uint8_t>> templates;
  for (size_t at = 0; at <= pageList.size();) {
    size_t bar = pageList.find('|', at);
    if (bar == std::string::npos) bar = pageList.size();
    const std::string name = pageList.substr(at, bar - at);
    at = bar + 1;
    if (name.empty()) continue;
    auto p = std::make_unique<SheetPageParamsC>();
    p->m_pDriver = &driver;
    p->SetName(name.c_str());
    p->m_bFirst = params.empty();
    p->m_bModeless = bModeless;
    p->m_dwFlags = dwFlags;
    p->m_pHostRecord = pRecord;
    templates.push_back(SDKTemplateCopy(module, TemplateFor(module, name, driver.m_nModel).c_str()));
    params.push_back(std::move(p));
  }
  std::vector<PROPSHEETPAGE> pages;
  for (size_t i = 0; i < params.size(); ++i) {
    // A page whose template is missing makes the sheet fail, as the system's sheet does.
    PROPSHEETPAGE page{sizeof(PROPSHEETPAGE), PSP_DLGINDIRECT, module, nullptr, nullptr, nullptr,
                       SheetPageProc, reinterpret_cast<LPARAM>(params[i].get())};
    page.pResource = templates[i].empty() ? nullptr : templates[i].data();
    pages.push_back(page);
  }
  if (pages.empty()) return -1;
  const std::string title = SheetCaption(driver, caption);
  PROPSHEETHEADER header{sizeof(PROPSHEETHEADER), PSH_PROPSHEETPAGE | (bModeless ? PSH_MODELESS : 0u), hwndParent,
                         module, nullptr, title.c_str(), static_cast<UINT>(pages.size()), 0, pages.data()};

  driver.m_dwDialogFlags = dwFlags;
  if (!driver.m_pControlClasses) driver.m_pControlClasses = std::make_unique<SDKControlClassesC>();
  ++driver.m_nDialogCount;
  const bool keepValues = (dwFlags & SDK_DLG_KEEP_VALUES) != 0;
  if (!keepValues) driver.TagSaveValue(0);
  HWND previous = driver.m_hwndDialog;

  if (bModeless) {
    const INT_PTR sheet = PropertySheet(&header);
    if (sheet == -1) {
      if (!keepValues) driver.TagRestoreValue(0);
      if (--driver.m_nDialogCount == 0) driver.m_pControlClasses.reset();
      if (pRecord) pRecord->hwndDialog = nullptr;
      return -1;
    }
    if (pRecord) pRecord->hwndDialog = reinterpret_cast<HWND>(sheet);
    // The pages' parameters live as long as the sheet.
    driver.m_SheetPages.clear();
    for (auto& p : params) driver.m_SheetPages.push_back(std::move(p));
    return 0;
  }

  const INT_PTR end = PropertySheet(&header);
  driver.m_hwndDialog = previous;
  int32_t result = 0;
  if (end >= 1) {
    if (!keepValues) SDKHostTagRequestsC(driver).TagFlushValue(0);
  } else {
    if (!keepValues) driver.TagRestoreValue(0);
    driver.UpdateControls(1);
    result = end == 0 ? ((dwFlags & SDK_DLG_CANCEL_RESULT) ? ZON_ERR_CANCEL : 0) : static_cast<int32_t>(end);
  }
  if (--driver.m_nDialogCount == 0) driver.m_pControlClasses.reset();
  return result;
}
