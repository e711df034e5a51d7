// The colour effect as the dialogs show it: one value per scan window over the three effect tags,
// DropOut, ColorEmphasis and EmbossEnhance (0x75E), of which at most one is in force. A value is
// (effect value << 16) | the effect tag's id, 0 for none: 0x20582 drops green out, 0x1071F
// emphasises red, 0x1075E embosses. ColorEffectFront and ColorEffectBack are its side faces (the
// dialogs' two combo boxes), ColorEffectTitle the group's label. Choosing the custom colour while
// a settings dialog runs opens the colour dialog for the window first.
#pragma once

#include <cstdint>
#include <string>

#include "driver/settings/BrightnessContrastTags.h"
#include "driver/settings/DropOutSettings.h"
#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace km::driver {

inline constexpr uint16_t kEffectDropOut = 0x582;
inline constexpr uint16_t kEffectColorEmphasis = 0x71F;
inline constexpr uint16_t kEffectEmboss = 0x75E;

// The combined value of an effect tag's value.
constexpr int32_t ColorEffectValue(int32_t lEffect, uint16_t wTagID) {
  return static_cast<int32_t>((static_cast<uint32_t>(lEffect) << 16) + wTagID);
}

}  // namespace km::driver

class ColorEffectC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::ColorEffect> {
 public:
  // Not while the colour dialog blocks the colour tags or a settings dialog shows with
  // DisableTags bit 0x4.
  bool IsAvailable() override;
  // 0, then each value but the disabled one of each available effect tag, in the order DropOut,
  // ColorEmphasis, EmbossEnhance.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The effect in force in the selected window: drop-out, else emphasis, else emboss, else 0.
  int32_t GetLong(int32_t index) override;
  // SetEffect; a refused colour dialog changes nothing.
  void SetLong(int32_t, int32_t lValue) override { SetEffect(lValue); }
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }

  // Switches the value's effect on and the other two off, in every index of the selected window
  // (every window from the common one): drop-out or emphasis to the value, emboss to 1. The
  // custom colour, asked for while a settings dialog runs in window -1, 0 or 1, opens the colour
  // dialog first and takes its colour and range into DropOutRGB and DropOutRange. Answers 0, or
  // the dialog's error code, in which case nothing changed.
  int32_t SetEffect(int32_t lValue);

  // The English text of a combined value.
  static const char* EffectText(int32_t lValue);

 private:
  // The values of the list, written at each build. Room for the model's sixteen: its four
  // drop-out and four emphasis colours and the emboss value with 0 fill ten.
  MemberChoiceArray m_pChoiceItemList{16, "EnhancedColor(19) : delete [] m_pChoiceItemList"};
};

class ColorEffectFrontC
    : public CommonFaceC<TagMember::ColorEffectFront, TagMember::ColorEffect, PELMO_SIDE_FRONT> {};
class ColorEffectBackC : public CommonFaceC<TagMember::ColorEffectBack, TagMember::ColorEffect, PELMO_SIDE_BACK> {};

// The label of the colour-effect group: the one value 0, "Drop-out color".
class ColorEffectTitleC : public PelmoTagC<SDKTagLongC, TagMember::ColorEffectTitle> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class EmbossEnhanceC : public PelmoTagC<SDKTagLongC, TagMember::EmbossEnhance> {
 public:
  // Both while the model embosses.
  bool IsPublic() override;
  bool IsAvailable() override;
  // 0, 1; the default the model's record gives (kept from the first list built in the process).
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The model's record's value.
  void GetDisabledValue(SDKLongC& value) override;
};

using ColorEffectDrvC = PelmoTagDrvC<ColorEffectC>;
using ColorEffectFrontDrvC = PelmoTagDrvC<ColorEffectFrontC>;
using ColorEffectBackDrvC = PelmoTagDrvC<ColorEffectBackC>;
using ColorEffectTitleDrvC = PelmoTagDrvC<ColorEffectTitleC>;
using EmbossEnhanceDrvC = PelmoTagDrvC<EmbossEnhanceC>;
