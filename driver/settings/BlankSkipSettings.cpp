// Blank-page skipping, its threshold in four views, and the page-type detection settings.
#include "driver/settings/BlankSkipSettings.h"

#include <memory>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/TextHelpers.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/settings/ScanControlSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceRangeC.h"

namespace {

constexpr SDKLongC kBlankSkipSwitchValues[] = {0, 1};

// The driver's dialog whose being open takes TagBlankSkip away.
constexpr int32_t kBlankSkipLockingDialog = 5;

// The threshold's step in the rational and thousandths views.
const SDKRatC kBlankSkipRatioStep(1, 1000);

bool BlankSkipOffered(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_BlankSkipSlice.bEnabled != 0;
}

bool BlankSkipOn(PelmoTagDriverC& driver) { return driver.Tags().TagBlankSkip.GetLong(0) != 0; }

// The ratio limits of the threshold. The record's third rational is the default ratio (2/1000
// from the start), the fourth is not used by the settings.
SDKRatC BlankSkipDefaultRatio(const DriverPrivateData& record) { return record.m_BlankSkipSlice.step; }

// A threshold in whole thousandths, truncated toward zero.
int32_t Thousandths(const SDKRatC& ratio) { return (ratio * SDKRatC(1000)).ToLong(); }

// One direction of the synchronisation of BlankSkipSlice and BlankSkipSliceNew: the flag is set
// while that direction runs, so the set it makes does not come back. Null without a record.
class SliceSyncGuard {
 public:
  explicit SliceSyncGuard(BYTE* pFlag) : m_pFlag(pFlag) {
    if (m_pFlag && !*m_pFlag) {
      *m_pFlag = 1;
      m_bOwner = true;
    }
  }
  ~SliceSyncGuard() {
    if (m_bOwner) *m_pFlag = 0;
  }
  SliceSyncGuard(const SliceSyncGuard&) = delete;
  SliceSyncGuard& operator=(const SliceSyncGuard&) = delete;
  // This direction may run: the flag was clear and is now this guard's.
  bool Runs() const { return m_bOwner; }

 private:
  BYTE* m_pFlag;
  bool m_bOwner = false;
};

BYTE* SliceToLevelFlag(PelmoTagDriverC& driver) {
  DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? &pRecord->m_bBlankSkipSliceSync : nullptr;
}
BYTE* LevelToSliceFlag(PelmoTagDriverC& driver) {
  DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? &pRecord->m_bBlankSkipLevelSync : nullptr;
}

// The samples per pixel of one window, the current window put back afterwards.
int32_t SamplesPerPixelOfWindow(PelmoTagDriverC& driver, int32_t lWindow) {
  return driver.Tags().SamplesPerPixel.SelectWindow(lWindow).GetLong();
}

// The limits record of a page-type tuning value.
const FeatureDetectLevels* PageTypeLimits(PelmoTagDriverC& driver, TagMember member) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord) return nullptr;
  return member == TagMember::DetectPageTypeAmount ? &pRecord->m_DetectPageTypeAmount
                                                   : &pRecord->m_DetectPageTypeThreshold;
}

// The fields of a limits record: public, minimum, maximum, default, disabled value, step,
// default count.
struct PageTypeLimitValues {
  bool bPublic = false;
  int32_t lMinimum = 1;
  int32_t lMaximum = 1;
  int32_t lDefault = 1;
  int32_t lDisabled = 0;
  int32_t lStep = 1;
  int32_t iDefaultCount = 1;
};

PageTypeLimitValues PageTypeLimitsOf(PelmoTagDriverC& driver, TagMember member) {
  PageTypeLimitValues v;
  if (const FeatureDetectLevels* p = PageTypeLimits(driver, member)) {
    v.bPublic = p->bEnabled != 0;
    v.lMinimum = p->alValue[0];
    v.lMaximum = p->alValue[1];
    v.lDefault = p->alValue[2];
    v.lDisabled = p->alValue[3];
    v.lStep = p->alValue[4];
    v.iDefaultCount = p->alValue[5];
  }
  return v;
}

}  // namespace

// ---- TagBlankSkip ----

bool TagBlankSkipC::IsAvailable() {
  if (!BlankSkipOffered(Driver())) return false;
  PelmoTagSetC& tags = Driver().Tags();
  if (km::driver::GetScanUnits(Driver(), true).Both()) {
    const int32_t lType = tags.ScanType.GetLong(0);
    if (lType == kScanTypeFlatbed || lType == kScanTypeAutomatic) return false;
  }
  if (tags.TagSpreadSize.GetLong(0) != 0) return false;
  auto* pModel = dynamic_cast<SDKDriverC*>(&Driver().KitDriver());
  return !(pModel && pModel->IsDialogIdOpen(kBlankSkipLockingDialog));
}

void TagBlankSkipC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kBlankSkipSwitchValues, 0, GetChoiceManager());
}

void TagBlankSkipC::SetLong(int32_t index, int32_t lValue) {
  SetLongAndNotify(index, lValue, {TAG_RV_DRIVER_READPAGE});
}

void TagBlankSkipC::RestoreValue() { RestoreValueAndNotify({TAG_RV_DRIVER_READPAGE}); }

// ---- TagBlankSkipMode ----

void TagBlankSkipModeC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const bool bFirst = pRecord && pRecord->m_BlankSkip.bModeEnabled != 0;
  const bool bSecond = pRecord && pRecord->m_BlankSkip.bSliceEnabled != 0;
  if (bFirst && bSecond) {
    SetConstantList(holder, kBlankSkipSwitchValues, 0, nullptr);
  } else {
    SetOneLong(holder, bSecond ? 1 : 0);
  }
}

// ---- BlankSkipCompatible ----

bool BlankSkipCompatibleC::IsAvailable() { return BlankSkipOffered(Driver()); }

void BlankSkipCompatibleC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kBlankSkipSwitchValues, 0, GetChoiceManager());
}

int32_t BlankSkipCompatibleC::GetLong(int32_t index) { return Driver().Tags().TagBlankSkip.GetLong(index); }

void BlankSkipCompatibleC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().TagBlankSkip.SetLong(index, lValue);
}

// ---- BlankSkipSlice ----

bool BlankSkipSliceC::IsAvailable() { return BlankSkipOffered(Driver()); }

void BlankSkipSliceC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  SDKRatC minimum(0, 1), maximum(0, 1), defaultValue(0, 1);
  if (pRecord && pRecord->m_BlankSkip.bSliceEnabled) {
    BlankSkipParameters levels = pRecord->m_BlankSkip;
    minimum = SDKDriverC::BlankSkipSliceToRatio(levels.Min());
    maximum = SDKDriverC::BlankSkipSliceToRatio(levels.Max());
    defaultValue = SDKDriverC::BlankSkipSliceToRatio(levels.Default());
  } else if (pRecord) {
    minimum = pRecord->m_BlankSkipSlice.minimum;
    maximum = pRecord->m_BlankSkipSlice.maximum;
    defaultValue = BlankSkipDefaultRatio(*pRecord);
  }
  holder.Set(new SDKChoiceRangeC(minimum, maximum, kBlankSkipRatioStep, defaultValue, 1, nullptr));
}

void BlankSkipSliceC::SetRational(int32_t index, const SDKRatC& value) {
  SliceSyncGuard guard(SliceToLevelFlag(Driver()));
  if (!guard.Runs()) {
    // Without a record there is nothing to keep in step: the value alone is stored.
    if (!Driver().SettingsRecord()) SDKTagRatC::SetRational(index, value);
    return;
  }
  const SDKRatC before = this->GetRational(index);
  SDKTagRatC::SetRational(index, value);
  if (this->GetRational(index) != before) NotifyChanged();
  Driver().Tags().BlankSkipSliceNew.SetAllLong(SDKDriverC::BlankSkipRatioToSlice(value));
}

const char* BlankSkipSliceC::GetValueText(int32_t index, uint32_t dwMask) {
  const char* pszText = SDKTagRatC::GetValueText(index, dwMask);
  m_ValueText = km::driver::WithLocaleDecimal(pszText ? pszText : "");
  return m_ValueText.c_str();
}

void BlankSkipSliceC::SetText(const char* pszText, uint32_t dwMask) {
  std::vector<char> copy;
  if (pszText) copy.assign(pszText, pszText + std::char_traits<char>::length(pszText));
  copy.push_back('\0');
  km::driver::ReplaceLocaleDecimalWithDot(copy.data());
  SDKTagRatC::SetText(copy.data(), dwMask);
}

// ---- BlankSkipSliceEx, BlankSkipSliceCompatible ----

template <TagMember M>
int32_t BlankSkipThousandthsC<M>::GetLong(int32_t index) {
  return Thousandths(this->Driver().Tags().BlankSkipSlice.GetRational(index));
}

template <TagMember M>
void BlankSkipThousandthsC<M>::SetLong(int32_t index, int32_t lValue) {
  this->Driver().Tags().BlankSkipSlice.SetRational(index, SDKRatC(lValue, 1000));
}

template <TagMember M>
void BlankSkipThousandthsC<M>::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = this->Driver().SettingsRecord();
  if (!pRecord) {
    SetOneLong(holder, 0);
    return;
  }
  SetLongRange(holder, Thousandths(pRecord->m_BlankSkipSlice.minimum), Thousandths(pRecord->m_BlankSkipSlice.maximum),
               1, Thousandths(BlankSkipDefaultRatio(*pRecord)), 1, nullptr);
}

template <TagMember M>
const char* BlankSkipThousandthsC<M>::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  this->GetChoice(holder);
  const double dPercent = holder->GetLong(n) / 10.0;
  m_ChoiceText = km::driver::WithLocaleDecimal(
      km::driver::FormatLocalisedNumber(this->Driver().KitDriver(), "%4.1f %%", dPercent));
  return m_ChoiceText.c_str();
}

template class BlankSkipThousandthsC<TagMember::BlankSkipSliceEx>;
template class BlankSkipThousandthsC<TagMember::BlankSkipSliceCompatible>;

bool BlankSkipSliceExC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.ScanType.GetLong(0) == kScanTypeDuplex) return false;
  if (!BlankSkipOn(Driver())) return false;
  return tags.ScanSide.IsAvailable();
}

void BlankSkipSliceExC::GetDisabledValue(SDKLongC& value) {
  value = Thousandths(Driver().Tags().BlankSkipSlice.GetRational(0));
}

bool BlankSkipSliceCompatibleC::IsAvailable() { return BlankSkipOn(Driver()); }

void BlankSkipSliceCompatibleC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? Thousandths(BlankSkipDefaultRatio(*pRecord)) : 0;
}

// ---- BlankSkipSliceNew ----

bool BlankSkipSliceNewC::IsAvailable() {
  if (!BlankSkipOffered(Driver()) || !BlankSkipOn(Driver())) return false;
  if (Driver().IsSetMoreDialogActive()) return true;
  return Driver().Tags().BlankSkipSliceEx.IsAvailable();
}

void BlankSkipSliceNewC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) {
    SetOneLong(holder, 0);
    return;
  }
  BlankSkipParameters levels = pRecord->m_BlankSkip;
  SetLongRange(holder, levels.Min(), levels.Max(), levels.alValue[5], levels.Default(), 1, nullptr);
}

void BlankSkipSliceNewC::SetLong(int32_t index, int32_t lValue) {
  SliceSyncGuard guard(LevelToSliceFlag(Driver()));
  if (!guard.Runs()) {
    if (!Driver().SettingsRecord()) SDKTagLongC::SetLong(index, lValue);
    return;
  }
  const int32_t lBefore = this->GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  if (this->GetLong(index) != lBefore) NotifyChanged();
  Driver().Tags().BlankSkipSlice.SetAllRational(SDKDriverC::BlankSkipSliceToRatio(lValue));
}

// ---- DetectPageType ----

bool DetectPageTypeC::IsPublic() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->AutoColorSupported();
}

bool DetectPageTypeC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->AutoColorSupported()) return false;
  if (pRecord->NoAutoColor() != 0) return false;
  if (Driver().IsSetMoreDialogActive()) return true;
  if (SamplesPerPixelOfWindow(Driver(), 1) == 1) return false;
  if (Driver().Tags().ScanningSide.GetLong(0) != 1) return true;
  return SamplesPerPixelOfWindow(Driver(), -1) != 1;
}

void DetectPageTypeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kBlankSkipSwitchValues, 0, GetChoiceManager());
}

// ---- TwainDetectPageType ----

bool TwainDetectPageTypeC::IsAvailable() { return Driver().Tags().DetectPageType.IsAvailable(); }

void TwainDetectPageTypeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kBlankSkipSwitchValues, 0, GetChoiceManager());
}

int32_t TwainDetectPageTypeC::GetLong(int32_t index) { return Driver().Tags().DetectPageType.GetLong(index); }

void TwainDetectPageTypeC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().DetectPageType.SetLong(index, lValue);
}

// ---- DetectPageTypeAmount, DetectPageTypeThreshold ----

template <TagMember M>
bool PageTypeLevelC<M>::IsPublic() {
  return PageTypeLimitsOf(this->Driver(), M).bPublic;
}

template <TagMember M>
bool PageTypeLevelC<M>::IsAvailable() {
  return this->Driver().Tags().DetectPageType.GetLong(0) != 0;
}

template <TagMember M>
void PageTypeLevelC<M>::GetDisabledValue(SDKLongC& value) {
  value = PageTypeLimitsOf(this->Driver(), M).lDisabled;
}

template <TagMember M>
void PageTypeLevelC<M>::GetChoice(SDKChoiceHolderC& holder) {
  const PageTypeLimitValues v = PageTypeLimitsOf(this->Driver(), M);
  SetLongRange(holder, v.lMinimum, v.lMaximum, v.lStep, v.lDefault, v.iDefaultCount, this->GetChoiceManager());
}

template <TagMember M>
const char* PageTypeLevelC<M>::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  this->GetChoice(holder);
  m_ChoiceText = km::driver::WithLocaleDecimal(
      km::driver::FormatLocalisedNumber(this->Driver().KitDriver(), "%d", holder->GetLong(n)));
  return m_ChoiceText.c_str();
}

template class PageTypeLevelC<TagMember::DetectPageTypeAmount>;
template class PageTypeLevelC<TagMember::DetectPageTypeThreshold>;

// ---- DispDetectPageTypeAmount, DispDetectPageTypeThreshold ----

template <TagMember M, TagMember Partner>
bool PageTypeLevelDisplayC<M, Partner>::IsAvailable() {
  return this->Driver().Tags().Member(Partner).IsAvailable();
}

template <TagMember M, TagMember Partner>
void PageTypeLevelDisplayC<M, Partner>::GetChoice(SDKChoiceHolderC& holder) {
  const PageTypeLimitValues v = PageTypeLimitsOf(this->Driver(), Partner);
  SetLongRange(holder, v.lMinimum, v.lMaximum, v.lStep, v.lMaximum - v.lDefault + 1, v.iDefaultCount,
               this->GetChoiceManager());
}

template <TagMember M, TagMember Partner>
int32_t PageTypeLevelDisplayC<M, Partner>::GetLong(int32_t index) {
  const int32_t lMaximum = PageTypeLimitsOf(this->Driver(), Partner).lMaximum;
  return lMaximum - this->Driver().Tags().Member(Partner).GetLong(index) + 1;
}

template <TagMember M, TagMember Partner>
void PageTypeLevelDisplayC<M, Partner>::SetLong(int32_t index, int32_t lValue) {
  const int32_t lMaximum = PageTypeLimitsOf(this->Driver(), Partner).lMaximum;
  this->Driver().Tags().Member(Partner).SetLong(index, lMaximum - lValue + 1);
}

template class PageTypeLevelDisplayC<TagMember::DispDetectPageTypeAmount, TagMember::DetectPageTypeAmount>;
template class PageTypeLevelDisplayC<TagMember::DispDetectPageTypeThreshold, TagMember::DetectPageTypeThreshold>;
