// The feeder's double-feed, staple and count checks, mixed sizes, jam-less feeding and the pause
// type.
#include "driver/settings/DoubleFeedSettings.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

// Decides from the driver's settings record which feeder checks the host is offered and with what
// values. The double-feed settings depend on each other in a chain: a non-zero ultrasonic switch
// makes the sensor position available, and the position's bits in turn decide which zones are. The
// record pointer can be null, so the code tests it before each direct read; a switch without a
// record is simply not available.
constexpr SDKLongC kFeedCheckOffOn[] = {0, 1};
constexpr SDKLongC kDoubleFeedPositions[] = {0, 1, 2, 3, 4, 5, 6, 7};
// 7 is 1 + 2 + 4, all three low bits of the position mask, so the default selects the whole range
// of bits that the list 0 to 7 can express.
constexpr int32_t kAllSensors = 7;
constexpr SDKLongC kJamlessModes[] = {FeederJamlessC::kOff, FeederJamlessC::kDriverRecovery,
                                      FeederJamlessC::kScannerOnly};
constexpr int32_t kPauseType = 1;

}  // namespace

// ---- The feed-check switches ----

template <TagMember M, int iCheck>
bool FeedCheckSwitchC<M, iCheck>::IsAvailable() {
  const DriverPrivateData* pRecord = this->Driver().SettingsRecord();
  return pRecord && pRecord->m_abFeedChecks[iCheck] != 0;
}

template <TagMember M, int iCheck>
void FeedCheckSwitchC<M, iCheck>::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kFeedCheckOffOn, 0, this->GetChoiceManager());
}

// The number is the slot in the record's m_abFeedChecks, not a running count: these four use 0, 1,
// 2 and 4. The template bodies are in this file, so a new switch needs its own line here.
template class FeedCheckSwitchC<TagMember::VerifyCount, 0>;
template class FeedCheckSwitchC<TagMember::DetectDoubleFeedThickness, 1>;
template class FeedCheckSwitchC<TagMember::DetectDoubleFeedLength, 2>;
template class FeedCheckSwitchC<TagMember::DetectStaple, 4>;

// ---- DetectDoubleFeedPosition ----

bool DetectDoubleFeedPositionC::IsAvailable() { return Driver().Tags().DetectDoubleFeedUltrasonic.GetLong(0) != 0; }

void DetectDoubleFeedPositionC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kDoubleFeedPositions, kAllSensors, GetChoiceManager());
}

// ---- The zones without double-feed reports ----

template <TagMember M, int iSensor, int iEnd>
bool DoubleFeedZoneC<M, iSensor, iEnd>::IsAvailable() {
  // The position is a mask, not a number to compare: 5 (4 + 1) passes for a bit of 1 or 4 and
  // fails for 2. Position 0 leaves no zone available.
  return (this->Driver().Tags().DetectDoubleFeedPosition.GetLong(0) & kSensorBit) != 0;
}

template <TagMember M, int iSensor, int iEnd>
void DoubleFeedZoneC<M, iSensor, iEnd>::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = this->Driver().SettingsRecord();
  // Without a record there are no limits to read, yet the holder still gets a valid choice, the
  // single value 0.
  if (!pRecord) {
    SetOneLong(holder, 0);
    return;
  }
  // The four arrays run in parallel: one kEntry picks the minimum, maximum, step and default of
  // the same zone edge.
  SetLongRange(holder, pRecord->m_anDfdZoneMin[kEntry], pRecord->m_anDfdZoneMax[kEntry],
               pRecord->m_anDfdZoneStep[kEntry], pRecord->m_anDfdZoneDefault[kEntry], 1, this->GetChoiceManager());
}

template class DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentStartPositionY_Left, 0, 0>;
template class DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentEndPositionY_Left, 0, 1>;
template class DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentStartPositionY_Center, 1, 0>;
template class DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentEndPositionY_Center, 1, 1>;
template class DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentStartPositionY_Right, 2, 0>;
template class DoubleFeedZoneC<TagMember::DetectDoubleFeedIndifferentEndPositionY_Right, 2, 1>;

// ---- ScanMixture ----

bool ScanMixtureC::IsPublic() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_ScanMixture.bEnabled != 0;
}

bool ScanMixtureC::IsAvailable() { return IsPublic(); }

void ScanMixtureC::GetChoice(SDKChoiceHolderC& holder) {
  // Static, so one object serves all drivers in the process and outlives each of them.
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_ScanMixture.alValue[0]; }, 1);
  SetConstantList(holder, kFeedCheckOffOn, lDefault, GetChoiceManager());
}

void ScanMixtureC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  // Slot 1 is the value while the setting is disabled, slot 0 feeds the default above; without a
  // record it is 1.
  value = pRecord ? pRecord->m_ScanMixture.alValue[1] : 1;
}

// ---- FeederJamless ----

bool FeederJamlessC::IsPublic() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_abTransferFeatures[0] != 0;
}

bool FeederJamlessC::IsAvailable() { return IsPublic(); }

void FeederJamlessC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kJamlessModes, kOff, GetChoiceManager());
}

// ---- FeederPauseType ----

void FeederPauseTypeC::GetChoice(SDKChoiceHolderC& holder) { SetOneLong(holder, kPauseType); }
