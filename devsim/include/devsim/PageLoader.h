// Reads a page image file into an 8-bit grey or RGB raster: PNG, TIFF, JPEG and PNM
// (P1-P6). The resolution stored in the file is kept; files without one get `defaultDpi`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devsim/Image.h"

namespace km::devsim {

std::optional<Image> LoadImageFile(const std::string& hostPath, int32_t defaultDpi,
                                   std::string* error);

// Writes a raster as binary PNM (P5 grey, P6 colour); used by tests and tools.
bool SavePnm(const Image& image, const std::string& hostPath);

}  // namespace km::devsim
