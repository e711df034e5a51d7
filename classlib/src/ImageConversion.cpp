// Converting images: grey values of palettes and bi-level copies of grey and colour images.
#include <memory>
#include <new>

#include "classlib/ImageFiles.h"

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
  for (int64_t y = 0; y < height; ++y) {
    const BYTE* s = image.PixelAddress(0, static_cast<LONG>(y));
    if (spp == 1) {
      for (int64_t i = 0; i < width; ++i) g[i] = s[i];
    } else if (order == PIXEL_ORDER) {
      for (int64_t i = 0; i < width; ++i) g[i] = Luma(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
    } else {
      const BYTE *red = s, *green = s + sync, *blue = s + 2 * sync;
      for (int64_t i = 0; i < width; ++i) g[i] = Luma(red[i], green[i], blue[i]);
    }
    // Pixels beyond the width read as white, so the line's last bits stay 0.
    for (int64_t i = width; i < width + 8; ++i) g[i] = 0xFF;
    BYTE* out = result->PixelAddress(0, static_cast<LONG>(y));
    const int64_t bytes = (width + 7) / 8;
    for (int64_t j = 0; j < bytes; ++j) {
      const BYTE* p = g + 8 * j;
      out[j] = static_cast<BYTE>((p[0] < 128) << 7 | (p[1] < 128) << 6 | (p[2] < 128) << 5 |
                                 (p[3] < 128) << 4 | (p[4] < 128) << 3 | (p[5] < 128) << 2 |
                                 (p[6] < 128) << 1 | (p[7] < 128));
    }
  }
  return result;
}
