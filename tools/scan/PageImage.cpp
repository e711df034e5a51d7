/*
 * Checks a page's pixel format and converts its rows for the writers. CheckPageFormat adds the
 * height and the data length to what CheckPageShape tests, so a shape can be judged on its own.
 * ToEightBit runs EightBitRow over a whole page; the row functions check nothing themselves and
 * rely on a supported shape.
 */
#include "scan/PageImage.h"

#include <cstring>

namespace km::tools {

std::string ModeName(const PageImage& page) {
  if (page.IsColour()) return "color";
  return page.IsBilevel() ? "lineart" : "gray";
}

std::string CheckPageShape(const PageImage& page) {
  if (page.width == 0) return "the page has no pixels";
  const bool grey = page.samples == 1 && (page.bits == 1 || page.bits == 2 || page.bits == 4 || page.bits == 8);
  const bool colour = page.samples == 3 && page.bits == 8;
  if (!grey && !colour) {
    return "pages of " + std::to_string(page.samples) + " samples of " + std::to_string(page.bits) +
           " bits are not supported";
  }
  return {};
}

std::string CheckPageFormat(const PageImage& page) {
  if (page.height == 0) return "the page has no pixels";
  if (std::string problem = CheckPageShape(page); !problem.empty()) return problem;
  // Longer data passes; a shortfall would let a loop over the rows read past the end.
  if (page.rows.size() < page.Stride() * page.height) return "the page's data is shorter than its rows";
  return {};
}

void BlackIsZeroRow(const PageImage& page, const uint8_t* in, uint8_t* out) {
  const size_t stride = page.Stride();
  if (!page.minIsWhite || page.samples != 1) {
    std::memcpy(out, in, stride);
    return;
  }
  for (size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(~in[i]);
  // The padding bits of the last byte stay as they were (0), as PNG and PNM readers expect.
  const size_t used = static_cast<size_t>(page.width) * page.bits % 8;
  // For 10 one-bit pixels the stride is 2 and used is 2, so the mask 0xC0 keeps the top two bits
  // and clears the other six.
  if (used != 0) out[stride - 1] &= static_cast<uint8_t>(0xFF << (8 - used));
}

void EightBitRow(const PageImage& page, const uint8_t* in, uint8_t* out) {
  const size_t perRow = static_cast<size_t>(page.width) * page.samples;
  if (page.bits == 8) {
    if (page.minIsWhite && page.samples == 1) {
      for (size_t x = 0; x < perRow; ++x) out[x] = static_cast<uint8_t>(255 - in[x]);
    } else {
      std::memcpy(out, in, perRow);
    }
    return;
  }
  // 1, 2 or 4 bits of one sample: spread each level over 0..255.
  const unsigned levels = (1u << page.bits) - 1;
  const unsigned perByte = 8u / page.bits;
  for (uint32_t x = 0; x < page.width; ++x) {
    // The leftmost pixel sits in the high bits: at 2 bits, x = 1 gives shift 4, which picks bits 5
    // and 4.
    const unsigned shift = 8u - page.bits * (x % perByte + 1);
    unsigned v = (in[x / perByte] >> shift) & levels;
    if (page.minIsWhite) v = levels - v;
    // At 2 bits levels is 3, so 0, 1, 2, 3 become 0, 85, 170, 255.
    out[x] = static_cast<uint8_t>(v * 255u / levels);
  }
}

PageBytes ToEightBit(const PageImage& page) {
  const size_t perRow = static_cast<size_t>(page.width) * page.samples;
  PageBytes out(perRow * page.height);
  for (uint32_t y = 0; y < page.height; ++y) EightBitRow(page, page.rows.data() + page.Stride() * y, out.data() + perRow * y);
  return out;
}

}  // namespace km::tools
