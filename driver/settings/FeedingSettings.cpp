// The non-separation switch, the manual-feed dialog's twin and the scan-ahead mirror.
#include "driver/settings/FeedingSettings.h"

#include "driver/commands/PanelCommands.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/timeapi.h"

namespace {

// Settles whether the non-separation switch follows its stored value or the scanner's panel, and
// forwards the manual-feed and scan-ahead calls to other tags. While the panel governs, the choice
// shrinks to the single value the panel reports, cached in the settings record. Otherwise both
// values are offered, and a set that changes the stored one is announced and then sent to the
// scanner.
constexpr SDKLongC kFeedingSwitchValues[] = {0, 1};

}  // namespace

// ---- NotSeparateButton ----

bool NotSeparateButtonC::IsAvailable() {
  return (km::driver::GetDefLong(Driver().KitBase(), km::driver::kDefFeatureBits, 0) & kFeatureNonSeparation) != 0;
}

// Needs both record flags; without a settings record the stored value governs.
bool NotSeparateButtonC::PanelGoverns() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_bFeedOption != 0 && pRecord->m_bNotSeparateButton == 0;
}

bool NotSeparateButtonC::PanelSwitchOn() {
  DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return false;
  SDKReadMemoC::NoteScopeRead();  // the panel's switch, read again once its time is up
  const DWORD dwNow = GetTickCount();
  // The flag forces the first read, when no tick has been kept yet. The unsigned difference
  // survives the counter's wrap: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
  if (!pRecord->m_bPanelSeparationRead || dwNow - pRecord->m_dwPanelSeparationTick >= kPanelSwitchReadInterval) {
    pRecord->m_lPanelSeparationSwitch = 0;
    try {
      OperationPanelRecord panel{};
      Driver().ModelDriver().PanelCommands().ReadOperationPanel(&panel);
      pRecord->m_lPanelSeparationSwitch = panel.lMFKey;
    } catch (int32_t) {
      pRecord->m_lPanelSeparationSwitch = 0;
    }
    // Stamped after a failed read too, so a scanner that does not answer counts as off and is not
    // asked again until the interval has passed.
    pRecord->m_dwPanelSeparationTick = dwNow;
    pRecord->m_bPanelSeparationRead = 1;
  }
  return pRecord->m_lPanelSeparationSwitch != 0;
}

void NotSeparateButtonC::GetChoice(SDKChoiceHolderC& holder) {
  if (PanelGoverns()) {
    SetOneLong(holder, PanelSwitchOn() ? 1 : 0);
  } else {
    SetConstantList(holder, kFeedingSwitchValues, 0, GetChoiceManager());
  }
}

// NotifyChanged comes before the send, so a failed send does not suppress it.
void NotSeparateButtonC::ChangedTo(int32_t lValue) {
  NotifyChanged();
  try {
    Driver().SendNotSeparateButton(lValue);
  } catch (int32_t) {
    // The scanner keeps its mode; the setting keeps the value.
  }
}

void NotSeparateButtonC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  // Under the panel the value is stored but neither announced nor sent.
  if (PanelGoverns()) return;
  const int32_t lNow = SDKTagLongC::GetLong(index);
  if (lNow != lBefore) ChangedTo(lNow);
}

void NotSeparateButtonC::RestoreValue() {
  const int32_t lBefore = SDKTagLongC::GetLong(0);
  SDKTagLongC::RestoreValue();
  const int32_t lNow = SDKTagLongC::GetLong(0);
  if (lNow != lBefore) ChangedTo(lNow);
}

// ---- ManualFeedDlg ----

void ManualFeedDlgC::GetChoice(SDKChoiceHolderC& holder) { Driver().Tags().ManualFeedEx.GetChoice(holder); }

int32_t ManualFeedDlgC::GetLong(int32_t index) { return Driver().Tags().ManualFeedEx.GetLong(index); }

void ManualFeedDlgC::SetLong(int32_t index, int32_t lValue) { Driver().Tags().ManualFeedEx.SetLong(index, lValue); }

const char* ManualFeedDlgC::GetChoiceText(int32_t n, uint32_t dwMask) {
  return Driver().Tags().ManualFeedEx.GetChoiceText(n, dwMask);
}

void ManualFeedDlgC::GetDisabledValue(SDKLongC& value) { Driver().Tags().ManualFeedEx.GetDisabledValue(value); }

// ---- ScanAheadEx ----

int32_t ScanAheadExC::GetLong(int32_t index) { return Driver().Tags().ScanAhead.GetLong(index); }
