// Reads a page image file into an 8-bit grey or RGB raster: PNG, TIFF, JPEG and PNM
// (P1-P6). The resolution stored in the file is kept; files without one get `defaultDpi`.
// A file whose pixels would not fit the largest paper the scanner takes at its highest
// resolution is refused before anything of its size is allocated, as is one that cannot be read
// whole (a truncated file, an empty one, a CMYK JPEG).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devsim/Config.h"
#include "devsim/Image.h"
#include "devsim/Target.h"

namespace km::devsim {

// The largest page file, in pixels: the longest paper (14 inch) on the widest window (8.5 inch)
// at the highest resolution, either way up.
inline constexpr uint32_t kLargestPageWidth = kMaxWindowWidth * kMaxResolution / kBasicResolution;
inline constexpr uint32_t kLongestPageSide = kMaxWindowLength * kMaxResolution / kBasicResolution;
inline constexpr uint64_t kLargestPagePixels = uint64_t{kLargestPageWidth} * kLongestPageSide;

// `page` picks a page of a TIFF file of several (0 the first); other formats have page 0 only.
// Nothing, with "<path>: <reason>" in `error`, for a file that cannot be read.
std::optional<Image> LoadImageFile(const std::string& hostPath, int32_t defaultDpi,
                                   std::string* error, int32_t page = 0);

// The pages a file holds: a TIFF file's directories, 1 for the other formats; 0 ("<path>:
// <reason>" in `error`) for a file that cannot be opened.
int32_t CountImagePages(const std::string& hostPath, std::string* error);

// Writes a raster as binary PNM (P5 grey, P6 colour); used by tests and tools.
bool SavePnm(const Image& image, const std::string& hostPath);

}  // namespace km::devsim
