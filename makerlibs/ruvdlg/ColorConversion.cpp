/*
 * Converts packed colours to hue, saturation and value and back in integer arithmetic, with no
 * state shared between the two directions. Whole degrees are coarser than the colour parts, so a
 * round trip is not exact: red 255, green 1, blue 0 gives hue 0 and comes back with green 0.
 */
#include "ColorConversion.h"

#include <algorithm>

namespace km::ruvdlg {

int64_t ColorRGBtoHSV(const uint32_t* pColor, uint32_t* pHsv) {
  if (!pColor || !pHsv) return 0;
  const int r = *pColor & 0xFF, g = (*pColor >> 8) & 0xFF, b = (*pColor >> 16) & 0xFF;
  const int max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
  int hue = 0;
  if (delta != 0) {
    // Each sector's numerator is kept positive, so every hue is rounded down alike.
    if (max == r) hue = (60 * (g - b) + 360 * delta) / delta;
    else if (max == g) hue = (60 * (b - r) + 120 * delta) / delta;
    else hue = (60 * (r - g) + 240 * delta) / delta;
    // Pure red reaches 360 here and wraps to 0.
    hue %= 360;
  }
  pHsv[0] = static_cast<uint32_t>(hue);
  pHsv[1] = max == 0 ? 0u : static_cast<uint32_t>((255 * delta + max / 2) / max);
  pHsv[2] = static_cast<uint32_t>(max);
  return 1;
}

int64_t ColorHSVtoRGB(const uint32_t* pHsv, uint32_t* pColor) {
  if (!pHsv || !pColor) return 0;
  const int hue = static_cast<int>(pHsv[0] % 360);
  const int s = static_cast<int>(std::min<uint32_t>(pHsv[1], 255));
  const int v = static_cast<int>(std::min<uint32_t>(pHsv[2], 255));
  // Hue 30 at full saturation and value is sector 0, offset 30: t becomes 128, which gives red
  // 255, green 128, blue 0.
  const int sector = hue / 60, offset = hue % 60;
  const int p = (v * (255 - s) + 127) / 255;
  const int q = (v * (255 * 60 - s * offset) + 255 * 30) / (255 * 60);
  const int t = (v * (255 * 60 - s * (60 - offset)) + 255 * 30) / (255 * 60);
  int r = v, g = t, b = p;
  switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
  *pColor = static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
  return 1;
}

}  // namespace km::ruvdlg
