// The image mode as the dialogs show it, and the automatic colour detection (ACD).
//
// ModeEx (by name) is one value over the settings that drive the scan: SamplesPerPixel,
// BitsPerSample, Dither, the text enhancement (FilterTextEnhancedEx, FilterTextEnhancedMode), the
// smoothing (FilterEnhancedColorInternal), the window counts and DetectPageType:
//   bits 0, 1    grey and colour smoothing
//   bits 4-7     the halftone: 0 the first
//   bits 8-11    a text variant: the model's default text enhancement, Advanced Text Enhancement II,
//                Hard Advanced Text Enhancement II, Hi-Speed Text Enhancement
//   bits 16-19   bits per sample
//   bits 20-23   samples per pixel
//   bit 28       automatic colour detection: two windows a side, a colour window (1, -1) and a
//                black-and-white window (2, -2), both detecting the page type
// A variant bit counts only while the model has its capability. Setting ModeEx sets the others;
// reading it rebuilds it from them. ACDBinaryMode, ACDBrightness and ACDContrast show the
// settings of ACD's black-and-white windows.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"

// ModeEx values.
inline constexpr uint32_t kModeExGraySmoothing = 0x1;
inline constexpr uint32_t kModeExColorSmoothing = 0x2;
inline constexpr uint32_t kModeExTextDefault = 0x100;
inline constexpr uint32_t kModeExTextAte2 = 0x200;
inline constexpr uint32_t kModeExTextHard = 0x400;
inline constexpr uint32_t kModeExTextHiSpeed = 0x800;
inline constexpr uint32_t kModeExAutoColor = 0x10000000;
inline constexpr uint32_t kModeExBitonal = 0x110000;
inline constexpr uint32_t kModeExGrey = 0x180000;
inline constexpr uint32_t kModeExColour = 0x380000;

// The image kind of the selected window's settings (the kit's image-type test reads the common
// window): SDK_IMAGE_BITONAL, _GREY or _COLOUR.
int32_t SelectedWindowImageKind(PelmoTagDriverC& driver);

class ModeExC : public PelmoTagC<SDKTagLongC, TagMember::ModeEx> {
 public:
  // Not while a settings dialog shows and DisableTags has bit 0x1.
  bool IsAvailable() override;
  // ACD, the halftones and the text variants, grey and its smoothing, colour and its smoothing,
  // as the model offers them and ModeLimit and the dialog's request flags leave them; the
  // default is the first mode after ACD.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The value being set while a set runs; else rebuilt from the settings of the selected window.
  int32_t GetLong(int32_t index) override;
  // Sets the settings the value stands for, with the scan panel's notices held back until the
  // end (then Brightness and Contrast are told), and recomputes the side state. A set reached
  // from inside a set only recomputes the side state. The flag and the panel notices are put
  // back on every exit.
  void SetLong(int32_t index, int32_t lValue) override;
  // "Auto Color Detection", a text variant's or halftone's name, a smoothing mode's name, or
  // Mode's text of the format.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }

  // The name of a ModeEx value.
  const char* ModeExText(int32_t lValue);

 private:
  std::atomic<bool> m_bSetting{false};
  int32_t m_lSetting = 0;
  std::string m_Text;
  MemberChoiceArray m_pModeEx{20, "ModeEx(59) : delete [] m_pModeEx"};  // the choice's values
};

class ACDBinaryModeC : public PelmoTagC<SDKTagLongC, TagMember::ACDBinaryMode> {
 public:
  // Without page-type detection in the selected window; else while none of the windows in use
  // scans grey (one sample of more than one bit).
  bool IsAvailable() override;
  // The halftones, then the default and Advanced II text variants as the model has them.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The mode of window 2: 0 when it is not black and white.
  int32_t GetLong(int32_t index) override;
  // The halftone and text variant of the value into window 2 and then -2 (where they are black
  // and white); nothing of its own is stored.
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }

 private:
  std::string m_Text;
};

// ACDBrightness and ACDContrast: TextEnhanceBrightness and TextEnhanceContrast of window 2; a set
// goes to window 2 and then -2.
class ACDBrightnessC : public PelmoTagC<SDKTagLongC, TagMember::ACDBrightness> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

class ACDContrastC : public PelmoTagC<SDKTagLongC, TagMember::ACDContrast> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
};

using ModeExDrvC = PelmoTagDrvC<ModeExC>;
using ACDBinaryModeDrvC = PelmoTagDrvC<ACDBinaryModeC>;
using ACDBrightnessDrvC = PelmoTagDrvC<ACDBrightnessC>;
using ACDContrastDrvC = PelmoTagDrvC<ACDContrastC>;
