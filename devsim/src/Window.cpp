// The SET WINDOW window descriptor and the raster size it asks for.
#include <cstdint>

#include "TargetState.h"

namespace km::devsim {

// Turns the raw bytes of a window descriptor into a Window and derives the raster size from it.
// Parse rejects a null pointer or fewer than 44 bytes but does not judge the values; WindowIsValid
// does that before a window is stored. The size methods scale an extent by its resolution over the
// unit divisor, and BytesPerLine builds on PixelsPerLine.
std::optional<Window> Window::Parse(const uint8_t* d, size_t length) {
  if (!d || length < 44) return std::nullopt;
  Window w;
  w.id = d[0];
  w.autoBit = (d[1] & 0x01) != 0;
  w.xResolution = static_cast<uint16_t>(Be16(d + 2));
  w.yResolution = static_cast<uint16_t>(Be16(d + 4));
  w.x = static_cast<int32_t>(Be32(d + 6));
  w.y = static_cast<int32_t>(Be32(d + 10));
  w.width = static_cast<int32_t>(Be32(d + 14));
  w.length = static_cast<int32_t>(Be32(d + 18));
  w.brightness = d[22];
  w.threshold = d[23];
  w.contrast = d[24];
  w.composition = d[25];
  w.bitsPerPixel = d[26];
  w.halftonePattern = static_cast<uint16_t>(Be16(d + 27));
  w.paddingType = d[29] & 0x07;
  w.rgbFormat = static_cast<uint8_t>((d[29] >> 4) & 0x07);
  w.rif = (d[29] & 0x80) != 0;
  w.bitOrdering = static_cast<uint16_t>(Be16(d + 30));
  w.compression = d[32];
  w.compressionArgument = d[33];
  w.rotation = static_cast<uint16_t>(Be16(d + 40));
  w.highSpeed = (d[42] & 0x80) != 0;
  w.grc = (d[42] & 0x08) != 0;
  w.aeMode = d[42] & 0x03;
  return w;
}

int32_t Window::PixelsPerLine(uint32_t divisor) const {
  if (divisor == 0 || width <= 0) return 0;
  // The product is formed in 64 bits because width times resolution can pass 32 bits. The division
  // truncates: width 10200 at 300 dpi with divisor 1200 gives 2550 pixels.
  return static_cast<int32_t>(static_cast<int64_t>(width) * xResolution / divisor);
}

int32_t Window::Lines(uint32_t divisor) const {
  if (divisor == 0 || length <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(length) * yResolution / divisor);
}

int32_t Window::BytesPerLine(uint32_t divisor) const {
  const int32_t pixels = PixelsPerLine(divisor);
  // One-bit rows round up to whole bytes, so 2550 pixels take 319.
  if (IsBilevel()) return (pixels + 7) / 8;
  return IsColour() ? pixels * 3 : pixels;
}

}  // namespace km::devsim
