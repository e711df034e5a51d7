// CImageInfo::SaveTiff: an uncompressed little-endian TIFF file of one strip.
//
// Every file starts with the same 256-byte header block: "II", 42, one directory of 12 entries at
// offset 8, the resolution rationals at 160 and 168, the colour bits per sample at 224, and the
// pixel data at 256, lines top down, samples of a pixel together. 16-bit samples are stored
// multiplied by 16 (the scanner's 12-bit values scaled to the full range).
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "ImageFileWriter.h"
#include "ImageReport.h"
#include "classlib/ImageInfo.h"

using km::image::ImageFileWriter;
using km::image::PutLE16;
using km::image::PutLE32;

namespace {

constexpr size_t kTiffHeaderBytes = 256;
constexpr uint32_t kShort = 3, kLong = 4, kRational = 5;

// Offsets inside the header block.
constexpr size_t kEntries = 10;  // after "II", 42, directory offset 8, entry count
constexpr size_t kXResolutionAt = 160;
constexpr size_t kYResolutionAt = 168;
constexpr size_t kColourBitsAt = 224;

struct TiffEntry {
  uint16_t tag;
  uint32_t type;
  uint32_t count;
  uint32_t value;  // the value itself (left-justified for a SHORT), or an offset
};

// The directory as every file starts: 64 x 64 RGB, 16 bits per sample, 300 dpi.
constexpr std::array<TiffEntry, 12> kTemplate = {{
    {254, kLong, 1, 0},                          // NewSubfileType
    {256, kLong, 1, 64},                         // ImageWidth
    {257, kLong, 1, 64},                         // ImageLength
    {258, kShort, 3, kColourBitsAt},             // BitsPerSample
    {259, kShort, 1, 1},                         // Compression: none
    {262, kShort, 1, 2},                         // PhotometricInterpretation: RGB
    {273, kLong, 1, kTiffHeaderBytes},           // StripOffsets
    {277, kShort, 1, 3},                         // SamplesPerPixel
    {279, kLong, 1, 24576},                      // StripByteCounts
    {282, kRational, 1, kXResolutionAt},         // XResolution
    {283, kRational, 1, kYResolutionAt},         // YResolution
    {296, kShort, 1, 2},                         // ResolutionUnit: inch
}};

// The value field of directory entry i.
constexpr size_t ValueAt(size_t i) { return kEntries + 12 * i + 8; }
constexpr size_t CountAt(size_t i) { return kEntries + 12 * i + 4; }

std::array<BYTE, kTiffHeaderBytes> TemplateHeader() {
  std::array<BYTE, kTiffHeaderBytes> h{};
  h[0] = 'I';
  h[1] = 'I';
  PutLE16(&h[2], 42);
  PutLE32(&h[4], 8);
  PutLE16(&h[8], static_cast<uint32_t>(kTemplate.size()));
  for (size_t i = 0; i < kTemplate.size(); ++i) {
    BYTE* e = &h[kEntries + 12 * i];
    PutLE16(e, kTemplate[i].tag);
    PutLE16(e + 2, kTemplate[i].type);
    PutLE32(e + 4, kTemplate[i].count);
    if (kTemplate[i].type == kShort && kTemplate[i].count == 1)
      PutLE16(e + 8, kTemplate[i].value);
    else
      PutLE32(e + 8, kTemplate[i].value);
  }
  // The next-directory offset after the entries stays 0.
  PutLE32(&h[kXResolutionAt], 300);
  PutLE32(&h[kXResolutionAt + 4], 1);
  PutLE32(&h[kYResolutionAt], 300);
  PutLE32(&h[kYResolutionAt + 4], 1);
  for (size_t i = 0; i < 3; ++i) PutLE16(&h[kColourBitsAt + 2 * i], 16);
  return h;
}

}  // namespace

bool CImageInfo::SaveTiff(LPCSTR path) const {
  if (!GetHeader() || BufferSize() == 0 || !Buffer()) return false;
  const LONG bps = Bps(), spp = Spp();
  if ((bps != 8 && bps != 16) || (spp != 1 && spp != 3) ||
      (spp == 3 && RGBOrder() != PIXEL_ORDER && RGBOrder() != PLANE_ORDER)) {
    KM_UNSUPPORTED_LAYOUT();
    return false;
  }
  const int64_t width = Width(), height = Height();
  if (width <= 0 || height <= 0) return false;
  const int64_t sampleBytes = bps / 8;
  const int64_t samples = width * spp;
  const int64_t lineBytes = samples * sampleBytes;
  if (lineBytes * height > 0xFFFFFFFFll - static_cast<int64_t>(kTiffHeaderBytes)) return false;

  std::array<BYTE, kTiffHeaderBytes> header = TemplateHeader();
  PutLE32(&header[ValueAt(1)], static_cast<uint32_t>(width));
  PutLE32(&header[ValueAt(2)], static_cast<uint32_t>(height));
  PutLE32(&header[ValueAt(8)], static_cast<uint32_t>(lineBytes * height));
  // The numerators carry the x resolution (low 16 bits) in both directions.
  PutLE16(&header[kXResolutionAt], static_cast<uint32_t>(XResolution()));
  PutLE16(&header[kYResolutionAt], static_cast<uint32_t>(XResolution()));
  if (spp == 1) {
    PutLE32(&header[CountAt(3)], 1);
    PutLE32(&header[ValueAt(3)], static_cast<uint32_t>(bps));
    PutLE16(&header[ValueAt(5)], 1);  // black is zero
    PutLE16(&header[ValueAt(7)], 1);
  } else {
    for (size_t i = 0; i < 3; ++i) PutLE16(&header[kColourBitsAt + 2 * i], static_cast<uint32_t>(bps));
  }

  const bool planar = spp == 3 && IsPlanar();
  const bool direct = bps == 8 && !planar;
  std::unique_ptr<BYTE[]> line;
  if (!direct) {
    line.reset(new (std::nothrow) BYTE[static_cast<size_t>(lineBytes)]);
    if (!line) return false;
  }
  ImageFileWriter file(path);
  if (!file.IsOpen()) return false;
  file.Write(header.data(), header.size());

  for (int64_t y = 0; y < height; ++y) {
    const BYTE* from = Line(static_cast<LONG>(y));
    if (direct) {
      file.Write(from, static_cast<size_t>(lineBytes));
      continue;
    }
    BYTE* to = line.get();
    if (bps == 8) {  // planar colour: interleave
      const BYTE *red = from, *green = from + Sync(), *blue = from + 2 * int64_t{Sync()};
      for (int64_t i = 0; i < width; ++i) {
        to[3 * i] = red[i];
        to[3 * i + 1] = green[i];
        to[3 * i + 2] = blue[i];
      }
    } else {
      // 16 bits: sample s of the line (pixel s / spp, plane s % spp in PLANE_ORDER), times 16.
      for (int64_t s = 0; s < samples; ++s) {
        const BYTE* at = planar ? from + (s % 3) * int64_t{Sync()} + (s / 3) * 2 : from + 2 * s;
        WORD v;
        std::memcpy(&v, at, 2);
        PutLE16(to + 2 * s, static_cast<uint32_t>(v) << 4);
      }
    }
    file.Write(to, static_cast<size_t>(lineBytes));
  }
  return file.Commit();
}
