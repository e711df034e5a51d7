// The non-separation feed setting.
#include "driver/object/SDKDriverC.h"
#include "driver/settings/JpegQualityTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"

void NonSeparationFeedC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  if (GetLong(index) == lBefore) return;
  const int32_t lManualFeed = Driver().Tags().ManualFeedEx.GetLong(index);
  Driver().ModelDriver().GetScanMode(lManualFeed, 0);
}
