// The model's margin settings in millimetres and their texts in the host's unit.
#include "driver/settings/MarginSettings.h"

#include <cstdio>

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

constexpr int32_t kUnitPixels = 0;
constexpr int32_t kUnitInches = 1;
constexpr int32_t kUnitCentimetres = 2;
constexpr int32_t kUnitPoints = 3;

}  // namespace

std::string km::driver::MarginUnitText(SDKTagDriverC& driver, int32_t lUnits, int32_t lXResolution,
                                       int32_t lMillimetres) {
  // Working in double keeps the fraction through the multiplications and divisions below. One inch
  // is 25.4 mm, written as a factor of 10 over 254.
  const double mm = lMillimetres;
  switch (lUnits) {
    case kUnitPixels: {
      // The pixel count is not a text to translate.
      char text[32];
      // The cast drops the fraction: 10 mm at 300 dpi is 118.11 and gives 118.
      std::snprintf(text, sizeof text, "%d ", static_cast<int>(lXResolution * mm * 10.0 / 254.0));
      return text;
    }
    case kUnitInches:
      // 25 mm becomes 250 / 254 = 0.984, shown with two decimals as 0.98.
      return WithLocaleDecimal(FormatLocalisedNumber(driver, "%4.2f\"", mm * 10.0 / 254.0));
    case kUnitCentimetres:
      return WithLocaleDecimal(FormatLocalisedNumber(driver, "%3.1fcm", mm / 10.0));
    case kUnitPoints:
      // With 72 points to the inch, 25 mm comes to 70.866.
      return WithLocaleDecimal(FormatLocalisedNumber(driver, "%5.3fpt", mm * 10.0 * 72.0 / 254.0));
    default:
      return WithLocaleDecimal(FormatLocalisedNumber(driver, "%dmm", mm));
  }
}

template <TagMember M>
const char* MillimetreSettingC<M>::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  // n is a position in the list, not a margin, so the list is built first and the millimetres are
  // read from it.
  this->GetChoice(holder);
  PelmoTagSetC& tags = this->Driver().Tags();
  m_Text = km::driver::MarginUnitText(this->Driver().KitDriver(), tags.Units.GetLong(0),
                                      tags.XResolution.GetRational(0).ToLong(), holder->GetLong(n));
  // The text is kept in a member so that the returned pointer outlives this call. The next call on
  // the same object replaces it.
  return m_Text.c_str();
}

template <TagMember M>
void MarginRangeSettingC<M>::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = this->Driver().SettingsRecord();
  // Without a record the limits and the default come from a value-initialised FeatureRange.
  const FeatureRange range = pRecord ? pRecord->m_Margin : FeatureRange{};
  SetLongRange(holder, range.lMinimum, range.lMaximum, 1, range.lDefault, 1, this->GetChoiceManager());
}

// ---- Marginmm ----

bool MarginmmC::IsAvailable() { return Driver().Tags().Margin.GetLong(0) == 1; }

void MarginmmC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_alMarginExtra[1] : 0;
}

// ---- MarginLengthEx ----

bool MarginLengthExC::IsAvailable() { return Driver().Tags().Margin.IsAvailable(); }

// Merges the switch and the length into one number, ignoring the index: with Margin on and
// Marginmm at 5 it gives 5, with Margin off it gives 0.
int32_t MarginLengthExC::GetLong(int32_t) {
  PelmoTagSetC& tags = Driver().Tags();
  return tags.Margin.GetLong(0) != 0 ? tags.Marginmm.GetLong(0) : 0;
}

void MarginLengthExC::SetLong(int32_t, int32_t lValue) {
  PelmoTagSetC& tags = Driver().Tags();
  // Zero means no margin. Only the switch is cleared; Marginmm is not written here.
  if (lValue == 0) {
    tags.Margin = 0;
    return;
  }
  // Marginmm is available only while Margin is 1, so the switch is set before the length.
  tags.Margin = 1;
  tags.Marginmm = lValue;
}

// ---- BorderMarginMM ----

bool BorderMarginMMC::IsAvailable() { return Driver().Tags().BorderMode.GetLong(0) == kBorderWithMargin; }

void BorderMarginMMC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) {
    // Without a record the range runs from 0 to 0, which leaves zero as the single choice.
    SetLongRange(holder, 0, 0, 1, 0, 1, GetChoiceManager());
    return;
  }
  SetLongRange(holder, pRecord->m_nBorderMarginMinMM, pRecord->m_nBorderMarginMaxMM, 1,
               pRecord->m_nBorderMarginDefaultMM, 1, GetChoiceManager());
}

// The template bodies are in this source file, so each setting that uses them needs its
// instantiation here. BorderMarginMM has no range line because it builds its own range from the
// border limits.
template class MillimetreSettingC<TagMember::Marginmm>;
template class MillimetreSettingC<TagMember::MarginLengthEx>;
template class MillimetreSettingC<TagMember::BorderMarginMM>;
template class MarginRangeSettingC<TagMember::Marginmm>;
template class MarginRangeSettingC<TagMember::MarginLengthEx>;
