// Reads a page image file into an 8-bit grey or RGB raster: PNG, TIFF, JPEG and PNM (P1-P6).
// Samples keep the file's own encoding (16-bit ones are cut to 8 bits, never converted as linear
// light) and transparent parts lie on white paper. The resolution stored in the file is kept;
// files without one get `defaultDpi`. A file whose pixels would not fit the largest paper the
// scanner takes at its highest resolution is refused before anything of its size is allocated, as
// is one that cannot be read whole (a truncated file, an empty one, a CMYK JPEG) or a TIFF file of
// more than kMaxFilePages pages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"
#include "devsim/Target.h"

namespace km::devsim {

// The largest page file, in pixels: the longest paper (14 inch) on the widest window (8.5 inch)
// at the highest resolution, either way up.
inline constexpr uint32_t kLargestPageWidth = kMaxWindowWidth * kMaxResolution / kBasicResolution;
inline constexpr uint32_t kLongestPageSide = kMaxWindowLength * kMaxResolution / kBasicResolution;
inline constexpr uint64_t kLargestPagePixels = uint64_t{kLargestPageWidth} * kLongestPageSide;
// The most pages one file may hold.
inline constexpr int32_t kMaxFilePages = 1000;

// `page` picks a page of a TIFF file of several (0 the first); other formats have page 0 only.
// Nothing, with "<path>: <reason>" in `error`, for a file that cannot be read.
std::optional<Image> LoadImageFile(const std::string& hostPath, int32_t defaultDpi,
                                   std::string* error, int32_t page = 0);

// What a file's headers say of one of its pages.
struct PageFileInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;  // 1 grey, 3 colour
  int32_t dpi = 0;       // 0: the file records no resolution
};

// Every page of a file as its headers describe it, without decoding a pixel: each page checked
// against the largest page and of a kind the loader reads, and the file whole (a PNG's chunks to
// its end, a JPEG's end marker after its scan, a TIFF's strips and tiles inside the file, a PNM's
// samples). Nothing, with "<path>: <reason>" in `error`, for a file that LoadImageFile refuses
// for what its headers and size tell; a file it accepts can still hold coded data that does not
// decode.
std::optional<std::vector<PageFileInfo>> InspectImageFile(const std::string& hostPath, std::string* error);

// The pages a file holds: a TIFF file's directories, 1 for the other formats; 0 ("<path>:
// <reason>" in `error`) for a file that cannot be opened or holds more than kMaxFilePages.
int32_t CountImagePages(const std::string& hostPath, std::string* error);

// Tests: called with the path each time a TIFF page file has been opened, before its pages are
// read (a test cuts the file short there); empty for none. Set while no file is being read.
void SetTiffOpenedHook(std::function<void(const std::string& path)> hook);

// What an entry named as a page file is when it is no regular file: "a link to nothing", "a
// folder", "a FIFO", "a device", "gone or out of reach" or "not a regular file", told by its
// status alone, never opened (a FIFO would hold the reader until a writer came); empty for a
// regular file.
std::string NotAPageFile(const std::string& path);

// Writes a raster as binary PNM (P5 grey, P6 colour); used by tests and tools.
bool SavePnm(const Image& image, const std::string& hostPath);

}  // namespace km::devsim
