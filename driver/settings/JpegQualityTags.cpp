// The JPEG quality settings.
#include "driver/settings/JpegQualityTags.h"

#include "driver/tagcatalog/PelmoTagSetC.h"

int32_t JpegFactorOfTwainQuality(int32_t lValue) {
  switch (lValue) {
    case kTwainJpegQualityLow: return 10;
    case kTwainJpegQualityMedium: return 75;
    case kTwainJpegQualityHigh: return 90;
    default: return lValue;
  }
}

void TwainJpegQualityC::SetLong(int32_t index, int32_t lValue) {
  Driver().Tags().JpegCompressionFactor.SetLong(index, JpegFactorOfTwainQuality(lValue));
}
