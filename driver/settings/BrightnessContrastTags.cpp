// The model's brightness and contrast settings.
#include "driver/settings/BrightnessContrastTags.h"

#include "driver/core/ModelDefinition.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

constexpr int32_t kAutoBrightness = -3;
constexpr int32_t kDefContrastLevels = 4100;
constexpr int32_t kDefContrastAutoShown = 4101;

int32_t Definition(PelmoTagDriverC& driver, int32_t lKey) { return km::driver::GetDefLong(driver.KitBase(), lKey, 0); }

// -2, -1 and 0 stand for the preset levels of definitions 4001, 4002 and 4003.
int32_t PresetLevel(PelmoTagDriverC& driver, int32_t lValue) {
  if (lValue >= -2 && lValue <= 0) return Definition(driver, 4003 + lValue);
  return lValue;
}

int32_t ContrastLevels(PelmoTagDriverC& driver) {
  const int32_t n = Definition(driver, kDefContrastLevels);
  return n < 1 ? 1 : n;
}

}  // namespace

// ---- Per side ----

namespace {

int32_t SideBrightness(SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index) {
  if (autoTag.GetLong(index) == 1) return kAutoBrightness;
  return manualTag.GetLong(index);
}

void SetSideBrightness(PelmoTagDriverC& driver, SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index,
                       int32_t lValue) {
  if (lValue == kAutoBrightness) {
    autoTag.SetLong(index, 1);
    return;
  }
  const int32_t lLevel = PresetLevel(driver, lValue);
  autoTag.SetLong(index, 0);
  manualTag.SetLong(index, lLevel);
}

int32_t SideContrast(SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index) {
  if (autoTag.GetLong(index) != 0) return 0;
  return manualTag.GetLong(index);
}

void SetSideContrast(SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index, int32_t lValue) {
  if (lValue == 0) {
    autoTag.SetLong(index, 1);
    return;
  }
  autoTag.SetLong(index, 0);
  manualTag.SetLong(index, lValue);
}

}  // namespace

int32_t BrightnessFrontC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideBrightness(tags.BrightnessAutoFront, tags.BrightnessManualFront, index);
}

void BrightnessFrontC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  SetSideBrightness(Driver(), tags.BrightnessAutoFront, tags.BrightnessManualFront, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

int32_t BrightnessBackC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideBrightness(tags.BrightnessAutoBack, tags.BrightnessManualBack, index);
}

void BrightnessBackC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  SetSideBrightness(Driver(), tags.BrightnessAutoBack, tags.BrightnessManualBack, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

void BrightnessManualBackC::GetDisabledValue(SDKLongC& value) {
  PelmoTagSetC& tags = Driver().Tags();
  value = tags.FilterTextEnhanced.GetLong(0) != 0 ? tags.TextEnhanceBrightness.GetLong(0)
                                                  : tags.BrightnessManualFront.GetLong(0);
}

int32_t ContrastFrontC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideContrast(tags.ContrastAutoFront, tags.ContrastManualFront, index);
}

void ContrastFrontC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  SetSideContrast(tags.ContrastAutoFront, tags.ContrastManualFront, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

int32_t ContrastBackC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideContrast(tags.ContrastAutoBack, tags.ContrastManualBack, index);
}

void ContrastBackC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  SetSideContrast(tags.ContrastAutoBack, tags.ContrastManualBack, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

void ContrastManualBackC::GetDisabledValue(SDKLongC& value) {
  value = Driver().Tags().ContrastManualFront.GetLong(0);
}

// ---- The user's contrast ----

namespace {
constexpr SDKLongC kContrastAutoUserValues[] = {0, 1};
}  // namespace

bool ContrastAutoUserC::IsAvailable() { return Driver().Tags().ContrastAuto.IsAvailable(); }

void ContrastAutoUserC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kContrastAutoUserValues, GetChoiceManager());
}

bool ContrastManualUserC::IsAvailable() { return Driver().Tags().ContrastManual.IsAvailable(); }

void ContrastManualUserC::GetChoice(SDKChoiceHolderC& holder) {
  const int32_t n = ContrastLevels(Driver());
  SetLongRange(holder, 1, n, 1, (n + 1) / 2, 1, GetChoiceManager());
}

void ContrastManualUserC::GetDisabledValue(SDKLongC& value) { value = (ContrastLevels(Driver()) + 1) / 2; }

int32_t ContrastUserC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  if (Definition(Driver(), kDefContrastAutoShown) != 0 && tags.ContrastAutoUser.GetLong(0) != 0) return 0;
  return tags.ContrastManualUser.GetLong(0);
}

void ContrastUserC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  if (lValue == 0) {
    tags.ContrastAutoUser.SetLong(index, 1);
    return;
  }
  tags.ContrastAutoUser.SetLong(index, 0);
  tags.ContrastManualUser.SetLong(index, lValue);
}

// ---- The sides' own switches and levels ----

namespace {

void ChoiceOf(SDKTagBaseC& tag, SDKChoiceHolderC& holder) { tag.GetChoice(holder); }

void DisabledValueOf(SDKTagLongC& tag, SDKLongC& value) { tag.GetDisabledValue(value); }

}  // namespace

bool BrightnessManualFrontC::IsAvailable() { return Driver().Tags().BrightnessManual.IsAvailable(); }
void BrightnessManualFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessManual, holder); }
void BrightnessManualFrontC::GetDisabledValue(SDKLongC& value) {
  DisabledValueOf(Driver().Tags().BrightnessManual, value);
}

bool BrightnessAutoFrontC::IsAvailable() { return Driver().Tags().BrightnessAuto.IsAvailable(); }
void BrightnessAutoFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessAuto, holder); }
void BrightnessAutoFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().BrightnessAuto, value); }

bool BrightnessAutoBackC::IsAvailable() { return Driver().Tags().BrightnessBackEnabled.GetLong(0) != 0; }
void BrightnessAutoBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessAuto, holder); }
void BrightnessAutoBackC::GetDisabledValue(SDKLongC& value) { value = Driver().Tags().BrightnessAutoFront.GetLong(0); }

bool ContrastManualFrontC::IsAvailable() { return Driver().Tags().ContrastManual.IsAvailable(); }
void ContrastManualFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastManual, holder); }
void ContrastManualFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().ContrastManual, value); }

bool ContrastAutoFrontC::IsAvailable() { return Driver().Tags().ContrastAuto.IsAvailable(); }
void ContrastAutoFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastAuto, holder); }
void ContrastAutoFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().ContrastAuto, value); }

bool ContrastAutoBackC::IsAvailable() { return Driver().Tags().ContrastBackEnabled.GetLong(0) != 0; }
void ContrastAutoBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastAuto, holder); }
void ContrastAutoBackC::GetDisabledValue(SDKLongC& value) { value = Driver().Tags().ContrastAutoFront.GetLong(0); }
