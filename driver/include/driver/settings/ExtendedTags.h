// ExtendedTag (0x757): the side channel to the extended-tag table. Setting it to the handle of a
// request record runs the request (SDKDriverC::HandleTagRequest); it keeps no value. Its
// Initialize enters TextEnhanceContrastExtended, a private setting without an id of its own, in
// the table as 0x103.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// The extended id of TextEnhanceContrastExtended.
inline constexpr uint16_t kExtendedIdTextEnhanceContrast = 0x103;

class ExtendedTagC : public PelmoTagC<SDKTagLongC, TagMember::ExtendedTag> {
 public:
  void Initialize() override;
  void SetLong(int32_t index, int32_t lValue) override;
};

using ExtendedTagDrvC = PelmoTagDrvC<ExtendedTagC>;
