// The text-enhancement switch, its mode and the dialog's control over both, and the brightness
// and contrast that hold while text enhancement is on.
#include "driver/settings/TextEnhancementTags.h"

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// Works out which text-enhancement modes and levels a model offers and keeps several settings that
// show them in step. ModesOf reads the settings record into a TextModes, from which the choice
// lists and default mode come. The on/off state is read from FilterTextEnhancedEx, which falls
// back on BrightnessAuto for models without a switch of their own, and the mode from
// FilterTextEnhancedMode. FilterTextEnhanced and FilterTextEnhancedModeDlg derive their values
// from these two and write back to them, the mode before the switch. The brightness and contrast
// levels are available depending on both.
constexpr SDKLongC kTextEnhancedOffOn[] = {0, 1};
constexpr int32_t kModeHiSpeed = 2;
constexpr int32_t kModeAte2 = 3;
constexpr int32_t kModeHardAte2 = 4;
// Stands for "off" in the dialog's list, where switch and mode share one value.
constexpr int32_t kDialogNone = -1;
constexpr int32_t kLevelLowest = 1;
constexpr int32_t kLevelHighest = 255;

// The text-enhancement modes the model offers: its default mode, Hi-Speed (2), Advanced Text
// Enhancement II (3) and, with the first and third byte of the text-mode flags, the hard variant
// (4), which reads as itself only while all three bytes are set.
struct TextModes {
  bool bDefault = false;
  bool bHiSpeed = false;
  bool bAte2 = false;
  bool bHardOffered = false;
  bool bHardSupported = false;
  bool bEnhancementOffered = false;
  int32_t lDefaultMode = 1;
  // Counts just the flags that add an entry to the mode list, so false means that list would be
  // empty.
  bool Any() const { return bDefault || bHiSpeed || bAte2 || bHardOffered; }
};

TextModes ModesOf(PelmoTagDriverC& driver) {
  TextModes modes;
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  // Without a record nothing is offered and the default mode stays 1.
  if (!pRecord) return modes;
  modes.bDefault = pRecord->TextVariantDefault();
  modes.bHiSpeed = pRecord->TextVariantHiSpeed();
  modes.bAte2 = pRecord->TextVariantAte2();
  modes.bHardOffered = pRecord->m_abTextModeFlags[0] != 0 && pRecord->m_abTextModeFlags[2] != 0;
  modes.bHardSupported = pRecord->HardTextSupported();
  modes.bEnhancementOffered = pRecord->m_TextEnhanced.bEnabled != 0;
  modes.lDefaultMode = pRecord->DefaultTextEnhancedMode();
  return modes;
}

// The model does automatic brightness, or has the ASC filter: then text enhancement is a setting
// of its own, else it is BrightnessAuto.
bool OwnTextEnhancementSwitch(PelmoTagDriverC& driver) {
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  return pRecord && (pRecord->m_AutoBrightness.bEnabled != 0 || pRecord->m_AscBrightness.bEnabled != 0);
}

// The levels' availability: text enhancement on, and a mode that works with the gamma setting.
bool LevelAvailable(PelmoTagDriverC& driver, int32_t lLowestModeWithoutGamma) {
  PelmoTagSetC& tags = driver.Tags();
  if (tags.FilterTextEnhancedEx.GetLong(0) == 0) return false;
  const int32_t lMode = tags.FilterTextEnhancedMode.GetLong(0);
  // Brightness passes 1 and contrast passes 2 as the lowest mode. Without gamma, brightness works
  // in modes 1 to 4 and contrast in 2 to 4; with gamma on, both need 3 or 4.
  const int32_t lLowest = tags.Gamma.GetLong(0) != 0 ? kModeAte2 : lLowestModeWithoutGamma;
  return lMode >= lLowest && lMode <= kModeHardAte2;
}

}  // namespace

// ---- FilterTextEnhancedEx ----

bool FilterTextEnhancedExC::IsPublic() {
  return OwnTextEnhancementSwitch(Driver()) && ModesOf(Driver()).bEnhancementOffered;
}

bool FilterTextEnhancedExC::IsAvailable() {
  PelmoTagDriverC& driver = Driver();
  // Outside a bitonal setting only an open settings dialog or the scan thread is refused; other
  // callers can still reach the setting.
  if (!IsBitonalSetting(driver) && (driver.IsSetDialogActive() || driver.IsScanThreadCaller())) return false;
  const TextModes modes = ModesOf(driver);
  // Hi-Speed alone is enough here, whereas FilterTextEnhanced also insists on bEnhancementOffered.
  return modes.bEnhancementOffered || modes.bHiSpeed;
}

void FilterTextEnhancedExC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kTextEnhancedOffOn, GetChoiceManager());
}

int32_t FilterTextEnhancedExC::GetLong(int32_t index) {
  if (OwnTextEnhancementSwitch(Driver())) return PerWindowBaseC<SDKTagLongC>::GetLong(index);
  return Driver().Tags().BrightnessAuto.GetLong(index);
}

void FilterTextEnhancedExC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  SetLongAndNotify(index, lValue);
  // GetLong reads BrightnessAuto on these models, so a value stored only in this tag would not be
  // seen again.
  if (!OwnTextEnhancementSwitch(driver)) driver.Tags().BrightnessAuto.SetLong(index, lValue);
  // The levels' availability hangs on this switch, so the panel is told about brightness and
  // contrast whenever it is written.
  driver.SendSettingsToPanel(TAG_BRIGHTNESS, PELMO_PANEL_SETTING_CHANGED);
  driver.SendSettingsToPanel(TAG_CONTRAST, PELMO_PANEL_SETTING_CHANGED);
}

// ---- FilterTextEnhanced ----

bool FilterTextEnhancedC::IsAvailable() {
  return ModesOf(Driver()).bEnhancementOffered && Driver().Tags().FilterTextEnhancedEx.IsAvailable();
}

void FilterTextEnhancedC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kTextEnhancedOffOn, GetChoiceManager());
}

int32_t FilterTextEnhancedC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  // Hi-Speed reads as off here: switch 1 with mode 2 gives 0, switch 1 with mode 3 gives 1.
  return tags.FilterTextEnhancedEx.GetLong(0) != 0 && tags.FilterTextEnhancedMode.GetLong(0) != kModeHiSpeed ? 1 : 0;
}

void FilterTextEnhancedC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  // Only a change from 0 to 1 picks the default mode: writing 1 in mode 3 keeps 3, while in mode
  // 2, which reads as 0, it moves to the default. This has to precede the switch, because GetLong
  // depends on it.
  if (lValue == 1 && GetLong(index) == 0) tags.FilterTextEnhancedMode = ModesOf(Driver()).lDefaultMode;
  tags.FilterTextEnhancedEx = lValue;
}

// ---- FilterTextEnhancedMode ----

void FilterTextEnhancedModeC::GetChoice(SDKChoiceHolderC& holder) {
  const TextModes modes = ModesOf(Driver());
  // A model with no modes still gets a list of one value, its default mode.
  if (!modes.Any()) {
    SetOneLong(holder, modes.lDefaultMode);
    return;
  }
  // Each request fills its own array: one kept for the process and refilled at every request
  // would be written by two drivers' requests at once.
  int32_t alModes[4] = {};
  // Counts the filled entries. The array has room for exactly the four conditions below, so a
  // further mode needs a larger array.
  size_t n = 0;
  if (modes.bDefault) alModes[n++] = modes.lDefaultMode;
  if (modes.bHiSpeed) alModes[n++] = kModeHiSpeed;
  if (modes.bAte2) alModes[n++] = kModeAte2;
  if (modes.bHardOffered) alModes[n++] = kModeHardAte2;
  SetBuiltList(holder, std::span<const int32_t>(alModes, n), GetChoiceManager());
}

int32_t FilterTextEnhancedModeC::GetLong(int32_t index) {
  const int32_t lMode = PerWindowBaseC<SDKTagLongC>::GetLong(index);
  // A stored 4 reads as 3 where the hard variant is not supported; the stored value itself is not
  // changed.
  return lMode == kModeHardAte2 && !ModesOf(Driver()).bHardSupported ? kModeAte2 : lMode;
}

void FilterTextEnhancedModeC::SetLong(int32_t index, int32_t lValue) { SetLongAndNotify(index, lValue); }

void FilterTextEnhancedModeC::RestoreValue() { RestoreValueAndNotify(); }

const char* FilterTextEnhancedModeC::ModeText(int32_t lMode) {
  switch (lMode) {
    case 0: return LocalisedText(Driver(), "Text Enhanced");
    case 1: return LocalisedText(Driver(), "Advanced Text Enhancement");
    case kModeHiSpeed: return LocalisedText(Driver(), "Hi-Speed Text Enhancement");
    case kModeAte2: return LocalisedText(Driver(), "Advanced Text Enhancement II");
    case kModeHardAte2: return LocalisedText(Driver(), "Hard Advanced Text Enhancement II");
    default: return LocalisedText(Driver(), "unknown");
  }
}

const char* FilterTextEnhancedModeC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  // n is a position in the offered list, not a mode: with modes 1 and 3 offered, position 1 names
  // mode 3.
  return ModeText(holder->GetLong(n));
}

// ---- FilterTextEnhancedModeDlg ----

void FilterTextEnhancedModeDlgC::GetChoice(SDKChoiceHolderC& holder) {
  // Built on the first request and reused. The "None" entry goes in whatever the model offers, so
  // a filled list does not test as empty again.
  if (m_Values.empty()) {
    const TextModes modes = ModesOf(Driver());
    std::vector<int32_t> values{kDialogNone};
    if (modes.bDefault) values.push_back(modes.lDefaultMode);
    if (modes.bAte2) values.push_back(kModeAte2);
    // Hi-Speed comes last here and the hard variant is left out, so positions in this list do not
    // match those of FilterTextEnhancedMode.
    if (modes.bHiSpeed) values.push_back(kModeHiSpeed);
    m_Values = std::move(values);
  }
  SetBuiltList(holder, m_Values, kDialogNone, GetChoiceManager());
}

int32_t FilterTextEnhancedModeDlgC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  return tags.FilterTextEnhancedEx.GetLong(0) != 0 ? tags.FilterTextEnhancedMode.GetLong(0) : kDialogNone;
}

void FilterTextEnhancedModeDlgC::SetLong(int32_t, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  // Any negative value switches off and leaves the mode as it was.
  if (lValue < 0) {
    tags.FilterTextEnhancedEx = 0;
    return;
  }
  tags.FilterTextEnhancedMode = lValue;
  // Written only when off, so choosing another mode does not set the switch again.
  if (tags.FilterTextEnhancedEx.GetLong(0) == 0) tags.FilterTextEnhancedEx = 1;
}

const char* FilterTextEnhancedModeDlgC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t lValue = holder->GetLong(n);
  if (lValue < 0) return LocalisedText(Driver(), "None");
  FilterTextEnhancedModeC& mode = Driver().Tags().FilterTextEnhancedMode;
  SDKChoiceHolderC modes;
  mode.GetChoice(modes);
  // Looked up by value, since the two lists are ordered differently; a mode that
  // FilterTextEnhancedMode does not offer reads "unknown".
  for (int32_t i = 0; i < modes->GetCount(); ++i) {
    if (modes->GetLong(i) == lValue) return mode.ModeText(lValue);
  }
  return LocalisedText(Driver(), "unknown");
}

// ---- TextEnhanceBrightness and TextEnhanceContrast ----

bool TextEnhanceBrightnessC::IsAvailable() { return LevelAvailable(Driver(), 1); }

void TextEnhanceBrightnessC::GetChoice(SDKChoiceHolderC& holder) {
  SetLongRange(holder, kLevelLowest, kLevelHighest, 1, kMiddle, 1, nullptr);
}

void TextEnhanceBrightnessC::SetLong(int32_t index, int32_t lValue) { SetLongAndNotify(index, lValue, {TAG_BRIGHTNESS}); }

void TextEnhanceBrightnessC::RestoreValue() { RestoreValueAndNotify({TAG_BRIGHTNESS}); }

int32_t TextEnhanceBrightnessC::GetScanValue() {
  PelmoTagSetC& tags = Driver().Tags();
  return ScanValueOf(tags.TextEnhanceBrightness.GetLong(0), tags.FilterTextEnhancedMode.GetLong(0));
}

int32_t TextEnhanceBrightnessC::ScanValueOf(int32_t lLevel, int32_t lMode) {
  // Only mode 1 uses the converted scale; other modes take the level unchanged.
  if (lMode != 1) return lLevel;
  // 1 .. 255 onto 50 .. -50.
  const auto lValue = static_cast<int32_t>(50 - (static_cast<int64_t>(lLevel) - 1) * 101 / 255);
  // The scale runs backwards: level 1 gives 50, level 128 gives 50 - 50 = 0 and level 255 gives 50
  // - 100 = -50. The bounds are logged, not enforced: level 256 would give -51 and still be
  // returned.
  if (lValue < -50) LogAssertion("TextEnhancementTags", __LINE__, "lValue >= -50");
  if (lValue > 50) LogAssertion("TextEnhancementTags", __LINE__, "lValue <= 50");
  return lValue;
}

bool TextEnhanceContrastC::IsAvailable() { return LevelAvailable(Driver(), kModeHiSpeed); }

void TextEnhanceContrastC::GetChoice(SDKChoiceHolderC& holder) {
  SetLongRange(holder, kLevelLowest, kLevelHighest, 1, TextEnhanceBrightnessC::kMiddle, 1, nullptr);
}

void TextEnhanceContrastC::SetLong(int32_t index, int32_t lValue) { SetLongAndNotify(index, lValue, {TAG_CONTRAST}); }

void TextEnhanceContrastC::RestoreValue() { RestoreValueAndNotify({TAG_CONTRAST}); }

int32_t TextEnhanceContrastC::GetScanValue() { return Driver().Tags().TextEnhanceContrast.GetLong(0); }

// ---- FilterIncreaseThinLine ----

bool FilterIncreaseThinLineC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_abImageFeatures[3] != 0;
}

void FilterIncreaseThinLineC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kTextEnhancedOffOn, GetChoiceManager());
}

// ---- TextEnhanceContrastExtended ----

bool TextEnhanceContrastExtendedC::IsAvailable() { return Driver().Tags().TextEnhanceContrast.IsAvailable(); }

void TextEnhanceContrastExtendedC::GetChoice(SDKChoiceHolderC& holder) {
  Driver().Tags().TextEnhanceContrast.GetChoice(holder);
}

void TextEnhanceContrastExtendedC::GetDisabledValue(SDKLongC& value) {
  Driver().Tags().TextEnhanceContrast.GetDisabledValue(value);
}

// This setting and TextEnhanceContrast share one level, so a write to either shows in both.
int32_t TextEnhanceContrastExtendedC::GetLong(int32_t index) { return Driver().Tags().TextEnhanceContrast.GetLong(index); }

void TextEnhanceContrastExtendedC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().TextEnhanceContrast.SetLong(index, lValue);
}
