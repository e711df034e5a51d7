// The host's brightness and contrast over the selected window's automatic and manual tags, the
// window-independent switches of the back side, and the AE level; what of them the scanner's
// operation panel shows is sent to it.
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/settings/BrightnessContrastTags.h"
#include "driver/settings/ImageModeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr int32_t kImageBitonal = 0;
constexpr int32_t kImageGrey = 1;
constexpr int32_t kImageColour = 2;
constexpr int32_t kDefWindowFlags = 11100;
constexpr uint32_t kWindowsDefined = 0x80;
// FilterAscBrightness's value at which switching automatic brightness on refreshes the controls.
constexpr int32_t kAscRefreshLevel = 9;

// The re-entry marks of BrightnessManual's and AEAdjustment's restore steps: shared by every
// driver of the process, one per thread rather than one for the process. They only stop a
// restore's notices from reaching the restore again; settings are restored on more than one
// thread, and a mark another thread raised would skip this thread's notices.
thread_local bool t_bBrightnessManualRestoring = false;
thread_local bool t_bAEAdjustmentRestoring = false;

// Where the model's flags of the back side and the panel stand in the private record.
enum BackAdjustFlag : int { kBackBrightness = 0, kBackContrast = 1, kContrastTextEnhanced = 2,
                            kContrastUndithered = 3, kContrastDithered = 4, kPanelManualLevels = 5 };

bool On(SDKTagBaseC& tag) { return tag.GetLong(0) != 0; }

bool Flag(PelmoTagDriverC& driver, BackAdjustFlag eFlag) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_abBackAdjust[eFlag] != 0;
}

bool ScannerDoesAutoBrightness(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_AutoBrightness.bEnabled != 0;
}

// The model's automatic brightness through the ASC filter for bitonal images.
bool AutoBrightnessThroughAsc(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_AscBrightness.bEnabled != 0;
}

int32_t SelectedWindow(PelmoTagDriverC& driver) { return driver.Tags().Window.GetLong(0); }

bool PanelStateBit0(PelmoTagDriverC& driver) { return (driver.GetScanPanelState(0) & 1u) != 0; }

// The operation panel's level of a brightness value: the value scaled from the tags' range to
// the panel's levels, counted from 1, and never beyond the panel's highest level (the byte sent
// would wrap).
int32_t PanelLevel(PelmoTagDriverC& driver, int32_t lValue) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  if (!pRecord) return 1;
  const int64_t llLevels = static_cast<int64_t>(pRecord->m_alPanelBrightnessLevel[1]) - pRecord->m_alPanelBrightnessLevel[0];
  const int64_t llRange = static_cast<int64_t>(pRecord->m_BrightnessRange.lMaximum) - pRecord->m_BrightnessRange.lMinimum;
  if (llRange <= 0) return 1;
  const int64_t llLevel = static_cast<int64_t>(lValue) * llLevels / llRange + 1;
  const int64_t llHighest = pRecord->m_alPanelBrightnessLevel[1];
  return static_cast<int32_t>(llLevel > llHighest ? llHighest : llLevel);
}

// A panel item sent; the scanner's refusal leaves the settings as they are.
void SendToPanel(PelmoTagDriverC& driver, uint32_t dwItem, int32_t lValue) {
  try {
    driver.SendPanelItem(dwItem, lValue);
  } catch (int32_t) {
  }
}

constexpr uint32_t kPanelAE = 0x4;
constexpr uint32_t kPanelBrightness = 0x400;
constexpr uint32_t kPanelAELevel = 0x800;

}  // namespace

const char* LocalisedText(PelmoTagDriverC& driver, const char* pszText) {
  const char* pszLocalised = driver.KitDriver().LocaliseText(pszText);
  return pszLocalised ? pszLocalised : pszText;
}

bool IsBitonalSetting(PelmoTagDriverC& driver) { return driver.KitBase().CheckImageType(kImageBitonal); }

// ---- Brightness ----

int32_t BrightnessC::GetLong(int32_t index) {
  if (GetWriteLogMode() == 0) return BrightnessBaseC::GetLong(index);
  LogPrintf("BrightnessC::GetLong In, Window %d", static_cast<int>(SelectedWindow(Driver())));
  const int32_t lValue = BrightnessBaseC::GetLong(index);
  LogPrintf("BrightnessC::GetLong Out(%d)", static_cast<int>(lValue));
  return lValue;
}

const char* BrightnessC::GetValueText(int32_t index, uint32_t dwMask) {
  if (Driver().Tags().BrightnessManual.IsAvailable()) return BrightnessBaseC::GetValueText(index, dwMask);
  return LocalisedText(Driver(), "Auto");
}

// ---- BrightnessAuto ----

namespace {

// The model's automatic-brightness record of an image kind, null for another kind.
const FeatureRange* AutoBrightnessRecord(const DriverPrivateData& record, int32_t iKind) {
  if (iKind < kImageBitonal || iKind > kImageColour) return nullptr;
  return &record.m_BrightnessAuto[iKind];
}

// The record of the current image kind (the kind rests on the image settings' own checks, so it
// is worked out only where a record exists).
const FeatureRange* AutoBrightnessRecord(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord ? AutoBrightnessRecord(*pRecord, SelectedWindowImageKind(driver)) : nullptr;
}

}  // namespace

bool BrightnessAutoC::IsAvailable() {
  if (!BrightnessAutoBaseC::IsAvailable()) return false;
  const DriverPrivateData* pSettings = Driver().SettingsRecord();
  if (!pSettings) return true;
  const int32_t iKind = SelectedWindowImageKind(Driver());
  const FeatureRange* pRecord = AutoBrightnessRecord(*pSettings, iKind);
  if (!pRecord) return true;
  if (!pRecord->bEnabled) return false;
  if (iKind == kImageBitonal && AutoBrightnessThroughAsc(Driver())) return Driver().Tags().FilterAsc.IsAvailable();
  return true;
}

void BrightnessAutoC::GetChoice(SDKChoiceHolderC& holder) {
  const FeatureRange* pRecord = AutoBrightnessRecord(Driver());
  if (pRecord && pRecord->bEnabled) {
    SetLongRange(holder, pRecord->lMinimum, pRecord->lMaximum, 1, pRecord->lDefault, 1, GetChoiceManager());
    return;
  }
  SetOneLong(holder, 0);
}

void BrightnessAutoC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  if (GetWriteLogMode() != 0)
    LogPrintf("BrightnessAuto.SetLong(%d), Window %d", static_cast<int>(lValue),
              static_cast<int>(SelectedWindow(Driver())));
  const int32_t lBefore = GetLong(index);
  BrightnessAutoBaseC::SetLong(index, lValue);
  const int32_t lAfter = GetLong(index);
  switch (SelectedWindow(Driver())) {
    case -1: tags.BrightnessAutoBack.SetLong(index, lAfter); break;
    case 1: tags.BrightnessAutoFront.SetLong(index, lAfter); break;
    default: break;
  }
  if (lAfter != lBefore) {
    bool bRefresh = lValue == 1 && tags.FilterAscBrightness.GetLong(0) == kAscRefreshLevel;
    const DriverPrivateData* pRecord = Driver().SettingsRecord();
    if (pRecord && pRecord->m_bAERefresh && tags.AEAdjustment.GetLong(0) == pRecord->m_lAERefreshExposure &&
        PanelStateBit0(Driver())) {
      tags.AEAdjustment.SetLong(0, pRecord->m_lAERefreshExposure - 1);
      Driver().KitBase().UpdateControls(1);
      tags.AEAdjustment.SetLong(0, pRecord->m_lAERefreshExposure);
      bRefresh = false;
    }
    if (bRefresh) Driver().KitBase().UpdateControls(1);
    NotifyChanged({TAG_BRIGHTNESS});
  }
  SendBrightnessToScanner();
  LogPrintf("BrightnessAuto.SetLong(%d) END", static_cast<int>(lValue));
}

void BrightnessAutoC::RestoreValue() {
  RestoreValueAndNotify({TAG_BRIGHTNESS});
  SendBrightnessToScanner();
}

void BrightnessAutoC::SendBrightnessToScanner() {
  PelmoTagDriverC& driver = Driver();
  const bool bScannerAE = ScannerDoesAutoBrightness(driver);
  if (GetLong(0) == 1) {
    if (!bScannerAE) return;
    SendToPanel(driver, kPanelAE, 1);
    SendToPanel(driver, kPanelAELevel, driver.Tags().AEAdjustment.GetLong(0));
    return;
  }
  if (bScannerAE) SendToPanel(driver, kPanelAE, 0);
  // With automatic brightness off, Brightness is the manual level.
  if (Flag(driver, kPanelManualLevels))
    SendToPanel(driver, kPanelBrightness, PanelLevel(driver, driver.Tags().BrightnessManual.GetLong(0)));
}

// ---- BrightnessManual ----

bool BrightnessManualC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  if (On(tags.Gamma)) return false;
  return tags.BrightnessAuto.GetLong(0) != 1;
}

int32_t BrightnessManualC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  if (SelectedWindow(Driver()) < 0 && On(tags.BrightnessBackEnabled)) return tags.BrightnessManualBack.GetLong(index);
  return BrightnessManualBaseC::GetLong(index);
}

void BrightnessManualC::SetLong(int32_t index, int32_t lValue) {
  if (GetWriteLogMode() != 0)
    LogPrintf("BrightnessManual.SetLong(%d), Window %d", static_cast<int>(lValue),
              static_cast<int>(SelectedWindow(Driver())));
  if (m_bSetting.exchange(true)) {
    WriteLog("BrightnessManualC::SetLong multiple calling. Return");
    return;
  }
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{m_bSetting};

  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = BrightnessManualBaseC::GetLong(index);
  BrightnessManualBaseC::SetLong(index, lValue);
  const int32_t lAfter = BrightnessManualBaseC::GetLong(index);
  switch (SelectedWindow(Driver())) {
    case -1: tags.BrightnessManualBack.SetLong(index, lAfter); break;
    case 1: tags.BrightnessManualFront.SetLong(index, lAfter); break;
    case 0:
      if ((static_cast<uint32_t>(km::driver::GetDefLong(Driver().KitBase(), kDefWindowFlags, 0)) & kWindowsDefined) == 0)
        tags.BrightnessManualFront.SetLong(index, lAfter);
      break;
    default: break;
  }
  AfterChange(lBefore);
  if (GetWriteLogMode() != 0) {
    LogPrintf("BrightnessManual.SetLong(%d) END", static_cast<int>(BrightnessManualBaseC::GetLong(index)));
    LogPrintf("state %08x", static_cast<unsigned>(Driver().GetScanPanelState(0)));
  }
}

void BrightnessManualC::AfterChange(int32_t lBefore) {
  const int32_t lAfter = BrightnessManualBaseC::GetLong(0);
  if (Flag(Driver(), kPanelManualLevels)) {
    const int32_t lLevel = PanelLevel(Driver(), lAfter);
    if (lLevel != PanelLevel(Driver(), lBefore)) SendToPanel(Driver(), kPanelBrightness, lLevel);
  }
  if (lAfter != lBefore) NotifyChanged({TAG_BRIGHTNESS});
}

void BrightnessManualC::RestoreValue() {
  const int32_t lBefore = BrightnessManualBaseC::GetLong(0);
  BrightnessManualBaseC::RestoreValue();
  if (t_bBrightnessManualRestoring) return;
  t_bBrightnessManualRestoring = true;
  try {
    AfterChange(lBefore);
  } catch (...) {
    t_bBrightnessManualRestoring = false;
    throw;
  }
  t_bBrightnessManualRestoring = false;
}

// ---- Contrast ----

int32_t DitherChoicePosition(SDKTagBaseC& dither) {
  SDKChoiceHolderC choice;
  dither.GetChoice(choice);
  const char* pszText = dither.GetAscii();
  try {
    return choice->FindAscii(pszText ? pszText : "", nullptr);
  } catch (int32_t) {
    return -1;
  }
}

void ContrastAutoC::GetChoice(SDKChoiceHolderC& holder) {
  const int32_t lOnly = Driver().Tags().ContrastManual.IsAvailable() ? 0 : 1;
  SetLongRange(holder, lOnly, lOnly, 1, lOnly, 1, GetChoiceManager());
}

void ContrastAutoC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = GetLong(index);
  ContrastAutoBaseC::SetLong(index, lValue);
  const int32_t lWindow = SelectedWindow(Driver());
  if (lWindow == 0 || lWindow == 1) Driver().Tags().ContrastAutoUser.SetLong(index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged({TAG_CONTRAST});
}

bool ContrastManualC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  if (pRecord && pRecord->m_AppInfo.Get(km::driver::AppInfo::ContrastManualAlways) != 0) return true;
  PelmoTagSetC& tags = driver.Tags();
  if (On(tags.Gamma)) return false;
  SDKDriverBaseC& kit = driver.KitBase();
  int32_t lKey = 0;
  switch (kit.GetImageType()) {
    case kImageBitonal: lKey = 1002; break;
    case kImageGrey: lKey = 1102; break;
    case kImageColour: lKey = 1202; break;
    default: return false;
  }
  if (km::driver::GetDefLong(kit, lKey, 0) == 0) return false;
  if (!kit.CheckImageType(kImageBitonal)) return true;
  if (On(tags.FilterTextEnhancedEx)) return Flag(driver, kContrastTextEnhanced);
  if (On(tags.FilterAsc)) return false;
  return Flag(driver, DitherChoicePosition(tags.Dither) == 0 ? kContrastUndithered : kContrastDithered);
}

void ContrastManualC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = GetLong(index);
  ContrastManualBaseC::SetLong(index, lValue);
  const int32_t lWindow = SelectedWindow(Driver());
  if (lWindow == 0 || lWindow == 1) Driver().Tags().ContrastManualUser.SetLong(index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged({TAG_CONTRAST});
}

// ---- AEAdjustment ----

void AEAdjustmentC::SetLong(int32_t index, int32_t lValue) {
  if (ScannerDoesAutoBrightness(Driver()) && PanelStateBit0(Driver())) Driver().KitBase().UpdateControls(1);
  const int32_t lBefore = GetLong(0);
  SDKTagLongC::SetLong(index, lValue);
  AfterChange(lBefore);
}

void AEAdjustmentC::AfterChange(int32_t lBefore) {
  const int32_t lAfter = GetLong(0);
  if (ScannerDoesAutoBrightness(Driver())) SendToPanel(Driver(), kPanelAELevel, lAfter);
  if (lAfter != lBefore) NotifyChanged({TAG_BRIGHTNESS});
}

void AEAdjustmentC::RestoreValue() {
  const int32_t lBefore = GetLong(0);
  SDKTagLongC::RestoreValue();
  if (t_bAEAdjustmentRestoring) return;
  t_bAEAdjustmentRestoring = true;
  try {
    AfterChange(lBefore);
  } catch (...) {
    t_bAEAdjustmentRestoring = false;
    throw;
  }
  t_bAEAdjustmentRestoring = false;
}

// ---- The back side's own brightness and contrast ----

bool BrightnessBackEnabledC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  if (On(tags.TagPreScan)) return false;
  // Reached again from a setting it reads: the running test's answer as far as it has got, not
  // the answer of the last test that ended (before the first test ends, that would withhold the
  // back's brightness where no setting speaks against it).
  if (m_bTesting) return m_bAnswer;
  m_bTesting = true;
  m_bAnswer = true;
  try {
    if (!Flag(Driver(), kBackBrightness)) {
      m_bAnswer = false;
    } else {
      if (AutoBrightnessThroughAsc(Driver())) {
        if (On(tags.FilterAsc) || On(tags.FilterTextEnhancedEx)) m_bAnswer = false;
      } else if (On(tags.BrightnessAuto)) {
        m_bAnswer = false;
      }
      if (On(tags.Gamma)) m_bAnswer = false;
    }
  } catch (...) {
    m_bTesting = false;
    throw;
  }
  m_bTesting = false;
  return m_bAnswer;
}

bool ContrastBackEnabledC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  return Flag(Driver(), kBackContrast) && !On(tags.TagPreScan) && tags.ContrastManual.IsAvailable();
}
