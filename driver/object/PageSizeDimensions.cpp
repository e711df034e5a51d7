// A page size's width and length texts as inches.
#include "driver/object/PageSizeDimensions.h"

#include "kit/tags/SDKUnitText.h"

namespace km::driver {

void ParsePageSizeDimensions(const char* pszWidth, const char* pszLength, SDKRatC& width, SDKRatC& length) {
  // The resolution only counts for a text in pixels, which the tables never hold.
  const SDKRatC ratResolution(200);
  width = SDKTextToRational(pszWidth, SDK_UNIT_INCHES, ratResolution);
  length = SDKTextToRational(pszLength, SDK_UNIT_INCHES, ratResolution);
}

}  // namespace km::driver
