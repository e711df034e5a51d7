// The scanner's edge emphasis: the level in the drop-out page of DEFINE SCAN MODE (byte 7,
// 1 soft .. 5 sharp) works on the page at the window's resolution, before the tone curves.
//   0 (no level sent) and 3: the page is left as it is;
//   4 and 5: sharpened, p + (level - 3) * (p - m);
//   1 and 2: softened, p + (3 - level) * (m - p) / 2;
// with m the mean of the 3 x 3 neighbourhood of the sample in its own channel (edges repeat
// the border). Levels above 5 act as 5.
#pragma once

#include <cstdint>

#include "devsim/Image.h"

namespace km::devsim {

inline constexpr uint8_t kEdgeLevelNeutral = 3;

void ApplyEdgeEmphasis(Image& image, uint8_t level);

}  // namespace km::devsim
