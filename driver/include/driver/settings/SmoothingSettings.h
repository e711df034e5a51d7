// The colour smoothing filter (the enhanced-colour filter): one switch per document place,
// FilterEnhancedColorFeeder and FilterEnhancedColorFlatbed; FilterEnhancedColor (0x724), the
// host's face, which reads and sets the switch of the document place in effect; and
// FilterEnhancedColorInternal, the face that ModeEx sets and the page flow reads. Nothing of it
// is offered without a smoothing capability of the model.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// The switch of one document place.
template <TagMember M>
class SmoothingPlaceC : public PelmoTagC<SDKTagLongC, M> {
 public:
  // With a smoothing capability: while the More settings dialog is active, else for a colour image.
  bool IsAvailable() override;
  // 0, 1; the place's default.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { this->SetLongAndNotify(index, lValue); }
  void RestoreValue() override { this->RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return this->PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class FilterEnhancedColorFeederC : public SmoothingPlaceC<TagMember::FilterEnhancedColorFeeder> {};
class FilterEnhancedColorFlatbedC : public SmoothingPlaceC<TagMember::FilterEnhancedColorFlatbed> {};

class FilterEnhancedColorC : public PelmoTagC<SDKTagLongC, TagMember::FilterEnhancedColor> {
 public:
  // With a smoothing capability.
  bool IsAvailable() override;
  // 0, 1; the feeder's default.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  // FilterEnhancedColorFlatbed's while DocumentPlace is 1 (the flatbed), else
  // FilterEnhancedColorFeeder's, through its member class.
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;

 private:
  SDKTagBaseC& PlaceSwitch();
};

class FilterEnhancedColorInternalC : public PelmoTagC<SDKTagLongC, TagMember::FilterEnhancedColorInternal> {
 public:
  // With a smoothing capability, below 600 dpi (XResolution truncated).
  bool IsAvailable() override;
  // FilterEnhancedColor's, through its member class.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  // Restores this tag's own saved values (which nothing reads); a change of the value read
  // clears the selected preset.
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

using FilterEnhancedColorFeederDrvC = PelmoTagDrvC<FilterEnhancedColorFeederC>;
using FilterEnhancedColorFlatbedDrvC = PelmoTagDrvC<FilterEnhancedColorFlatbedC>;
using FilterEnhancedColorDrvC = PelmoTagDrvC<FilterEnhancedColorC>;
using FilterEnhancedColorInternalDrvC = PelmoTagDrvC<FilterEnhancedColorInternalC>;
