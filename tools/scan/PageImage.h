// One scanned page side as the host receives it: its geometry, pixel format, resolution and rows,
// and the conversions the writers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace km::tools {

struct PageImage {
  uint32_t width = 0;        // pixels
  uint32_t height = 0;       // rows
  uint16_t samples = 1;      // 1 grey or bi-level, 3 RGB
  uint16_t bits = 8;         // per sample: 1, 2, 4 or 8
  bool minIsWhite = false;   // one-sample pages: sample 0 is white (TIFF photometric 0)
  double xDpi = 0.0;
  double yDpi = 0.0;
  std::vector<uint8_t> rows;  // `height` rows of Stride() bytes, samples packed from the high bit

  size_t Stride() const { return (static_cast<size_t>(width) * samples * bits + 7) / 8; }
  bool IsBilevel() const { return samples == 1 && bits == 1; }
  bool IsColour() const { return samples == 3; }
};

// "lineart", "gray" or "color": the page's mode as a user names it.
std::string ModeName(const PageImage& page);

// An empty text when the writers can take the page, else what is wrong with it.
std::string CheckPageFormat(const PageImage& page);

// The page as 8-bit samples (grey with 0 black, or RGB): the form JPEG and the 8-bit PNM forms
// take.
std::vector<uint8_t> ToEightBit(const PageImage& page);

// One row in the form where 0 is black for one-sample pages (PNG and PNM grey), from row `y`.
void BlackIsZeroRow(const PageImage& page, uint32_t y, uint8_t* out);

}  // namespace km::tools
