// The preview, dialog, host-callback, buffer and timer settings.
#include "driver/settings/PreviewDialogSettings.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/TagChoices.h"

void MaxTimeC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return MaxTimeBaseC::GetChoice(holder);
  const int32_t lMaxTime = pRecord->m_lMaxTime;
  SetBuiltList(holder, {&lMaxTime, 1}, lMaxTime, GetChoiceManager());
}
