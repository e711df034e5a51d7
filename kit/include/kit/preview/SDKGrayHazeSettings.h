// The driver's settings of the preview's grey veil (SDKGrayHaze.h): on or off, the veil of the
// other areas on or off, the constant alpha over the window and over the first other area, and
// the step added for each further area.
#pragma once

#include <cstdint>

// Set puts back the default of every blend value outside 0 ... 255.
struct SDKGrayHazeSettings {
  uint8_t bEnabled = 1;
  uint8_t bClipEnabled = 1;
  int32_t lBlendOnPreview = 128;
  int32_t lBlendInClip = 160;
  int32_t lStep = 16;

  void Set(uint8_t enabled, uint8_t clipEnabled, int32_t blendOnPreview, int32_t blendInClip, int32_t step);
};

