// The levels of the simulated sensor and the raw lines made from them.
#include "devsim/Shading.h"

#include <cstddef>

namespace km::devsim {

namespace {

// Sensor position of a pixel in 1/1200 inch.
int32_t SensorUnits(int32_t x, int32_t dpi) {
  return dpi > 0 ? static_cast<int32_t>(static_cast<int64_t>(x) * 1200 / dpi) : x;
}

// White levels of the front sensor per reference, before the ripple; the back reads darker.
int32_t WhiteBase(ShadingReference reference) {
  switch (reference) {
    case ShadingReference::Red: return 0xE4;
    case ShadingReference::Green: return 0xE0;
    case ShadingReference::Blue: return 0xD8;
    default: return 0xDC;
  }
}

}  // namespace

ShadingReference ShadingReferenceOf(uint8_t dataTypeCode, uint8_t dataType) {
  if (dataTypeCode == 0x90) return ShadingReference::Black;
  switch (dataType & 0x0F) {
    case 0xC: return ShadingReference::Red;
    case 0xA: return ShadingReference::Green;
    case 0x9: return ShadingReference::Blue;
    default: return ShadingReference::Grey;
  }
}

uint8_t ShadingLevel(ShadingReference reference, int side, int32_t x, int32_t dpi) {
  const int32_t u = SensorUnits(x, dpi);
  if (reference == ShadingReference::Black) return static_cast<uint8_t>(6 + 3 * (side != 0) + (u / 97) % 7);
  // 0xD0..0xF3: every range w - b stays above 190.
  return static_cast<uint8_t>(WhiteBase(reference) - 8 * (side != 0) + (u / 151) % 24);
}

std::vector<uint8_t> ShadingReadData(ShadingReference reference, int32_t dpi, uint32_t length) {
  std::vector<uint8_t> d(length);
  for (uint32_t i = 0; i < length; ++i) {
    d[i] = ShadingLevel(reference, static_cast<int>(i & 1), static_cast<int32_t>(i / 2), dpi);
  }
  return d;
}

void MakeRawLines(uint8_t* samples, int32_t pixels, int32_t lines, int32_t channels, int side, int32_t dpi) {
  if (!samples || pixels <= 0 || lines <= 0 || (channels != 1 && channels != 3)) return;
  const ShadingReference colours[3] = {ShadingReference::Red, ShadingReference::Green, ShadingReference::Blue};
  // One line of black levels and ranges per channel, then every line through them.
  const size_t n = static_cast<size_t>(pixels) * static_cast<size_t>(channels);
  std::vector<uint8_t> black(n), range(n);
  for (int32_t x = 0; x < pixels; ++x) {
    const uint8_t b = ShadingLevel(ShadingReference::Black, side, x, dpi);
    for (int32_t c = 0; c < channels; ++c) {
      const size_t at = static_cast<size_t>(x) * static_cast<size_t>(channels) + static_cast<size_t>(c);
      black[at] = b;
      range[at] = static_cast<uint8_t>(
          ShadingLevel(channels == 3 ? colours[c] : ShadingReference::Grey, side, x, dpi) - b);
    }
  }
  for (int32_t y = 0; y < lines; ++y) {
    uint8_t* line = samples + static_cast<size_t>(y) * n;
    for (size_t i = 0; i < n; ++i) {
      line[i] = static_cast<uint8_t>(black[i] + (line[i] * range[i] + 127) / 255);
    }
  }
}

}  // namespace km::devsim
