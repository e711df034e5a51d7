// Moire reduction, the speed-or-quality switch, bleed-through and background
// removal, and the TWAIN transparency switch.
#include "driver/settings/ImageQualityTags.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/TextHelpers.h"
#include "driver/object/WindowHelpers.h"
#include "driver/settings/BrightnessContrastTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr SDKLongC kOffOn[] = {0, 1};
constexpr int32_t kMoireNone = 1;
constexpr int32_t kMoireHighQuality = 3;
// The resolution at which the high-speed moire reduction is not offered.
constexpr int32_t kMoireExactDpi = 300;
// From this resolution on the scanner works in image-quality priority.
constexpr int32_t kQualityDpi = 400;
constexpr int32_t kHiSpeedTextMode = 2;
// The group of DisableTags that holds the bleed-through and background removal.
constexpr uint32_t kGroundColorGroup = 0x20;
constexpr int32_t kGroundColorLevels = 7;

bool QualitySwitchOn(SDKTagBaseC& tag) { return tag.GetLong(0) != 0; }

const DriverPrivateData* Record(PelmoTagDriverC& driver) { return driver.SettingsRecord(); }

// The resolutions the rules compare: the current window's, truncated, while front and back scan
// with one setting; the highest over every window otherwise.
struct WorkingResolutions {
  int32_t lX = 0;
  int32_t lY = 0;
  bool bSidesShare = true;
};

// The model's driver object; null for a driver that holds the settings without being one (it
// has one window and no text-enhancement modes of its own).
SDKDriverC* ModelOf(PelmoTagDriverC& driver) { return dynamic_cast<SDKDriverC*>(&driver.KitDriver()); }

bool SidesShareSettings(PelmoTagDriverC& driver) {
  SDKDriverC* pModel = ModelOf(driver);
  return !pModel || pModel->SidesCanShareSettings();
}

WorkingResolutions WorkingResolutionsOf(PelmoTagDriverC& driver) {
  WorkingResolutions r;
  r.bSidesShare = SidesShareSettings(driver);
  if (r.bSidesShare) {
    PelmoTagSetC& tags = driver.Tags();
    r.lX = tags.XResolution.GetRational(0).ToLong();
    r.lY = tags.YResolution.GetRational(0).ToLong();
    return r;
  }
  ResolutionLimits limits;
  ModelOf(driver)->GetResolutionLimits(&limits);
  r.lX = limits.lXResolution;
  r.lY = limits.lYResolution;
  return r;
}

// The sides scan apart and the highest resolution over the windows reaches the image-quality
// priority.
bool QualityForcedBySides(PelmoTagDriverC& driver) {
  if (SidesShareSettings(driver)) return false;
  ResolutionLimits limits;
  ModelOf(driver)->GetResolutionLimits(&limits);
  return limits.lXResolution >= kQualityDpi || limits.lYResolution >= kQualityDpi;
}


const char* MoireText(PelmoTagDriverC& driver, int32_t lValue) {
  switch (lValue) {
    case 1: return LocalisedText(driver, "None");
    case 2: return LocalisedText(driver, "High Speed Moire Reduction");
    case 3: return LocalisedText(driver, "High Quality Moire Reduction");
    default: return LocalisedText(driver, "unknown");
  }
}

const char* QualityText(PelmoTagDriverC& driver, int32_t lValue) {
  switch (lValue) {
    case 0: return LocalisedText(driver, "Speed priority");
    case 1: return LocalisedText(driver, "Image quality priority");
    default: return LocalisedText(driver, "unknown");
  }
}

int32_t ChoiceValue(SDKTagBaseC& tag, int32_t n) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return holder->GetLong(n);
}

}  // namespace

// ---- Moire reduction ----

bool TagMoireRemoveC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData* pRecord = Record(driver);
  if (!pRecord || !pRecord->m_MoireRemove.bEnabled) return false;
  if (driver.IsSetMoreDialogActive()) return true;
  PelmoTagSetC& tags = driver.Tags();
  if (IsBitonalSetting(driver) && QualitySwitchOn(tags.FilterTextEnhancedEx) &&
      tags.FilterTextEnhancedMode.GetLong(0) == kHiSpeedTextMode)
    return false;
  if (tags.FilterAsc.GetLong(0) == 1) return false;
  const int32_t lLimit = pRecord->m_MoireRemove.alValue[0];
  const WorkingResolutions r = WorkingResolutionsOf(driver);
  return r.lX <= lLimit || r.lY <= lLimit;
}

void TagMoireRemoveC::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr int32_t kAll[] = {1, 2, 3};
  static constexpr int32_t kAtExactDpi[] = {1, 3};
  const bool bExact = Driver().Tags().XResolution.GetRational(0).ToLong() == kMoireExactDpi &&
                      !Driver().IsSetMoreDialogActive();
  if (bExact) {
    SetBuiltList(holder, kAtExactDpi, kMoireNone, nullptr);
  } else {
    SetBuiltList(holder, kAll, kMoireNone, nullptr);
  }
}

const char* TagMoireRemoveC::GetChoiceText(int32_t n, uint32_t) { return MoireText(Driver(), ChoiceValue(*this, n)); }

// ---- Speed or image quality ----

bool TagImageQualityC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData* pRecord = Record(driver);
  if (!pRecord || !pRecord->m_abImageFeatures[4]) return false;
  if (driver.IsSetMoreDialogActive()) return true;
  const WorkingResolutions r = WorkingResolutionsOf(driver);
  return r.lX >= kQualityDpi || r.lY >= kQualityDpi;
}

void TagImageQualityC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Record(Driver());
  if (!pRecord || !pRecord->m_abImageFeatures[4]) {
    value = 0;
    return;
  }
  value = Driver().Tags().TagMoireRemove.GetLong(0) == kMoireHighQuality ? 1 : 0;
}

void TagImageQualityC::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr int32_t kBoth[] = {0, 1};
  static constexpr int32_t kQualityOnly[] = {1};
  if (QualityForcedBySides(Driver())) {
    SetBuiltList(holder, kQualityOnly, 1, nullptr);
  } else {
    SetBuiltList(holder, kBoth, 0, nullptr);
  }
}

int32_t TagImageQualityC::GetLong(int32_t index) {
  const int32_t lStored = SDKTagLongC::GetLong(index);
  if (QualityForcedBySides(Driver())) return 1;
  return lStored;
}

const char* TagImageQualityC::GetChoiceText(int32_t n, uint32_t) {
  return QualityText(Driver(), ChoiceValue(*this, n));
}

// ---- Bleed-through and background removal ----

bool TransparentAndGroundColorRemoveEnableC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData* pRecord = Record(driver);
  if (!pRecord || !pRecord->m_abImageFeatures[5]) return false;
  PelmoTagSetC& tags = driver.Tags();
  if (IsBitonalSetting(driver) && QualitySwitchOn(tags.FilterTextEnhancedEx)) return false;
  // While a page is loaded or a batch runs (on any thread: the host's view follows the batch's),
  // front and back set apart withhold it.
  const bool bRunning = pRecord->m_bInPageLoaded.load() || driver.KitDriver().IsScanning();
  if (bRunning && !pRecord->m_bSideSettingsEqual) return false;
  if (!tags.DisableTags.IsNotDisabled(kGroundColorGroup)) return false;
  if (tags.DetectPageType.GetLong(0) == 0) return true;
  SDKDriverC* pModel = ModelOf(driver);
  if (!pModel) return true;
  // The black-and-white window of the automatic colour detection.
  WindowGuard guard(*pModel, 2);
  const bool bTextModes = pRecord->TextVariantDefault() || pRecord->TextVariantHiSpeed() || pRecord->TextVariantAte2();
  return !(DitherChoicePosition(tags.Dither) == 1 && bTextModes && QualitySwitchOn(tags.FilterTextEnhancedEx));
}

void TransparentAndGroundColorRemoveEnableC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kOffOn, GetChoiceManager());
}

bool TransparentAndGroundColorRemoveManualC::IsAvailable() {
  return QualitySwitchOn(Driver().Tags().TransparentAndGroundColorRemoveEnable);
}

void TransparentAndGroundColorRemoveManualC::GetChoice(SDKChoiceHolderC& holder) {
  SetLongRange(holder, 1, kGroundColorLevels, 1, kDefaultLevel, 1, GetChoiceManager());
}

const char* TransparentAndGroundColorRemoveManualC::GetChoiceText(int32_t n, uint32_t) {
  // The localised format is not used as a printf format: its conversion is replaced.
  m_Text = LocalisedText(Driver(), "%d");
  const std::string number = std::to_string(ChoiceValue(*this, n));
  const size_t at = m_Text.find("%d");
  if (at == std::string::npos) {
    m_Text = number;
  } else {
    m_Text.replace(at, 2, number);
  }
  std::vector<char> text(m_Text.begin(), m_Text.end());
  text.push_back('\0');
  km::driver::ReplaceDotWithLocaleDecimal(text.data());
  m_Text = text.data();
  return m_Text.c_str();
}

// ---- TWAIN transparency ----

bool TransparencyTypeC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  if (!driver.IsTwainMode()) return false;
  if (IsBitonalSetting(driver)) return true;
  return driver.Tags().DetectPageType.GetLong(0) != 0;
}

void TransparencyTypeC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kOffOn, GetChoiceManager()); }
