// An 8-bit raster held in memory: grey (one sample per pixel) or RGB (three, interleaved).
// Rows run top to bottom, each `width * channels` bytes, with no padding between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km::devsim {

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;  // 1 grey, 3 RGB
  int32_t dpi = 200;     // dots per inch of the raster on the paper
  std::vector<uint8_t> pixels;

  Image() = default;
  // A raster of `fill`. A large one asks for huge pages: a sheet's raster is new memory for every
  // sheet fed, and a fault each 4 KB of it as it is filled costs more than drawing the sheet.
  Image(int32_t w, int32_t h, int32_t ch, int32_t resolution, uint8_t fill = 0xFF);

  size_t Stride() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
  uint8_t* Row(int32_t y) { return pixels.data() + Stride() * static_cast<size_t>(y); }
  const uint8_t* Row(int32_t y) const { return pixels.data() + Stride() * static_cast<size_t>(y); }
  bool Empty() const { return width <= 0 || height <= 0; }

  // True when some pixel has channels that differ by more than `tolerance`.
  bool HasColour(int tolerance = 24) const;
  // Rows that hold at least one such colour pixel.
  int32_t ColourRows(int tolerance = 24) const;
};

// The raster turned clockwise by `quarters` quarter turns (any whole number; 1 is 90 degrees),
// sample for sample: a quarter turn exchanges width and height.
Image TurnClockwise(const Image& src, int32_t quarters);

}  // namespace km::devsim
