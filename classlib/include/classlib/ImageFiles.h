// Reading Windows bitmap files into images, and converting images to bi-level.
// (Writing is CImageInfo::SaveBitmap and CImageInfo::SaveTiff.)
#pragma once

#include <array>
#include <memory>

#include "classlib/ImageInfo.h"
#include "platform/types.h"

// One palette entry of a bitmap file, in file order.
struct BitmapPaletteEntry {
  BYTE blue;
  BYTE green;
  BYTE red;
  BYTE reserved;
};

// Reads a bitmap file (1, 4, 8, 16, 24 or 32 bits, uncompressed). With toBinary the result is
// bi-level. Null when the file cannot be read or is not such a bitmap.
std::unique_ptr<CImageInfo> ReadBitmapFile(LPCSTR path, bool toBinary);
// The same from a bitmap file already in memory.
std::unique_ptr<CImageInfo> ImageFromBitmap(const BYTE* bytes, size_t length, bool toBinary);

// A bi-level copy of an 8-bit grey or colour image (either order): 1 for a pixel darker than
// 128, marked inverted (1 is black), stride rounded to 4 bytes. A bi-level image gives a clone.
// Null for other layouts. Throws km::classlib::kErrNoMem.
std::unique_ptr<CImageInfo> ConvertToBinary(const CImageInfo& image);

// The grey value of a colour: (77 red + 150 green + 29 blue) / 256.
inline BYTE Luma(BYTE red, BYTE green, BYTE blue) {
  return static_cast<BYTE>((77u * red + 150u * green + 29u * blue) >> 8);
}
// The grey values of count palette entries (at most 256); the rest of the table is 0.
std::array<BYTE, 256> LumaTable(const BitmapPaletteEntry* palette, DWORD count);
// True when the entry's red, green and blue are equal.
inline bool IsGreyPalette(const BitmapPaletteEntry& entry) {
  return entry.red == entry.green && entry.green == entry.blue;
}
