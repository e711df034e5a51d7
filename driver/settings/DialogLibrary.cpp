// The caller record and the callbacks the driver hands the maker's dialog library.
#include "driver/settings/DialogLibrary.h"

#include <cstring>

#include "driver/settings/DropOutDialog.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "platform/messages.h"

namespace {

// Registers the dialog window with the kit runtime when it initialises.
intptr_t DialogRegisterProc(HWND hDialog, UINT uMsg, WPARAM, LPARAM) {
  if (uMsg == WM_INITDIALOG) SDKRtRegisterDialog(hDialog);
  return 0;
}

SDKDriverBaseC* ContextDriver(void* pContext) {
  auto* pRequest = static_cast<km::driver::HelpTopicRequest*>(pContext);
  return pRequest ? dynamic_cast<SDKDriverBaseC*>(pRequest->pDriver) : nullptr;
}

// The kit's localised text of a literal into the buffer, cut to fit; answers the whole text's
// length (so a caller sees that it was cut), with a null buffer that length + 1.
int32_t GetLocalizedTextCallback(const char* pszText, char* pszBuffer, int32_t lLength, void* pContext) {
  if (!pszText) return 0;
  SDKDriverBaseC* pDriver = ContextDriver(pContext);
  const char* pszLocalised = pDriver ? pDriver->LocaliseText(pszText) : nullptr;
  const std::string text = pszLocalised ? pszLocalised : pszText;
  const int32_t n = static_cast<int32_t>(text.size());
  if (!pszBuffer) return n + 1;
  if (lLength <= 0) return 0;
  const int32_t copied = n < lLength - 1 ? n : lLength - 1;
  std::memcpy(pszBuffer, text.data(), static_cast<size_t>(copied));
  pszBuffer[copied] = '\0';
  return n;
}

int32_t ShowHelpTopicCallback(HWND hDialog, void* pContext) {
  auto* pRequest = static_cast<km::driver::HelpTopicRequest*>(pContext);
  return pRequest ? km::driver::ShowHelpTopic(hDialog, *pRequest) : -1;
}

}  // namespace

namespace km::driver {

km::ruvdlg::ColorDialogCaller DialogLibraryCaller(HelpTopicRequest& request, int32_t lFlags, const char* pszTitle) {
  km::ruvdlg::ColorDialogCaller caller{};
  caller.dwSize = km::ruvdlg::kColorDialogRecordSize;
  caller.pfnHook = DialogRegisterProc;
  caller.pfnText = GetLocalizedTextCallback;
  caller.pfnHelp = ShowHelpTopicCallback;
  caller.pContext = &request;
  caller.lReserved = lFlags;
  caller.lLanguage = SDKRtCurrentLanguage(0) & 0xFFFF;
  caller.pszTitle = pszTitle;
  return caller;
}

int32_t DialogLibraryCode(int32_t lAnswer) {
  switch (lAnswer) {
    case 0: return 0;
    case km::ruvdlg::kColorDialogCancelled: return ZON_ERR_CANCEL;
    case km::ruvdlg::kColorDialogBadParameter: return ZON_ERR_PARAM;
    default: return ZON_ERR_SOFTWARE;
  }
}

int32_t DialogLibraryFont(SDKDriverBaseC& driver, std::string& face) {
  const char* pszFont = driver.LocaliseText("MS Sans Serif/8");
  return SplitNameAndNumber(pszFont ? pszFont : "MS Sans Serif/8", face);
}

}  // namespace km::driver
