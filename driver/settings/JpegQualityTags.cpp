// The JPEG quality settings.
#include "driver/settings/JpegQualityTags.h"

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

constexpr int32_t kJpegQualityHighest = 100;
// The driver's JPEG quality when it has no private record.
constexpr int32_t kJpegQualityFallback = 75;

// A JPEG quality range from lLowest to 100 with the driver's quality as its default.
void SetJpegQualityRange(SDKTagLongC& tag, PelmoTagDriverC& driver, SDKChoiceHolderC& holder, int32_t lLowest) {
  // The record is looked up on each request, so the default follows the quality it holds at that
  // moment.
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  const int32_t lDefault = pRecord ? pRecord->m_lJpegQuality : kJpegQualityFallback;
  SetLongRange(holder, lLowest, kJpegQualityHighest, 1, lDefault, 1, tag.GetChoiceManager());
}

}  // namespace

// Turns the three TWAIN level codes into compression factors. Any other number passes through
// unchanged and unclamped, so 60 stays 60.
int32_t JpegFactorOfTwainQuality(int32_t lValue) {
  switch (lValue) {
    case kTwainJpegQualityLow: return 10;
    case kTwainJpegQualityMedium: return 75;
    case kTwainJpegQualityHigh: return 90;
    default: return lValue;
  }
}

// The value goes to JpegCompressionFactor, not into this setting's own storage. Setting the medium
// code therefore writes 75 there.
void TwainJpegQualityC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().JpegCompressionFactor.SetLong(index, JpegFactorOfTwainQuality(lValue));
}

void TwainJpegQualityC::GetChoice(SDKChoiceHolderC& holder) {
  SetJpegQualityRange(*this, Driver(), holder, kTwainJpegQualityLow);
}

// Reads the shared factor without translating it back to a level code, so a change made directly
// to JpegCompressionFactor shows up here too.
int32_t TwainJpegQualityC::GetLong(int32_t index) { return Driver().Tags().JpegCompressionFactor.GetLong(index); }

void JpegCompressionFactorC::GetChoice(SDKChoiceHolderC& holder) { SetJpegQualityRange(*this, Driver(), holder, 0); }

void TransferHighJpegQualityC::GetChoice(SDKChoiceHolderC& holder) {
  SetJpegQualityRange(*this, Driver(), holder, 0);
}
