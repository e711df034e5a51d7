// The preview, dialog, host-callback, buffer and timer settings.
#include "driver/settings/PreviewDialogSettings.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/TagChoices.h"

void MaxTimeC::GetChoice(SDKChoiceHolderC& holder) {
  // The one value as the first request of the process found it in the record.
  static ProcessChoiceDefaultC s_MaxTime;
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  constexpr int32_t kNone = -1;
  const int32_t lMaxTime = s_MaxTime.Get(pRecord, [](const DriverPrivateData& r) { return r.m_lMaxTime; }, kNone);
  if (!pRecord && lMaxTime == kNone) return MaxTimeBaseC::GetChoice(holder);
  SetBuiltList(holder, {&lMaxTime, 1}, lMaxTime, GetChoiceManager());
}
