// Quarter turns of a page image: 1-bit (first pixel in the high bit), 8-bit and 24-bit pixels,
// rows padded to whole bytes.
#include "runtime/rotation.h"

#include <cstring>

namespace km::runtime {

bool TurnImage(const std::vector<uint8_t>& source, uint32_t width, uint32_t length, uint32_t bitsPerPixel,
               int turns, std::vector<uint8_t>* turned) {
  if (!turned || (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)) return false;
  turns = ((turns % 4) + 4) % 4;
  const size_t srcStride = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
  std::vector<uint8_t> src(source);
  src.resize(srcStride * length, 0);  // a short image is taken as padded with 0
  const uint32_t outWidth = turns % 2 ? length : width;
  const uint32_t outLength = turns % 2 ? width : length;
  const size_t dstStride = (static_cast<size_t>(outWidth) * bitsPerPixel + 7) / 8;
  std::vector<uint8_t> dst(dstStride * outLength, 0);
  const size_t bytesPerPixel = bitsPerPixel / 8;
  for (uint32_t y = 0; y < outLength; ++y) {
    uint8_t* row = dst.data() + dstStride * y;
    for (uint32_t x = 0; x < outWidth; ++x) {
      // The source pixel that lands at (x, y).
      uint32_t sx = x, sy = y;
      if (turns == 1) {
        sx = y;
        sy = length - 1 - x;
      } else if (turns == 2) {
        sx = width - 1 - x;
        sy = length - 1 - y;
      } else if (turns == 3) {
        sx = width - 1 - y;
        sy = x;
      }
      const uint8_t* srow = src.data() + srcStride * sy;
      if (bitsPerPixel == 1) {
        if (srow[sx >> 3] & (0x80u >> (sx & 7))) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
      } else {
        std::memcpy(row + x * bytesPerPixel, srow + sx * bytesPerPixel, bytesPerPixel);
      }
    }
  }
  turned->swap(dst);
  return true;
}

}  // namespace km::runtime
