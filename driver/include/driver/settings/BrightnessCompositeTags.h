// The dialogs' and the scan panel's one brightness and one contrast, and the brightness aliases.
//
//   - BrightnessEx: the brightness in force: AEAdjustment while automatic brightness is on, else
//     TextEnhanceBrightness while text enhancement is on, else FilterAscBrightness while the ASC
//     filter is on, else BrightnessManualFront. Its availability test chooses, at most every
//     200 ms; the other operations use the last choice.
//   - ContrastEx: TextEnhanceContrast for bitonal settings with text enhancement in mode 2 to 4,
//     else ContrastManualUser; chosen at every operation.
//   A set of either suspends the panel's notices while the target is set and tells the panel
//   once, when the value it reads changed. During the scan panel's prescan the manual target is
//   the host's Brightness (Contrast) instead, which the prescan's window uses.
//   - FilterAsc (0x141D): BrightnessAuto under the ASC filter's name, offered only for bitonal
//     undithered settings on a model with the filter.
//   - TwainBrightness (0x87D): BrightnessManual as a rational for a TWAIN front end.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/settings/BrightnessContrastTags.h"
#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class BrightnessExC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessEx> {
 public:
  // The targets, by the mode of the last availability test.
  enum Mode : int32_t { kManual = 0, kAutoExposure = 1, kTextEnhanced = 2, kAsc = 3 };

  // Chooses the target (the last choice while it is at most 200 ms old) and answers its
  // availability.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override;
  // The kit's text while available, else the localised "Auto".
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

  Mode CurrentMode() const { return static_cast<Mode>(m_lMode.load()); }

 private:
  SDKTagBaseC& Target();

  // The last choice, when it was made and the answer it gave. Each driver instance keeps its own,
  // not one for the process: the choice follows this driver's settings, and for 200 ms another
  // driver's image mode would decide this driver's target.
  std::atomic<int32_t> m_lMode{kManual};
  std::atomic<uint32_t> m_dwLastTick{0};
  std::atomic<bool> m_bLastAnswer{true};
};

class ContrastExC : public PelmoTagC<SDKTagLongC, TagMember::ContrastEx> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override;
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  bool TextPathInForce();
  SDKTagBaseC& Target();
};

class FilterAscC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::FilterAsc> {
 public:
  // As the model offers the filter.
  bool IsPublic() override;
  // On a model with the filter: bitonal settings without text enhancement and gamma whose Dither
  // is its choice's second entry; false when a test fails.
  bool IsAvailable() override;
  // {0, 1}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // BrightnessAuto's value and set.
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

// FilterAscBrightness (0x73B): the ASC filter's level, kept as FilterAsc is.
class FilterAscBrightnessC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::FilterAscBrightness> {
 public:
  // As the model offers the filter.
  bool IsPublic() override;
  // FilterAsc's availability.
  bool IsAvailable() override;
  // The model's range (1 .. 9) and default (5); disabled the model's off level.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  // Stored; a change clears the preset and tells the panel of Brightness.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_BRIGHTNESS}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class TwainBrightnessC : public PelmoTagC<SDKTagRatC, TagMember::TwainBrightness> {
 public:
  // While Brightness is available and the settings are bitonal.
  bool IsAvailable() override;
  // 0 .. 255, default 128; the host's choice changes do not narrow it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The middle level, 128.
  void GetDisabledValue(SDKRatC& value) override { value = SDKRatC(128); }
  // The stored value, made BrightnessManual's again when that changed elsewhere (0 stands for 1).
  SDKRatC GetRational(int32_t index) override;
  // While BrightnessManual is available: stored, and its whole number (0 taken as 1) set in
  // BrightnessManual in every window.
  void SetRational(int32_t index, const SDKRatC& value) override;
};

using BrightnessExDrvC = PelmoTagDrvC<BrightnessExC>;
using ContrastExDrvC = PelmoTagDrvC<ContrastExC>;
using FilterAscDrvC = PelmoTagDrvC<FilterAscC>;
using TwainBrightnessDrvC = PelmoTagDrvC<TwainBrightnessC>;
using FilterAscBrightnessDrvC = PelmoTagDrvC<FilterAscBrightnessC>;
