// Windows bitmap files: CImageInfo::SaveBitmap, and reading a bitmap into a new image.
//
// File layout: a 14-byte file header, a 40-byte information header, a palette of 4-byte entries
// (blue, green, red, 0) and the pixel lines, bottom line first, each padded with zeros to a
// multiple of 4 bytes. All fields are little-endian and written one by one.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ImageFileWriter.h"
#include "classlib/ImageFiles.h"
#include "classlib/ImageInfo.h"
#include "classlib/PixelRuns.h"
#include "platform/files.h"

using km::image::GetLE16;
using km::image::GetLE32;
using km::image::ImageFileWriter;
using km::image::PutLE16;
using km::image::PutLE32;

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;

// Blue, green and red get the same value, so their order in the entry does not matter; the fourth
// byte is always 0.
void PutPaletteEntry(BYTE* p, BYTE grey) {
  p[0] = p[1] = p[2] = grey;
  p[3] = 0;
}

}  // namespace

// Every check and the line buffer come before the file writer is made, so a refused image never
// reaches the path. The headers and the palette are built in memory and written first, then the
// lines from the last one up.
bool CImageInfo::SaveBitmap(LPCSTR path) const {
  if (!GetHeader() || BufferSize() == 0 || !Buffer()) return false;
  const LONG bps = Bps(), spp = Spp();
  DWORD paletteCount;
  if (bps == 1 && spp == 1)
    paletteCount = 2;
  else if (bps == 8 && spp == 1)
    paletteCount = 256;
  else if (bps == 8 && spp == 3 && (RGBOrder() == PIXEL_ORDER || RGBOrder() == PLANE_ORDER))
    paletteCount = 0;
  else
    return false;
  const int64_t width = Width(), height = Height();
  if (width <= 0 || height <= 0) return false;
  const int64_t bitsPerPixel = int64_t{bps} * spp;
  // Rounds the line's bits up to whole 32-bit units. A colour line of 10 pixels has 240 bits, (240
  // + 31) / 32 = 8 units, so 32 bytes: 30 of pixels and 2 of padding.
  const int64_t lineBytes = (width * bitsPerPixel + 31) / 32 * 4;
  // Gives 62 for bi-level (two entries), 1078 for grey (256 entries) and 54 for colour, which has
  // no palette.
  const DWORD dataOffset = static_cast<DWORD>(kHeadersBytes + 4 * paletteCount);
  const int64_t imageSize = lineBytes * height;
  // The file size is stored in a 32-bit field, so headers, palette and lines together must fit in
  // it.
  if (imageSize > 0xFFFFFFFFll - dataOffset) return false;

  // Starts as zeros, so the reserved fields and the two resolution fields, which are not set
  // below, go out as 0.
  BYTE headers[kHeadersBytes] = {};
  headers[0] = 'B';
  headers[1] = 'M';
  PutLE32(headers + 2, static_cast<DWORD>(dataOffset + imageSize));  // file size
  PutLE32(headers + 10, dataOffset);
  BYTE* info = headers + kFileHeaderBytes;
  PutLE32(info + 0, kInfoHeaderBytes);
  PutLE32(info + 4, static_cast<DWORD>(width));
  PutLE32(info + 8, static_cast<DWORD>(height));  // positive: bottom line first
  PutLE16(info + 12, 1);                           // planes
  PutLE16(info + 14, static_cast<DWORD>(bitsPerPixel));
  PutLE32(info + 16, 0);  // no compression
  PutLE32(info + 20, static_cast<DWORD>(imageSize));
  PutLE32(info + 32, paletteCount);  // colours used
  PutLE32(info + 36, paletteCount);  // colours important

  // Bi-level: black then white, white first when 1 is black (inverted). Grey: entry i is i.
  BYTE palette[4 * 256];
  if (paletteCount == 2) {
    PutPaletteEntry(palette, IsInverted() ? 255 : 0);
    PutPaletteEntry(palette + 4, IsInverted() ? 0 : 255);
  } else {
    // For a colour image the count is 0: the loop does nothing and the palette write further down
    // has no bytes.
    for (DWORD i = 0; i < paletteCount; ++i) PutPaletteEntry(palette + 4 * i, static_cast<BYTE>(i));
  }

  // The trailing () zeroes the buffer, which is reused for each line, so bytes that no line copy
  // touches go out as zero padding.
  std::unique_ptr<BYTE[]> line(new (std::nothrow) BYTE[static_cast<size_t>(lineBytes)]());
  if (!line) return false;
  ImageFileWriter file(path);
  if (!file.IsOpen()) return false;
  file.Write(headers, sizeof headers);
  file.Write(palette, 4 * paletteCount);

  // The image's stride and the file's padded line can differ either way; the smaller one keeps the
  // copy inside both.
  const size_t copied = static_cast<size_t>(std::min<int64_t>(Sync(), lineBytes));
  for (int64_t y = height - 1; y >= 0; --y) {
    const BYTE* from = Line(static_cast<LONG>(y));
    BYTE* to = line.get();
    if (spp == 1) {
      std::memcpy(to, from, copied);
    } else if (IsPlanar()) {
      // In plane order the line's green samples start Sync() bytes behind the red ones and the
      // blue samples another Sync() bytes on. They are woven together here as blue, green, red.
      const BYTE* red = from;
      const BYTE* green = from + Sync();
      const BYTE* blue = from + 2 * int64_t{Sync()};
      for (int64_t i = 0; i < width; ++i) {
        to[3 * i] = blue[i];
        to[3 * i + 1] = green[i];
        to[3 * i + 2] = red[i];
      }
    } else {
      SwapRedBlue(to, from, static_cast<DWORD>(width));
    }
    file.Write(to, static_cast<size_t>(lineBytes));
  }
  // The results of the single writes are not looked at above; Commit's answer is the one the
  // caller gets.
  return file.Commit();
}

std::unique_ptr<CImageInfo> ReadBitmapFile(LPCSTR path, bool toBinary) {
  if (!path) return nullptr;
  std::string bytes;
  if (!km::platform::ReadWholeFile(path, bytes) || bytes.empty()) return nullptr;
  return ImageFromBitmap(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), toBinary);
}

// Gives an image with its top line first and colour as red, green, blue, whatever the order in the
// file. Null means a header, palette or size that cannot be used.
std::unique_ptr<CImageInfo> ImageFromBitmap(const BYTE* bytes, size_t length, bool toBinary) {
  if (!bytes || length < kHeadersBytes || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
  const BYTE* info = bytes + kFileHeaderBytes;
  const uint64_t dataOffset = GetLE32(bytes + 10);
  const uint64_t infoSize = GetLE32(info + 0);
  const int64_t width = static_cast<int32_t>(GetLE32(info + 4));
  const int64_t storedHeight = static_cast<int32_t>(GetLE32(info + 8));
  const unsigned bitCount = GetLE16(info + 14);
  const DWORD coloursUsed = GetLE32(info + 32);
  // Only uncompressed data is read. An information header longer than 40 bytes is accepted, since
  // the palette is looked for behind its stated size.
  if (GetLE32(info + 16) != 0 || infoSize < kInfoHeaderBytes) return nullptr;
  if (width <= 0 || storedHeight == 0) return nullptr;
  // A negative height stores the top line first.
  const bool topDown = storedHeight < 0;
  // Held in 64 bits, so negating the lowest 32-bit height does not overflow.
  int64_t height = topDown ? -storedHeight : storedHeight;

  // The palette follows the information header.
  std::array<BitmapPaletteEntry, 256> palette{};
  DWORD paletteCount = 0;
  if (bitCount <= 8) {
    const DWORD full = 1u << bitCount;
    // With 4 bits per pixel, 10 colours used gives 10 entries, while 0 or anything from 16 up
    // gives 16. The array keeps all 256 entries, zeroed, so a colour pixel whose index lies beyond
    // the count reads black.
    paletteCount = coloursUsed != 0 && coloursUsed < full ? coloursUsed : full;
    const uint64_t at = kFileHeaderBytes + infoSize;
    // The sum is 64-bit, so a huge header size cannot wrap round and pass the test.
    if (at + 4ull * paletteCount > length) return nullptr;
    for (DWORD i = 0; i < paletteCount; ++i) {
      const BYTE* e = bytes + at + 4 * i;
      palette[i] = {e[0], e[1], e[2], e[3]};
    }
  }
  bool grey = true;
  for (DWORD i = 0; i < paletteCount; ++i) grey = grey && IsGreyPalette(palette[i]);

  LONG bps = 8, spp = 3;
  switch (bitCount) {
    case 1: bps = 1; spp = 1; break;
    case 4:
    // A palette of greys only needs one sample per pixel; a single coloured entry makes the whole
    // image three-sample.
    case 8: spp = grey ? 1 : 3; break;
    case 16:
    case 24:
    case 32: break;
    default: return nullptr;
  }

  // Bits to bytes, then up to a multiple of 4: 5 pixels of 4 bits are 20 bits, 3 bytes, so 4 in
  // the file.
  const int64_t fileStride = ((int64_t{bitCount} * width + 7) / 8 + 3) / 4 * 4;
  if (dataOffset > length) return nullptr;
  // A file cut short gives the whole lines it has. If 100 are declared and 60 are there, the image
  // has 60 lines, which are the bottom ones when the bottom line is stored first.
  height = std::min<int64_t>(height, static_cast<int64_t>((length - dataOffset) / fileStride));
  if (height == 0) return nullptr;
  // The image's own lines are padded to whole bytes only, so this is never more than the file's
  // stride.
  const int64_t stride = (width * bps * spp + 7) / 8;
  if (stride > INT32_MAX || stride * height > 0xFFFFFFFFll) return nullptr;

  auto image = std::make_unique<CImageInfo>(static_cast<LONG>(width), static_cast<LONG>(stride),
                                            static_cast<LONG>(height), bps, spp, PIXEL_ORDER);
  const std::array<BYTE, 256> luma = LumaTable(palette.data(), paletteCount);
  for (int64_t y = 0; y < height; ++y) {
    const BYTE* s = bytes + dataOffset + (topDown ? y : height - 1 - y) * fileStride;
    BYTE* d = image->PixelAddress(0, static_cast<LONG>(y));
    switch (bitCount) {
      case 1:
        std::memcpy(d, s, static_cast<size_t>(stride));
        break;
      case 4:
      case 8:
        for (int64_t i = 0; i < width; ++i) {
          // The left pixel of a pair is in the high half of the byte: 0x3A gives index 3, then
          // index 10.
          const BYTE index = bitCount == 8 ? s[i] : (i & 1) ? s[i / 2] & 0x0F : s[i / 2] >> 4;
          if (spp == 1) {
            d[i] = luma[index];
          } else {
            d[3 * i] = palette[index].red;
            d[3 * i + 1] = palette[index].green;
            d[3 * i + 2] = palette[index].blue;
          }
        }
        break;
      case 16:
        // x-5-5-5 words: what an uncompressed 16-bit bitmap file holds (5-6-5 needs bit fields,
        // which such a file does not declare). Read as 5-6-5, every green and red would come
        // out wrong.
        for (int64_t i = 0; i < width; ++i) {
          const uint32_t w = GetLE16(s + 2 * i);
          // Each 5-bit channel is scaled by 8: the word 0x7C00 has red 31, which becomes 248, with
          // green and blue 0.
          d[3 * i] = static_cast<BYTE>(((w >> 10) & 0x1F) * 8);
          d[3 * i + 1] = static_cast<BYTE>(((w >> 5) & 0x1F) * 8);
          d[3 * i + 2] = static_cast<BYTE>((w & 0x1F) * 8);
        }
        break;
      case 24:
        SwapRedBlue(d, s, static_cast<DWORD>(width));
        break;
      case 32:
        for (int64_t i = 0; i < width; ++i) {
          // The fourth byte of each pixel is dropped.
          d[3 * i] = s[4 * i + 2];
          d[3 * i + 1] = s[4 * i + 1];
          d[3 * i + 2] = s[4 * i];
        }
        break;
    }
  }
  // The bits are kept as stored; a first entry with some red means that 0 is the light colour.
  // This mirrors SaveBitmap, which writes white first for an inverted image.
  if (bitCount == 1) image->MarkInverted(palette[0].red != 0);
  if (toBinary && bitCount != 1) return ConvertToBinary(*image);
  return image;
}
