// BackgroundColor: the colour the spread-size join puts beside the shorter of the two sides
// (0 white, any other value not white). Offered only where the scanner lets the colour be chosen;
// elsewhere it reads the scanner's fixed colour.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class BackgroundColorC : public PelmoTagC<SDKTagLongC, TagMember::BackgroundColor> {
 public:
  // Where the scanner's background colour can be chosen.
  bool IsAvailable() override;
  // {0}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // "White" for 0, "Black" for 1, "unknown" for any other value, localised.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // The scanner's fixed colour.
  void GetDisabledValue(SDKLongC& value) override;
};

using BackgroundColorDrvC = PelmoTagDrvC<BackgroundColorC>;
