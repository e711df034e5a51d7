// The colour smoothing switches per document place and their two faces.
#include "driver/settings/SmoothingSettings.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKStandardValues.h"

namespace {

// Backs the on/off colour smoothing choice with two stored switches, one for the feeder and one
// for the flatbed, and puts two further settings in front of them. FilterEnhancedColor picks the
// switch that fits the current document place and reads and writes through it;
// FilterEnhancedColorInternal forwards to FilterEnhancedColor but is available at low resolutions
// alone. The driver's settings record decides whether smoothing is offered, its defaults and its
// disabled value.
constexpr SDKLongC kSmoothingValues[] = {0, 1};
// Below this X resolution the page flow smooths.
constexpr int32_t kSmoothingResolutionLimit = 600;

bool SmoothingOffered(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  // No record counts as not offered, so the settings here are unavailable until the driver has
  // one.
  return pRecord && pRecord->SmoothingSupported();
}

int32_t SmoothingDisabledValue(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? pRecord->SmoothingDisabled() : 0;
}

}  // namespace

// ---- FilterEnhancedColorFeeder and FilterEnhancedColorFlatbed ----

template <TagMember M>
bool SmoothingPlaceC<M>::IsAvailable() {
  PelmoTagDriverC& driver = this->Driver();
  if (!SmoothingOffered(driver)) return false;
  // The More dialog gets the switch for any image type; elsewhere the image type must be colour.
  return driver.IsSetMoreDialogActive() || driver.KitBase().GetImageType() == SDK_IMAGE_COLOUR;
}

template <TagMember M>
void SmoothingPlaceC<M>::GetChoice(SDKChoiceHolderC& holder) {
  // A static in a template member exists once per instantiation, so feeder and flatbed keep
  // separate defaults.
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault = s_Default.Get(
      this->Driver().SettingsRecord(),
      [](const DriverPrivateData& r) {
        return M == TagMember::FilterEnhancedColorFlatbed ? r.SmoothingFlatbedDefault() : r.SmoothingFeederDefault();
      },
      0);
  SetConstantList(holder, kSmoothingValues, lDefault, this->GetChoiceManager());
}

template <TagMember M>
void SmoothingPlaceC<M>::GetDisabledValue(SDKLongC& value) {
  value = SmoothingDisabledValue(this->Driver());
}

// The member bodies are in this source file, so another tag needs its own instantiation line here
// to link.
template class SmoothingPlaceC<TagMember::FilterEnhancedColorFeeder>;
template class SmoothingPlaceC<TagMember::FilterEnhancedColorFlatbed>;

// ---- FilterEnhancedColor ----

bool FilterEnhancedColorC::IsAvailable() { return SmoothingOffered(Driver()); }

void FilterEnhancedColorC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.SmoothingFeederDefault(); }, 0);
  SetConstantList(holder, kSmoothingValues, lDefault, GetChoiceManager());
}

void FilterEnhancedColorC::GetDisabledValue(SDKLongC& value) { value = SmoothingDisabledValue(Driver()); }

SDKTagBaseC& FilterEnhancedColorC::PlaceSwitch() {
  PelmoTagSetC& tags = Driver().Tags();
  // Asked anew at each call, so a changed place takes effect at once. Any place but the flatbed
  // uses the feeder's switch.
  if (tags.DocumentPlace.GetLong(0) == kDocumentPlaceFlatbed) return tags.FilterEnhancedColorFlatbed;
  return tags.FilterEnhancedColorFeeder;
}

int32_t FilterEnhancedColorC::GetLong(int32_t index) { return PlaceSwitch().GetLong(index); }

void FilterEnhancedColorC::SetLong(int32_t index, int32_t lValue) { PlaceSwitch().SetLong(index, lValue); }

// ---- FilterEnhancedColorInternal ----

bool FilterEnhancedColorInternalC::IsAvailable() {
  if (!SmoothingOffered(Driver())) return false;
  // An X resolution of 599 passes, 600 does not.
  return Driver().Tags().XResolution.GetRational(0).ToLong() < kSmoothingResolutionLimit;
}

void FilterEnhancedColorInternalC::GetChoice(SDKChoiceHolderC& holder) {
  Driver().Tags().FilterEnhancedColor.GetChoice(holder);
}

void FilterEnhancedColorInternalC::GetDisabledValue(SDKLongC& value) {
  Driver().Tags().FilterEnhancedColor.GetDisabledValue(value);
}

int32_t FilterEnhancedColorInternalC::GetLong(int32_t index) {
  return Driver().Tags().FilterEnhancedColor.GetLong(index);
}

void FilterEnhancedColorInternalC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().FilterEnhancedColor.SetLong(index, lValue);
}

void FilterEnhancedColorInternalC::RestoreValue() {
  // GetLong reads through to the place's switch, so the comparison is of the value callers see,
  // and listeners hear of a restore only when that value moved.
  const int32_t lBefore = GetLong(0);
  SDKTagLongC::RestoreValue();
  if (GetLong(0) != lBefore) NotifyChanged();
}
