// Gamma (0x50F): the scanner's standard tone (0, "Standard") or the custom tone curves (1,
// "Custom"). While it is on the manual brightness and contrast are not offered, so a change
// tells the scan panel of Brightness and Contrast.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class GammaC : public PelmoTagC<SDKTagLongC, TagMember::Gamma> {
 public:
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // Stored; a change clears the preset and tells the panel of Brightness, then of Contrast.
  void SetLong(int32_t index, int32_t lValue) override;
  // A restore that changes the value tells the panel the same, without clearing the preset.
  void RestoreValue() override;
};

using GammaDrvC = PelmoTagDrvC<GammaC>;
