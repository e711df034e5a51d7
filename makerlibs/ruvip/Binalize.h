// Binarising 8-bit grey lines into 1-bit lines (BinalizeParams).
#pragma once

#include <cstdint>
#include <vector>

#include "RuvipCommon.h"

namespace km::ruvip {

// The state of a page: the diffusion's error row for the next line.
struct BinalizeState {
  std::vector<int32_t> error;
};

// Converts every line of src (8-bit grey) into dst (1 bit, at least as many lines and pixels);
// dst keeps its height. Returns the lines converted and adds them to the record's line position.
int32_t BinalizeRect(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, BinalizeParams& params);

// The slice level for the binariser's brightness, how dark it cuts (1..255): brightness + 1.
int32_t SliceLevelOf(int32_t lBrightness);

}  // namespace km::ruvip
