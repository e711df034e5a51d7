// Colour conversions of the dialog library. A colour is 0x00BBGGRR (red in the low byte); hue is
// in degrees (0 to 359), saturation and value 0 to 255. Both answer 1, or 0 for a null pointer.
#pragma once

#include <cstdint>

namespace km::ruvdlg {

int64_t ColorRGBtoHSV(const uint32_t* pColor, uint32_t* pHsv);
int64_t ColorHSVtoRGB(const uint32_t* pHsv, uint32_t* pColor);

}  // namespace km::ruvdlg
