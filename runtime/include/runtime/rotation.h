// Quarter turns of a page image, as the runtime's module "ZONROT" makes them.
#pragma once

#include <cstdint>
#include <vector>

namespace km::runtime {

// Turns an image of width x length pixels (rows padded to whole bytes) by `turns` quarter turns
// clockwise into *turned (its width and length swap for an odd count). 1, 8 and 24 bits per
// pixel; false for another depth. A short source is taken as padded with 0.
bool TurnImage(const std::vector<uint8_t>& source, uint32_t width, uint32_t length, uint32_t bitsPerPixel,
               int turns, std::vector<uint8_t>* turned);

}  // namespace km::runtime
