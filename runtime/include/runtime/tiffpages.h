// Pages through libtiff: the Group 4 decoder of "G42RUN" and the TIFF files "ZONFPACK" writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km::runtime {

// What a page's long tags and resolutions say about its bytes.
struct PageLayout {
  uint32_t width = 0;             // 256
  uint32_t length = 0;            // 257
  uint32_t bitsPerSample = 1;     // 258
  uint32_t compression = 1;       // 259: 1 none, 4 CCITT Group 4
  uint32_t photometric = 0;       // 262
  uint32_t fillOrder = 1;         // 266
  uint32_t samplesPerPixel = 1;   // 277
  uint32_t xResolution[2] = {0, 1};  // 282: numerator, denominator (0: none)
  uint32_t yResolution[2] = {0, 1};  // 283
};

// Bytes of one row of an uncompressed page (padded to a whole byte).
size_t RowBytes(const PageLayout& layout);

// Decodes a page's CCITT Group 4 data (one strip, as the scanner sends it) into 1-bit rows padded
// to whole bytes; the bits come out as they were coded. 0; kErrParam for a layout that is not a
// 1-bit page (or one of more than 1 GiB of rows); kErrRead when the data is not a whole page of
// Group 4 codes.
int32_t DecodeGroup4(const std::vector<uint8_t>& coded, const PageLayout& layout, std::vector<uint8_t>* raster);

// A TIFF file (one strip) of a page: uncompressed rows (compression 1; a short page is padded with
// 0), or Group 4 data kept as it is (compression 4, 1-bit). 0, or kErrParam for a layout it cannot
// write.
int32_t EncodeTiffPage(const PageLayout& layout, const std::vector<uint8_t>& data, std::vector<uint8_t>* file);

// Writes the bytes as the file at a Windows path: first into a new file beside it, which then
// replaces the target, so the target is either the old file or the whole new one. 0; kErrOpen for
// a path that cannot be made (outside the root, no such folder, a folder in its place); kErrWrite
// when writing fails (a full disk): the new file is removed and the target left as it was.
int32_t WriteFileReplacing(const char* windowsPath, const std::vector<uint8_t>& bytes);

}  // namespace km::runtime
