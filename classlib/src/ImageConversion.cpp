// Converting images: grey values of palettes and bi-level copies of grey and colour images.
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "ImageRowKernels.h"
#include "classlib/ImageFiles.h"

namespace {

// One bi-level byte from eight grey values: bit 7 - k set when value k is below 128.
inline BYTE PackDark(const BYTE* grey) {
  if constexpr (std::endian::native == std::endian::little) {
    // The high bit of each byte marks a light pixel; the multiplication gathers the eight
    // flags, value k's into bit 63 - k, without carries.
    uint64_t v;
    std::memcpy(&v, grey, 8);
    const uint64_t dark = (~v & 0x8080808080808080ull) >> 7;
    return static_cast<BYTE>((dark * 0x8040201008040201ull) >> 56);
  } else {
    BYTE b = 0;
    for (int k = 0; k < 8; ++k) b = static_cast<BYTE>(b << 1 | (grey[k] < 128));
    return b;
  }
}

// One line of a bi-level copy: the grey values of width pixels at s (planes sync bytes apart in
// plane order) go to grey, whose 8 bytes after the width are white, then packed into out.
// Compiled for 256-bit vectors and for byte shuffles (SSSE3) too, picked when the library loads.
KM_CLONES("avx2", "ssse3", "default")
void BinaryLine(BYTE* __restrict out, BYTE* __restrict grey, const BYTE* __restrict s,
                int64_t sync, int64_t width, LONG spp, LONG order) {
  if (spp == 1) {
    for (int64_t i = 0; i < width; ++i) grey[i] = s[i];
  } else if (order == PIXEL_ORDER) {
    for (int64_t i = 0; i < width; ++i) grey[i] = Luma(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
  } else {
    const BYTE *red = s, *green = s + sync, *blue = s + 2 * sync;
    for (int64_t i = 0; i < width; ++i) grey[i] = Luma(red[i], green[i], blue[i]);
  }
  const int64_t bytes = (width + 7) / 8;
  for (int64_t j = 0; j < bytes; ++j) out[j] = PackDark(grey + 8 * j);
}

}  // namespace

std::array<BYTE, 256> LumaTable(const BitmapPaletteEntry* palette, DWORD count) {
  std::array<BYTE, 256> table{};
  for (DWORD i = 0; i < count && i < table.size(); ++i)
    table[i] = Luma(palette[i].red, palette[i].green, palette[i].blue);
  return table;
}

std::unique_ptr<CImageInfo> ConvertToBinary(const CImageInfo& image) {
  const LONG bps = image.Bps(), spp = image.Spp(), order = image.RGBOrder();
  if (bps == 1 && spp == 1) return image.Clone();
  if (bps != 8 || (spp != 1 && spp != 3)) return nullptr;
  if (spp == 3 && order != PIXEL_ORDER && order != PLANE_ORDER) return nullptr;
  const int64_t width = image.Width(), height = image.Height();
  if (width < 0 || height < 0) return nullptr;

  auto result = std::make_unique<CImageInfo>(image.Width(), image.Height(), 1, 1, PLANE_ORDER);
  result->SetResolution(image.XResolution(), image.YResolution());
  result->MarkInverted(true);  // 1 is black
  if (width == 0 || !image.Buffer()) return result;

  std::unique_ptr<BYTE[]> grey(new (std::nothrow) BYTE[static_cast<size_t>(width) + 8]());
  if (!grey) throw km::classlib::kErrNoMem;
  BYTE* g = grey.get();
  const int64_t sync = image.Sync();
  // Pixels beyond the width read as white, so the line's last bits stay 0.
  for (int64_t i = width; i < width + 8; ++i) g[i] = 0xFF;
  for (int64_t y = 0; y < height; ++y)
    BinaryLine(result->PixelAddress(0, static_cast<LONG>(y)), g,
               image.PixelAddress(0, static_cast<LONG>(y)), sync, width, spp, order);
  return result;
}
