// The colour effect over DropOut, ColorEmphasis and EmbossEnhance, its label and the emboss switch.
#include "driver/settings/ColorEffectSettings.h"

#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/DriverControlTags.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

// Folds three separate effects, drop-out colour, colour emphasis and emboss, into one combined
// setting. A combined value has the effect's code in its lower 16 bits and the effect's own value
// above them; the choice list, the texts, the reading and SetEffect all depend on that layout.
// Reading asks the three tags in a fixed order, and SetEffect writes all three together so that an
// earlier effect does not remain. The rest supplies a fixed label and the emboss switch, which
// takes its support, default and disabled value from the settings record.
constexpr SDKLongC kEmbossValues[] = {0, 1};

const char* ColorEffectText(PelmoTagDriverC&, int32_t lValue) { return ColorEffectC::EffectText(lValue); }

const char* ColorEffectTitleText(PelmoTagDriverC&, int32_t) { return "Drop-out color"; }

// The combined values of one effect tag's choice, without its disabled value.
void AddEffectValues(SDKTagLongC& effect, std::vector<int32_t>& values) {
  if (!effect.IsAvailable()) return;
  SDKChoiceHolderC holder;
  effect.GetChoice(holder);
  const int32_t lDisabled = effect.GetDisabledLong();
  const uint16_t wTagID = effect.GetTagID16();
  for (int32_t i = 0; i < holder->GetCount(); ++i) {
    const int32_t lValue = holder->GetLong(i);
    // The disabled value means no effect, which GetChoice has already put into the list once for
    // all three.
    if (lValue == lDisabled) continue;
    // The effect's value has 16 bits in the combined value; a larger one is reported and kept.
    if (lValue > 0xFFFF) LogAssertion("EnhancedColor", 67, "lValue <= 0xFFFF");
    values.push_back(km::driver::ColorEffectValue(lValue, wTagID));
  }
}

}  // namespace

// ---- ColorEffect ----

const char* ColorEffectC::EffectText(int32_t lValue) {
  using km::driver::ColorEffectValue;
  // A bare effect code is the combined form of value 0, so it reads "None" just as 0 does.
  switch (lValue) {
    case 0:
    case km::driver::kEffectDropOut:
    case km::driver::kEffectColorEmphasis:
    case km::driver::kEffectEmboss: return "None";
    case ColorEffectValue(1, km::driver::kEffectDropOut): return "Drop-out color Red";
    case ColorEffectValue(2, km::driver::kEffectDropOut): return "Drop-out color Green";
    case ColorEffectValue(3, km::driver::kEffectDropOut): return "Drop-out color Blue";
    case ColorEffectValue(4, km::driver::kEffectDropOut): return "Drop-out color Custom";
    case ColorEffectValue(1, km::driver::kEffectColorEmphasis): return "Red Enhance";
    case ColorEffectValue(2, km::driver::kEffectColorEmphasis): return "Green Enhance";
    case ColorEffectValue(3, km::driver::kEffectColorEmphasis): return "Blue Enhance";
    case ColorEffectValue(4, km::driver::kEffectColorEmphasis): return "Custom color Enhance";
    case ColorEffectValue(1, km::driver::kEffectEmboss): return "Emboss Enhancement";
    default: return "unknown";
  }
}

bool ColorEffectC::IsAvailable() {
  if (km::driver::ColourDialogBlocks(Driver())) return false;
  return Driver().Tags().DisableTags.IsNotDisabled(DisableTagsC::kColorEffect);
}

void ColorEffectC::GetChoice(SDKChoiceHolderC& holder) {
  PelmoTagSetC& tags = Driver().Tags();
  // The tag's own disabled value comes first and, through values.front(), is also the default.
  // With no effect available it is the only entry.
  std::vector<int32_t> values{GetDisabledLong()};
  AddEffectValues(tags.DropOut, values);
  AddEffectValues(tags.ColorEmphasis, values);
  AddEffectValues(tags.EmbossEnhance, values);
  m_pChoiceItemList.Build(holder, values, values.front(), nullptr);
}

int32_t ColorEffectC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  // The first tag that is not 0 wins, which settles the answer if several were set without going
  // through SetEffect.
  if (const int32_t v = tags.DropOut.GetLong(0)) return km::driver::ColorEffectValue(v, km::driver::kEffectDropOut);
  if (const int32_t v = tags.ColorEmphasis.GetLong(0))
    return km::driver::ColorEffectValue(v, km::driver::kEffectColorEmphasis);
  if (const int32_t v = tags.EmbossEnhance.GetLong(0)) return km::driver::ColorEffectValue(v, km::driver::kEffectEmboss);
  return 0;
}

int32_t ColorEffectC::SetEffect(int32_t lValue) {
  PelmoTagDriverC& driver = Driver();
  PelmoTagSetC& tags = driver.Tags();
  const uint16_t wTagID = static_cast<uint16_t>(static_cast<uint32_t>(lValue) & 0xFFFF);
  // The unsigned cast keeps a set top bit from being spread by the shift. A combined value of
  // 0x00030000 plus a code gives v = 3.
  const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(lValue) >> 16);
  int32_t lDropOut = 0, lEmphasis = 0, lEmboss = 0;
  switch (wTagID) {
    case km::driver::kEffectDropOut: lDropOut = v; break;
    case km::driver::kEffectColorEmphasis: lEmphasis = v; break;
    case km::driver::kEffectEmboss: lEmboss = 1; break;
    default: break;
  }
  bool bDialogRan = false;
  int32_t lColor = 0, lRange = 0;
  if ((wTagID == km::driver::kEffectDropOut || wTagID == km::driver::kEffectColorEmphasis) &&
      v == km::driver::kCustomColour) {
    const DriverPrivateData* pRecord = driver.SettingsRecord();
    const int32_t lWindow = tags.Window.GetLong(0);
    // The dialog needs an active kit dialog, a record that does not suppress it and window -1, 0
    // or 1. Otherwise the custom effect is set and the stored colour and range stay as they are.
    if (driver.KitBase().m_bInDialog != 0 && pRecord && !pRecord->ColorDialogSuppressed() && lWindow >= -1 &&
        lWindow <= 1) {
      lColor = tags.DropOutRGB.GetLong(0);
      lRange = tags.DropOutRange.GetLong(0);
      const int32_t lResult = driver.ShowCustomColorDialog(nullptr, nullptr, lColor, lRange);
      // Leaving before any tag is written keeps the former effect, colour and range when the
      // dialog does not end with 0.
      if (lResult != 0) return lResult;
      bDialogRan = true;
    }
  }
  // At least two of the three are written as 0, which makes the effects exclude each other: going
  // from drop-out 2 to emphasis 1 clears DropOut.
  tags.DropOut = lDropOut;
  tags.ColorEmphasis = lEmphasis;
  tags.EmbossEnhance = lEmboss;
  if (bDialogRan) {
    tags.DropOutRGB = lColor;
    tags.DropOutRange = lRange;
  }
  return 0;
}

const char* ColorEffectC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, ColorEffectText, Driver());
}

// ---- ColorEffectTitle ----

void ColorEffectTitleC::GetChoice(SDKChoiceHolderC& holder) {
  static constexpr SDKLongC kTitleValues[] = {0};
  SetConstantList(holder, kTitleValues, 0, GetChoiceManager());
}

const char* ColorEffectTitleC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, ColorEffectTitleText, Driver());
}

// ---- EmbossEnhance ----

bool EmbossEnhanceC::IsPublic() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  // A missing record counts as no support. IsAvailable rests on the same test, so the two answers
  // agree.
  return pRecord && pRecord->EmbossSupported();
}

bool EmbossEnhanceC::IsAvailable() { return IsPublic(); }

void EmbossEnhanceC::GetChoice(SDKChoiceHolderC& holder) {
  // One object serves every instance in the process, so the lambda captures nothing and takes the
  // field from the record it is handed.
  static ProcessChoiceDefaultC s_Default;
  const int32_t lDefault =
      s_Default.Get(Driver().SettingsRecord(), [](const DriverPrivateData& r) { return r.m_nEmbossDefault; }, 0);
  SetConstantList(holder, kEmbossValues, lDefault, GetChoiceManager());
}

void EmbossEnhanceC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_nEmbossDisabled : 0;
}
