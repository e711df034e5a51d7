// The model's brightness and contrast settings.
//
// Per side the dialogs show BrightnessFront/BrightnessBack and ContrastFront/ContrastBack over
// the side's automatic and manual copies, and ContrastUser over ContrastAutoUser and
// ContrastManualUser:
//   - BrightnessFront/Back: -3 is automatic, -2, -1 and 0 stand for the levels of definitions
//     4001, 4002 and 4003; ContrastFront/Back and ContrastUser: 0 is automatic.
//   - The front's and the user's faces offer, and are available, as the host's Brightness or
//     Contrast is; the back's own tags only while BrightnessBackEnabled / ContrastBackEnabled is
//     on, showing the front's values meanwhile. Their value texts say "Auto" while the side has
//     no manual level to show.
// A change of a side's value clears the selected preset; the front's and the user's switches
// and levels also tell the scan panel (of Brightness or Contrast). The floating panel hides all
// of them on its kinds 2 and 8.
//
// Behind the host's Brightness (0x502) and Contrast (0x501) stand the automatic and manual tags
// of the selected window (BrightnessAuto/BrightnessManual, ContrastAuto/ContrastManual); a set in
// window 1 or -1 is copied into the side's tags. The brightness settings go to the scanner's
// operation panel: automatic brightness (item 4), the AE level (0x800, AEAdjustment) and the
// manual level as the panel counts it (0x400).
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/BrightnessTags.h"

// A side's brightness as one value: -3 while its automatic switch is on, else its manual level.
class BrightnessFrontC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessFront> {
 public:
  // Availability, choices and disabled value of Brightness.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  // The kit's text while BrightnessManual and BrightnessManualFront are available, else "Auto".
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class BrightnessBackC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessBack> {
 public:
  // While the back has its own brightness; Brightness's choices; BrightnessFront's value while
  // not available.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  // BrightnessFront's text while the back follows the front, else the front's rule with
  // BrightnessManualBack.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class BrightnessManualBackC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessManualBack> {
 public:
  // While the back has its own brightness, with BrightnessManual's choices.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // TextEnhanceBrightness while FilterTextEnhanced is on, else BrightnessManualFront.
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// The front side's own automatic switch and manual level: choices, disabled value and
// availability are those of the common BrightnessAuto / BrightnessManual; a change clears the
// preset and tells the panel of Brightness.
class BrightnessManualFrontC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessManualFront> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_BRIGHTNESS}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class BrightnessAutoFrontC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessAutoFront> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_BRIGHTNESS}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// The back side's automatic switch: available while the back has its own brightness, the
// common BrightnessAuto's choices, BrightnessAutoFront's value while unavailable.
class BrightnessAutoBackC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessAutoBack> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// The front side's own contrast switch and level, as the brightness ones over ContrastAuto /
// ContrastManual; a change tells the panel of Contrast.
class ContrastManualFrontC : public PelmoTagC<SDKTagLongC, TagMember::ContrastManualFront> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_CONTRAST}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class ContrastAutoFrontC : public PelmoTagC<SDKTagLongC, TagMember::ContrastAutoFront> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_CONTRAST}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// The back side's contrast switch: available while the back has its own contrast, the common
// ContrastAuto's choices, ContrastAutoFront's value while unavailable.
class ContrastAutoBackC : public PelmoTagC<SDKTagLongC, TagMember::ContrastAutoBack> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// A side's contrast as one value: 0 while its automatic switch is on, else its manual level.
class ContrastFrontC : public PelmoTagC<SDKTagLongC, TagMember::ContrastFront> {
 public:
  // Availability, choices and disabled value of Contrast.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  // The kit's text while ContrastManual and ContrastManualFront are available, else "Auto".
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class ContrastBackC : public PelmoTagC<SDKTagLongC, TagMember::ContrastBack> {
 public:
  // While the back has its own contrast; Contrast's choices; ContrastFront's value while not
  // available.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  // ContrastUser's text while the back follows the front, else the front's rule with
  // ContrastManualBack.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class ContrastManualBackC : public PelmoTagC<SDKTagLongC, TagMember::ContrastManualBack> {
 public:
  // While the back has its own contrast, with ContrastManual's choices; ContrastManualFront's
  // value while not available.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// The user's contrast switch and level: their own choices, which the host's changes of choices
// do not touch; a change tells the panel of Contrast.
class ContrastAutoUserC : public PelmoTagC<SDKTagLongC, TagMember::ContrastAutoUser> {
 public:
  // Available as ContrastAuto is; {0, 1}, default 0; disabled 1.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 1; }
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_CONTRAST}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class ContrastManualUserC : public PelmoTagC<SDKTagLongC, TagMember::ContrastManualUser> {
 public:
  // Available as ContrastManual is; 1 .. L, the kit's contrast levels (definition 4100, else
  // 255), with the middle level (L + 1) / 2 as default and disabled value.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_CONTRAST}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class ContrastUserC : public PelmoTagC<SDKTagLongC, TagMember::ContrastUser> {
 public:
  // Availability, choices and disabled value of Contrast.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  // 0 (automatic) while definition 4101 is set and ContrastAutoUser is on, else
  // ContrastManualUser; the index is not used.
  int32_t GetLong(int32_t index) override;
  // 0 switches ContrastAutoUser on; any other value switches it off and is the manual level; in
  // every index, each through its own change hook.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify(); }
  // The kit's text while the value is a level, else "Auto".
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

// A text localised, the text itself where there is no translation.
const char* LocalisedText(PelmoTagDriverC& driver, const char* pszText);
// The image settings are bitonal.
bool IsBitonalSetting(PelmoTagDriverC& driver);

// The position of Dither's text among its own choices (0: no dithering); -1 when it is none of
// them or the choice is no list of texts.
int32_t DitherChoicePosition(SDKTagBaseC& dither);

// A kit base kept per scan window: Window is its one index tag, so each window holds its own
// value and a set with the common window selected reaches every window.
template <class Base>
class PerWindowBaseC : public Base {
 public:
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override {
    iCount = 1;
    return m_WindowIndex;
  }

 private:
  SDKIndexTagPair m_WindowIndex[1] = {{nullptr, "Window"}};
};

class BrightnessC : public PelmoTagC<PerWindowBaseC<BrightnessBaseC>, TagMember::Brightness> {
 public:
  // The kit's view (-3 while BrightnessAuto is 1, else BrightnessManual), traced with the
  // selected window while the driver log is on.
  int32_t GetLong(int32_t index) override;
  // The kit's text while BrightnessManual is available, else the localised "Auto".
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  // Through the kit's view; a change of the value read clears the preset and tells the panel.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_BRIGHTNESS}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class BrightnessAutoC : public PelmoTagC<PerWindowBaseC<BrightnessAutoBaseC>, TagMember::BrightnessAuto> {
 public:
  // By the image kind: the model's automatic-brightness record of that kind (bitonal through
  // FilterAsc when the model works so); never when the kit rules automatic out.
  bool IsAvailable() override;
  // The record's range and default while the kind supports it, else the single value 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stored, copied into the side's BrightnessAutoFront/Back for window 1/-1, the controls
  // refreshed where the model asks it, then the panel told.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
  // Off while not offered.
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
  // Automatic brightness on: the scanner's AE on and its level; off: AE off, then the manual
  // level as the panel counts it. The scanner's errors are not passed on.
  void SendBrightnessToScanner();
};

class BrightnessManualC : public PelmoTagC<PerWindowBaseC<BrightnessManualBaseC>, TagMember::BrightnessManual> {
 public:
  // Not while Gamma is on; else while BrightnessAuto is not 1.
  bool IsAvailable() override;
  // A back window shows BrightnessManualBack while the back has its own brightness.
  int32_t GetLong(int32_t index) override;
  // Stored (the presets -2, -1, 0 as their levels), copied into the side's manual tag, the new
  // panel level sent when it differs from the old one. A set reached from inside a set (through
  // the tags or the panel it tells, or from another thread) is refused.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  void AfterChange(int32_t lBefore);

  // Set while a set runs, taken by exchange: a set from another thread of this driver is refused
  // too. Each driver keeps its own: shared by the process, one driver's set would refuse another
  // driver's, made at the same time on another host thread.
  std::atomic<bool> m_bSetting{false};
};

class ContrastC : public PelmoTagC<PerWindowBaseC<ContrastBaseC>, TagMember::Contrast> {
 public:
  bool IsAvailable() override { return true; }
  // Through the kit's view; a change of the value read clears the preset and tells the panel.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue, {TAG_CONTRAST}); }
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
  // The value text is the kit's: "Auto" while the value reads 0 (automatic contrast), else the
  // number; not "Auto" whenever ContrastManual is unavailable, as Brightness's text is. Wherever
  // the model offers automatic contrast the two agree (ContrastAuto then reads 1 and the value
  // 0); they differ only for a host that took automatic contrast away, where ContrastManual's
  // fixed level is the value the host reads and "Auto" would name a value it cannot have.
};

class ContrastAutoC : public PelmoTagC<PerWindowBaseC<ContrastAutoBaseC>, TagMember::ContrastAuto> {
 public:
  // Only 0 while ContrastManual is available, only 1 otherwise.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Window 0 and 1 also set ContrastAutoUser.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class ContrastManualC : public PelmoTagC<PerWindowBaseC<ContrastManualBaseC>, TagMember::ContrastManual> {
 public:
  // Always when the host's profile says so; else not while Gamma is on, nor when the model
  // defines no contrast for the image kind; for bitonal output as the model allows it with text
  // enhancement, without and with dithering (never through FilterAsc).
  bool IsAvailable() override;
  // Window 0 and 1 also set ContrastManualUser.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override { RestoreValueAndNotify({TAG_CONTRAST}); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

class AEAdjustmentC : public PelmoTagC<SDKTagLongC, TagMember::AEAdjustment> {
 public:
  // Stored and, while the scanner does automatic brightness, sent as the AE level.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  // While automatic brightness is on; the private record's range, and its default, which is also
  // the value while automatic brightness is off.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  void AfterChange(int32_t lBefore);
};

class BrightnessBackEnabledC : public PelmoTagC<SDKTagLongC, TagMember::BrightnessBackEnabled> {
 public:
  // Not during a prescan; else while the model lets the back have its own brightness, automatic
  // brightness (or its filters) is off and Gamma is off. A test reached from inside itself
  // answers the running test's answer so far: available until it has found a reason against.
  bool IsAvailable() override;
  // {0 the back follows the front, 1 the back has its own}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  // The running test and its answer so far. Each driver keeps its own, so two drivers never
  // answer for each other nor race on them.
  bool m_bTesting = false;
  bool m_bAnswer = true;
};

class ContrastBackEnabledC : public PelmoTagC<SDKTagLongC, TagMember::ContrastBackEnabled> {
 public:
  // While the model lets the back have its own contrast, no prescan runs and ContrastManual is
  // available.
  bool IsAvailable() override;
  // {0 the back follows the front, 1 the back has its own}, default 0; disabled 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }
};

using BrightnessDrvC = PelmoTagDrvC<BrightnessC>;
using BrightnessAutoDrvC = PelmoTagDrvC<BrightnessAutoC>;
using BrightnessManualDrvC = PelmoTagDrvC<BrightnessManualC>;
using ContrastDrvC = PelmoTagDrvC<ContrastC>;
using ContrastAutoDrvC = PelmoTagDrvC<ContrastAutoC>;
using ContrastManualDrvC = PelmoTagDrvC<ContrastManualC>;
using AEAdjustmentDrvC = PelmoTagDrvC<AEAdjustmentC>;
using BrightnessBackEnabledDrvC = PelmoTagDrvC<BrightnessBackEnabledC>;
using ContrastBackEnabledDrvC = PelmoTagDrvC<ContrastBackEnabledC>;
using BrightnessManualFrontDrvC = PelmoTagDrvC<BrightnessManualFrontC>;
using BrightnessAutoFrontDrvC = PelmoTagDrvC<BrightnessAutoFrontC>;
using BrightnessAutoBackDrvC = PelmoTagDrvC<BrightnessAutoBackC>;
using ContrastManualFrontDrvC = PelmoTagDrvC<ContrastManualFrontC>;
using ContrastAutoFrontDrvC = PelmoTagDrvC<ContrastAutoFrontC>;
using ContrastAutoBackDrvC = PelmoTagDrvC<ContrastAutoBackC>;
using BrightnessFrontDrvC = PelmoTagDrvC<BrightnessFrontC>;
using BrightnessBackDrvC = PelmoTagDrvC<BrightnessBackC>;
using BrightnessManualBackDrvC = PelmoTagDrvC<BrightnessManualBackC>;
using ContrastFrontDrvC = PelmoTagDrvC<ContrastFrontC>;
using ContrastBackDrvC = PelmoTagDrvC<ContrastBackC>;
using ContrastManualBackDrvC = PelmoTagDrvC<ContrastManualBackC>;
using ContrastAutoUserDrvC = PelmoTagDrvC<ContrastAutoUserC>;
using ContrastManualUserDrvC = PelmoTagDrvC<ContrastManualUserC>;
using ContrastUserDrvC = PelmoTagDrvC<ContrastUserC>;
