// Copying a rectangle of an image.
#include "ClipView.h"

#include <algorithm>
#include <cstring>

namespace km::ruvip {

// Every check comes before the first write, so a throw leaves dst untouched; pixels of dst outside
// the copied rectangle keep their values.
int32_t ClipRect(IMAGEINFOHEADER& dst, const IMAGEINFOHEADER& src, const ClipParams& params) {
  if (!dst.lpBuffer || !src.lpBuffer || dst.lBps != src.lBps || dst.lSpp != src.lSpp ||
      dst.lRGBOrder != src.lRGBOrder || (src.lBps != 1 && src.lBps != 8 && src.lBps != 16) ||
      params.lX < 0 || params.lY < 0 || params.lWidth < 0 || params.lHeight < 0) {
    throw BadFormat{};
  }
  // In the planar layout a line is three runs of lSync bytes, one per colour, and each is copied
  // as a single-sample line.
  const int32_t planes = src.lSpp == 3 && src.lRGBOrder == 1 ? 3 : 1;
  const int32_t pixelSamples = planes == 1 ? src.lSpp : 1;
  // With src 100 wide, lX 90 and lWidth 20, 10 columns remain; an lX past the edge gives a
  // negative width, and 0 is returned.
  const int32_t width = std::min({params.lWidth, src.lWidth - params.lX, dst.lWidth});
  const int32_t height = std::min({params.lHeight, src.lHeight - params.lY, dst.lHeight});
  if (width <= 0 || height <= 0) return 0;
  const int64_t srcLine = static_cast<int64_t>(src.lSync) * planes;
  const int64_t dstLine = static_cast<int64_t>(dst.lSync) * planes;
  const int64_t bitsPerPixel = static_cast<int64_t>(src.lBps) * pixelSamples;
  // The copy loop has no bounds checks of its own and relies on these.
  if ((static_cast<int64_t>(src.lWidth) * bitsPerPixel + 7) / 8 > src.lSync ||
      (static_cast<int64_t>(dst.lWidth) * bitsPerPixel + 7) / 8 > dst.lSync ||
      static_cast<int64_t>(src.dwBufferSize) < srcLine * src.lHeight ||
      static_cast<int64_t>(dst.dwBufferSize) < dstLine * dst.lHeight) {
    throw BadFormat{};
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t p = 0; p < planes; ++p) {
      const BYTE* in = src.lpBuffer + (params.lY + y) * srcLine + p * static_cast<int64_t>(src.lSync);
      BYTE* out = dst.lpBuffer + y * dstLine + p * static_cast<int64_t>(dst.lSync);
      if (src.lBps == 1) {
        // lX need not fall on a byte boundary, so bits move singly: for lX 10, x 0 reads bit 5 of
        // byte 1 and writes bit 7 of byte 0.
        for (int32_t x = 0; x < width; ++x) {
          const int32_t sx = params.lX + x;
          const bool on = (in[sx >> 3] >> (7 - (sx & 7))) & 1;
          const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
          out[x >> 3] = static_cast<BYTE>(on ? out[x >> 3] | mask : out[x >> 3] & ~mask);
        }
      } else {
        std::memmove(out, in + params.lX * bitsPerPixel / 8, static_cast<size_t>(width * bitsPerPixel / 8));
      }
    }
  }
  return height;
}

}  // namespace km::ruvip
