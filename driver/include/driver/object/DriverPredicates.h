// Records of the driver's page and feature questions: the image filter defaults and the model's
// feature bytes.
#pragma once

#include <cstdint>

namespace km::driver {
// The filter whose defaults the driver gives.
inline constexpr int32_t kFilterDeskew = 1;
// Bytes of the model's feature block; byte 0 is the black-and-grey-only shading flag.
inline constexpr int32_t kModelFeatureBytes = 31;
// The spread-size bits of the definition table's feature word.
inline constexpr uint32_t kFeatureSpreadSizeScanner = 0x1;
inline constexpr uint32_t kFeatureSpreadSizeSoftware = 0x4;
}  // namespace km::driver

// The defaults of an image filter: six settings, three factors and four levels.
struct ImageFilterDefaults {
  int32_t alSettings[6] = {};
  float afFactors[3] = {};
  int32_t alLevels[4] = {};
};
