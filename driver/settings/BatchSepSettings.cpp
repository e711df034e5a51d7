// Batch separation and the automatic start's delay.
#include "driver/settings/BatchSepSettings.h"

#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

// DetectJobSep's eject-the-separator mode, which a separating partition brings with it.
constexpr int32_t kBatchSepEjectSeparator = 2;

// The bit of the private record's panel state word by which the panel separates batches.
constexpr LONG kBatchSepPanelStateBit = 0x4;

const char* BatchSepPartitionText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case TagBatchPartitionC::kNone: return "None";
    case TagBatchPartitionC::kAutomatic: return "Auto";
    case TagBatchPartitionC::kPanel: return "Panel";
    default: return "unknown";
  }
}

}  // namespace

// ---- TagBatchPartition ----

bool TagBatchPartitionC::PanelSeparation() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->m_abBatchPartition[0]) return false;
  return Driver().Tags().PanelMode.IsAvailable() || (pRecord->m_lPanelState & kBatchSepPanelStateBit) != 0;
}

bool TagBatchPartitionC::AutomaticSeparation() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->m_abBatchPartition[1]) return false;
  PelmoTagSetC& tags = Driver().Tags();
  return tags.NotSeparateButton.GetLong(0) != 1 && tags.DocumentPlace.GetLong(0) != kDocumentPlaceFlatbed;
}

bool TagBatchPartitionC::IsAvailable() {
  return (PanelSeparation() || AutomaticSeparation()) && Driver().Tags().ManualFeedEx.GetLong(0) != 0;
}

void TagBatchPartitionC::GetChoice(SDKChoiceHolderC& holder) {
  std::vector<int32_t> values{kNone};
  if (AutomaticSeparation()) values.push_back(kAutomatic);
  if (PanelSeparation()) values.push_back(kPanel);
  SetBuiltList(holder, values, kNone, GetChoiceManager());
}

void TagBatchPartitionC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  auto& jobSep = Driver().Tags().DetectJobSep;
  const int32_t lNow = SDKTagLongC::GetLong(index);
  if (lNow == kNone) {
    jobSep.SetLong(index, 0);
  } else if ((lNow == kAutomatic || lNow == kPanel) && jobSep.GetLong(index) == 0) {
    jobSep.SetLong(index, kBatchSepEjectSeparator);
  }
  NotifyChanged();
}

const char* TagBatchPartitionC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, BatchSepPartitionText, Driver());
}

// ---- AutoNewFile ----

bool AutoNewFileC::IsAvailable() { return Driver().Tags().TagBatchPartition.IsAvailable(); }

void AutoNewFileC::GetDisabledValue(SDKLongC& value) { Driver().Tags().TagBatchPartition.GetDisabledValue(value); }

void AutoNewFileC::GetChoice(SDKChoiceHolderC& holder) { Driver().Tags().TagBatchPartition.GetChoice(holder); }

int32_t AutoNewFileC::GetLong(int32_t index) { return Driver().Tags().TagBatchPartition.GetLong(index); }

void AutoNewFileC::SetLong(int32_t index, int32_t lValue) { Driver().Tags().TagBatchPartition.SetLong(index, lValue); }

// ---- TagScanWait ----

bool TagScanWaitC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->m_ScanWait.bEnabled) return false;
  return Driver().ModelDriver().IsManualFeedExMode3();
}

void TagScanWaitC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const FeatureRange range = pRecord ? pRecord->m_ScanWait : FeatureRange{};
  SetLongRange(holder, range.lMinimum, range.lMaximum, 1, range.lDefault, 1, GetChoiceManager());
}

const char* TagScanWaitC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t lValue = holder->GetLong(n);
  // A translation of any length; one that is not a format of the one number gives way to the
  // literal.
  m_strText = km::driver::FormatLocalisedNumber(Driver().KitDriver(), "%d sec", lValue);
  return m_strText.c_str();
}

// ---- TagScanWaitDlg ----

bool TagScanWaitDlgC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  return tags.TagScanWait.IsAvailable() && tags.DocumentPlace.GetLong(0) != kDocumentPlaceFlatbed;
}

void TagScanWaitDlgC::GetChoice(SDKChoiceHolderC& holder) { Driver().Tags().TagScanWait.GetChoice(holder); }

int32_t TagScanWaitDlgC::GetLong(int32_t index) { return Driver().Tags().TagScanWait.GetLong(index); }

void TagScanWaitDlgC::SetLong(int32_t index, int32_t lValue) { Driver().Tags().TagScanWait.SetLong(index, lValue); }

const char* TagScanWaitDlgC::GetChoiceText(int32_t n, uint32_t dwMask) {
  return Driver().Tags().TagScanWait.GetChoiceText(n, dwMask);
}
