// Blank-page skipping and the scanner's own page-type (colour or grey) detection:
//   - TagBlankSkip (0x1540): blank pages are dropped, 0 or 1; a change tells the scan panel.
//     BlankSkipCompatible (0x701): the same switch under the older id; no value of its own.
//   - TagBlankSkipMode (0x77C): 1 lets the driver's own blank-page handling count as active; the
//     model's method bytes decide which of 0 and 1 are offered.
//   - The threshold, one value seen four ways: BlankSkipSlice (0x1541), the fraction of the page
//     that must carry content as a rational in thousandths; BlankSkipSliceEx (by name) and
//     BlankSkipSliceCompatible (0x702), the same in thousandths as a long ("%4.1f %" texts); and
//     BlankSkipSliceNew (0x77D), the level 0-100, finer at the low end (level L is L/1000 up to
//     50, else (3L - 100)/1000). A set of BlankSkipSlice or of BlankSkipSliceNew sets the other.
//   - DetectPageType (0x16A0) with its TWAIN face TwainDetectPageType (0x784), and its two
//     tuning values DetectPageTypeAmount (0x782) and DetectPageTypeThreshold (0x781), each with a
//     display face on the reversed scale (DispDetectPageTypeAmount, ...Threshold, by name).
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class TagBlankSkipC : public PelmoTagC<SDKTagLongC, TagMember::TagBlankSkip> {
 public:
  // Not without the model's blank skip; with a feeder and a flatbed not while ScanType is 0
  // (automatic) or 2 (flatbed); not while TagSpreadSize is on; not while the driver's dialog 5
  // is open.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset and tells the scan panel.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class TagBlankSkipModeC : public PelmoTagC<SDKTagLongC, TagMember::TagBlankSkipMode> {
 public:
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // {0, 1} with both method bytes of the model, 1 alone with the second only, else 0 alone.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class BlankSkipCompatibleC : public PelmoTagC<SDKTagLongC, TagMember::BlankSkipCompatible> {
 public:
  // With the model's blank skip.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // TagBlankSkip's, through its member (its availability and notices apply).
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class BlankSkipSliceC : public PelmoTagC<SDKTagRatC, TagMember::BlankSkipSlice> {
 public:
  // With the model's blank skip.
  bool IsAvailable() override;
  void GetDisabledValue(SDKRatC& value) override { value = SDKRatC(0, 1); }
  // Thousandths from the lowest to the highest threshold: with the model's level scale those of
  // its levels, else the ratio limits.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores; a change clears the selected preset; BlankSkipSliceNew takes the level of the value.
  void SetRational(int32_t index, const SDKRatC& value) override;
  // A change clears the selected preset; BlankSkipSliceNew stays as it is.
  void RestoreValue() override { RestoreValueAndNotify(); }
  // The kit's texts with the user's decimal separator.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  void SetText(const char* pszText, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The value text handed out, per tag rather than one buffer for the process: another driver's
  // (or thread's) text would overwrite it while its caller reads it.
  std::string m_ValueText;
};

// The threshold in thousandths: BlankSkipSlice x 1000 (truncated); a set stores value/1000 into
// BlankSkipSlice. Its choice runs over the ratio limits; texts are tenths of a percent.
template <TagMember M>
class BlankSkipThousandthsC : public PelmoTagC<SDKTagLongC, M> {
 public:
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // "%4.1f %" of the value at choice entry n, tenths of a percent: 125 reads "12.5 %".
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  // The choice text handed out, per tag rather than one buffer for each class in the process:
  // another driver's (or thread's) text would overwrite it while its caller reads it.
  std::string m_ChoiceText;
};

class BlankSkipSliceExC : public BlankSkipThousandthsC<TagMember::BlankSkipSliceEx> {
 public:
  // Not while ScanType is 4 (duplex) or TagBlankSkip is off; else as ScanSide.
  bool IsAvailable() override;
  // BlankSkipSlice in thousandths.
  void GetDisabledValue(SDKLongC& value) override;
};

class BlankSkipSliceCompatibleC : public BlankSkipThousandthsC<TagMember::BlankSkipSliceCompatible> {
 public:
  // While TagBlankSkip is on.
  bool IsAvailable() override;
  // The default ratio in thousandths.
  void GetDisabledValue(SDKLongC& value) override;
};

class BlankSkipSliceNewC : public PelmoTagC<SDKTagLongC, TagMember::BlankSkipSliceNew> {
 public:
  // Not without the model's blank skip or while TagBlankSkip is off; always while the More
  // settings are asked for; else as BlankSkipSliceEx.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // The model's levels, lowest to highest in its level step, with its default level.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores; a change clears the selected preset; BlankSkipSlice takes the ratio of the level.
  void SetLong(int32_t index, int32_t lValue) override;
  // A change clears the selected preset; BlankSkipSlice stays as it is.
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class DetectPageTypeC : public PelmoTagC<SDKTagLongC, TagMember::DetectPageType> {
 public:
  // Saved while the scanner detects the page type itself.
  bool IsPublic() override;
  // Not without the scanner's detection or while the image mode withdraws it; always while the
  // More settings are asked for; not while front window 1 scans one sample per pixel; else while
  // a duplex side is not being read alone, or back window -1 scans more than one sample.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class TwainDetectPageTypeC : public PelmoTagC<SDKTagLongC, TagMember::TwainDetectPageType> {
 public:
  // DetectPageType's, through its member; nothing of its own is kept.
  bool IsAvailable() override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

// A tuning value of the page-type detection over its limits record of the private data.
template <TagMember M>
class PageTypeLevelC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // Saved as the limits record says.
  bool IsPublic() override;
  // While DetectPageType is on.
  bool IsAvailable() override;
  // The limits record's disabled value.
  void GetDisabledValue(SDKLongC& value) override;
  // The limits record's range.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { this->SetLongAndNotify(index, lValue); }
  void RestoreValue() override { this->RestoreValueAndNotify(); }
  // "%d" of the value at choice entry n.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return this->PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The choice text handed out, per tag rather than one buffer for each class in the process:
  // another driver's (or thread's) text would overwrite it while its caller reads it.
  std::string m_ChoiceText;
};

class DetectPageTypeAmountC : public PageTypeLevelC<TagMember::DetectPageTypeAmount> {};
class DetectPageTypeThresholdC : public PageTypeLevelC<TagMember::DetectPageTypeThreshold> {};

// The display face of a tuning value, on the reversed scale: it reads max - value + 1.
template <TagMember M, TagMember Partner>
class PageTypeLevelDisplayC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // The partner's, through its member.
  bool IsAvailable() override;
  // The partner's range, its default reversed.
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class DispDetectPageTypeAmountC
    : public PageTypeLevelDisplayC<TagMember::DispDetectPageTypeAmount, TagMember::DetectPageTypeAmount> {};
class DispDetectPageTypeThresholdC
    : public PageTypeLevelDisplayC<TagMember::DispDetectPageTypeThreshold, TagMember::DetectPageTypeThreshold> {};

using TagBlankSkipDrvC = PelmoTagDrvC<TagBlankSkipC>;
using TagBlankSkipModeDrvC = PelmoTagDrvC<TagBlankSkipModeC>;
using BlankSkipCompatibleDrvC = PelmoTagDrvC<BlankSkipCompatibleC>;
using BlankSkipSliceDrvC = PelmoTagDrvC<BlankSkipSliceC>;
using BlankSkipSliceExDrvC = PelmoTagDrvC<BlankSkipSliceExC>;
using BlankSkipSliceCompatibleDrvC = PelmoTagDrvC<BlankSkipSliceCompatibleC>;
using BlankSkipSliceNewDrvC = PelmoTagDrvC<BlankSkipSliceNewC>;
using DetectPageTypeDrvC = PelmoTagDrvC<DetectPageTypeC>;
using TwainDetectPageTypeDrvC = PelmoTagDrvC<TwainDetectPageTypeC>;
using DetectPageTypeAmountDrvC = PelmoTagDrvC<DetectPageTypeAmountC>;
using DispDetectPageTypeAmountDrvC = PelmoTagDrvC<DispDetectPageTypeAmountC>;
using DetectPageTypeThresholdDrvC = PelmoTagDrvC<DetectPageTypeThresholdC>;
using DispDetectPageTypeThresholdDrvC = PelmoTagDrvC<DispDetectPageTypeThresholdC>;
