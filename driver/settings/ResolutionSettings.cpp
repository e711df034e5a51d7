// The model's resolution settings: their window index, availability, value texts and what a
// change of resolution sets off.
#include "driver/settings/ResolutionSettings.h"

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/flow/SideState.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/stdtags/ResolutionTags.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// The definition of the Y resolution set of the current image kind: 2 when Y follows X.
constexpr int32_t kDefYResolutionKind = 8000;
constexpr int32_t kYFollowsX = 2;

bool YFollowsX(PelmoTagDriverC& driver) {
  SDKDriverBaseC& kit = driver.KitBase();
  return km::driver::GetDefLong(kit, kDefYResolutionKind + 1000 * kit.GetImageType(), 0) == kYFollowsX;
}

// The kit driver's inch limits of one axis recounted at the resolution: the smallest size from
// its pixel count at lResolution, the largest extent from its pixel count at the model's highest
// resolution of the axis. A resolution or pixel count of 0 leaves that limit as it is.
void RecountAxisLimits(PelmoTagDriverC& driver, bool bX, int32_t lResolution) {
  DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord || !pRecord->m_bResolutionMaxValid) return;
  SDKDriverBaseC& kit = driver.KitBase();
  // With the page turned, the scanner's width runs along the page's length.
  const bool bRotated = driver.Tags().TagRotationPage.GetLong(0) != 0;
  const bool bWidthPixels = bX != bRotated;
  const int32_t lSmallest = bWidthPixels ? kit.m_lMinWidthPixels : kit.m_lMinLengthPixels;
  const int32_t lLargest = bWidthPixels ? kit.m_lMaxWidthPixels : kit.m_lMaxLengthPixels;
  const int32_t lHighest = (bX ? pRecord->m_XResolutionMax : pRecord->m_YResolutionMax).ToLong();
  if (lResolution > 0 && lSmallest > 0) (bX ? kit.m_MinWidth : kit.m_MinLength) = SDKRatC(lSmallest, lResolution);
  if (lHighest > 0 && lLargest > 0) (bX ? kit.m_MaxWidth : kit.m_MaxLength) = SDKRatC(lLargest, lHighest);
  // The page size then widens the limits to its own size, and no more: the area stays as the host
  // set it. Putting the page size's width and length back on the area here, as the page size's
  // own choice does, would undo a narrower area at every change of resolution (3 in on an A5
  // page read 5.83 in after a change to 300 dpi); the kit resets the area on a change of
  // resolution only while UseOldAffects is on.
  driver.Tags().PageSize.UpdateLimits();
}

}  // namespace

// ---- Both resolutions ----

template <class Base, TagMember M>
bool ResolutionSettingC<Base, M>::IsAvailable() {
  return this->pDriver->Tags().DisableTags.IsNotDisabled(DisableTagsC::kResolution);
}

template <class Base, TagMember M>
SDKIndexTagPair* ResolutionSettingC<Base, M>::GetIndexTags(int32_t& iCount) {
  const DriverPrivateData* pRecord = this->pDriver->SettingsRecord();
  if (pRecord && (pRecord->m_nWindowCountFrontMax > 1 || pRecord->m_nWindowCountBackMax > 1)) {
    iCount = 1;
    return m_WindowIndex;
  }
  iCount = 0;
  return nullptr;
}

template <class Base, TagMember M>
void ResolutionSettingC<Base, M>::SetRational(int32_t index, const SDKRatC& value) {
  const SDKRatC before = Base::GetRational(index);
  Base::SetRational(index, value);
  if (Base::GetRational(index) != before) {
    UpdateAreaLimits();
    // Either resolution set tells the panel of the X resolution, which it shows for both; a
    // restore names the tag restored.
    this->NotifyChanged({TAG_XRESOLUTION});
    this->pDriver->SetLowResolution(value.ToLong());
  }
  // Either resolution, changed or not, has the side state worked out again.
  if (DriverPrivateData* pRecord = this->pDriver->SettingsRecord()) km::driver::GetSideState(*pRecord, true);
}

template <class Base, TagMember M>
void ResolutionSettingC<Base, M>::RestoreValue() {
  const SDKRatC before = Base::GetRational(0);
  Base::RestoreValue();
  if (Base::GetRational(0) == before) return;
  UpdateAreaLimits();
  this->NotifyChanged({static_cast<uint16_t>(this->kInfo.wTagID)});
}

template <class Base, TagMember M>
void ResolutionSettingC<Base, M>::UpdateAreaLimits() {
  RecountAxisLimits(*this->pDriver, M == TagMember::XResolution, Base::GetRational(0).ToLong());
}

template class ResolutionSettingC<XResolutionBaseC, TagMember::XResolution>;
template class ResolutionSettingC<YResolutionBaseC, TagMember::YResolution>;

// ---- XResolution ----

void XResolutionC::GetChoice(SDKChoiceHolderC& holder) {
  // The model driver decides; a driver object that only holds the settings offers the kit's.
  if (auto* pModel = dynamic_cast<SDKDriverC*>(&pDriver->KitDriver())) {
    pModel->GetResolutionChoice(holder);
    return;
  }
  GetKitChoice(holder);
}

void XResolutionC::GetKitChoice(SDKChoiceHolderC& holder) {
  // Before the start has read the model's resolutions there is no list to offer: any value.
  SDKDriverBaseC& kit = pDriver->KitBase();
  if (!kit.m_Resolution[ResXBitonal + kit.GetImageType()].pValues) {
    SDKTagRatC::GetChoice(holder);
    return;
  }
  XResolutionBaseC::GetChoice(holder);
}

const char* XResolutionC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  XResolutionC::GetChoice(holder);
  m_Text = km::driver::FormatLocalisedNumber(pDriver->KitDriver(), "%d dpi", holder->GetRational(n).ToLong());
  return m_Text.c_str();
}

void XResolutionC::UpdateAreaLimits() {
  ResolutionSettingC::UpdateAreaLimits();
  if (YFollowsX(*pDriver)) pDriver->Tags().YResolution.UpdateAreaLimits();
}

// ---- YResolution ----

void YResolutionC::GetChoice(SDKChoiceHolderC& holder) {
  // The Y resolutions of an image kind whose Y does not follow X are not offered: the X choice is.
  if (!YFollowsX(*pDriver)) LogAssertion("TagProc", 3348, "!\"not implemented\"");
  pDriver->Tags().XResolution.XResolutionC::GetChoice(holder);
}

void SDKDriverC::GetResolutionChoice(SDKChoiceHolderC& holder) { Tags().XResolution.GetKitChoice(holder); }
