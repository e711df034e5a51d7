// The feeding settings beside ManualFeedEx and FeedOption:
//   - NotSeparateButton (by name): the scanner's non-separation (manual feed) mode, 0 or 1; offered
//     on a model whose definition 11100 has bit 0x2000. A set goes to the scanner at once: the
//     operation panel's record and the scan-mode page, under the scan-state lock. While the
//     operation panel's switch governs it, the panel's switch is its one value.
//   - ManualFeedDlg (by name): ManualFeedEx for the dialogs; no value of its own.
//   - ScanAheadEx (by name): ScanAhead's reading, memory check included.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// Bits of definition 11100: the scanner's non-separation mode, panel feeding, automatic feeding.
inline constexpr int32_t kFeatureNonSeparation = 0x2000;

class NotSeparateButtonC : public PelmoTagC<SDKTagLongC, TagMember::NotSeparateButton> {
 public:
  // The least time between two reads of the operation panel's switch.
  static constexpr uint32_t kPanelSwitchReadInterval = 1000;

  // On a model with the non-separation mode (definition 11100 bit 0x2000).
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // The panel switch's one value while it governs the setting, else {0, 1}.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores; unless the panel switch governs the setting, a change clears the selected preset and
  // puts the value onto the scanner (errors of the scanner are dropped).
  void SetLong(int32_t index, int32_t lValue) override;
  // As a set, whoever governs the setting.
  void RestoreValue() override;

  // The operation panel's switch governs the setting (the private record's pair of panel flags:
  // the first set, the second clear).
  bool PanelGoverns();
  // The operation panel's non-separation switch: read from the scanner at most once in
  // kPanelSwitchReadInterval milliseconds, off when the read fails.
  bool PanelSwitchOn();

 private:
  // A changed value: the selected preset is cleared and the value goes to the scanner.
  void ChangedTo(int32_t lValue);
};

class ManualFeedDlgC : public PelmoTagC<SDKTagLongC, TagMember::ManualFeedDlg> {
 public:
  bool IsAvailable() override { return true; }
  // ManualFeedEx's, through its member (its checks apply).
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void GetDisabledValue(SDKLongC& value) override;
};

class ScanAheadExC : public PelmoTagC<SDKTagLongC, TagMember::ScanAheadEx> {
 public:
  // ScanAhead at the index; a set stores into this tag's own values, which nothing reads.
  int32_t GetLong(int32_t index) override;
};

using NotSeparateButtonDrvC = PelmoTagDrvC<NotSeparateButtonC>;
using ManualFeedDlgDrvC = PelmoTagDrvC<ManualFeedDlgC>;
using ScanAheadExDrvC = PelmoTagDrvC<ScanAheadExC>;
