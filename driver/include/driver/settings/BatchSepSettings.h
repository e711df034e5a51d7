// Splitting a batch and starting a manually fed one:
//   - TagBatchPartition (0x70B): 0 none, 1 automatic (by elapsed time), 2 by the operation
//     panel's separation key; offered while one of them is possible and ManualFeedEx is not 0.
//     A set moves DetectJobSep with it (off for 0, eject for 1 and 2).
//   - AutoNewFile (0x14D8): TagBatchPartition under the kit's id; no value of its own.
//   - TagScanWait (0x700): the automatic start's delay in seconds, offered in automatic feeding
//     (ManualFeedEx 3). TagScanWaitDlg (by name): its twin for the dialogs, not on the flatbed.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class TagBatchPartitionC : public PelmoTagC<SDKTagLongC, TagMember::TagBatchPartition> {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kAutomatic = 1;
  static constexpr int32_t kPanel = 2;

  // While panel or automatic separation is possible and ManualFeedEx is not 0.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = kNone; }
  // 0, then 1 with automatic separation, 2 with panel separation; default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores; DetectJobSep goes off with 0 and to eject with 1 or 2 when it was off; the selected
  // preset is cleared whether or not the value changed.
  void SetLong(int32_t index, int32_t lValue) override;
  // A restore that changes the value clears the selected preset; DetectJobSep stays.
  void RestoreValue() override { RestoreValueAndNotify(); }
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  // The operation panel's separation key can split the batch.
  bool PanelSeparation();
  // The driver can split the batch by elapsed time.
  bool AutomaticSeparation();
};

class AutoNewFileC : public PelmoTagC<SDKTagLongC, TagMember::AutoNewFile> {
 public:
  // TagBatchPartition's, through its member.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class TagScanWaitC : public PelmoTagC<SDKTagLongC, TagMember::TagScanWait> {
 public:
  // While the scanner offers the delay and ManualFeedEx is 3 (automatic feeding).
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // The private record's range in steps of 1 second.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  // "%d sec" (localised) of the value at choice entry n; valid until the next call.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The choice text handed out, per tag rather than one buffer for the process: it is in this
  // driver's language, and another driver's (or thread's) text would overwrite it while its
  // caller reads it.
  std::string m_strText;
};

class TagScanWaitDlgC : public PelmoTagC<SDKTagLongC, TagMember::TagScanWaitDlg> {
 public:
  // TagScanWait's availability, not on the flatbed.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // TagScanWait's, through its member.
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

using TagBatchPartitionDrvC = PelmoTagDrvC<TagBatchPartitionC>;
using AutoNewFileDrvC = PelmoTagDrvC<AutoNewFileC>;
using TagScanWaitDrvC = PelmoTagDrvC<TagScanWaitC>;
using TagScanWaitDlgDrvC = PelmoTagDrvC<TagScanWaitDlgC>;
