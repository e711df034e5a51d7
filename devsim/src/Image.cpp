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

}  // namespace km::devsim
