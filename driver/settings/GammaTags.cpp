// The switch between the scanner's standard tone and the custom tone curves.
#include "driver/settings/GammaTags.h"

#include "driver/settings/BrightnessContrastTags.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/stdtags/BrightnessTags.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr SDKLongC kStandardCustom[] = {0, 1};

void TellPanelOfBrightnessAndContrast(PelmoTagDriverC& driver) {
  driver.SendSettingsToPanel(TAG_BRIGHTNESS, PELMO_PANEL_SETTING_CHANGED);
  driver.SendSettingsToPanel(TAG_CONTRAST, PELMO_PANEL_SETTING_CHANGED);
}

}  // namespace

void GammaC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kStandardCustom, GetChoiceManager()); }

const char* GammaC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  switch (holder->GetLong(n)) {
    case 0: return LocalisedText(Driver(), "Standard");
    case 1: return LocalisedText(Driver(), "Custom");
    default: return LocalisedText(Driver(), "unknown");
  }
}

void GammaC::SetLong(int32_t index, int32_t lValue) { SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS, TAG_CONTRAST}); }

void GammaC::RestoreValue() {
  const int32_t lBefore = GetLong(0);
  SDKTagLongC::RestoreValue();
  if (GetLong(0) != lBefore) TellPanelOfBrightnessAndContrast(Driver());
}
