// The scan-side, read-page and feeder settings.
#include "driver/settings/SideFeedSettings.h"

#include <algorithm>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/flow/SideState.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/FeedingSettings.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/settings/ScanControlSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

constexpr SDKLongC kSideFlagValues[] = {0, 1};
constexpr SDKLongC kDocumentDetectedValues[] = {0, 1};
constexpr SDKLongC kDuplexOrientationValues[] = {DuplexOrientationC::kExchangeBackTurns, DuplexOrientationC::kBackAsFront};
constexpr SDKLongC kTwainScanModeExFlatbed[] = {0, 2};
constexpr SDKLongC kTwainScanModeExFeeder[] = {0, 1, 2};

// Bit of definition 11100: a scanner that reports no feeder alignment aligns at the centre (2).
constexpr int32_t kFeatureCentreAligned = 0x10;
constexpr int32_t kCentreAligned = 2;

// TwainScanModeEx values.
constexpr int32_t kModeExStandard = 0;
constexpr int32_t kModeExScanAhead = 1;
constexpr int32_t kModeExSinglePage = 2;

int32_t SideFeatureBits(PelmoTagDriverC& driver) {
  return km::driver::GetDefLong(driver.KitBase(), km::driver::kDefFeatureBits, 0);
}

bool HasDuplexBit(PelmoTagDriverC& driver) { return (SideFeatureBits(driver) & kFeatureDuplexFeeder) != 0; }

bool BlankSkipCapable(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_BlankSkipSlice.bEnabled != 0;
}

const char* ScanSideText(PelmoTagDriverC& driver, int32_t lValue) {
  switch (lValue) {
    case ScanSideC::kFeeder: return HasDuplexBit(driver) ? "Simplex" : "Feeder";
    case ScanSideC::kDuplex: return "Duplex";
    case ScanSideC::kBlankSkip:
    case ScanSideC::kBlankSkipDuplex: return "Skip blank page";
    case ScanSideC::kFolio: return "Folio";
    case ScanSideC::kFlatbed: return "Flatbed";
    case ScanSideC::kAutomatic: return "Auto";
    default: return "unknown";
  }
}

const char* ReadPageText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "Front";
    case 1: return "Back";
    case 2: return "Duplex(Front-Back)";
    case 3: return "Duplex(Back-Front)";
    case 4: return "BlankSkip(Front Only)";
    case 5: return "BlankSkip(Back Only)";
    case 6: return "BlankSkip(Front-Back)";
    case 7: return "BlankSkip(Back-Front)";
    case 16: return "Flatbed";
    case 32: return "Auto";
    default: return "unknown";
  }
}

// The blank-page skip value of ScanSide and TagReadPage: 6 on a duplex model, else 4.
int32_t BlankSkipCode(PelmoTagDriverC& driver) {
  return HasDuplexBit(driver) ? ScanSideC::kBlankSkipDuplex : ScanSideC::kBlankSkip;
}

const char* FeedingText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case ManualFeedExC::kStandard: return "Standard Feeding";
    case ManualFeedExC::kManual: return "Manual Feeding";
    case ManualFeedExC::kPanel: return "Panel-Feeding";
    case ManualFeedExC::kAutomatic: return "Automatic Feeding";
    default: return "unknown";
  }
}

const char* TwainScanModeText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case kModeExStandard: return "Standard";
    case kModeExScanAhead: return "Scan Ahead";
    case kModeExSinglePage: return "Scan Single Page";
    default: return "unknown";
  }
}

// FeedOption has no manual feeding of its own: NotSeparateButton is that.
const char* FeedOptionText(PelmoTagDriverC& driver, int32_t lValue) {
  return lValue == ManualFeedExC::kManual ? "unknown" : FeedingText(driver, lValue);
}

const char* BatchPartitionText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "None";
    case 1: return "Auto";
    case 2: return "Panel";
    case 0x10000: return "Patchcode";
    case 0x10001: return "Auto and Patchcode";
    case 0x10002: return "Panel and Patchcode";
    default: return "unknown";
  }
}

// Bits of definition 11100: panel feeding, automatic feeding.
constexpr int32_t kFeaturePanelFeeding = 0x4000;
constexpr int32_t kFeatureAutomaticFeeding = 0x8000;

// The scan panel shows the sides and the feeding: it hears when they change.
void NotifyPanelOfSides(PelmoTagDriverC& driver) {
  driver.SendSettingsToPanel(TAG_RV_DRIVER_READPAGE, PELMO_PANEL_SETTING_CHANGED);
}

}  // namespace

namespace km::driver {

const char* ChoiceValueText(SDKTagBaseC& tag, int32_t n, const char* (*pfnText)(PelmoTagDriverC&, int32_t),
                            PelmoTagDriverC& driver) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  const char* pszText = pfnText(driver, holder->GetLong(n));
  const char* pszLocalised = driver.KitDriver().LocaliseText(pszText);
  return pszLocalised ? pszLocalised : pszText;
}

}  // namespace km::driver

// ---- ScanSide ----

int32_t ScanSideC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lType = tags.ScanType.GetLong(index);
  if (lType == kScanTypeAutomatic && km::driver::GetScanUnits(Driver(), true).Both()) return kAutomatic;
  if (lType == kScanTypeFlatbed) return kFlatbed;
  if (lType == kScanTypeDuplex) return kDuplex;
  int32_t lValue = kFeeder;
  if (tags.TagBlankSkip.GetLong(index) != 0) lValue = BlankSkipCode(Driver());
  if (tags.TagSpreadSize.GetLong(index) != 0) lValue = kFolio;
  return lValue;
}

void ScanSideC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = this->GetLong(index);
  int32_t lType = kScanTypeFeeder;
  int32_t lBlankSkip = 0;
  int32_t lSpread = 0;
  switch (lValue) {
    case kFeeder: break;
    case kDuplex: lType = kScanTypeDuplex; break;
    case kBlankSkip:
    case kBlankSkipDuplex: lBlankSkip = 1; break;
    case kFolio: lSpread = 1; break;
    case kFlatbed: lType = kScanTypeFlatbed; break;
    case kAutomatic: lType = kScanTypeAutomatic; break;
    default:
      WriteLog("ScanSide is set to invalid value");
      return;
  }
  PelmoTagSetC& tags = Driver().Tags();
  tags.ScanType.SetLong(index, lType);
  if (lValue == kFolio) {
    tags.TagBlankSkip.SetLong(index, lBlankSkip);
    tags.TagSpreadSize.SetLong(index, lSpread);
  } else {
    tags.TagSpreadSize.SetLong(index, lSpread);
    tags.TagBlankSkip.SetLong(index, lBlankSkip);
  }
  if (this->GetLong(index) != lBefore) NotifyPanelOfSides(Driver());
  if (DriverPrivateData* pRecord = Driver().SettingsRecord()) km::driver::GetSideState(*pRecord, true);
}

void ScanSideC::GetChoice(SDKChoiceHolderC& holder) {
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), false);
  PelmoTagSetC& tags = Driver().Tags();
  std::vector<int32_t> values;
  if (units.Both()) {
    values.push_back(kAutomatic);
  } else if (units.bFlatbed) {
    values.push_back(kFlatbed);
  } else {
    values.push_back(kFeeder);
    if (units.bFeeder && tags.TwainScanMode.GetLong(0) == 0) {
      if (HasDuplexBit(Driver())) {
        values.push_back(kDuplex);
        if (BlankSkipCapable(Driver())) values.push_back(kBlankSkipDuplex);
        if (tags.TagSpreadSize.IsAvailable()) values.push_back(kFolio);
      } else if (BlankSkipCapable(Driver())) {
        values.push_back(kBlankSkip);
      }
    }
  }
  m_choice.Build(holder, values, GetChoiceManager());
}

void ScanSideC::GetDisabledValue(SDKLongC& value) {
  if (Driver().Tags().TagSpreadSize.GetLong(0) != 0) {
    value = kFolio;
    return;
  }
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  value = units.Both() ? kAutomatic : units.bFlatbed ? kFlatbed : kFeeder;
}

bool ScanSideC::IsAvailable() {
  if (km::driver::GetScanUnits(Driver(), true).Both()) return true;
  return Driver().Tags().TwainScanMode.GetLong(0) == 0;
}

const char* ScanSideC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, ScanSideText, Driver());
}

void ScanSideC::RestoreValueAndNotifyPanel() {
  const int32_t lBefore = this->GetLong(0);
  SDKTagLongC::RestoreValue();
  if (this->GetLong(0) != lBefore) NotifyPanelOfSides(Driver());
}

// ---- TagReadPage ----

int32_t TagReadPageC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  const bool bBlankSkip = tags.TagBlankSkip.GetLong(index) != 0;
  int32_t lCode = 0;
  switch (tags.ScanType.GetLong(index)) {
    case kScanTypeFlatbed: lCode = kFlatbed; break;
    case kScanTypeDuplex: lCode = kBothSides; break;
    case kScanTypeAutomatic:
      if (km::driver::GetScanUnits(Driver(), true).Both()) {
        lCode = kAutomatic + (bBlankSkip ? kBlankSkip : 0);
      } else {
        lCode = bBlankSkip ? kBlankSkip | kBothSides : 0;
      }
      break;
    default: lCode = bBlankSkip ? BlankSkipCode(Driver()) : 0; break;
  }
  if (tags.ReverseScanType.GetLong(index) != 0) lCode += kBackFirst;
  return lCode;
}

void TagReadPageC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = this->GetLong(index);
  PelmoTagSetC& tags = Driver().Tags();
  tags.ReverseScanType.SetLong(index, lValue & kBackFirst);
  // Blank-page skip reads the duplex bit of the model with it, so it decides before bit 1.
  int32_t lType = kScanTypeFeeder;
  if (lValue & kAutomatic) {
    lType = kScanTypeAutomatic;
  } else if (lValue & kFlatbed) {
    lType = kScanTypeFlatbed;
  } else if ((lValue & kBothSides) && !(lValue & kBlankSkip)) {
    lType = kScanTypeDuplex;
  }
  tags.ScanType.SetLong(index, lType);
  tags.TagBlankSkip.SetLong(index, (lValue & kBlankSkip) ? 1 : 0);
  if (this->GetLong(index) != lBefore) NotifyPanelOfSides(Driver());
}

void TagReadPageC::GetChoice(SDKChoiceHolderC& holder) {
  const km::driver::ScanUnits units = km::driver::GetScanUnits(Driver(), true);
  const bool bBlankSkip = Driver().Tags().TagBlankSkip.IsAvailable();
  const int32_t lBits = SideFeatureBits(Driver());
  std::vector<int32_t> codes;
  if (units.Both()) {
    codes.push_back(kAutomatic);
    if ((lBits & kFeatureDuplexFeeder) && (lBits & kFeatureBackFirst)) codes.push_back(kAutomatic + kBackFirst);
  } else if (units.bFlatbed) {
    codes.push_back(kFlatbed);
  } else if (units.bFeeder) {
    codes.push_back(0);
    if (lBits & kFeatureDuplexFeeder) {
      codes.push_back(kBothSides);
      if (bBlankSkip) codes.push_back(kBothSides | kBlankSkip);
      if (lBits & kFeatureBackOnly) {
        codes.push_back(kBothSides | kBackFirst);
        if (bBlankSkip) codes.push_back(kBothSides | kBlankSkip | kBackFirst);
      }
      if (lBits & kFeatureBackFirst) codes.push_back(kBackFirst);
    } else if (bBlankSkip) {
      codes.push_back(kBlankSkip);
    }
  }
  if (codes.empty()) codes.push_back(0);
  m_choice.Build(holder, codes, GetChoiceManager());
}

bool TagReadPageC::IsAvailable() { return Driver().Tags().TwainScanMode.GetLong(0) == 0; }

void TagReadPageC::GetDisabledValue(SDKLongC& value) {
  value = Driver().Tags().ReverseScanType.GetLong(0) != 0 ? 1 : 0;
}

const char* TagReadPageC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, ReadPageText, Driver());
}

// ---- FrontBack ----

int32_t FrontBackC::GetLong(int32_t index) {
  SDKReadMemoC::NoteStateRead();  // the side the page flow turns, and that this read sets
  PelmoTagSetC& tags = Driver().Tags();
  DriverPrivateData& record = *Driver().ModelDriver().pM;
  if (!record.m_ScannerState.bScan) record.m_bFirstSideFront = tags.ReverseScanType.GetLong(index) == 0 ? 1 : 0;
  auto otherSideUnlessFlatbed = [&] { return tags.DocumentPlace.GetLong(index) == 1 ? 0 : 1; };
  // One side: a folio page still has its other half; holes are punched out of both sides unless
  // blank pages are skipped.
  auto otherSideOfOneSide = [&]() -> BYTE {
    if (tags.TagSpreadSize.GetLong(index) != 0) return otherSideUnlessFlatbed();
    if (tags.TagDeleteHole.GetLong(index) != 0) return Driver().ModelDriver().IsBlankSkipActive(true) ? 0 : 1;
    return 0;
  };
  switch (tags.TagReadPage.GetLong(index)) {
    case 0:
    case 4:
      record.m_bDuplex = otherSideOfOneSide();
      record.m_bFrontSide = 1;
      break;
    case 1:
    case 5:
      record.m_bDuplex = otherSideOfOneSide();
      record.m_bFrontSide = 0;
      break;
    case 2:
    case 3:
    case 6:
    case 7:
      record.m_bDuplex = otherSideUnlessFlatbed();
      record.m_bFrontSide = record.m_bFirstSideFront;
      break;
    default:
      record.m_bDuplex = 0;
      record.m_bFrontSide = 1;
      break;
  }
  LogPrintf("FrontBackC::GetLong  m_bRuv_Front is set to %d", record.m_bFrontSide);
  return record.m_bFrontSide ? 1 : 0;
}

void FrontBackC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kSideFlagValues, 0, GetChoiceManager());
}

void FrontBackC::SetLong(int32_t, int32_t lValue) {
  DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return;
  const BYTE bFront = lValue != 0 ? 1 : 0;
  pRecord->m_bFirstSideFront = bFront;
  pRecord->m_bFrontSide = bFront;
  SDKReadMemoC::StateChanged();  // the side the settings read
}

// ---- TwainScanModeEx ----

bool TwainScanModeExC::IsAvailable() {
  if (Driver().IsNotTwainMode()) return false;
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.ScanType.GetLong(0) != kScanTypeFlatbed) return true;
  return tags.ManualFeedEx.GetLong(0) != 0;
}

void TwainScanModeExC::GetDisabledValue(SDKLongC& value) {
  PelmoTagSetC& tags = Driver().Tags();
  SDKLongC modeDisabled;
  tags.TwainScanMode.GetDisabledValue(modeDisabled);
  if (static_cast<int32_t>(modeDisabled) == 1) {
    value = kModeExSinglePage;
  } else {
    value = tags.ScanAhead.GetLong(0) != 0 ? kModeExScanAhead : kModeExStandard;
  }
}

void TwainScanModeExC::GetChoice(SDKChoiceHolderC& holder) {
  if (Driver().Tags().ScanType.GetLong(0) == kScanTypeFlatbed) {
    SetConstantList(holder, kTwainScanModeExFlatbed, kModeExStandard, GetChoiceManager());
  } else {
    SetConstantList(holder, kTwainScanModeExFeeder, kModeExStandard, GetChoiceManager());
  }
}

int32_t TwainScanModeExC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lMode = tags.TwainScanMode.GetLong(index);
  if (lMode != 0) return lMode == 1 ? kModeExSinglePage : kModeExStandard;
  return tags.ScanAhead.GetLong(index) == 1 ? kModeExScanAhead : kModeExStandard;
}

void TwainScanModeExC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = this->GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  PelmoTagSetC& tags = Driver().Tags();
  if (lValue >= kModeExStandard && lValue <= kModeExSinglePage) {
    tags.ScanAhead.SetLong(index, lValue == kModeExScanAhead ? 1 : 0);
    tags.TwainScanMode.SetLong(index, lValue == kModeExSinglePage ? 1 : 0);
  }
  if (this->GetLong(index) != lBefore) NotifyChanged();
  NotifyPanelOfSides(Driver());
}

void TwainScanModeExC::RestoreValue() {
  const int32_t lBefore = this->GetLong(0);
  SDKTagLongC::RestoreValue();
  if (this->GetLong(0) != lBefore) NotifyChanged({TAG_RV_DRIVER_READPAGE});
}

const char* TwainScanModeExC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, TwainScanModeText, Driver());
}

// ---- TransferMode ----

bool TransferModeC::IsPublic() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_abTransferFeatures[2] != 0;
}

bool TransferModeC::IsAvailable() {
  if (!IsPublic()) return false;
  PelmoTagSetC& tags = Driver().Tags();
  if (!Driver().IsSetMoreDialogActive() && Driver().KitBase().CheckImageType(SDK_IMAGE_BITONAL) &&
      tags.DetectPageType.GetLong(0) == 0)
    return false;
  return tags.TagSpreadSize.GetLong(0) == 0;
}

void TransferModeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kSideFlagValues, kUncompressed, GetChoiceManager());
}

int32_t TransferModeC::GetLong(int32_t index) {
  const int32_t lValue = SDKTagLongC::GetLong(index);
  if (lValue != 1) return lValue;
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (ActiveSet() != kAlternateSet && !(pRecord && pRecord->m_bPanelPrescan.load())) return 1;
  if (Driver().KitBase().CheckImageType(SDK_IMAGE_BITONAL)) return 0;
  return Driver().Tags().Compression.GetLong(0) == 1 ? 1 : 0;
}

// ---- Double feed and duplex orientation ----

bool DetectDoubleFeedUltrasonicC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->m_abFeedChecks[3]) return false;
  return Driver().Tags().TagSpreadSize.GetLong(0) == 0;
}

void DetectDoubleFeedUltrasonicC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kSideFlagValues, 0, GetChoiceManager());
}

bool DuplexOrientationC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || !pRecord->m_DuplexOrientation.bEnabled) return false;
  return Driver().Tags().RecognizeDirection.GetLong(0) == 0;
}

void DuplexOrientationC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault = s_Default.Get(
      Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_DuplexOrientation.lDefault; },
      kExchangeBackTurns);
  SetConstantList(holder, kDuplexOrientationValues, lDefault, GetChoiceManager());
}

void DuplexOrientationC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_DuplexOrientation.lDefault : kExchangeBackTurns;
}

// ---- What the feeder reports ----

void FeederAlignmentC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  int32_t lAlignment = pRecord ? pRecord->m_lFeederAlignment : 0;
  if (lAlignment == 0 && (SideFeatureBits(Driver()) & kFeatureCentreAligned)) lAlignment = kCentreAligned;
  SetOneLong(holder, lAlignment);
}

namespace {

// The largest page along the width (bWidth) or the length of the page as RuvScanOrientation
// turns it, in whole millimetres plus 1.
int32_t FeederLimitMillimetres(PelmoTagDriverC& driver, bool bWidth) {
  const int32_t lOrientation = driver.Tags().RuvScanOrientation.GetLong(0);
  const bool bTurned = lOrientation == 2 || lOrientation == 4;
  SDKRatC inches;
  if (bWidth != bTurned) {
    driver.ModelDriver().GetMaxWidthRational(inches);
  } else {
    driver.ModelDriver().GetMaxLengthRational(inches);
  }
  return (inches * SDKRatC(254, 10)).ToLong() + 1;
}

}  // namespace

void FeederMaxWidthC::GetChoice(SDKChoiceHolderC& holder) {
  SetOneLong(holder, FeederLimitMillimetres(Driver(), true));
}

void FeederMaxLengthC::GetChoice(SDKChoiceHolderC& holder) {
  SetOneLong(holder, FeederLimitMillimetres(Driver(), false));
}

int32_t DocumentDetectedC::GetLong(int32_t) {
  try {
    Driver().ModelDriver().ObjectPosition(1);
    return 1;
  } catch (int32_t) {
    return 0;
  }
}

void DocumentDetectedC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kDocumentDetectedValues, 0, GetChoiceManager());
}

// ---- ManualFeedEx ----

int32_t ManualFeedExC::FixedSeparation() {
  SDKChoiceHolderC holder;
  Driver().Tags().NotSeparateButton.GetChoice(holder);
  if (holder->GetFlags() != ZONCHOICEFLAG_LIST || holder->GetCount() != 1) return 0;
  return holder->GetLong(0);
}

int32_t ManualFeedExC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  if (!tags.ManualFeedDlg.IsAvailable()) return kStandard;
  if (tags.NotSeparateButton.GetLong(0) != 0) return kManual;
  return tags.FeedOption.GetLong(index);
}

void ManualFeedExC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  if (lValue == kManual) {
    tags.NotSeparateButton = 1;
  } else {
    tags.NotSeparateButton = 0;
    tags.FeedOption = lValue;
  }
  SDKTagLongC::SetLong(index, ManualFeedExC::GetLong(index));
}

void ManualFeedExC::GetChoice(SDKChoiceHolderC& holder) {
  PelmoTagSetC& tags = Driver().Tags();
  SDKChoiceHolderC feed;
  tags.FeedOption.GetChoice(feed);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < feed->GetCount(); ++i) values.push_back(feed->GetLong(i));
  bool bManual = false;
  if (tags.NotSeparateButton.IsAvailable()) {
    SDKChoiceHolderC separate;
    tags.NotSeparateButton.GetChoice(separate);
    bManual = separate->GetFlags() == ZONCHOICEFLAG_ANY;
    for (int32_t i = 0; !bManual && i < separate->GetCount(); ++i) bManual = separate->GetLong(i) == kManual;
  }
  if (bManual) {
    auto at = std::find_if(values.begin(), values.end(), [](int32_t v) { return v > kManual; });
    values.insert(at, kManual);
  }
  m_pChoices.Build(holder, values, GetChoiceManager());
}

bool ManualFeedExC::IsAvailable() { return FixedSeparation() == 0; }

void ManualFeedExC::GetDisabledValue(SDKLongC& value) { value = FixedSeparation(); }

const char* ManualFeedExC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, FeedingText, Driver());
}

// ---- FeedOption ----

int32_t FeedOptionC::GetLong(int32_t index) {
  const int32_t lValue = SDKTagLongC::GetLong(index);
  if (lValue != ManualFeedExC::kAutomatic) return lValue;
  if (!km::driver::GetScanUnits(Driver(), true).Both()) return lValue;
  DriverPrivateData* pRecord = Driver().SettingsRecord();
  SDKReadMemoC::NoteScopeRead();  // the operator's wait runs out in time
  // On the flatbed, or while the page flow waits for the operator after a manual feed, automatic
  // feeding reads as panel feeding.
  if (Driver().Tags().DocumentPlace.GetLong(0) == 1 || (pRecord && pRecord->m_ManualFeedPanelWait.IsRunning()))
    return ManualFeedExC::kPanel;
  return lValue;
}

void FeedOptionC::GetChoice(SDKChoiceHolderC& holder) {
  const int32_t lBits = SideFeatureBits(Driver());
  std::vector<int32_t> values{ManualFeedExC::kStandard};
  // The operation panel's non-separation switch, where it governs and is on, leaves no feeding
  // method to choose.
  auto& separate = Driver().Tags().NotSeparateButton;
  if (!(separate.PanelGoverns() && separate.PanelSwitchOn())) {
    if (lBits & kFeaturePanelFeeding) values.push_back(ManualFeedExC::kPanel);
    if ((lBits & kFeatureAutomaticFeeding) && Driver().Tags().DocumentPlace.GetLong(0) != 1)
      values.push_back(ManualFeedExC::kAutomatic);
  }
  m_pChoices.Build(holder, values, ManualFeedExC::kStandard, GetChoiceManager());
}

const char* FeedOptionC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, FeedOptionText, Driver());
}

// ---- TagBatchPartitionEx ----

bool TagBatchPartitionExC::IsAvailable() { return Driver().Tags().TagBatchPartition.IsAvailable(); }

// TagBatchPartition's values and default, in the tag's own array.
void TagBatchPartitionExC::GetChoice(SDKChoiceHolderC& holder) {
  SDKChoiceHolderC partition;
  Driver().Tags().TagBatchPartition.GetChoice(partition);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < partition->GetCount(); ++i) values.push_back(partition->GetLong(i));
  m_choice.Build(holder, values, partition->GetLongDefault(0), GetChoiceManager());
}

int32_t TagBatchPartitionExC::GetLong(int32_t index) {
  return Driver().Tags().TagBatchPartition.GetLong(index) & 0xFFFF;
}

void TagBatchPartitionExC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().TagBatchPartition.SetLong(index, lValue & 0xFFFF);
}

const char* TagBatchPartitionExC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, BatchPartitionText, Driver());
}
