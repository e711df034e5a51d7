// Copying a rectangle (ClipParams).
#pragma once

#include <cstdint>

#include "RuvipCommon.h"

namespace km::ruvip {

// The rectangle of src, clipped to src and to dst, into the top left of dst (same depth and
// layout; 1, 8 or 16 bits). Returns the lines copied.
int32_t ClipRect(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const ClipParams& params);

}  // namespace km::ruvip
