// Test helpers for images: the four layouts the operations are checked on, and a reader and
// writer of logical pixels that do not use the library's own pixel accessors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"

namespace km::test {

struct Layout {
  const char* name;
  LONG bps;
  LONG spp;
  LONG order;
};

inline constexpr Layout kBiLevel{"1-bit", 1, 1, PIXEL_ORDER};
inline constexpr Layout kGrey{"8-bit", 8, 1, PIXEL_ORDER};
inline constexpr Layout kColourPixel{"24-bit pixel order", 8, 3, PIXEL_ORDER};
inline constexpr Layout kColourPlane{"24-bit plane order", 8, 3, PLANE_ORDER};
inline constexpr Layout kLayouts[] = {kBiLevel, kGrey, kColourPixel, kColourPlane};

// A pixel value: 0/1 for bi-level, the grey value, or 0x00RRGGBB.
inline DWORD ReadPixel(const CImageInfo& image, LONG x, LONG y) {
  const BYTE* b = image.Buffer();
  const int64_t sync = image.Sync();
  if (image.Bps() == 1) return (b[y * sync + x / 8] >> (7 - x % 8)) & 1u;
  if (image.Spp() == 1) return b[y * sync + x];
  if (image.RGBOrder() == PIXEL_ORDER) {
    const BYTE* p = b + y * sync + 3 * x;
    return DWORD{p[0]} << 16 | DWORD{p[1]} << 8 | p[2];
  }
  const BYTE* p = b + 3 * y * sync + x;
  return DWORD{p[0]} << 16 | DWORD{p[sync]} << 8 | p[2 * sync];
}

inline void WritePixel(CImageInfo& image, LONG x, LONG y, DWORD v) {
  BYTE* b = image.Buffer();
  const int64_t sync = image.Sync();
  if (image.Bps() == 1) {
    BYTE& byte = b[y * sync + x / 8];
    const BYTE mask = static_cast<BYTE>(0x80u >> (x % 8));
    byte = static_cast<BYTE>(v ? byte | mask : byte & ~mask);
  } else if (image.Spp() == 1) {
    b[y * sync + x] = static_cast<BYTE>(v);
  } else if (image.RGBOrder() == PIXEL_ORDER) {
    BYTE* p = b + y * sync + 3 * x;
    p[0] = static_cast<BYTE>(v >> 16);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v);
  } else {
    BYTE* p = b + 3 * y * sync + x;
    p[0] = static_cast<BYTE>(v >> 16);
    p[sync] = static_cast<BYTE>(v >> 8);
    p[2 * sync] = static_cast<BYTE>(v);
  }
}

// A distinct value for each position, in the layout's range.
inline DWORD Pattern(const Layout& layout, LONG x, LONG y, DWORD seed = 0) {
  const DWORD h = (static_cast<DWORD>(x) * 73856093u) ^ (static_cast<DWORD>(y) * 19349663u) ^
                  (seed * 83492791u);
  if (layout.bps == 1) return (h >> 7) & 1u;
  if (layout.spp == 1) return (h >> 3) & 0xFFu;
  return (h >> 2) & 0xFFFFFFu;
}

// The pixels of an image, line by line.
struct Pixels {
  LONG width = 0;
  LONG height = 0;
  std::vector<DWORD> values;
  DWORD At(LONG x, LONG y) const { return values[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Pixels&) const = default;
};

inline Pixels Read(const CImageInfo& image) {
  Pixels p{image.Width(), image.Height(), {}};
  for (LONG y = 0; y < image.Height(); ++y)
    for (LONG x = 0; x < image.Width(); ++x) p.values.push_back(ReadPixel(image, x, y));
  return p;
}

inline Pixels Make(LONG width, LONG height, const std::function<DWORD(LONG, LONG)>& value) {
  Pixels p{width, height, {}};
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) p.values.push_back(value(x, y));
  return p;
}

// A new image of the layout holding the pattern. Padding bytes are 0xA5 so that a leak of
// padding into the pixels shows (bi-level lines keep zero padding, as the library makes them).
inline std::unique_ptr<CImageInfo> MakeImage(const Layout& layout, LONG width, LONG height,
                                             DWORD seed = 0) {
  auto image = std::make_unique<CImageInfo>(width, height, layout.bps, layout.spp, layout.order);
  std::fill_n(image->Buffer(), image->BufferSize(), static_cast<BYTE>(layout.bps == 1 ? 0x00 : 0xA5));
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) WritePixel(*image, x, y, Pattern(layout, x, y, seed));
  return image;
}

inline std::string Describe(const Pixels& p) {
  std::string s;
  for (LONG y = 0; y < p.height; ++y) {
    for (LONG x = 0; x < p.width; ++x) s += std::to_string(p.At(x, y)) + " ";
    s += "\n";
  }
  return s;
}

}  // namespace km::test
