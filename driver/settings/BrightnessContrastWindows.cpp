// The user's brightness and contrast spread into every scan window, and window 1's back into the
// user's settings.
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// Copies the user's brightness and contrast into the tags of each scan window, and reads manual
// levels from a window back into the user's settings. Both directions use a WindowGuard to select
// windows, and both do nothing without the private record pM. The helpers take a window count from
// the last entry of a tag's choice and read the back's and the automatic abilities from the
// record.
int32_t LastChoiceValue(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return holder->GetLong(ZON_CHOICE_INDEX_LAST);
}

// What the private record says of the back side and of automatic brightness.
bool BackHasOwnBrightness(const DriverPrivateData& record) { return record.m_abBackAdjust[0] != 0; }
bool BackHasOwnContrast(const DriverPrivateData& record) { return record.m_abBackAdjust[1] != 0; }
bool AutoBrightnessSupported(const DriverPrivateData& record) { return record.m_AutoBrightness.bEnabled != 0; }

}  // namespace

void SDKDriverC::ApplyBrightnessContrastToWindows() {
  if (!pM) return;
  PelmoTagSetC& tags = Tags();
  const int32_t lFrontManual = tags.BrightnessManualFront.UserGetLong(0);
  const int32_t lFrontAuto = tags.BrightnessAutoFront.UserGetLong(0);
  const bool bBack = tags.BrightnessBackEnabled.UserGetLong(0) != 0;
  // A back without its own brightness repeats the front's values. They are read here, before the
  // loop selects a window.
  const int32_t lBackManual = bBack ? tags.BrightnessManualBack.UserGetLong(0) : lFrontManual;
  const int32_t lBackAuto = bBack ? tags.BrightnessAutoBack.UserGetLong(0) : lFrontAuto;
  const int32_t lContrastManual = tags.ContrastManualUser.UserGetLong(0);
  const int32_t lContrastAuto = tags.ContrastAutoUser.UserGetLong(0);
  const bool bAuto = AutoBrightnessSupported(*pM);

  WindowGuard guard(*this);
  const int32_t lBackWindows = LastChoiceValue(tags.WindowCountBack);
  const int32_t lFrontWindows = LastChoiceValue(tags.WindowCountFront);
  // Negative numbers are back windows. With 2 back and 2 front windows the loop visits -2, -1, 0,
  // 1 and 2, and window 0 gets the front's values.
  for (int32_t w = -lBackWindows; w <= lFrontWindows; ++w) {
    guard.Select(w);
    const bool bBackWindow = w < 0;
    tags.BrightnessManual.UserSetLong(0, bBackWindow ? lBackManual : lFrontManual);
    if (bAuto) tags.BrightnessAuto.UserSetLong(0, bBackWindow ? lBackAuto : lFrontAuto);
    tags.ContrastManual.UserSetLong(0, lContrastManual);
    tags.ContrastAuto.UserSetLong(0, lContrastAuto);
  }
}

void SDKDriverC::SyncManualBrightnessContrast() {
  if (!pM) return;
  PelmoTagSetC& tags = Tags();
  const bool bMulti = IsMultiWindow();
  int32_t lBrightness = 0;
  int32_t lContrast = 0;
  {
    WindowGuard guard(*this);
    // Window 1 is decided on separately for each value: if only brightness is separate for the
    // back and there is one window, the contrast read below does not select it.
    if (BackHasOwnBrightness(*pM) || bMulti) guard.Select(1);
    lBrightness = tags.BrightnessManual.UserGetLong(0);
  }
  {
    WindowGuard guard(*this);
    if (BackHasOwnContrast(*pM) || bMulti) guard.Select(1);
    lContrast = tags.ContrastManual.UserGetLong(0);
  }
  tags.BrightnessManualFront.UserSetLong(0, lBrightness);
  tags.ContrastManualUser.UserSetLong(0, lContrast);
}
