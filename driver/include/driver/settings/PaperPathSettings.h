// Where the paper is taken from and which sides are read:
//   - DocumentPlace (by name): 0 automatic, 1 flatbed, 2 feeder; with ScanningSide (by name:
//     0 one side, 1 both) it is what ScanType, TwainDocumentPlace and TwainScanTypeAuto show.
//   - TwainDocumentPlace (0x881), TwainScanTypeAuto (0x87F): a TWAIN host's views of
//     DocumentPlace; they keep no value of their own.
//   - ReverseScanType (0x705): the back side first.
//   - DetectJobSep (0x5A7): what a job separator sheet does; never offered to the host, set by
//     settings files and presets. JobSepDetected (0x5A8): the page flow's separator result.
// Each change of the place or the sides sets the private record's read-page mode and tells the
// scan panel (TAG_RV_DRIVER_READPAGE).
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/FeederTags.h"

// Values of DocumentPlace.
inline constexpr int32_t kDocumentPlaceAutomatic = 0;
inline constexpr int32_t kDocumentPlaceFlatbed = 1;
inline constexpr int32_t kDocumentPlaceFeeder = 2;

// Bits of definition 11100 for the read-page codes: the back side alone, back then front.
inline constexpr int32_t kFeatureBackOnly = 0x100;
inline constexpr int32_t kFeatureBackFirst = 0x200;

class DocumentPlaceC : public PelmoTagC<SDKTagLongC, TagMember::DocumentPlace> {
 public:
  // {0, 1, 2} with a flatbed and a feeder, {0, 1} with a flatbed, {0, 2} with a feeder, else {0}.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores; sets the read-page mode; a change clears the selected preset and tells the scan
  // panel; when XResolution reads otherwise than before, it is set again to its new reading.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The kit's store or restore (bRestore), with the follow-ups of a change.
  void StoreAndFollow(bool bRestore, int32_t index, int32_t lValue);
};

class TwainDocumentPlaceC : public PelmoTagC<SDKTagLongC, TagMember::TwainDocumentPlace> {
 public:
  // {0, 1, 2} with both units; else the one unit's place (0 with neither).
  void GetChoice(SDKChoiceHolderC& holder) override;
  // DocumentPlace, automatic resolved to the one unit there is.
  int32_t GetLong(int32_t index) override;
  // Sets DocumentPlace.
  void SetLong(int32_t index, int32_t lValue) override;
};

class TwainScanTypeAutoC : public PelmoTagC<SDKTagLongC, TagMember::TwainScanTypeAuto> {
 public:
  // {0, 1} with both units, else {0}.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 1 with both units while DocumentPlace is automatic, else 0.
  int32_t GetLong(int32_t index) override;
  // 1 makes DocumentPlace automatic; 0 makes an automatic DocumentPlace the feeder.
  void SetLong(int32_t index, int32_t lValue) override;
};

class ScanningSideC : public PelmoTagC<SDKTagLongC, TagMember::ScanningSide> {
 public:
  // With both units while the place is the feeder; else with a feeder.
  bool IsAvailable() override;
  // {0, 1} on a duplex model while the place is the feeder, else {0}.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // A change sets the read-page mode, clears the selected preset and tells the scan panel.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class ReverseScanTypeC : public PelmoTagC<SDKTagLongC, TagMember::ReverseScanType> {
 public:
  // While the scanner can reverse the order and TagSpreadSize is off.
  bool IsAvailable() override;
  // {0, 1} on a duplex model, else {0}.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // A change clears the selected preset and tells the scan panel.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class DetectJobSepC : public PelmoTagC<DetectJobSepBaseC, TagMember::DetectJobSep> {
 public:
  // Off and eject ({0, 2}); only off while the scan type is the flatbed.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Never offered: the host reads 0; settings files and presets set it.
  bool IsAvailable() override { return false; }
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // A change clears the selected preset; a separation while TagBatchPartitionEx is 0 makes it
  // patch-code separation (0x10000).
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
};

class JobSepDetectedC : public PelmoTagC<SDKTagLongC, TagMember::JobSepDetected> {
 public:
  // The one value 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

using DocumentPlaceDrvC = PelmoTagDrvC<DocumentPlaceC>;
using TwainDocumentPlaceDrvC = PelmoTagDrvC<TwainDocumentPlaceC>;
using TwainScanTypeAutoDrvC = PelmoTagDrvC<TwainScanTypeAutoC>;
using ScanningSideDrvC = PelmoTagDrvC<ScanningSideC>;
using ReverseScanTypeDrvC = PelmoTagDrvC<ReverseScanTypeC>;
using DetectJobSepDrvC = PelmoTagDrvC<DetectJobSepC>;
using JobSepDetectedDrvC = PelmoTagDrvC<JobSepDetectedC>;

namespace km::driver {

// The read-page mode of a ScanType value: 1 the flatbed, 2 the feeder (one or both sides, either
// order), 0 otherwise.
int32_t ReadPageModeOf(int32_t lScanType);

}  // namespace km::driver
