// The background colour of the spread-size join.
#include "driver/settings/BackgroundColorSetting.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr SDKLongC kBackgroundWhiteOnly[] = {0};

const char* BackgroundColorText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "White";
    case 1: return "Black";
    default: return "unknown";
  }
}

}  // namespace

bool BackgroundColorC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_BackgroundColor.bEnabled != 0;
}

void BackgroundColorC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kBackgroundWhiteOnly, GetChoiceManager());
}

const char* BackgroundColorC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, BackgroundColorText, Driver());
}

void BackgroundColorC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_BackgroundColor.alValue[0] : 0;
}
