// Colour drop-out and colour emphasis per scan window, their side faces, the custom colour and its
// range, and the enable tags of the custom-colour buttons.
#include "driver/settings/DropOutSettings.h"

#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKStandardValues.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKTagSelectorC.h"

namespace {

// Offers colour drop-out and colour emphasis according to what the settings record supports. The
// common tags work on the current scan window, where a number of 0 or more means the front and a
// negative one the back. The face tags pass their reads and writes on to the common tag for a
// window of their side. Drop-out takes precedence: while it is non-zero, emphasis reads as 0. A
// face set to the custom colour enables that side's dialog button, and the dialog's result lands
// in DropOutRGB and DropOutRange.
constexpr SDKLongC kDropOutNone[] = {0};
constexpr SDKLongC kDropOutColours[] = {0, 1, 2, 3};
constexpr SDKLongC kDropOutColoursCustom[] = {0, 1, 2, 3, 4};
constexpr SDKLongC kDropOutEnableValues[] = {0, 1};

const DriverPrivateData* DropOutRecord(PelmoTagDriverC& driver) { return driver.SettingsRecord(); }

// Answers false without a record, which callers rely on instead of testing the pointer themselves.
bool DropOutOnSide(PelmoTagDriverC& driver, bool bFront) {
  const DriverPrivateData* pRecord = DropOutRecord(driver);
  if (!pRecord) return false;
  return bFront ? pRecord->DropOutFrontSupported() : pRecord->DropOutBackSupported();
}

// The drop-out list of a side.
void DropOutChoiceOfSide(PelmoTagDriverC& driver, bool bFront, SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = DropOutRecord(driver);
  // This test must stay first: it also covers a null record, so the next branch can read pRecord
  // unchecked. An unsupported side still gets a list, holding just 0.
  if (!DropOutOnSide(driver, bFront)) {
    SetConstantList(holder, kDropOutNone, 0, nullptr);
  } else if (pRecord->DropOutCustomSupported()) {
    SetConstantList(holder, kDropOutColoursCustom, 0, nullptr);
  } else {
    SetConstantList(holder, kDropOutColours, 0, nullptr);
  }
}

const char* DropOutText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "None";
    case 1: return "Red";
    case 2: return "Green";
    case 3: return "Blue";
    case km::driver::kCustomColour: return "Custom";
    default: return "unknown";
  }
}

const char* ColorEmphasisText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "None";
    case 1: return "Red Enhance";
    case 2: return "Green Enhance";
    case 3: return "Blue Enhance";
    case km::driver::kCustomColour: return "Custom";
    default: return "unknown";
  }
}

// The cast is unchecked, so member must name a tag derived from SDKTagLongC; here it comes from
// the template arguments at the end of the face section.
SDKTagLongC& CommonTag(PelmoTagDriverC& driver, TagMember member) {
  return static_cast<SDKTagLongC&>(driver.Tags().Member(member));
}

}  // namespace

// Both conditions must hold: a colour image type alone, or an active set dialog alone, blocks
// nothing.
bool km::driver::ColourDialogBlocks(PelmoTagDriverC& driver) {
  return driver.KitBase().CheckImageType(SDK_IMAGE_COLOUR) && driver.IsSetDialogActive();
}

// ---- ColorEmphasis ----

bool ColorEmphasisC::IsAvailable() {
  if (km::driver::ColourDialogBlocks(Driver())) return false;
  const DriverPrivateData* pRecord = DropOutRecord(Driver());
  // One of the three fixed colours is required; support for the custom colour alone does not make
  // emphasis available.
  return pRecord && (pRecord->ColorEmphasisSupported(1) || pRecord->ColorEmphasisSupported(2) ||
                     pRecord->ColorEmphasisSupported(3));
}

void ColorEmphasisC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = DropOutRecord(Driver());
  // Starting with 0 keeps the list from being empty and the default 0 valid. A record that
  // supports 1, 3 and custom gives 0, 1, 3, kCustomColour.
  std::vector<int32_t> values{0};
  if (pRecord) {
    for (int32_t lColour = 1; lColour <= 3; ++lColour) {
      if (pRecord->ColorEmphasisSupported(lColour)) values.push_back(lColour);
    }
    if (pRecord->ColorEmphasisCustomSupported()) values.push_back(km::driver::kCustomColour);
  }
  m_choice.Build(holder, values, 0, nullptr);
}

const char* ColorEmphasisC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, ColorEmphasisText, Driver());
}

int32_t ColorEmphasisC::GetLong(int32_t index) {
  // Only the answer is masked; the stored emphasis is left alone and shows again once drop-out is
  // back to 0.
  if (Driver().Tags().DropOut.GetLong(index) != 0) return 0;
  return SDKTagLongC::GetLong(index);
}

// ---- DropOut ----

bool DropOutC::IsAvailable() {
  if (km::driver::ColourDialogBlocks(Driver())) return false;
  // Window 0 counts as front. GetChoice uses the same test, so availability and list speak of the
  // same side.
  return DropOutOnSide(Driver(), Driver().Tags().Window.GetLong(0) >= 0);
}

void DropOutC::GetChoice(SDKChoiceHolderC& holder) {
  DropOutChoiceOfSide(Driver(), Driver().Tags().Window.GetLong(0) >= 0, holder);
}

const char* DropOutC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, DropOutText, Driver());
}

// ---- The faces ----

template <TagMember M, TagMember Common, int32_t Side>
int32_t ColourFaceC<M, Common, Side>::GetLong(int32_t index) {
  SDKTagLongC& common = CommonTag(this->Driver(), Common);
  SDKDriverC& model = this->Driver().ModelDriver();
  const int32_t lWindow = Side == PELMO_SIDE_FRONT ? model.FrontWindowIndex(common) : model.BackWindowIndex(common);
  // 0 means there is no particular window to select, so the common tag is read as it stands; any
  // other index, negative ones included, is selected for this one read.
  if (lWindow == 0) return common.GetLong(index);
  return common.SelectWindow(lWindow).GetLongAt(index);
}

template <TagMember M, TagMember Common, int32_t Side>
void ColourFaceC<M, Common, Side>::SetLong(int32_t index, int32_t lValue) {
  // Unlike the read, which picks one window, the write hands over the side, and
  // TagApplyToWindowsLong works out where the value goes.
  this->Driver().TagApplyToWindowsLong(CommonTag(this->Driver(), Common), index, lValue, Side);
}

template <TagMember M, int32_t Side>
bool DropOutFaceC<M, Side>::IsAvailable() {
  if (km::driver::ColourDialogBlocks(this->Driver())) return false;
  // The side is fixed by the template argument, so a face's answer does not change with the
  // current window as that of DropOut does.
  return DropOutOnSide(this->Driver(), Side == PELMO_SIDE_FRONT);
}

template <TagMember M, int32_t Side>
void DropOutFaceC<M, Side>::GetChoice(SDKChoiceHolderC& holder) {
  DropOutChoiceOfSide(this->Driver(), Side == PELMO_SIDE_FRONT, holder);
}

template <TagMember M, int32_t Side>
const char* DropOutFaceC<M, Side>::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, DropOutText, this->Driver());
}

template <TagMember M, TagMember Common, int32_t Side>
bool CommonFaceC<M, Common, Side>::IsAvailable() {
  // Asking the common tag carries its conditions over: the emphasis faces vanish with
  // ColorEmphasis when the colour dialog rule blocks it.
  return CommonTag(this->Driver(), Common).IsAvailable();
}

template <TagMember M, TagMember Common, int32_t Side>
void CommonFaceC<M, Common, Side>::GetChoice(SDKChoiceHolderC& holder) {
  // The common tag fills the holder itself, so a face cannot offer a value that its common tag
  // lacks.
  CommonTag(this->Driver(), Common).GetChoice(holder);
}

template <TagMember M, TagMember Common, int32_t Side>
const char* CommonFaceC<M, Common, Side>::GetChoiceText(int32_t n, uint32_t dwMask) {
  return CommonTag(this->Driver(), Common).GetChoiceText(n, dwMask);
}

template <TagMember M, TagMember Common, int32_t Side>
void CommonFaceC<M, Common, Side>::GetDisabledValue(SDKLongC& value) {
  CommonTag(this->Driver(), Common).GetDisabledValue(value);
}

// Each face needs two lines: ColourFaceC for its value, and either DropOutFaceC or CommonFaceC for
// its availability and choice. With one missing, those methods are not instantiated here.
template class ColourFaceC<TagMember::DropOutFront, TagMember::DropOut, PELMO_SIDE_FRONT>;
template class ColourFaceC<TagMember::DropOutBack, TagMember::DropOut, PELMO_SIDE_BACK>;
template class ColourFaceC<TagMember::ColorEmphasisFront, TagMember::ColorEmphasis, PELMO_SIDE_FRONT>;
template class ColourFaceC<TagMember::ColorEmphasisBack, TagMember::ColorEmphasis, PELMO_SIDE_BACK>;
template class DropOutFaceC<TagMember::DropOutFront, PELMO_SIDE_FRONT>;
template class DropOutFaceC<TagMember::DropOutBack, PELMO_SIDE_BACK>;
template class ColourFaceC<TagMember::ColorEffectFront, TagMember::ColorEffect, PELMO_SIDE_FRONT>;
template class ColourFaceC<TagMember::ColorEffectBack, TagMember::ColorEffect, PELMO_SIDE_BACK>;
template class CommonFaceC<TagMember::ColorEmphasisFront, TagMember::ColorEmphasis, PELMO_SIDE_FRONT>;
template class CommonFaceC<TagMember::ColorEmphasisBack, TagMember::ColorEmphasis, PELMO_SIDE_BACK>;
template class CommonFaceC<TagMember::ColorEffectFront, TagMember::ColorEffect, PELMO_SIDE_FRONT>;
template class CommonFaceC<TagMember::ColorEffectBack, TagMember::ColorEffect, PELMO_SIDE_BACK>;

// ---- DropOutRGB and DropOutRange ----

bool DropOutRGBC::IsAvailable() {
  const DriverPrivateData* pRecord = DropOutRecord(Driver());
  // Custom drop-out is required here, whereas the range below is also available with custom
  // emphasis alone.
  return pRecord && pRecord->DropOutCustomSupported();
}

void DropOutRGBC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

bool DropOutRangeC::IsAvailable() {
  const DriverPrivateData* pRecord = DropOutRecord(Driver());
  return pRecord && (pRecord->DropOutCustomSupported() || pRecord->ColorEmphasisCustomSupported());
}

void DropOutRangeC::GetChoice(SDKChoiceHolderC& holder) {
  // Reads no record, so the limits are the same on each call. The colour dialog calls this
  // directly and takes the first and last entries as its limits, even while the tag is not
  // available.
  SetLongRange(holder, km::driver::kDropOutRangeMinimum, km::driver::kDropOutRangeMaximum,
               km::driver::kDropOutRangeStep, km::driver::kDropOutRangeDefault, 1, nullptr);
}

// ---- The enable tags of the custom-colour buttons ----

template <TagMember M, TagMember DropOutFace, TagMember EmphasisFace>
bool CustomDropoutDialogEnabledC<M, DropOutFace, EmphasisFace>::IsAvailable() {
  PelmoTagSetC& tags = this->Driver().Tags();
  // Depends on the current values, not on what the device supports: either face at the custom
  // colour is enough, and changing both away from it disables the button again.
  return tags.Member(DropOutFace).GetLong(0) == km::driver::kCustomColour ||
         tags.Member(EmphasisFace).GetLong(0) == km::driver::kCustomColour;
}

template <TagMember M, TagMember DropOutFace, TagMember EmphasisFace>
void CustomDropoutDialogEnabledC<M, DropOutFace, EmphasisFace>::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kDropOutEnableValues, 0, this->GetChoiceManager());
}

// Both faces must be of the button's own side, or a custom colour on the front would enable the
// back button.
template class CustomDropoutDialogEnabledC<TagMember::CustomDropoutDialogFrontEnabled, TagMember::DropOutFront,
                                           TagMember::ColorEmphasisFront>;
template class CustomDropoutDialogEnabledC<TagMember::CustomDropoutDialogBackEnabled, TagMember::DropOutBack,
                                           TagMember::ColorEmphasisBack>;
