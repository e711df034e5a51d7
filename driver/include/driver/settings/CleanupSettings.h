// Page clean-up, deskew, crop, margin and text direction:
//   - AutoDeskew (0x456): the scanner's straightening by the feed rollers, where the model has it.
//   - DeskewEx (by name): the dialogs' one selector over AutoDeskew (bit 0) and RuvDeskew (bit 1),
//     offering what is available. Stores nothing.
//   - TagGomiErase (0x1418), TagNotchErase (0x1419): dot and notch erasing, where the model has
//     them (the KM-310 has neither).
//   - MedianFilter (0x71B): the median filter.
//   - RuvDeskew (0x1050): straightening of the image; not with Hi-Speed text enhancement, and read
//     off during a scan in which a window uses it. DeskewCompatible (0x876) is the same setting
//     under its TWAIN face.
//   - CropDetect (0x71D): border removal (0 or 2), not with Hi-Speed text enhancement, which fixes
//     it at 2; CropMethod (0x1062): the one method 0.
//   - TagDeleteHole (0x763): punch-hole removal.
//   - Margin (0x14C4): the extra margin around the scanned area, where the model has one and
//     RuvDeskew is off.
//   - RecognizeDirection (0x730): automatic text-direction recognition; switching it on or off
//     moves the data orientation.
// "Hi-Speed text enhancement" is FilterTextEnhancedEx on with FilterTextEnhancedMode 2 in the
// selected window; the More settings dialog lifts the rules that it imposes.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class AutoDeskewC : public PelmoTagC<SDKTagLongC, TagMember::AutoDeskew> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  void GetDisabledValue(SDKLongC& value) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class DeskewExC : public PelmoTagC<SDKTagLongC, TagMember::DeskewEx> {
 public:
  // AutoDeskew or RuvDeskew is available.
  bool IsAvailable() override;
  // 0, then 1 with AutoDeskew, 2 with RuvDeskew, 3 with both; the default is what the two
  // defaults make of the available ones. The host's choice changes do not narrow it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Bit 0 AutoDeskew is 1, bit 1 RuvDeskew is 1.
  int32_t GetLong(int32_t index) override;
  // Every value of AutoDeskew to bit 0, then every value of RuvDeskew to bit 1, each through its
  // member (an unavailable one keeps its value).
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class TagGomiEraseC : public PelmoTagC<SDKTagLongC, TagMember::TagGomiErase> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class TagNotchEraseC : public PelmoTagC<SDKTagLongC, TagMember::TagNotchErase> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class MedianFilterC : public PelmoTagC<SDKTagLongC, TagMember::MedianFilter> {
 public:
  bool IsAvailable() override { return true; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class RuvDeskewC : public PelmoTagC<SDKTagLongC, TagMember::RuvDeskew> {
 public:
  // Where the model has it: during a scan-ahead read, in the More settings dialog, or without
  // Hi-Speed text enhancement.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 0 during a scan in which a window uses Hi-Speed text enhancement, and while both of the
  // private record's RuvDeskew flags are set for the batch's thread or the page-loaded step;
  // else the stored value.
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

// RuvDeskew under another id: every value request goes to RuvDeskew's member.
class DeskewCompatibleC : public PelmoTagC<SDKTagLongC, TagMember::DeskewCompatible> {
 public:
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class CropDetectC : public PelmoTagC<SDKTagLongC, TagMember::CropDetect> {
 public:
  // In the More settings dialog, or without Hi-Speed text enhancement.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  // 2 while Hi-Speed text enhancement withholds it, except for the batch's own reads (0).
  void GetDisabledValue(SDKLongC& value) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class CropMethodC : public PelmoTagC<SDKTagLongC, TagMember::CropMethod> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class TagDeleteHoleC : public PelmoTagC<SDKTagLongC, TagMember::TagDeleteHole> {
 public:
  bool IsAvailable() override { return true; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
};

class MarginC : public PelmoTagC<SDKTagLongC, TagMember::Margin> {
 public:
  // Where the model has a margin, RuvDeskew is off and the host's profile does not withhold it
  // (its image-size mode 2). Never on the KM-310, which has no margin.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class RecognizeDirectionC : public PelmoTagC<SDKTagLongC, TagMember::RecognizeDirection> {
 public:
  // Unless the private record withholds automatic detection.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Switching on sets the data orientation to the model's direction default first; switching off
  // sets it to RuvScanOrientation after the store. A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override;
  // The change hook, without moving the data orientation.
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

using AutoDeskewDrvC = PelmoTagDrvC<AutoDeskewC>;
using DeskewExDrvC = PelmoTagDrvC<DeskewExC>;
using TagGomiEraseDrvC = PelmoTagDrvC<TagGomiEraseC>;
using TagNotchEraseDrvC = PelmoTagDrvC<TagNotchEraseC>;
using MedianFilterDrvC = PelmoTagDrvC<MedianFilterC>;
using RuvDeskewDrvC = PelmoTagDrvC<RuvDeskewC>;
using DeskewCompatibleDrvC = PelmoTagDrvC<DeskewCompatibleC>;
using CropDetectDrvC = PelmoTagDrvC<CropDetectC>;
using CropMethodDrvC = PelmoTagDrvC<CropMethodC>;
using TagDeleteHoleDrvC = PelmoTagDrvC<TagDeleteHoleC>;
using MarginDrvC = PelmoTagDrvC<MarginC>;
using RecognizeDirectionDrvC = PelmoTagDrvC<RecognizeDirectionC>;
