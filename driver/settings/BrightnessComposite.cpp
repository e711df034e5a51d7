// The brightness and contrast in force, shown as one setting each, and the brightness aliases
// FilterAsc and TwainBrightness.
#include "driver/settings/BrightnessCompositeTags.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/timeapi.h"

namespace {

// How long BrightnessEx keeps the target it chose, in ticks (ms).
constexpr DWORD kModeKeptTicks = 200;

constexpr SDKLongC kAscOffOn[] = {0, 1};

// Sets a composite's target with the panel's notices switched off; the switch is put back however
// the set ends.
void SetWithPanelQuiet(PelmoTagDriverC& driver, SDKTagBaseC& target, int32_t index, int32_t lValue) {
  // Its initialiser switches the notices off and keeps the previous state that ExchangePanelNotify
  // returns, so a nested quiet set puts back the outer one's 0 rather than switching notices on
  // early. The destructor also runs when SetLong throws.
  struct Quiet {
    PelmoTagDriverC& driver;
    int32_t lKept;
    ~Quiet() { driver.ExchangePanelNotify(lKept); }
  } quiet{driver, driver.ExchangePanelNotify(0)};
  target.SetLong(index, lValue);
}

}  // namespace

// ---- BrightnessEx ----

SDKTagBaseC& BrightnessExC::Target() {
  // Manual mode leaves the switch and reaches the front side's level below, as would any value
  // outside the four cases.
  PelmoTagSetC& tags = Driver().Tags();
  switch (CurrentMode()) {
    case kAutoExposure: return tags.AEAdjustment;
    case kTextEnhanced: return tags.TextEnhanceBrightness;
    case kAsc: return tags.FilterAscBrightness;
    case kManual: break;
  }
  return tags.BrightnessManualFront;
}

// Chooses the mode as well as answering, and keeps both for a short time. With a last tick of
// 1000, a call at 1200 returns the kept answer and one at 1201 chooses again. A last tick of 0
// counts as never chosen, and a tick count that has wrapped below the last one also forces a new
// choice.
bool BrightnessExC::IsAvailable() {
  SDKReadMemoC::NoteScopeRead();  // the mode, chosen again once its time is up
  const DWORD dwNow = GetTickCount();
  const DWORD dwLast = m_dwLastTick.load();
  if (dwLast != 0 && dwNow >= dwLast && dwNow - dwLast <= kModeKeptTicks) return m_bLastAnswer.load();
  // Stored before the settings are read, so a call that comes back here from one of those reads
  // normally gets the last answer instead of starting the choice again.
  m_dwLastTick.store(dwNow);
  PelmoTagDriverC& driver = Driver();
  Mode eMode = kManual;
  // The order is the precedence: automatic brightness wins over text enhancement, and FilterAsc
  // counts only when both are off.
  if (driver.IsBrightnessAutoOn()) {
    eMode = kAutoExposure;
  } else if (driver.IsTextEnhancedOn()) {
    eMode = kTextEnhanced;
  } else if (driver.Tags().FilterAsc.GetLong(0) != 0) {
    eMode = kAsc;
  }
  // The mode has to be stored before Target() is asked, because Target() picks its tag by the
  // current mode.
  m_lMode.store(eMode);
  const bool bAnswer = Target().IsAvailable();
  m_bLastAnswer.store(bAnswer);
  return bAnswer;
}

void BrightnessExC::GetChoice(SDKChoiceHolderC& holder) { Target().GetChoice(holder); }

int32_t BrightnessExC::GetLong(int32_t index) { return Target().GetLong(index); }

void BrightnessExC::GetDisabledValue(SDKLongC& value) { value = Target().GetDisabledLong(); }

void BrightnessExC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  const int32_t lBefore = GetLong(index);
  // The prescan's window takes the host's Brightness.
  SDKTagBaseC& target =
      CurrentMode() == kManual && driver.IsPanelPrescanRunning() ? driver.Tags().Brightness : Target();
  SetWithPanelQuiet(driver, target, index, lValue);
  // The set itself ran with the panel's notices off, so the change is reported here. The
  // comparison reads Target() again, even when the prescan sent the value to Brightness.
  if (GetLong(index) != lBefore) driver.SendSettingsToPanel(TAG_BRIGHTNESS, PELMO_PANEL_SETTING_CHANGED);
}

const char* BrightnessExC::GetValueText(int32_t index, uint32_t dwMask) {
  if (IsAvailable()) return SDKTagLongC::GetValueText(index, dwMask);
  return LocalisedText(Driver(), "Auto");
}

// ---- ContrastEx ----

bool ContrastExC::TextPathInForce() {
  PelmoTagDriverC& driver = Driver();
  return IsBitonalSetting(driver) && driver.ModelDriver().IsTextEnhancedExKind2();
}

// Worked out afresh at each call, with no kept mode as in BrightnessEx. The running prescan
// matters only to SetLong.
SDKTagBaseC& ContrastExC::Target() {
  PelmoTagSetC& tags = Driver().Tags();
  if (TextPathInForce()) return tags.TextEnhanceContrast;
  return tags.ContrastManualUser;
}

bool ContrastExC::IsAvailable() { return Target().IsAvailable(); }

void ContrastExC::GetChoice(SDKChoiceHolderC& holder) { Target().GetChoice(holder); }

int32_t ContrastExC::GetLong(int32_t index) { return Target().GetLong(index); }

void ContrastExC::GetDisabledValue(SDKLongC& value) { value = Target().GetDisabledLong(); }

void ContrastExC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  PelmoTagSetC& tags = driver.Tags();
  const int32_t lBefore = GetLong(index);
  SDKTagBaseC* pTarget = &tags.ContrastManualUser;
  // The text path is tested first, so it takes the value even while the panel's prescan runs.
  if (TextPathInForce()) {
    pTarget = &tags.TextEnhanceContrast;
  } else if (driver.IsPanelPrescanRunning()) {
    // The prescan's window takes the host's Contrast.
    pTarget = &tags.Contrast;
  }
  SetWithPanelQuiet(driver, *pTarget, index, lValue);
  if (GetLong(index) != lBefore) driver.SendSettingsToPanel(TAG_CONTRAST, PELMO_PANEL_SETTING_CHANGED);
}

const char* ContrastExC::GetValueText(int32_t index, uint32_t dwMask) {
  if (IsAvailable()) return SDKTagLongC::GetValueText(index, dwMask);
  return LocalisedText(Driver(), "Auto");
}

// ---- FilterAsc ----

bool FilterAscC::IsPublic() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_AscBrightness.bEnabled != 0;
}

bool FilterAscC::IsAvailable() {
  if (!IsPublic()) return false;
  PelmoTagDriverC& driver = Driver();
  PelmoTagSetC& tags = driver.Tags();
  // An int32_t thrown while the settings are read makes the filter unavailable instead of reaching
  // the caller.
  try {
    if (!IsBitonalSetting(driver)) return false;
    if (tags.FilterTextEnhancedEx.GetLong(0) != 0) return false;
    if (tags.Gamma.GetLong(0) != 0) return false;
    // Positions count from 0, and DitherChoicePosition gives -1 for a text it can't find, so an
    // unknown dither also fails here.
    return DitherChoicePosition(tags.Dither) == 1;
  } catch (int32_t) {
    return false;
  }
}

void FilterAscC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kAscOffOn, GetChoiceManager()); }

// FilterAsc reads and writes BrightnessAuto directly, so setting it also runs that tag's window
// copies, notices and sends to the panel.
int32_t FilterAscC::GetLong(int32_t index) { return Driver().Tags().BrightnessAuto.GetLong(index); }

void FilterAscC::SetLong(int32_t index, int32_t lValue) { Driver().Tags().BrightnessAuto.SetLong(index, lValue); }

// ---- TwainBrightness ----

namespace {
constexpr int32_t kTwainLowest = 0;
constexpr int32_t kTwainHighest = 255;
constexpr int32_t kTwainMiddle = 128;
}  // namespace

bool TwainBrightnessC::IsAvailable() { return Driver().Tags().Brightness.IsAvailable() && IsBitonalSetting(Driver()); }

void TwainBrightnessC::GetChoice(SDKChoiceHolderC& holder) {
  SetLongRange(holder, kTwainLowest, kTwainHighest, 1, kTwainMiddle, 1, nullptr);
}

// The read brings the stored value into line with BrightnessManual: stored 100 with a manual level
// of 120 becomes 120, while stored 0 with level 1 stays 0. The base class's SetRational is used so
// that the correction isn't written back to BrightnessManual.
SDKRatC TwainBrightnessC::GetRational(int32_t index) {
  SDKRatC value = SDKTagRatC::GetRational(index);
  const int32_t lWhole = value.ToLong();
  const int32_t lManual = Driver().Tags().BrightnessManual.GetLong(0);
  // 0 is how the host spells the lowest level, 1.
  if (lWhole != lManual && !(lWhole == 0 && lManual == 1)) {
    value = SDKRatC(lManual);
    SDKTagRatC::SetRational(index, value);
  }
  return value;
}

void TwainBrightnessC::SetRational(int32_t index, const SDKRatC& value) {
  PelmoTagSetC& tags = Driver().Tags();
  // While Gamma is on or BrightnessAuto is 1, the value is dropped without an error.
  if (!tags.BrightnessManual.IsAvailable()) return;
  SDKTagRatC::SetRational(index, value);
  const int32_t lWhole = value.ToLong();
  // A host value of 0 is set as level 1, while the 0 stored above is what GetRational goes on
  // returning. If BrightnessManual ends at another level, the next read takes that level over.
  tags.BrightnessManual = lWhole == 0 ? 1 : lWhole;
}

// ---- FilterAscBrightness ----

bool FilterAscBrightnessC::IsPublic() { return Driver().Tags().FilterAsc.IsPublic(); }

bool FilterAscBrightnessC::IsAvailable() { return Driver().Tags().FilterAsc.IsAvailable(); }

void FilterAscBrightnessC::GetChoice(SDKChoiceHolderC& holder) {
  // The range and its default are read from this driver's record at each request rather than
  // kept from the process's first: a value kept once would be the first driver's record's, and
  // every later driver would offer it whatever its own record holds.
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  // Without a record there is no range to offer, so 0 is the only choice.
  if (!pRecord) {
    SetOneLong(holder, 0);
    return;
  }
  const FeatureRangeEx& range = pRecord->m_AscBrightness;
  SetLongRange(holder, range.lMinimum, range.lMaximum, 1, range.lDefault, 1, GetChoiceManager());
}

void FilterAscBrightnessC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  // The value shown while disabled is a separate field of the record, not the range's default.
  value = pRecord ? pRecord->m_AscBrightness.lExtra : 0;
}
