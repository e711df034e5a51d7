// The drop-out colour dialog: the maker's ShowColorDialogA with the driver's callbacks, the
// custom-colour buttons' push functions and the host's CustomDialog request.
#include "driver/settings/DropOutDialog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/core/SharedFilesLoadLibrary.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/settings/DialogLibrary.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "platform/interfaces/ruvdlg.h"
#include "platform/messages.h"
#include "platform/timeapi.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace {

using km::ruvdlg::ColorDialogCaller;
using km::ruvdlg::ColorDialogParams;

// The parameter block's constant fields at offsets 12 to 24, and the caller record's flags.
constexpr int32_t kColorDialogBlockConstants[4] = {3, 36, 3, 0};
constexpr int32_t kColorDialogCallerConstant = 1;

int32_t RunDropoutDialogOf(SDKDriverBaseC* pDriver, int32_t lWindow) {
  auto* pModel = dynamic_cast<SDKDriverC*>(pDriver);
  return pModel ? pModel->RunCustomDropoutDialog(lWindow) : ZON_ERR_SOFTWARE;
}

}  // namespace

namespace km::driver {

int32_t SplitNameAndNumber(const char* pszText, std::string& name) {
  const std::string text = pszText ? pszText : "";
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) return 0;
  name = text.substr(0, slash);
  return static_cast<int32_t>(std::strtol(text.c_str() + slash + 1, nullptr, 10));
}

int32_t SDKCustomDropoutFrontFunc(SDKDriverBaseC* pDriver, HWND) { return RunDropoutDialogOf(pDriver, 1); }

int32_t SDKCustomDropoutBackFunc(SDKDriverBaseC* pDriver, HWND) { return RunDropoutDialogOf(pDriver, -1); }

}  // namespace km::driver

// ---- The driver's colour dialog ----

namespace {
// When the last colour dialog was asked for or ended (tick count; 0 at load): one stamp for the
// process, so a double click opens one dialog whichever driver's dialog it reaches.
std::atomic<DWORD> g_dwColorDialogTick{0};
}  // namespace

int32_t SDKDriverC::ShowCustomColorDialog(HWND hOwner, const char* pszTitle, int32_t& lColor, int32_t& lRange) {
  if (GetTickCount() - g_dwColorDialogTick.load() < km::driver::kColorDialogInterval) return ZON_ERR_CANCEL;
  g_dwColorDialogTick = GetTickCount();
  int32_t lResult = ZON_ERR_SOFTWARE;
  try {
    SDKContextGuardC context(this);
    km::driver::LibraryHolderC library("ruvdlg.dll");
    auto pfnShow = reinterpret_cast<km::ruvdlg::ShowColorDialogFn>(library.Find("ShowColorDialogA"));
    if (!pfnShow) {
      lResult = km::driver::kErrColorDialogLibrary;
    } else {
      km::driver::HelpTopicRequest help{this, km::driver::kColorDialogHelpId};
      const char* pszDefaultTitle = SDKDriverBaseC::LocaliseText("Color Settings");
      const std::string title = pszTitle ? pszTitle : (pszDefaultTitle ? pszDefaultTitle : "Color Settings");
      ColorDialogCaller caller = km::driver::DialogLibraryCaller(help, kColorDialogCallerConstant, title.c_str());

      // The range's own limits, also while the tag is not offered (its disabled choice has none).
      SDKChoiceHolderC ranges;
      Tags().DropOutRange.DropOutRangeC::GetChoice(ranges);
      ColorDialogParams params{};
      params.dwSize = km::ruvdlg::kColorDialogRecordSize;
      params.pCaller = &caller;
      params.dwColor = static_cast<DWORD>(lColor);
      std::memcpy(params.alReserved12To24, kColorDialogBlockConstants, sizeof kColorDialogBlockConstants);
      params.lRange = lRange;
      params.lRangeMinimum = ranges->GetLong(ZON_CHOICE_INDEX_FIRST);
      params.lRangeMaximum = ranges->GetLong(ZON_CHOICE_INDEX_LAST);

      std::string face;
      const int32_t lPointSize = km::driver::DialogLibraryFont(*this, face);

      lResult = km::driver::DialogLibraryCode(
          pfnShow(hOwner ? hOwner : GetActiveWindow(), &params, face.c_str(), lPointSize));
      if (lResult == 0) {
        lColor = static_cast<int32_t>(params.dwColor);
        lRange = params.lRange;
      }
    }
  } catch (int32_t lCode) {
    lResult = lCode;
  } catch (...) {
    lResult = ZON_ERR_SOFTWARE;
  }
  g_dwColorDialogTick = GetTickCount();
  return lResult;
}

int32_t SDKDriverC::RunCustomDropoutDialog(int32_t lWindow) {
  int32_t lColor = 0, lRange = 0;
  try {
    WindowGuard guard(*this, lWindow);
    lColor = Tags().DropOutRGB.GetLong(0);
    lRange = Tags().DropOutRange.GetLong(0);
  } catch (int32_t lCode) {
    return lCode;
  }
  const int32_t lResult = ShowCustomColorDialog(nullptr, nullptr, lColor, lRange);
  if (lResult != 0) return lResult;
  try {
    WindowGuard guard(*this, lWindow);
    Tags().DropOutRGB.SetLong(0, lColor);
    Tags().DropOutRange.SetLong(0, lRange);
  } catch (int32_t lCode) {
    return lCode;
  }
  return 0;
}

// ---- CustomDialog ----

void CustomDialogC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

void CustomDialogC::SetLong(int32_t, int32_t lValue) {
  if (lValue == 0) {
    m_lResult = 0;
    return;
  }
  auto* pRequest = static_cast<const CustomDialogRequest*>(
      km::runtime::ResolveHostObject(static_cast<uint32_t>(lValue), km::runtime::HostObjectKind::Record));
  // A record that cannot be read (a handle the host never registered), of the wrong size or of
  // another kind: the request's result says so, and nothing else.
  if (!pRequest || pRequest->dwSize != kCustomDialogRequestSize || pRequest->dwKind != kCustomDialogDropOutColour) {
    m_lResult = ZON_ERR_SCANPARAM;
    return;
  }
  PelmoTagSetC& tags = Driver().Tags();
  if (!tags.DropOutRGB.IsAvailable()) return;
  HWND hOwner = IsWindow(pRequest->hwndOwner) ? pRequest->hwndOwner : GetActiveWindow();
  std::string caption;
  if (pRequest->pszCaption)
    caption.assign(pRequest->pszCaption, strnlen(pRequest->pszCaption, kCustomDialogCaptionMax));
  int32_t lColor = tags.DropOutRGB.GetLong(0);
  int32_t lRange = tags.DropOutRange.GetLong(0);
  m_lResult = Driver().ShowCustomColorDialog(hOwner, pRequest->pszCaption ? caption.c_str() : nullptr, lColor, lRange);
  if (m_lResult != 0) return;
  tags.DropOutRGB = lColor;
  tags.DropOutRange = lRange;
}
