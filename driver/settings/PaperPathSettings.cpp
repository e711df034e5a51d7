// Where the paper is taken from, which sides are read, and job separator sheets.
#include "driver/settings/PaperPathSettings.h"

#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/ScanControlSettings.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

// TagBatchPartitionEx with separation by patch code alone.
constexpr int32_t kPaperPathPatchCodePartition = 0x10000;

// DetectJobSep: off, and eject the separator sheet.
constexpr SDKLongC kPaperPathJobSepValues[] = {0, 2};
// Shared by the on/off style settings below, each of which gives 0 and 1 its own meaning, such as
// simplex and duplex for ScanningSide.
constexpr SDKLongC kPaperPathTwoValues[] = {0, 1};

// Tests a feature bit of the model definition, so the answer depends on the model and not on the
// present settings.
bool PaperPathDuplexModel(PelmoTagDriverC& driver) {
  return (km::driver::GetDefLong(driver.KitBase(), km::driver::kDefFeatureBits, 0) & kFeatureDuplexFeeder) != 0;
}

// Sets the private record's read-page mode from the scan type the settings now make.
void PaperPathSetReadPageMode(PelmoTagDriverC& driver) {
  // Call this after the new value is stored: the mode is worked out from what ScanType returns at
  // this moment, and an earlier call would record the old one. Without a private record it does
  // nothing.
  if (DriverPrivateData* pRecord = driver.SettingsRecord())
    pRecord->m_nDocumentPlace = km::driver::ReadPageModeOf(driver.Tags().ScanType.GetLong(0));
}

const char* DocumentPlaceText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case kDocumentPlaceAutomatic: return "Auto";
    case kDocumentPlaceFlatbed: return "Flatbed";
    case kDocumentPlaceFeeder: return "Feeder";
    default: return "unknown";
  }
}

const char* ScanningSideText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "Simplex";
    case 1: return "Duplex";
    default: return "unknown";
  }
}

}  // namespace

namespace km::driver {

// Maps a scan type to the read-page mode: 1 for the flatbed, 2 for the feeder types from
// kScanTypeFeeder up to and including 6, and 0 for the rest.
int32_t ReadPageModeOf(int32_t lScanType) {
  if (lScanType == kScanTypeFlatbed) return 1;
  if (lScanType >= kScanTypeFeeder && lScanType <= 6) return 2;
  return 0;
}

}  // namespace km::driver

// ---- DocumentPlace ----

void DocumentPlaceC::GetChoice(SDKChoiceHolderC& holder) {
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  // Automatic is offered whatever units the scanner has, unlike in TwainDocumentPlaceC, which
  // offers a scanner with one unit just that unit.
  std::vector<int32_t> places{kDocumentPlaceAutomatic};
  if (units.bFlatbed) places.push_back(kDocumentPlaceFlatbed);
  if (units.bFeeder) places.push_back(kDocumentPlaceFeeder);
  SetBuiltList(holder, places, kDocumentPlaceAutomatic, nullptr);
}

// Common path for writing and restoring. The order matters: the resolution is read before the
// store so that a shift caused by the new place can be seen, and the read-page mode is set before
// the notification so that listeners find it up to date.
void DocumentPlaceC::StoreAndFollow(bool bRestore, int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const SDKRatC resolution = tags.XResolution.GetRational(0);
  // A restore brings no index, so it compares the value at index 0.
  const int32_t lBefore = SDKTagLongC::GetLong(bRestore ? 0 : index);
  if (bRestore) {
    SDKTagLongC::RestoreValue();
  } else {
    SDKTagLongC::SetLong(index, lValue);
  }
  PaperPathSetReadPageMode(Driver());
  // Only a real change is announced, whereas the read-page mode above is set on each call.
  if (SDKTagLongC::GetLong(bRestore ? 0 : index) != lBefore) NotifyChanged({TAG_RV_DRIVER_READPAGE});
  const SDKRatC now = tags.XResolution.GetRational(0);
  // If the resolution now reads differently, for example 300 where it was 600, the new reading is
  // assigned to the tag itself.
  if (now != resolution) tags.XResolution = now;
}

void DocumentPlaceC::SetLong(int32_t index, int32_t lValue) { StoreAndFollow(false, index, lValue); }

void DocumentPlaceC::RestoreValue() { StoreAndFollow(true, 0, 0); }

const char* DocumentPlaceC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, DocumentPlaceText, Driver());
}

// ---- TwainDocumentPlace ----

void TwainDocumentPlaceC::GetChoice(SDKChoiceHolderC& holder) {
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  if (units.Both()) {
    const int32_t places[] = {kDocumentPlaceAutomatic, kDocumentPlaceFlatbed, kDocumentPlaceFeeder};
    SetBuiltList(holder, places, kDocumentPlaceAutomatic, nullptr);
  } else if (units.bFlatbed) {
    SetOneLong(holder, kDocumentPlaceFlatbed);
  } else if (units.bFeeder) {
    SetOneLong(holder, kDocumentPlaceFeeder);
  } else {
    SetOneLong(holder, kDocumentPlaceAutomatic);
  }
}

// An explicit place is returned as it is. Automatic is narrowed to the unit the scanner has and
// stays automatic only when both are present: with just a flatbed, a stored automatic reads as
// flatbed.
int32_t TwainDocumentPlaceC::GetLong(int32_t index) {
  const int32_t lPlace = Driver().Tags().DocumentPlace.GetLong(index);
  if (lPlace != kDocumentPlaceAutomatic) return lPlace;
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  if (!units.bFlatbed) return kDocumentPlaceFeeder;
  return units.bFeeder ? kDocumentPlaceAutomatic : kDocumentPlaceFlatbed;
}

void TwainDocumentPlaceC::SetLong(int32_t index, int32_t lValue) {
  // Nothing is kept here; DocumentPlace holds the value, and its SetLong also updates the
  // read-page mode and the resolution.
  Driver().Tags().DocumentPlace.SetLong(index, lValue);
}

// ---- TwainScanTypeAuto ----

void TwainScanTypeAutoC::GetChoice(SDKChoiceHolderC& holder) {
  if (km::driver::GetScanUnits(Driver(), true).Both()) {
    SetConstantList(holder, kPaperPathTwoValues, 0, nullptr);
  } else {
    SetOneLong(holder, 0);
  }
}

// Derived from DocumentPlace, with no state of its own. It is 1 only if the scanner has both units
// and the place is automatic.
int32_t TwainScanTypeAutoC::GetLong(int32_t) {
  if (!km::driver::GetScanUnits(Driver(), true).Both()) return 0;
  return Driver().Tags().DocumentPlace.GetLong(0) == kDocumentPlaceAutomatic ? 1 : 0;
}

void TwainScanTypeAutoC::SetLong(int32_t, int32_t lValue) {
  auto& place = Driver().Tags().DocumentPlace;
  if (lValue == 1) {
    // Switching off changes the place only if it is automatic, so an explicit flatbed survives a
    // write of 0. The earlier place is not remembered: from flatbed, writing 1 and then 0 ends at
    // the feeder. Values other than 0 and 1 are ignored.
    place = kDocumentPlaceAutomatic;
  } else if (lValue == 0 && place.GetLong(0) == kDocumentPlaceAutomatic) {
    place = kDocumentPlaceFeeder;
  }
}

// ---- ScanningSide ----

bool ScanningSideC::IsAvailable() {
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  // With both units the side can be chosen only once the feeder is selected outright; automatic
  // does not count. With one unit, it depends on that unit being the feeder.
  if (units.Both()) return Driver().Tags().DocumentPlace.GetLong(0) == kDocumentPlaceFeeder;
  return units.bFeeder;
}

void ScanningSideC::GetChoice(SDKChoiceHolderC& holder) {
  if (PaperPathDuplexModel(Driver()) && Driver().Tags().DocumentPlace.GetLong(0) == kDocumentPlaceFeeder) {
    // Duplex needs both a duplex model and the feeder as the selected place; otherwise simplex is
    // the only value.
    SetConstantList(holder, kPaperPathTwoValues, 0, GetChoiceManager());
  } else {
    SetOneLong(holder, 0);
  }
}

void ScanningSideC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  // An unchanged value ends here, with neither a new read-page mode nor a notification.
  // DocumentPlaceC differs, setting the mode even then.
  if (SDKTagLongC::GetLong(index) == lBefore) return;
  PaperPathSetReadPageMode(Driver());
  NotifyChanged({TAG_RV_DRIVER_READPAGE});
}

void ScanningSideC::RestoreValue() {
  const int32_t lBefore = SDKTagLongC::GetLong(0);
  SDKTagLongC::RestoreValue();
  if (SDKTagLongC::GetLong(0) == lBefore) return;
  PaperPathSetReadPageMode(Driver());
  NotifyChanged({TAG_RV_DRIVER_READPAGE});
}

const char* ScanningSideC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, ScanningSideText, Driver());
}

// ---- ReverseScanType ----

bool ReverseScanTypeC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  // The last of the colour-feature capabilities is the scanner's reverse order.
  if (!pRecord || !pRecord->m_abColorFeatures[10]) return false;
  // Even on a scanner that can reverse the order, the setting is available only while
  // TagSpreadSize is 0.
  return Driver().Tags().TagSpreadSize.GetLong(0) == 0;
}

void ReverseScanTypeC::GetChoice(SDKChoiceHolderC& holder) {
  if (PaperPathDuplexModel(Driver())) {
    SetConstantList(holder, kPaperPathTwoValues, 0, GetChoiceManager());
  } else {
    SetOneLong(holder, 0);
  }
}

void ReverseScanTypeC::SetLong(int32_t index, int32_t lValue) {
  SetLongAndNotify(index, lValue, {TAG_RV_DRIVER_READPAGE});
}

void ReverseScanTypeC::RestoreValue() { RestoreValueAndNotify({TAG_RV_DRIVER_READPAGE}); }

// ---- DetectJobSep ----

void DetectJobSepC::GetChoice(SDKChoiceHolderC& holder) {
  // The scan type as the host reads it: manual feeding on the flatbed reads as the feeder.
  if (Driver().Tags().ScanType.GetHostScanType(0) == kScanTypeFlatbed) {
    // With the flatbed as scan type, separator detection can only be off.
    SetOneLong(holder, 0);
  } else {
    SetConstantList(holder, kPaperPathJobSepValues, 0, GetChoiceManager());
  }
}

void DetectJobSepC::SetLong(int32_t index, int32_t lValue) {
  SetLongAndNotify(index, lValue);
  auto& partition = Driver().Tags().TagBatchPartitionEx;
  // Detection needs some batch partition, so one is filled in when none is set. Writing 2 with
  // partition 0 makes it 0x10000; a partition already chosen is kept, and switching detection off
  // later does not reset it. The test uses the stored value, not lValue.
  if (DetectJobSepBaseC::GetLong(index) != 0 && partition.GetLong(0) == 0) partition = kPaperPathPatchCodePartition;
}

// ---- JobSepDetected ----

void JobSepDetectedC::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr SDKLongC kNone[] = {0};
  // The array is static, so it outlives this call even if the list refers to it instead of
  // copying.
  SetConstantList(holder, kNone, 0, GetChoiceManager());
}
