// Colour drop-out and colour emphasis, kept per scan window, with their front and back faces, the
// custom colour and its range, and the enable tags of the custom-colour buttons:
//   - DropOut (0x582) and ColorEmphasis (0x71F): 0 none, 1 red, 2 green, 3 blue, 4 the custom
//     colour; in one window drop-out wins (ColorEmphasis reads 0 while DropOut is set).
//   - DropOutFront, DropOutBack, ColorEmphasisFront, ColorEmphasisBack (by name): read the first
//     front (back) window that the selected window stands for, set every front (back) window.
//   - DropOutRGB (0x764, 0x00BBGGRR) and DropOutRange (0x765, 6 to 358 in steps of 2): the custom
//     colour and its hue range, edited by the colour dialog.
//   - CustomDropoutDialogFrontEnabled, ...BackEnabled (by name): available while the side's drop-out
//     or emphasis is the custom colour; they only enable the dialogs' buttons.
// None of the drop-out and emphasis tags is available while the image is colour and a settings
// dialog is active.
#pragma once

#include <cstdint>

#include "driver/settings/BrightnessContrastTags.h"
#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace km::driver {

// The effect value of the custom colour.
inline constexpr int32_t kCustomColour = 4;
// DropOutRange's choice.
inline constexpr int32_t kDropOutRangeMinimum = 6;
inline constexpr int32_t kDropOutRangeMaximum = 358;
inline constexpr int32_t kDropOutRangeStep = 2;
inline constexpr int32_t kDropOutRangeDefault = 40;

// The image is colour while a settings dialog is active: the colour tags are not offered then.
bool ColourDialogBlocks(PelmoTagDriverC& driver);

}  // namespace km::driver

class ColorEmphasisC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::ColorEmphasis> {
 public:
  // An emphasis colour is offered (and the colour dialog does not block it).
  bool IsAvailable() override;
  // 0, then 1, 2, 3 and 4 as the model offers red, green, blue and the custom colour.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // 0 while DropOut is set at the index; else the stored value.
  int32_t GetLong(int32_t index) override;
  // Stores; a change of the value read clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }

 private:
  // The values of the list, written at each build: 0 and the four colours at most.
  MemberChoiceArray m_choice{8, KM_MEMBER_ARRAY_DELETE("DropOutSettings", "m_choice")};
};

class DropOutC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::DropOut> {
 public:
  // Drop-out on the selected window's side (front for window 0 and above).
  bool IsAvailable() override;
  // {0} without drop-out on the side; 0 to 3, and 4 with the custom colour.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

// The common part of the four faces: Common's value in the first window of the side that the
// selected window stands for, and a set of every window of the side (the selected one only while
// a window is selected).
template <TagMember M, TagMember Common, int32_t Side>
class ColourFaceC : public PelmoTagC<SDKTagLongC, M> {
 public:
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

// The drop-out faces: the side's drop-out capability alone.
template <TagMember M, int32_t Side>
class DropOutFaceC : public ColourFaceC<M, TagMember::DropOut, Side> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

// A face that is its common tag's in all but its value: the common tag's availability, choice,
// texts and disabled value, through its member class.
template <TagMember M, TagMember Common, int32_t Side>
class CommonFaceC : public ColourFaceC<M, Common, Side> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void GetDisabledValue(SDKLongC& value) override;
};

class DropOutFrontC : public DropOutFaceC<TagMember::DropOutFront, PELMO_SIDE_FRONT> {};
class DropOutBackC : public DropOutFaceC<TagMember::DropOutBack, PELMO_SIDE_BACK> {};
class ColorEmphasisFrontC
    : public CommonFaceC<TagMember::ColorEmphasisFront, TagMember::ColorEmphasis, PELMO_SIDE_FRONT> {};
class ColorEmphasisBackC : public CommonFaceC<TagMember::ColorEmphasisBack, TagMember::ColorEmphasis, PELMO_SIDE_BACK> {};

class DropOutRGBC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::DropOutRGB> {
 public:
  // The model offers the custom drop-out colour.
  bool IsAvailable() override;
  // Any value, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class DropOutRangeC : public PelmoTagC<PerWindowBaseC<SDKTagLongC>, TagMember::DropOutRange> {
 public:
  // The model offers a custom drop-out or emphasis colour.
  bool IsAvailable() override;
  // 6 to 358 in steps of 2, default 40, free of the host's changes.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

// The enable tags of the custom-colour buttons: available while the side's drop-out or emphasis
// face reads the custom colour; the list 0, 1.
template <TagMember M, TagMember DropOutFace, TagMember EmphasisFace>
class CustomDropoutDialogEnabledC : public PelmoTagC<SDKTagLongC, M> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

class CustomDropoutDialogFrontEnabledC
    : public CustomDropoutDialogEnabledC<TagMember::CustomDropoutDialogFrontEnabled, TagMember::DropOutFront,
                                         TagMember::ColorEmphasisFront> {};
class CustomDropoutDialogBackEnabledC
    : public CustomDropoutDialogEnabledC<TagMember::CustomDropoutDialogBackEnabled, TagMember::DropOutBack,
                                         TagMember::ColorEmphasisBack> {};

using ColorEmphasisDrvC = PelmoTagDrvC<ColorEmphasisC>;
using ColorEmphasisFrontDrvC = PelmoTagDrvC<ColorEmphasisFrontC>;
using ColorEmphasisBackDrvC = PelmoTagDrvC<ColorEmphasisBackC>;
using DropOutDrvC = PelmoTagDrvC<DropOutC>;
using DropOutFrontDrvC = PelmoTagDrvC<DropOutFrontC>;
using DropOutBackDrvC = PelmoTagDrvC<DropOutBackC>;
using DropOutRGBDrvC = PelmoTagDrvC<DropOutRGBC>;
using DropOutRangeDrvC = PelmoTagDrvC<DropOutRangeC>;
using CustomDropoutDialogFrontEnabledDrvC = PelmoTagDrvC<CustomDropoutDialogFrontEnabledC>;
using CustomDropoutDialogBackEnabledDrvC = PelmoTagDrvC<CustomDropoutDialogBackEnabledC>;
