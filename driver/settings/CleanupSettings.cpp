// Page clean-up, deskew, crop, margin and text direction.
#include "driver/settings/CleanupSettings.h"

#include <span>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKStandardValues.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr SDKLongC kCleanupOffOn[] = {0, 1};
constexpr SDKLongC kCleanupCropModes[] = {0, 2};
constexpr SDKLongC kCleanupCropMethods[] = {0};

// The host profile's image-size mode that withholds the margin from the host.
constexpr LONG kCleanupMarginWithheld = 2;
// The page-loaded step's bit in the in-progress word.
constexpr uint32_t kCleanupStepPageLoaded = 0x001;

// Hi-Speed text enhancement in the selected window.
bool HiSpeedTextEnhancement(PelmoTagDriverC& driver) { return driver.ModelDriver().IsTextEnhancedExKind1(); }

// FilterTextEnhanced is off while the dither's code is 2: the erasing has nothing to work on.
bool ErasingWithoutText(PelmoTagDriverC& driver) {
  PelmoTagSetC& tags = driver.Tags();
  return tags.FilterTextEnhanced.GetLong(0) == 0 && tags.Dither.IsCode2();
}

// The image settings are not bitonal and the page type is not detected.
bool GreyOrColourWithoutPageType(PelmoTagDriverC& driver) {
  return !driver.KitBase().CheckImageType(SDK_IMAGE_BITONAL) && driver.Tags().DetectPageType.GetLong(0) == 0;
}

const char* DeskewText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "Disable";
    case 1: return "by Roller";
    case 2: return "by Image";
    case 3: return "by Roller and Image";
    default: return "unknown";
  }
}

}  // namespace

// ---- AutoDeskew ----

bool AutoDeskewC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_AutoDeskew.bEnabled != 0;
}

void AutoDeskewC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_AutoDeskew.alValue[0]; }, 0);
  SetConstantList(holder, kCleanupOffOn, lDefault, GetChoiceManager());
}

void AutoDeskewC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_AutoDeskew.alValue[1] : 0;
}

// ---- DeskewEx ----

bool DeskewExC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  return tags.AutoDeskew.IsAvailable() || tags.RuvDeskew.IsAvailable();
}

void DeskewExC::GetChoice(SDKChoiceHolderC& holder) {
  PelmoTagSetC& tags = Driver().Tags();
  const bool a = tags.AutoDeskew.IsAvailable();
  const bool r = tags.RuvDeskew.IsAvailable();
  // Each request fills its own array: one kept for the process and refilled at every request
  // would be written by two drivers' requests at once.
  int32_t alValues[4] = {0};
  size_t n = 1;
  if (a) alValues[n++] = 1;
  if (r) alValues[n++] = 2;
  if (a && r) alValues[n++] = 3;
  const int32_t lDefault = (a && tags.AutoDeskew.GetLongDefault(0) == 1 ? 1 : 0) +
                           (r && tags.RuvDeskew.GetLongDefault(0) == 1 ? 2 : 0);
  SetBuiltList(holder, std::span<const int32_t>(alValues, n), lDefault, nullptr);
}

int32_t DeskewExC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  return (tags.AutoDeskew.GetLong(0) == 1 ? 1 : 0) + (tags.RuvDeskew.GetLong(0) == 1 ? 2 : 0);
}

void DeskewExC::SetLong(int32_t, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  tags.AutoDeskew = (lValue & 1) != 0 ? 1 : 0;
  tags.RuvDeskew = (lValue & 2) != 0 ? 1 : 0;
}

const char* DeskewExC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, DeskewText, Driver());
}

// ---- TagGomiErase, TagNotchErase, MedianFilter ----

bool TagGomiEraseC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return false;
  if (Driver().IsSetDialogActive()) {
    if (GreyOrColourWithoutPageType(Driver())) return false;
    if (ErasingWithoutText(Driver())) return false;
  }
  const bool bScanRead =
      ActiveSet() == kAlternateSet || pRecord->m_bInPageLoaded.load() || pRecord->m_bPanelPrescan.load();
  if (bScanRead && ErasingWithoutText(Driver())) return false;
  return pRecord->m_abImageFeatures[0] != 0;
}

void TagGomiEraseC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupOffOn, 0, GetChoiceManager());
}

bool TagNotchEraseC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return false;
  if (Driver().IsSetDialogActive() && GreyOrColourWithoutPageType(Driver())) return false;
  return pRecord->m_abImageFeatures[1] != 0;
}

void TagNotchEraseC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupOffOn, 0, GetChoiceManager());
}

void MedianFilterC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupOffOn, 0, GetChoiceManager());
}

// ---- RuvDeskew and DeskewCompatible ----

bool RuvDeskewC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || pRecord->m_abImageFeatures[2] == 0) return false;
  if (pRecord->m_ScannerState.bDataReceptionInAhead) return true;
  if (Driver().IsSetMoreDialogActive()) return true;
  return !HiSpeedTextEnhancement(Driver());
}

void RuvDeskewC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupOffOn, 0, GetChoiceManager());
}

int32_t RuvDeskewC::GetLong(int32_t index) {
  const int32_t lValue = SDKTagLongC::GetLong(index);
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || lValue == 0) return lValue;
  if (pRecord->m_ScannerState.bScan && Driver().ModelDriver().HasTextEnhancedMode2()) return 0;
  if (pRecord->m_RuvDeskewFlags.bFront && pRecord->m_RuvDeskewFlags.bBack &&
      (Driver().KitDriver().IsOwnerThread() || (pRecord->m_dwStepInProgress.load() & kCleanupStepPageLoaded) != 0))
    return 0;
  return lValue;
}

bool DeskewCompatibleC::IsAvailable() { return Driver().Tags().RuvDeskew.IsAvailable(); }

void DeskewCompatibleC::GetDisabledValue(SDKLongC& value) { Driver().Tags().RuvDeskew.GetDisabledValue(value); }

void DeskewCompatibleC::GetChoice(SDKChoiceHolderC& holder) { Driver().Tags().RuvDeskew.GetChoice(holder); }

int32_t DeskewCompatibleC::GetLong(int32_t index) { return Driver().Tags().RuvDeskew.GetLong(index); }

void DeskewCompatibleC::SetLong(int32_t index, int32_t lValue) { Driver().Tags().RuvDeskew.SetLong(index, lValue); }

// ---- CropDetect and CropMethod ----

bool CropDetectC::IsAvailable() {
  return Driver().IsSetMoreDialogActive() || !HiSpeedTextEnhancement(Driver());
}

void CropDetectC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupCropModes, 0, GetChoiceManager());
}

void CropDetectC::GetDisabledValue(SDKLongC& value) {
  value = IsAvailable() || ActiveSet() == kAlternateSet ? 0 : 2;
}

void CropMethodC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupCropMethods, 0, GetChoiceManager());
}

// ---- TagDeleteHole ----

void TagDeleteHoleC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupOffOn, 0, GetChoiceManager());
}

// ---- Margin ----

bool MarginC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return false;
  // The host's profile can take the margin away (its image-size mode 2), never give it: the
  // margin is the scanner's to add, and one offered on a scanner without it (the KM-310) only
  // grows the page past the paper. So the capability decides in every mode, and mode 2 withholds
  // the margin as well.
  if (pRecord->m_lMarginAreaMode == kCleanupMarginWithheld) return false;
  if (pRecord->m_Margin.bEnabled == 0) return false;
  return Driver().Tags().RuvDeskew.GetLong(0) == 0;
}

void MarginC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_alMarginExtra[0]; }, 0);
  SetConstantList(holder, kCleanupOffOn, lDefault, GetChoiceManager());
}

// ---- RecognizeDirection ----

bool RecognizeDirectionC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return !pRecord || pRecord->m_lAutoDetectRestricted == 0;
}

void RecognizeDirectionC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kCleanupOffOn, 0, GetChoiceManager());
}

void RecognizeDirectionC::SetLong(int32_t index, int32_t lValue) {
  SDKDriverC& driver = Driver().ModelDriver();
  const int32_t lBefore = this->GetLong(index);
  if (lBefore == 0 && lValue == 1) {
    const DriverPrivateData* pRecord = Driver().SettingsRecord();
    // The model's orientation for direction recognition: the third orientation entry.
    driver.SetDataOrientationCode(pRecord ? pRecord->m_alOrientationValues[2] : 1);
  }
  SDKTagLongC::SetLong(index, lValue);
  if (lBefore == 1 && lValue == 0) driver.SetDataOrientationCode(Driver().Tags().RuvScanOrientation.GetLong(0));
  if (this->GetLong(index) != lBefore) NotifyChanged();
}
