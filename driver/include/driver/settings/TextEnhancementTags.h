// The model's text-enhancement settings.
//
//   - FilterTextEnhancedEx (0x1310): text enhancement on or off. On a model without automatic
//     brightness and without the ASC filter (this one) it is BrightnessAuto: it reads
//     BrightnessAuto and a set sets BrightnessAuto too.
//   - FilterTextEnhancedMode (0x738): the mode, 1 the model's default mode, 2 "Hi-Speed Text
//     Enhancement", 3 "Advanced Text Enhancement II", 4 "Hard Advanced Text Enhancement II"
//     (a stored 4 reads 3 unless the model supports the hard variant wholly).
//   - FilterTextEnhanced: on while FilterTextEnhancedEx is on in any mode but 2.
//   - FilterTextEnhancedModeDlg: the dialog's one control over both: -1 "None", else the mode.
//   - TextEnhanceBrightness (0x73A) and TextEnhanceContrast (0x76E): the levels 1 .. 255 that
//     hold while text enhancement is on; GetScanValue is what the scanner receives.
// The first three are kept per scan window.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/settings/BrightnessContrastTags.h"
#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class FilterTextEnhancedExC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::FilterTextEnhancedEx> {
 public:
  // Public only on a model with automatic brightness or the ASC filter, and then while the model
  // offers text enhancement.
  bool IsPublic() override;
  // For grey and colour settings: not while the settings dialog is active, nor for the scan and
  // prescan threads while a scan or the page-loaded step runs. Then as the model offers text
  // enhancement (or its Hi-Speed mode).
  bool IsAvailable() override;
  // {0, 1}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The stored value on a model with automatic brightness or the ASC filter, else BrightnessAuto.
  int32_t GetLong(int32_t index) override;
  // Stored (the presets hear of a change); BrightnessAuto set too where it is the same setting;
  // then the panel hears of Brightness and Contrast, changed or not.
  void SetLong(int32_t index, int32_t lValue) override;
};

class FilterTextEnhancedC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::FilterTextEnhanced> {
 public:
  // FilterTextEnhancedEx's availability while the model offers text enhancement.
  bool IsAvailable() override;
  // {0, 1}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 1 while FilterTextEnhancedEx is on and the mode is not 2; stores nothing of its own.
  int32_t GetLong(int32_t index) override;
  // Turning it on from off selects the model's default mode first; then FilterTextEnhancedEx.
  void SetLong(int32_t index, int32_t lValue) override;
};

class FilterTextEnhancedModeC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::FilterTextEnhancedMode> {
 public:
  // The model's modes in the order default, 2, 3, 4; only the default mode when it offers none.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The stored mode; 4 reads 3 unless the hard variant is wholly supported.
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

  // The text of a mode ("unknown" for none), localised.
  const char* ModeText(int32_t lMode);
};

class FilterTextEnhancedModeDlgC : public PelmoTagC<SDKTagLongC, TagMember::FilterTextEnhancedModeDlg> {
 public:
  // -1, then the model's modes in the order default, 3, 2 (the hard variant is not listed);
  // default -1. Built at the first request and kept by the setting.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // FilterTextEnhancedMode while FilterTextEnhancedEx is on, else -1.
  int32_t GetLong(int32_t index) override;
  // -1 (any negative value) turns text enhancement off and keeps the mode; a mode is selected and
  // text enhancement turned on.
  void SetLong(int32_t index, int32_t lValue) override;
  // "None" for -1, else FilterTextEnhancedMode's text of the mode.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

 private:
  std::vector<int32_t> m_Values;
};

class TextEnhanceBrightnessC : public PelmoTagC<SDKTagLongC, TagMember::TextEnhanceBrightness> {
 public:
  // While text enhancement is on: in modes 3 and 4 with a gamma, in modes 1 to 4 without.
  bool IsAvailable() override;
  // 1 .. 255, default 128 (the host's choice changes do not apply); disabled 128.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = kMiddle; }
  // Stored; a change clears the preset and the panel hears of Brightness.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
  // What the scanner receives: in mode 1 the level 1 .. 255 as 50 .. -50, else the level.
  int32_t GetScanValue();
  // The same of a level and a FilterTextEnhancedMode value.
  static int32_t ScanValueOf(int32_t lLevel, int32_t lMode);

  static constexpr int32_t kMiddle = 128;
};

class TextEnhanceContrastC : public PelmoTagC<SDKTagLongC, TagMember::TextEnhanceContrast> {
 public:
  // While text enhancement is on: in modes 3 and 4 with a gamma, in modes 2 to 4 without.
  bool IsAvailable() override;
  // 1 .. 255, default 128 (the host's choice changes do not apply); disabled 128.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = TextEnhanceBrightnessC::kMiddle; }
  // Stored; a change clears the preset and the panel hears of Contrast.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
  // What the scanner receives: the level.
  int32_t GetScanValue();
};

// FilterIncreaseThinLine (0x141A): thin-line thickening, offered where the model has it.
class FilterIncreaseThinLineC : public PelmoTagC<SDKTagLongC, TagMember::FilterIncreaseThinLine> {
 public:
  bool IsAvailable() override;
  // {0, 1}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

// TextEnhanceContrastExtended (no id; entered in the extended-tag table as 0x103): a face of
// TextEnhanceContrast, whose availability, choices and checks apply.
class TextEnhanceContrastExtendedC : public PelmoTagC<SDKTagLongC, TagMember::TextEnhanceContrastExtended> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

using FilterTextEnhancedExDrvC = PelmoTagDrvC<FilterTextEnhancedExC>;
using FilterTextEnhancedDrvC = PelmoTagDrvC<FilterTextEnhancedC>;
using FilterTextEnhancedModeDrvC = PelmoTagDrvC<FilterTextEnhancedModeC>;
using FilterTextEnhancedModeDlgDrvC = PelmoTagDrvC<FilterTextEnhancedModeDlgC>;
using TextEnhanceBrightnessDrvC = PelmoTagDrvC<TextEnhanceBrightnessC>;
using TextEnhanceContrastDrvC = PelmoTagDrvC<TextEnhanceContrastC>;
using FilterIncreaseThinLineDrvC = PelmoTagDrvC<FilterIncreaseThinLineC>;
using TextEnhanceContrastExtendedDrvC = PelmoTagDrvC<TextEnhanceContrastExtendedC>;
