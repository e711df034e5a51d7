#include "devsim/Image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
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

Image::Image(int32_t w, int32_t h, int32_t ch, int32_t resolution, uint8_t fill)
    : width(w), height(h), channels(ch), dpi(resolution) {
  constexpr size_t kHugePage = size_t{2} << 20;
  constexpr uintptr_t kPage = 4096;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(ch);
  pixels.reserve(size);
  if (size >= kHugePage) {
    // Only the memory's whole huge pages take them; the rest stays as it is.
    const auto begin = reinterpret_cast<uintptr_t>(pixels.data()) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(begin), reinterpret_cast<uintptr_t>(pixels.data()) + size - begin, MADV_HUGEPAGE);
  }
  pixels.assign(size, fill);
}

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

namespace {

// A quarter turn (clockwise, or with `back` anticlockwise) of samples of Ch bytes, in tiles so
// that the source lines a tile reads stay in the cache: the result's line y is the source's
// column y from its bottom (anticlockwise: its column w-1-y from its top).
template <int Ch>
void TurnQuarterTiles(const Image& src, Image& out, bool back) {
  constexpr int32_t kTile = 64;
  const int32_t w = src.width, h = src.height;
  const size_t outStride = out.Stride();
  for (int32_t ty = 0; ty < out.height; ty += kTile) {
    const int32_t yEnd = std::min(out.height, ty + kTile);
    for (int32_t tx = 0; tx < out.width; tx += kTile) {
      const int32_t xEnd = std::min(out.width, tx + kTile);
      for (int32_t x = tx; x < xEnd; ++x) {
        const uint8_t* line = src.Row(back ? x : h - 1 - x);
        uint8_t* to = out.pixels.data() + static_cast<size_t>(x) * Ch;
        for (int32_t y = ty; y < yEnd; ++y) {
          const uint8_t* from = line + static_cast<size_t>(back ? w - 1 - y : y) * Ch;
          for (int k = 0; k < Ch; ++k) to[outStride * static_cast<size_t>(y) + static_cast<size_t>(k)] = from[k];
        }
      }
    }
  }
}

}  // namespace

Image TurnClockwise(const Image& src, int32_t quarters) {
  quarters = ((quarters % 4) + 4) % 4;
  const int ch = src.channels;
  const int32_t w = src.width, h = src.height;
  const bool across = quarters % 2 != 0;
  Image out(across ? h : w, across ? w : h, ch, src.dpi, 0xFF);
  if (quarters == 0) {
    out.pixels = src.pixels;
  } else if (quarters == 2) {
    // Each line of the result is a line of the source, from its right end.
    for (int32_t y = 0; y < out.height; ++y) {
      const uint8_t* from = src.Row(h - 1 - y);
      uint8_t* row = out.Row(y);
      for (int32_t x = 0; x < out.width; ++x)
        for (int k = 0; k < ch; ++k) row[x * ch + k] = from[(w - 1 - x) * ch + k];
    }
  } else if (ch == 3) {
    TurnQuarterTiles<3>(src, out, quarters == 3);
  } else {
    TurnQuarterTiles<1>(src, out, quarters == 3);
  }
  return out;
}

}  // namespace km::devsim
