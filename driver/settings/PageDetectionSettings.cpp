// Automatic page size, the border, spread size and prescan.
#include "driver/settings/PageDetectionSettings.h"

#include <string>

#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/BrightnessContrastTags.h"
#include "driver/settings/OrientationSettings.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

constexpr SDKLongC kPageDetectOffOn[] = {0, 1};
constexpr SDKLongC kPageDetectMethods[] = {1, 2};
constexpr SDKLongC kPageDetectBorderMethods[] = {1, 2, 3};
constexpr SDKLongC kPageDetectBorderModes[] = {0, 1, 2, 3};
constexpr SDKLongC kPageDetectPrescanModes[] = {0, 1, 2, 3};

// The id the scan panel knows the page size by.
constexpr uint16_t kPageDetectPageSizeID = 0x50E;
// The id of TagPreScan, which the panel hears of.
constexpr uint16_t kPageDetectPreScanID = 0x70F;
// DisableTags' bit for the prescan switch.
constexpr uint32_t kPageDetectDisablePreScan = 0x20;
// The scan panel's creation flag that leaves prescanning out.
constexpr uint32_t kPageDetectPanelNoPrescan = 4;
// The longest page-size name the settings set back (the text buffer's 256 bytes).
constexpr size_t kPageDetectPageSizeText = 255;

bool AutoDetectWithheld(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && pRecord->m_lAutoDetectRestricted != 0;
}

// Sets the page size to its own name, so that it applies its dimensions again.
void ReapplyPageSize(PelmoTagDriverC& driver) {
  PelmoTagSetC& tags = driver.Tags();
  const char* pszName = tags.PageSize.GetAscii();
  std::string name(pszName ? pszName : "");
  if (name.size() > kPageDetectPageSizeText) name.resize(kPageDetectPageSizeText);
  tags.PageSize.SetAscii(name.c_str());
}

const char* AutoSizeMethodText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "None";
    case 1: return "Image Width";
    case 2: return "Guide Plate";
    default: return "unknown";
  }
}

const char* BorderMethodText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 1: return "Framing";
    case 2: return "Auto-detection";
    case 3: return "Auto-detect with Margin";
    default: return "unknown";
  }
}

const char* PrescanModeText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "Off";
    case 1: return "Auto";
    case 2: return "Manual";
    case 3: return "All";
    default: return "unknown";
  }
}

}  // namespace

bool SDKDriverC::HasScanPanelWindow() {
  SDKReadMemoC::NoteScopeRead();  // the panel's window, which its user may close
  return pM && pM->m_pRuvPanel && pM->m_pRuvPanel->GetWindowHandle(1) != nullptr;
}

// ---- TagAutoSize ----

bool TagAutoSizeC::IsAvailable() { return !AutoDetectWithheld(Driver()); }

void TagAutoSizeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDetectOffOn, 0, GetChoiceManager());
}

void TagAutoSizeC::SetLong(int32_t index, int32_t lValue) {
  SetLongAndNotify(index, lValue, {kPageDetectPageSizeID});
  Driver().Tags().BorderMode.RefreshBorderMode();
  ReapplyPageSize(Driver());
}

void TagAutoSizeC::RestoreValue() {
  RestoreValueAndNotify({kPageDetectPageSizeID});
  Driver().Tags().BorderMode.RefreshBorderMode();
}

// ---- TagAutoSizeMedthod and TagAutoSizeOption ----

bool TagAutoSizeMedthodC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_AutoSizeMethod.bEnabled != 0 && Driver().Tags().TagAutoSize.GetLong(0) == 1;
}

void TagAutoSizeMedthodC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_AutoSizeMethod.lDefault; }, 1);
  SetConstantList(holder, kPageDetectMethods, lDefault, GetChoiceManager());
}

void TagAutoSizeMedthodC::GetDisabledValue(SDKLongC& value) {
  // The method shown while it cannot be chosen is the model's default method.
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_AutoSizeMethod.lDefault : 1;
}

bool TagAutoSizeOptionC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_AutoSizeOption.bEnabled != 0 && Driver().Tags().TagAutoSize.GetLong(0) == 1;
}

void TagAutoSizeOptionC::GetChoice(SDKChoiceHolderC& holder) {
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault = s_Default.Get(
      Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_AutoSizeOption.alValue[0]; }, 0);
  SetConstantList(holder, kPageDetectOffOn, lDefault, GetChoiceManager());
}

void TagAutoSizeOptionC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_AutoSizeOption.alValue[1] : 0;
}

// ---- TagAutoSizeMedthodEx ----

bool TagAutoSizeMedthodExC::IsAvailable() { return Driver().Tags().TagAutoSize.IsAvailable(); }

void TagAutoSizeMedthodExC::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr SDKLongC kAll[] = {0, 1, 2};
  static constexpr SDKLongC kWidth[] = {0, 1};
  static constexpr SDKLongC kGuide[] = {0, 2};
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (pRecord && pRecord->m_AutoSizeMethod.bEnabled != 0) {
    SetConstantList(holder, kAll, 0, nullptr);
    return;
  }
  SDKLongC disabled;
  Driver().Tags().TagAutoSizeMedthod.GetDisabledValue(disabled);
  if (disabled == 1) {
    SetConstantList(holder, kWidth, 0, nullptr);
  } else {
    SetConstantList(holder, kGuide, 0, nullptr);
  }
}

int32_t TagAutoSizeMedthodExC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.TagAutoSize.GetLong(0) != 1) return 0;
  return tags.TagAutoSizeMedthod.GetLong(0);
}

void TagAutoSizeMedthodExC::SetLong(int32_t, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  if (lValue == 0) {
    tags.TagAutoSize = 0;
    return;
  }
  tags.TagAutoSize = 1;
  tags.TagAutoSizeMedthod = lValue;
}

const char* TagAutoSizeMedthodExC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, AutoSizeMethodText, Driver());
}

// ---- BorderModeMethod ----

void BorderModeMethodC::GetChoice(SDKChoiceHolderC& holder) {
  if (AutoDetectWithheld(Driver())) {
    SetOneLong(holder, 1);
  } else {
    SetConstantList(holder, kPageDetectBorderMethods, 1, nullptr);
  }
}

void BorderModeMethodC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  Driver().Tags().BorderMode.RefreshBorderMode();
}

void BorderModeMethodC::RestoreValue() {
  const int32_t lBefore = GetLong(0);
  SDKTagLongC::RestoreValue();
  if (GetLong(0) != lBefore) Driver().Tags().BorderMode.RefreshBorderMode();
}

const char* BorderModeMethodC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, BorderMethodText, Driver());
}

// ---- BorderMode ----

bool BorderModeC::IsAvailable() { return Driver().Tags().BorderModeMethod.IsAvailable(); }

void BorderModeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDetectBorderModes, 0, GetChoiceManager());
}

int32_t BorderModeC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.TagAutoSize.GetLong(index) == 0) return 0;
  return tags.BorderModeMethod.GetLong(index);
}

void BorderModeC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  if (lValue == 0) {
    tags.TagAutoSize.SetLong(index, 0);
    return;
  }
  tags.TagAutoSize.SetLong(index, 1);
  tags.BorderModeMethod.SetLong(index, lValue);
}

const char* BorderModeC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t lValue = holder->GetLong(n);
  if (lValue == 0) return ::LocalisedText(Driver(), "Standard Page Size");
  BorderModeMethodDrvC& method = Driver().Tags().BorderModeMethod;
  SDKChoiceHolderC methods;
  method.GetChoice(methods);
  for (int32_t k = 0; k < methods->GetCount(); ++k) {
    if (methods->GetLong(k) == lValue) return method.GetChoiceText(k, 0);
  }
  return ::LocalisedText(Driver(), "unknown");
}

// ---- TagSpreadSize ----

bool TagSpreadSizeC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_abTransferFeatures[1] != 0;
}

void TagSpreadSizeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDetectOffOn, 0, GetChoiceManager());
}

int32_t TagSpreadSizeC::GetLong(int32_t index) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord || pRecord->m_bSpreadSize == 0) return 0;
  const int32_t lValue = SDKTagLongC::GetLong(index);
  if (lValue == 0) return 0;
  if (ActiveSet() != kAlternateSet && pRecord->m_bPrescan == 0) return lValue;
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.ScanningSide.UserGetLong(index) != 0 || tags.TagBlankSkip.UserGetLong(index) != 0) return 0;
  return lValue;
}

void TagSpreadSizeC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = this->GetLong(index);
  if (lValue == 1) {
    ReapplyPageSize(Driver());
    Driver().Tags().TagBlankSkip.SetLong(index, 0);
  }
  SDKTagLongC::SetLong(index, lValue);
  if (this->GetLong(index) != lBefore) NotifyChanged();
}

// ---- PrescanMode ----

bool PrescanModeC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const km::driver::RuvPanelC* pPanel = pRecord ? pRecord->m_pRuvPanel : nullptr;
  return !pPanel || (pPanel->GetCreationFlags() & kPageDetectPanelNoPrescan) == 0;
}

void PrescanModeC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDetectPrescanModes, 1, GetChoiceManager());
}

const char* PrescanModeC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, PrescanModeText, Driver());
}

void PrescanModeC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  Driver().SendSettingsToPanel(kPageDetectPreScanID, PELMO_PANEL_SETTING_CHANGED);
}

void PrescanModeC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  Driver().SendSettingsToPanel(kPageDetectPreScanID, PELMO_PANEL_SETTING_CHANGED);
}

// ---- TagPreScan ----

// A scan or its page-loaded step does not make the switch available by itself: while one runs
// with front and back set apart it is withheld, and otherwise the rules of the host's view apply,
// so the scan never prescans where the host reads the switch off (page-type detection on, the
// prescan withheld, no panel window). Kept so against the looser rule that a running scan answers
// available outright: that rule would let a switch stored on before DetectPageType was switched on
// prescan during the scan while the host reads it as off.
bool TagPreScanC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return false;
  const bool bRunning = pRecord->m_bInPageLoaded.load() || Driver().KitDriver().IsScanning();
  if (bRunning && !pRecord->m_bSideSettingsEqual) return false;
  PelmoTagSetC& tags = Driver().Tags();
  if (!tags.DisableTags.IsNotDisabled(kPageDetectDisablePreScan)) return false;
  if (tags.DetectPageType.GetLong(0) != 0) return false;
  return Driver().HasScanPanelWindow();
}

void TagPreScanC::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr SDKLongC kChoosable[] = {0, 1};
  static constexpr SDKLongC kAlways[] = {1};
  static constexpr SDKLongC kNever[] = {0};
  switch (Driver().Tags().PrescanMode.GetLong(0)) {
    case 1:
    case 2:
      SetConstantList(holder, kChoosable, 0, nullptr);
      break;
    case 3:
      SetConstantList(holder, kAlways, 1, nullptr);
      break;
    default:
      SetConstantList(holder, kNever, 0, nullptr);
      break;
  }
}

int32_t TagPreScanC::GetLong(int32_t) {
  if (!Driver().HasScanPanelWindow()) return 0;
  switch (Driver().Tags().PrescanMode.GetLong(0)) {
    case 0: return 0;
    case 3: return 1;
    default: return m_bPreScanOn.load() ? 1 : 0;
  }
}

void TagPreScanC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = this->GetLong(index);
  const int32_t lMode = Driver().Tags().PrescanMode.GetLong(0);
  if (lMode == 0) lValue = 0;
  if (lMode == 3) lValue = 1;
  SDKTagLongC::SetLong(index, lValue);
  // The scan thread of a batch stores into the batch's values; the host and a later save or
  // restore of the settings work on the main ones, which take the switch as well.
  if (ActiveSet() == kAlternateSet) CopyAlternateToMain();
  m_bPreScanOn.store(lValue != 0);
  if (this->GetLong(index) != lBefore) NotifyChanged({kPageDetectPreScanID});
}

void TagPreScanC::RestoreValue() {
  const int32_t lBefore = this->GetLong(0);
  SDKTagLongC::RestoreValue();
  const int32_t lStored = SDKTagLongC::GetLong(0);
  m_bPreScanOn.store(lStored != 0);
  if (lStored != lBefore) NotifyChanged({kPageDetectPreScanID});
}

// ---- TagRotationPage ----

bool TagRotationPageC::IsAvailable() { return Driver().Tags().OptionUnit.IsOptionBit3Set(); }

void TagRotationPageC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDetectOffOn, 0, GetChoiceManager());
}

int32_t TagRotationPageC::GetLong(int32_t) {
  // The selected size's turn, wherever a turned size can be selected: the page-size list offers
  // the turned sizes, or the scanner has the unit that turns pages. The switch a settings-file
  // restore raises only lets the set select; read here as well, it would answer 0 for a turned
  // size the list offers outside a restore (and a save would keep that size as unturned).
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const bool bOffered = pRecord && pRecord->m_bRotatedSizesOffered;
  if (!bOffered && !IsAvailable()) return 0;
  PageSizeDrvC& pageSize = Driver().Tags().PageSize;
  return pageSize.IsRotated(pageSize.GetCurrentIndex()) ? 1 : 0;
}

void TagRotationPageC::SetLong(int32_t, int32_t lValue) {
  if (m_bSetting) return;
  m_bSetting = true;
  struct EndSetting {
    bool& flag;
    ~EndSetting() { flag = false; }
  } end{m_bSetting};
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (pRecord && pRecord->m_bRotatedPageSizeSwitch) Driver().Tags().PageSize.SelectRotatedVariant(lValue != 0);
}
