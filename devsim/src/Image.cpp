#include "devsim/Image.h"

#include <algorithm>
#include <cstdlib>

namespace km::devsim {

namespace {

bool RowHasColour(const uint8_t* row, int32_t width, int tolerance) {
  for (int32_t x = 0; x < width; ++x) {
    const int r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    if (spread > tolerance) return true;
  }
  return false;
}

}  // namespace

bool Image::HasColour(int tolerance) const {
  if (channels != 3) return false;
  for (int32_t y = 0; y < height; ++y) {
    if (RowHasColour(Row(y), width, tolerance)) return true;
  }
  return false;
}

int32_t Image::ColourRows(int tolerance) const {
  if (channels != 3) return 0;
  int32_t rows = 0;
  for (int32_t y = 0; y < height; ++y) {
    if (RowHasColour(Row(y), width, tolerance)) ++rows;
  }
  return rows;
}

Image TurnClockwise(const Image& src, int32_t quarters) {
  quarters = ((quarters % 4) + 4) % 4;
  const int ch = src.channels;
  const int32_t w = src.width, h = src.height;
  const bool across = quarters % 2 != 0;
  Image out(across ? h : w, across ? w : h, ch, src.dpi, 0xFF);
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.Row(y);
    if (quarters == 0) {
      std::copy_n(src.Row(y), src.Stride(), row);
    } else if (quarters == 2) {
      // The source's line h-1-y, from its right end.
      const uint8_t* from = src.Row(h - 1 - y);
      for (int32_t x = 0; x < out.width; ++x)
        for (int k = 0; k < ch; ++k) row[x * ch + k] = from[(w - 1 - x) * ch + k];
    } else {
      // A quarter clockwise: the source's column y from its bottom; three: its column w-1-y from its top.
      const int32_t column = quarters == 1 ? y : w - 1 - y;
      const size_t stride = src.Stride();
      const uint8_t* base = src.pixels.data() + static_cast<size_t>(column) * static_cast<size_t>(ch);
      for (int32_t x = 0; x < out.width; ++x) {
        const int32_t line = quarters == 1 ? h - 1 - x : x;
        for (int k = 0; k < ch; ++k) row[x * ch + k] = base[stride * static_cast<size_t>(line) + static_cast<size_t>(k)];
      }
    }
  }
  return out;
}

}  // namespace km::devsim
