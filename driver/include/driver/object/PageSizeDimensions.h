// A page size's width and length as the model's tables write them: a number with its unit,
// such as "8.5in" or "21.0cm" (a number without a unit is in inches).
#pragma once

#include "kit/tags/SDKRatC.h"

namespace km::driver {

// Both texts as inches. A malformed fraction throws ZON_ERR_PARAM.
void ParsePageSizeDimensions(const char* pszWidth, const char* pszLength, SDKRatC& width, SDKRatC& length);

}  // namespace km::driver
