// The device-selection and scan-control settings.
#include "driver/settings/ScanControlSettings.h"

#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/device/SDKDevC.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

// Works out where paper is taken from and on which sides it is scanned, with the timeout, TWAIN
// mode and scan-ahead settings around it. ScanType is derived from DocumentPlace and ScanningSide:
// a write sets those two, then stores what a fresh read gives. ManualFeedEx can make an automatic
// or flatbed type read as feeder, both inside a batch and in the host's view. GetScanUnits
// supplies the units that shape ScanType's choice and availability, and TwainScanMode narrows them
// further.
constexpr SDKLongC kManualTimeoutValues[] = {0, -1};
constexpr SDKLongC kTwainScanModeValues[] = {0, 1};

// Bits of definition 11100: a feeder, a flatbed.
constexpr int32_t kDefFeeder = 0x4;
constexpr int32_t kDefFlatbed = 0x1;

}  // namespace

namespace km::driver {

// bCheckUnit matters only to the model driver's query; the definition alone answers for a plain
// kit driver.
ScanUnits GetScanUnits(PelmoTagDriverC& driver, bool bCheckUnit) {
  ScanUnits units;
  int32_t lDefinition = 0;
  if (auto* pModel = dynamic_cast<SDKDriverC*>(&driver.KitDriver())) {
    // The model's query, which the scanner may correct (its names say spread size).
    lDefinition = pModel->GetSpreadSizeCapability(&units.bFeeder, &units.bFlatbed, bCheckUnit);
  } else {
    // A driver object that is only the kit's knows the definition alone.
    lDefinition = GetDefLong(driver.KitBase(), kDefFeatureBits, 0);
    // A definition of 0x5 gives both units and 0x4 the feeder alone; the default of 0 gives
    // neither.
    units.bFeeder = (lDefinition & kDefFeeder) != 0;
    units.bFlatbed = (lDefinition & kDefFlatbed) != 0;
  }
  // The duplex bit counts only together with a feeder, whichever branch supplied the definition.
  units.bDuplexFeeder = units.bFeeder && (lDefinition & kFeatureDuplexFeeder) != 0;
  return units;
}

}  // namespace km::driver

// ---- Config_1 ----

SDKDevC* Config_1C::GetDevice() { return dynamic_cast<SDKDevC*>(&Driver().KitDriver()); }

// ---- Feeder ----

void FeederC::GetChoice(SDKChoiceHolderC& holder) {
  // The base list is built only for its first value, which becomes the single choice.
  SDKChoiceHolderC list;
  FeederBaseC::GetChoice(list);
  SetOneLong(holder, list->GetLong(0));
}

// ---- ScanType ----

bool ScanTypeC::ManualFeedOnScanThread() {
  // Manual feed counts only inside a batch, on the kit's owner thread and with no phase bit set;
  // without a settings record it does not count. A step value of 0x400 passes the mask below,
  // 0x001 does not.
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->m_bInBatch.load()) return false;
  // The low ten bits mark the batch's phases, such as its finish.
  if ((pRecord->m_dwStepInProgress.load() & 0x3FF) != 0) return false;
  if (!Driver().KitBase().IsOwnerThread()) return false;
  return Driver().Tags().ManualFeedEx.GetLong(0) != 0;
}

// The type comes from the place and the side, not from the value SetLong stored. ScanningSide
// matters only for the feeder, where 1 means duplex, and an unknown place reads as automatic.
int32_t ScanTypeC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  switch (tags.DocumentPlace.GetLong(index)) {
    case kDocumentPlaceAutomatic:
      return ManualFeedOnScanThread() ? kScanTypeFeeder : kScanTypeAutomatic;
    case kDocumentPlaceFlatbed:
      return ManualFeedOnScanThread() ? kScanTypeFeeder : kScanTypeFlatbed;
    case kDocumentPlaceFeeder:
      return tags.ScanningSide.GetLong(index) == 1 ? kScanTypeDuplex : kScanTypeFeeder;
    default:
      return kScanTypeAutomatic;
  }
}

void ScanTypeC::SetLong(int32_t index, int32_t lValue) {
  LogPrintf("ScanType.SetLong(%d)", lValue);
  PelmoTagSetC& tags = Driver().Tags();
  // The qualified call runs this class's own derivation and never an override, so the values
  // before and after are worked out the same way.
  const int32_t lBefore = ScanTypeC::GetLong(index);
  switch (lValue) {
    case kScanTypeAutomatic:
      tags.ScanningSide = 0;
      tags.DocumentPlace = kDocumentPlaceAutomatic;
      break;
    case kScanTypeFlatbed:
      tags.ScanningSide = 0;
      tags.DocumentPlace = kDocumentPlaceFlatbed;
      break;
    case kScanTypeFeeder:
      // The type may read as feeder here only because of manual feed. Writing that value back must
      // not move DocumentPlace from automatic or flatbed to the feeder.
      if (ManualFeedOnScanThread()) break;
      tags.DocumentPlace = kDocumentPlaceFeeder;
      // Only the duplex side is reset; another side value stays.
      if (tags.ScanningSide.GetLong(index) == 1) tags.ScanningSide = 0;
      break;
    case kScanTypeDuplex:
      tags.DocumentPlace = kDocumentPlaceFeeder;
      tags.ScanningSide = 1;
      break;
    default:
      break;
  }
  // The type is read again because it can differ from the one asked for: flatbed set during manual
  // feed on the scan thread still reads as feeder, and that is what the base stores. An unknown
  // value changes neither setting, so no notice goes out.
  const int32_t lAfter = ScanTypeC::GetLong(index);
  if (lAfter != lBefore) NotifyChanged({TAG_RV_DRIVER_READPAGE});
  ScanTypeBaseC::SetLong(index, lAfter);
}

int32_t ScanTypeC::GetHostScanType(int32_t index) {
  // The value as the host reads the tag (through its availability and choice), then mapped.
  const int32_t lType = GetLong(index);
  // Unlike ManualFeedOnScanThread, this asks for neither a batch nor a thread, so the host sees
  // feeder whenever ManualFeedEx is on.
  if ((lType == kScanTypeAutomatic || lType == kScanTypeFlatbed) && Driver().Tags().ManualFeedEx.GetLong(0) != 0)
    return kScanTypeFeeder;
  return lType;
}

void ScanTypeC::SetHostScanType(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lType = ScanTypeC::GetLong(index);
  if ((lType == kScanTypeAutomatic || lType == kScanTypeFlatbed) && tags.ManualFeedEx.GetLong(0) != 0) {
    // The host already reads feeder, so writing it back changes nothing. Flatbed has to switch
    // manual feed off first, or the host would go on reading feeder.
    if (lValue == kScanTypeFeeder) return;
    if (lValue == kScanTypeFlatbed) tags.ManualFeedEx = 0;
  }
  tags.ScanType.SetLong(index, lValue);
}

void ScanTypeC::GetChoice(SDKChoiceHolderC& holder) {
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  // Automatic is offered even when no unit is reported. Duplex needs a duplex feeder and, in TWAIN
  // mode, TwainScanMode at 0.
  std::vector<int32_t> types{kScanTypeAutomatic};
  if (units.bFlatbed) types.push_back(kScanTypeFlatbed);
  if (units.bFeeder) types.push_back(kScanTypeFeeder);
  if (units.bDuplexFeeder && (Driver().IsNotTwainMode() || Driver().Tags().TwainScanMode.GetLong(0) == 0))
    types.push_back(kScanTypeDuplex);
  m_choices.Build(holder, types, GetChoiceManager());
}

bool ScanTypeC::IsAvailable() {
  // With both a feeder and a flatbed the type can be chosen in either mode; otherwise TWAIN mode
  // allows it only while TwainScanMode is 0.
  if (km::driver::GetScanUnits(Driver(), true).Both()) return true;
  if (Driver().IsNotTwainMode()) return true;
  return Driver().Tags().TwainScanMode.GetLong(0) == 0;
}

// ---- TwainScanMode ----

void TwainScanModeC::SetLong(int32_t index, int32_t lValue) {
  if (lValue == 1) {
    // Mode 1 turns blank-page skipping off before the mode itself is stored; going back to 0 does
    // not turn it on again.
    auto& blankSkip = Driver().Tags().TagBlankSkip;
    if (blankSkip.GetLong(0) != 0) blankSkip = 0;
  }
  TwainScanModeBaseC::SetLong(index, lValue);
}

void TwainScanModeC::GetChoice(SDKChoiceHolderC& holder) {
  if (Driver().IsNotTwainMode()) {
    SetOneLong(holder, 0);
  } else {
    SetConstantList(holder, kTwainScanModeValues, 0, GetChoiceManager());
  }
}

void TwainScanModeC::GetDisabledValue(SDKLongC& value) {
  // The condition covers both tests: 1 in TWAIN mode with the flatbed, 0 in the other cases.
  value = Driver().IsTwainMode() && Driver().Tags().ScanType.GetLong(0) == kScanTypeFlatbed ? 1 : 0;
}

// ---- ManualTimeout ----

void ManualTimeoutC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kManualTimeoutValues, -1, GetChoiceManager());
}

// ---- ScanAhead ----

int32_t ScanAheadC::GetLong(int32_t index) {
  const int32_t lValue = ScanAheadBaseC::GetLong(index);
  // Only a value of 1 can be lowered. The stored value stays, so a later read gives 1 again once
  // memory suffices.
  if (lValue != 1) return lValue;
  SDKReadMemoC::NoteScopeRead();  // the memory left, and the page flow's asks
  SDKDriverBaseC& kit = Driver().KitBase();
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const bool bPageFlowAsks = pRecord && (pRecord->m_bScanAheadRequest != 0 || pRecord->m_bCheckingPageLoaded != 0);
  const bool bBatchAsks = kit.m_bScanning.load() && kit.IsOwnerThread();
  // Memory is asked about only for the page flow or for the owner thread during a scan; other
  // readers get the stored value.
  if ((bPageFlowAsks || bBatchAsks) && Driver().ModelDriver().WillBeMemoryNotEnough()) {
    WriteLog("ScanAhead.GetLong() returns TAG_SCANAHEAD_NO because memory will be not enough");
    return 0;
  }
  return lValue;
}

void ScanAheadC::SetLong(int32_t index, int32_t lValue) {
  LogPrintf("ScanAhead.SetLong(%d, %d)", index, lValue);
  SDKDriverBaseC& kit = Driver().KitBase();
  // The stop flag is saved around the base call and put back, so changing scan-ahead does not
  // itself alter it.
  const bool bStop = kit.m_bScanStop.load();
  ScanAheadBaseC::SetLong(index, lValue);
  kit.m_bScanStop.store(bStop);
  WriteLog("ScanAhead.SetLong finish");
}
