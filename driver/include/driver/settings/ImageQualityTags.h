// The model's image-quality settings beside text enhancement.
//   - TagMoireRemove (0x105D): 1 none, 2 high-speed, 3 high-quality moire reduction; at exactly
//     300 dpi only 1 and 3, save in the More settings dialog.
//   - TagImageQuality (0x1281): 0 speed, 1 image-quality priority; forced to 1 when another
//     window scans at 400 dpi or more.
//   - TransparentAndGroundColorRemoveEnable (0x77E) and TransparentAndGroundColorRemoveManual
//     (0x77F): bleed-through prevention and background removal, and its level 1 .. 7.
//   - TransparencyType (0x1280): a TWAIN host's switch, offered for bitonal images or with
//     automatic colour detection.
// The resolutions the rules compare are the working resolutions: the current window's while
// both sides scan with one setting, else the highest over every window.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class TagMoireRemoveC : public PelmoTagC<SDKTagLongC, TagMember::TagMoireRemove> {
 public:
  // Not without the model's moire reduction; always in the More settings dialog; not for a
  // bitonal Hi-Speed text enhancement nor with FilterAsc on; else while either working
  // resolution is within the model's limit (300 dpi).
  bool IsAvailable() override;
  // {1, 2, 3}; {1, 3} at exactly 300 dpi outside the More settings dialog; default 1; disabled 1.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 1; }
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class TagImageQualityC : public PelmoTagC<SDKTagLongC, TagMember::TagImageQuality> {
 public:
  // Not without the model's image-quality switch; always in the More settings dialog; else
  // while either working resolution is 400 dpi or more.
  bool IsAvailable() override;
  // 1 with the switch while moire reduction is high quality, else 0.
  void GetDisabledValue(SDKLongC& value) override;
  // {0, 1}; only {1} while the sides scan apart and a window reaches 400 dpi.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The stored value; 1 while the sides scan apart and a window reaches 400 dpi.
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class TransparentAndGroundColorRemoveEnableC
    : public PelmoTagC<SDKTagLongC, TagMember::TransparentAndGroundColorRemoveEnable> {
 public:
  // Not without the model's removal, nor for bitonal text enhancement, nor while a page loads or
  // a batch runs with sides that scan apart, nor while the host disabled group 0x20; with
  // automatic colour detection not when its black-and-white window (2) uses text enhancement
  // with the second halftone on a model with text-enhancement modes.
  bool IsAvailable() override;
  // {0, 1}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class TransparentAndGroundColorRemoveManualC
    : public PelmoTagC<SDKTagLongC, TagMember::TransparentAndGroundColorRemoveManual> {
 public:
  // While the removal is on.
  bool IsAvailable() override;
  // 1 .. 7, default 4; disabled 4.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = kDefaultLevel; }
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  // The value in decimal through the localised "%d", with the locale's decimal separator. Valid
  // until the next text of this setting.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

  static constexpr int32_t kDefaultLevel = 4;

 private:
  // The text handed out, per tag rather than one buffer for the process: another driver's (or
  // thread's) text would overwrite it while its caller reads it.
  std::string m_Text;
};

class TransparencyTypeC : public PelmoTagC<SDKTagLongC, TagMember::TransparencyType> {
 public:
  // For a TWAIN host: bitonal settings, or automatic colour detection on.
  bool IsAvailable() override;
  // {0, 1}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
};

using TagMoireRemoveDrvC = PelmoTagDrvC<TagMoireRemoveC>;
using TagImageQualityDrvC = PelmoTagDrvC<TagImageQualityC>;
using TransparentAndGroundColorRemoveEnableDrvC = PelmoTagDrvC<TransparentAndGroundColorRemoveEnableC>;
using TransparentAndGroundColorRemoveManualDrvC = PelmoTagDrvC<TransparentAndGroundColorRemoveManualC>;
using TransparencyTypeDrvC = PelmoTagDrvC<TransparencyTypeC>;
