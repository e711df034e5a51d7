// The exposure adjustment (AEAdjustment) of the scanner's automatic brightness: when it applies
// and the values it offers.
#include "driver/core/DriverPrivateData.h"
#include "driver/settings/BrightnessContrastTags.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceHolderC.h"

bool AEAdjustmentC::IsAvailable() { return Driver().IsBrightnessAutoOn(); }

void AEAdjustmentC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) {
    SetLongRange(holder, 0, 0, 1, 0, 1, GetChoiceManager());
    return;
  }
  SetLongRange(holder, pRecord->m_nAEAdjustmentMin, pRecord->m_nAEAdjustmentMax, 1, pRecord->m_nAEAdjustmentDefault,
               1, GetChoiceManager());
}

// Without automatic brightness the exposure is the default one.
void AEAdjustmentC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_nAEAdjustmentDefault : 0;
}
