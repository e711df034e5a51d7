// The model's brightness and contrast settings.
#include "driver/settings/BrightnessContrastTags.h"

#include "driver/core/ModelDefinition.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"

namespace {

// Presents brightness and contrast as single numbers over pairs of stored tags, an automatic
// switch and a manual level, for the front, the back and the user. Reading gives the automatic
// code (-3 for brightness, 0 for contrast) while the switch is on and the level otherwise; writing
// splits the number into the two tags again. The front borrows availability, choices and disabled
// values from the common tags. The back is available through its own enabling switch and takes the
// front's values as its disabled ones. The tags reach one another through Driver().Tags() and keep
// no copies here.
constexpr int32_t kAutoBrightness = -3;
constexpr int32_t kDefContrastAutoShown = 4101;

int32_t Definition(PelmoTagDriverC& driver, int32_t lKey) { return km::driver::GetDefLong(driver.KitBase(), lKey, 0); }

// -2, -1 and 0 stand for the preset levels of definitions 4001, 4002 and 4003.
int32_t PresetLevel(PelmoTagDriverC& driver, int32_t lValue) {
  // The presets lie on consecutive definitions: -2 reads 4001, -1 reads 4002 and 0 reads 4003.
  // Other values pass unchanged, -3 included, so SetSideBrightness has to take the automatic code
  // out before calling this.
  if (lValue >= -2 && lValue <= 0) return Definition(driver, 4003 + lValue);
  return lValue;
}

// The manual contrast levels L: the kit's, from definition 4100 (255 without it).
int32_t ContrastLevels(PelmoTagDriverC& driver) {
  const int32_t n = driver.KitBase().m_lContrast[1];
  // A count below 1 becomes 1, so the range from 1 to n in ContrastManualUserC is never empty.
  return n < 1 ? 1 : n;
}

}  // namespace

// ---- What the per-side and user tags share ----

namespace {

void ChoiceOf(SDKTagBaseC& tag, SDKChoiceHolderC& holder) { tag.GetChoice(holder); }

void DisabledValueOf(SDKTagLongC& tag, SDKLongC& value) { tag.GetDisabledValue(value); }

// The switch is read at index 0, whatever index the calling tag was asked about.
bool SideOwnOn(SDKTagBaseC& tag) { return tag.GetLong(0) != 0; }

// A combined value's text: the kit's while the side has a manual level to show (the common
// manual tag and the side's own both available), else the localised "Auto". The value itself is
// not looked at.
const char* LevelOrAuto(PelmoTagDriverC& driver, SDKTagLongC& self, SDKTagBaseC& commonManual,
                        SDKTagBaseC& sideManual, int32_t index, uint32_t dwMask) {
  // The qualified call goes straight to the base text. The sides' own GetValueText lead here, so
  // calling self's override would come back to this function without end.
  if (commonManual.IsAvailable() && sideManual.IsAvailable()) return self.SDKTagLongC::GetValueText(index, dwMask);
  return LocalisedText(driver, "Auto");
}

}  // namespace

// ---- Per side ----

namespace {

int32_t SideBrightness(SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index) {
  if (autoTag.GetLong(index) != 0) return kAutoBrightness;
  return manualTag.GetLong(index);
}

// -3 switches the side's automatic brightness on and keeps its level; any other value (a preset
// -2, -1 or 0 as its level) switches it off and is the level. Both through the driver classes,
// so their checks and hooks apply.
void SetSideBrightness(PelmoTagDriverC& driver, SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index,
                       int32_t lValue) {
  if (lValue == kAutoBrightness) {
    autoTag.SetLong(index, 1);
    return;
  }
  // Writing -1 stores the number found in definition 4002, not -1 itself.
  const int32_t lLevel = PresetLevel(driver, lValue);
  autoTag.SetLong(index, 0);
  manualTag.SetLong(index, lLevel);
}

// Since 0 is the automatic code, a manual level of 0 could not be told from it; the user's levels
// start at 1.
int32_t SideContrast(SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index) {
  if (autoTag.GetLong(index) != 0) return 0;
  return manualTag.GetLong(index);
}

// There are no presets to translate here: 0 sets the switch and leaves the level as it was, while
// 40 clears the switch and then stores 40.
void SetSideContrast(SDKTagBaseC& autoTag, SDKTagBaseC& manualTag, int32_t index, int32_t lValue) {
  if (lValue == 0) {
    autoTag.SetLong(index, 1);
    return;
  }
  autoTag.SetLong(index, 0);
  manualTag.SetLong(index, lValue);
}

}  // namespace

bool BrightnessFrontC::IsAvailable() { return Driver().Tags().Brightness.IsAvailable(); }
void BrightnessFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().Brightness, holder); }
void BrightnessFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().Brightness, value); }

int32_t BrightnessFrontC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideBrightness(tags.BrightnessAutoFront, tags.BrightnessManualFront, index);
}

void BrightnessFrontC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  // The combined value is compared before and after because the write goes to two other tags with
  // checks of their own. With automatic on, writing level 90 moves the reading from -3 to 90 and
  // notifies; writing -3 again changes nothing and stays quiet.
  const int32_t lBefore = GetLong(index);
  SetSideBrightness(Driver(), tags.BrightnessAutoFront, tags.BrightnessManualFront, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

const char* BrightnessFrontC::GetValueText(int32_t index, uint32_t dwMask) {
  PelmoTagSetC& tags = Driver().Tags();
  return LevelOrAuto(Driver(), *this, tags.BrightnessManual, tags.BrightnessManualFront, index, dwMask);
}

// The common brightness tag is not asked about availability here, although the choices come from
// it.
bool BrightnessBackC::IsAvailable() { return SideOwnOn(Driver().Tags().BrightnessBackEnabled); }
void BrightnessBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().Brightness, holder); }
// This is the front's combined value, so a front on automatic gives -3 and not the level stored
// behind it.
void BrightnessBackC::GetDisabledValue(SDKLongC& value) { value = Driver().Tags().BrightnessFront.GetLong(0); }

int32_t BrightnessBackC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideBrightness(tags.BrightnessAutoBack, tags.BrightnessManualBack, index);
}

void BrightnessBackC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  SetSideBrightness(Driver(), tags.BrightnessAutoBack, tags.BrightnessManualBack, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

const char* BrightnessBackC::GetValueText(int32_t index, uint32_t dwMask) {
  PelmoTagSetC& tags = Driver().Tags();
  // Without a setting of its own the back shows the front's text, in step with GetDisabledValue,
  // which takes the front's number.
  if (!SideOwnOn(tags.BrightnessBackEnabled)) return tags.BrightnessFront.GetValueText(index, dwMask);
  return LevelOrAuto(Driver(), *this, tags.BrightnessManual, tags.BrightnessManualBack, index, dwMask);
}

bool BrightnessManualBackC::IsAvailable() { return SideOwnOn(Driver().Tags().BrightnessBackEnabled); }
void BrightnessManualBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessManual, holder); }

void BrightnessManualBackC::GetDisabledValue(SDKLongC& value) {
  PelmoTagSetC& tags = Driver().Tags();
  // While FilterTextEnhanced is on, the level of TextEnhanceBrightness takes the place of the
  // front's manual level.
  value = tags.FilterTextEnhanced.GetLong(0) != 0 ? tags.TextEnhanceBrightness.GetLong(0)
                                                  : tags.BrightnessManualFront.GetLong(0);
}

bool ContrastFrontC::IsAvailable() { return Driver().Tags().Contrast.IsAvailable(); }
void ContrastFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().Contrast, holder); }
void ContrastFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().Contrast, value); }

int32_t ContrastFrontC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideContrast(tags.ContrastAutoFront, tags.ContrastManualFront, index);
}

void ContrastFrontC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  SetSideContrast(tags.ContrastAutoFront, tags.ContrastManualFront, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

const char* ContrastFrontC::GetValueText(int32_t index, uint32_t dwMask) {
  PelmoTagSetC& tags = Driver().Tags();
  return LevelOrAuto(Driver(), *this, tags.ContrastManual, tags.ContrastManualFront, index, dwMask);
}

bool ContrastBackC::IsAvailable() { return SideOwnOn(Driver().Tags().ContrastBackEnabled); }
void ContrastBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().Contrast, holder); }
// A 0 taken from here means that the front is on automatic contrast.
void ContrastBackC::GetDisabledValue(SDKLongC& value) { value = Driver().Tags().ContrastFront.GetLong(0); }

int32_t ContrastBackC::GetLong(int32_t index) {
  PelmoTagSetC& tags = Driver().Tags();
  return SideContrast(tags.ContrastAutoBack, tags.ContrastManualBack, index);
}

void ContrastBackC::SetLong(int32_t index, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  const int32_t lBefore = GetLong(index);
  // The write reaches the back's own pair only and does not turn ContrastBackEnabled on.
  SetSideContrast(tags.ContrastAutoBack, tags.ContrastManualBack, index, lValue);
  if (GetLong(index) != lBefore) NotifyChanged();
}

const char* ContrastBackC::GetValueText(int32_t index, uint32_t dwMask) {
  PelmoTagSetC& tags = Driver().Tags();
  if (!SideOwnOn(tags.ContrastBackEnabled)) return tags.ContrastUser.GetValueText(index, dwMask);
  return LevelOrAuto(Driver(), *this, tags.ContrastManual, tags.ContrastManualBack, index, dwMask);
}

bool ContrastManualBackC::IsAvailable() { return SideOwnOn(Driver().Tags().ContrastBackEnabled); }
void ContrastManualBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastManual, holder); }

void ContrastManualBackC::GetDisabledValue(SDKLongC& value) {
  // The front's level is taken even while the front is on automatic; the switch itself reaches the
  // back through ContrastAutoBackC.
  value = Driver().Tags().ContrastManualFront.GetLong(0);
}

// ---- The user's contrast ----

namespace {
// Shared by ContrastAutoUserC and the two back switches at the end, so a change to these values
// shows in all three.
constexpr SDKLongC kSideOffOn[] = {0, 1};
}  // namespace

bool ContrastAutoUserC::IsAvailable() { return Driver().Tags().ContrastAuto.IsAvailable(); }

// The user's own list, apart from the host's changes of choices.
void ContrastAutoUserC::GetChoice(SDKChoiceHolderC& holder) { SetConstantList(holder, kSideOffOn, 0, nullptr); }

bool ContrastManualUserC::IsAvailable() { return Driver().Tags().ContrastManual.IsAvailable(); }

void ContrastManualUserC::GetChoice(SDKChoiceHolderC& holder) {
  const int32_t n = ContrastLevels(Driver());
  // The levels start at 1 because ContrastUserC uses 0 for automatic. The default is the middle of
  // the range, rounded down: 255 levels give 128, 8 levels give 4.
  SetLongRange(holder, 1, n, 1, (n + 1) / 2, 1, nullptr);
}

// The same middle level as the default in GetChoice; a change to one formula belongs in the other
// too.
void ContrastManualUserC::GetDisabledValue(SDKLongC& value) { value = (ContrastLevels(Driver()) + 1) / 2; }

bool ContrastUserC::IsAvailable() { return Driver().Tags().Contrast.IsAvailable(); }
void ContrastUserC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().Contrast, holder); }
void ContrastUserC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().Contrast, value); }

int32_t ContrastUserC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  // Automatic is reported only if definition 4101 is not 0 and the user's switch is on. With the
  // definition at 0 the switch is ignored, and a stored level of 30 reads as 30.
  if (Definition(Driver(), kDefContrastAutoShown) != 0 && tags.ContrastAutoUser.GetLong(0) != 0) return 0;
  return tags.ContrastManualUser.GetLong(0);
}

// The index is ignored and both tags are written through SetAllLong, where the per-side tags write
// one index. Choosing 0 leaves the manual level stored for the time automatic is switched off.
void ContrastUserC::SetLong(int32_t, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  if (lValue == 0) {
    tags.ContrastAutoUser.SetAllLong(1);
    return;
  }
  // A level has to clear the switch as well, or GetLong could go on returning 0 and the new level
  // would not show.
  tags.ContrastAutoUser.SetAllLong(0);
  tags.ContrastManualUser.SetAllLong(lValue);
}

const char* ContrastUserC::GetValueText(int32_t index, uint32_t dwMask) {
  // The value decides here, unlike in LevelOrAuto, which looks only at whether the manual tags are
  // available.
  if (GetLong(0) != 0) return SDKTagLongC::GetValueText(index, dwMask);
  return LocalisedText(Driver(), "Auto");
}

// ---- The sides' own switches and levels ----

bool BrightnessManualFrontC::IsAvailable() { return Driver().Tags().BrightnessManual.IsAvailable(); }
// The front has no enabling switch, so the common tag's availability, choices and disabled value
// hold for it.
void BrightnessManualFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessManual, holder); }
void BrightnessManualFrontC::GetDisabledValue(SDKLongC& value) {
  DisabledValueOf(Driver().Tags().BrightnessManual, value);
}

bool BrightnessAutoFrontC::IsAvailable() { return Driver().Tags().BrightnessAuto.IsAvailable(); }
void BrightnessAutoFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessAuto, holder); }
void BrightnessAutoFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().BrightnessAuto, value); }

bool BrightnessAutoBackC::IsAvailable() { return SideOwnOn(Driver().Tags().BrightnessBackEnabled); }
void BrightnessAutoBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().BrightnessAuto, holder); }
// Only the front's switch is taken; the level for a back without its own setting comes from
// BrightnessManualBackC.
void BrightnessAutoBackC::GetDisabledValue(SDKLongC& value) { value = Driver().Tags().BrightnessAutoFront.GetLong(0); }

bool ContrastManualFrontC::IsAvailable() { return Driver().Tags().ContrastManual.IsAvailable(); }
void ContrastManualFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastManual, holder); }
void ContrastManualFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().ContrastManual, value); }

bool ContrastAutoFrontC::IsAvailable() { return Driver().Tags().ContrastAuto.IsAvailable(); }
void ContrastAutoFrontC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastAuto, holder); }
void ContrastAutoFrontC::GetDisabledValue(SDKLongC& value) { DisabledValueOf(Driver().Tags().ContrastAuto, value); }

bool ContrastAutoBackC::IsAvailable() { return SideOwnOn(Driver().Tags().ContrastBackEnabled); }
void ContrastAutoBackC::GetChoice(SDKChoiceHolderC& holder) { ChoiceOf(Driver().Tags().ContrastAuto, holder); }
// The source is the front's switch, not the user's ContrastAutoUser.
void ContrastAutoBackC::GetDisabledValue(SDKLongC& value) { value = Driver().Tags().ContrastAutoFront.GetLong(0); }

// ---- Whether the back has its own ----

void BrightnessBackEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  // Off is the default, so the back goes with the front until the switch is set. The choice
  // manager is passed here, where ContrastAutoUserC passes null to stay apart from the host's
  // changes.
  SetConstantList(holder, kSideOffOn, 0, GetChoiceManager());
}

void ContrastBackEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kSideOffOn, 0, GetChoiceManager());
}
