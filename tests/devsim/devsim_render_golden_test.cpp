// The exact bytes of rendered sides and generated pages, pinned by a 64-bit FNV-1a hash of each
// case: resampling (shrinking, growing, unscaled, paper partly outside the window), the tone
// curves, line art and halftone packing, JPEG coding and edge emphasis. Any change of one output
// byte fails here, so faster code can be checked against what the scanner sent before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "devsim/EdgeEmphasis.h"
#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

// Reduces a rendered side or a generated page to one 64-bit number and compares it with the number
// stored for that case. Each row of the two tables is a complete recipe: RenderGoldenCase or the
// GoldenPage test builds the input from it, the product code makes the pixels, and the hash takes
// in the dimensions first and the bytes after them. The value depends on the order of the Add
// calls, so changing that order or adding a field makes the stored hashes useless.
class GoldenHash {
 public:
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // FNV-1a mixes the byte in before it multiplies. With the two steps swapped it would be
      // FNV-1 and give other values. The product wraps at 64 bits, which is well defined for an
      // unsigned type and part of the algorithm.
      m_value ^= p[i];
      m_value *= 1099511628211ull;
    }
  }
  void Add(int32_t v) {
    // Shifting the bytes out, lowest first, gives the same hash whatever the byte order of the
    // host; hashing the memory of v would not.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    Add(b, sizeof b);
  }
  uint64_t Value() const { return m_value; }

 private:
  // The FNV offset basis, from which each new hash must start; it is also the value of a hash that
  // was fed nothing.
  uint64_t m_value = 14695981039346656037ull;
};

// Picks the tone tables of a case: unchanged values, the ones ForWindow makes from the window, or
// the fixed set of GoldenCurves.
enum class GoldenTones { Identity, Window, Curves };

// The curves of a scanner whose gamma tables were sent: red turned over, green squared, blue
// stepped.
ToneTables GoldenCurves() {
  ToneTables t = ToneTables::Identity();
  for (int i = 0; i < 256; ++i) {
    const auto at = static_cast<size_t>(i);
    // Integer arithmetic throughout, so no rounding can differ between machines. For i = 200, grey
    // and green give 40000 / 255 = 156 and red gives 55; for i = 100, blue gives 3 * 36 = 108. The
    // top values are 255 and, for blue, 7 * 36 = 252, so each fits a byte.
    t.grey[at] = static_cast<uint8_t>(i * i / 255);
    t.red[at] = static_cast<uint8_t>(255 - i);
    t.green[at] = static_cast<uint8_t>(i * i / 255);
    t.blue[at] = static_cast<uint8_t>(i / 32 * 36);
  }
  return t;
}

// The rows below fill this struct by position, so a member added or moved here shifts each value
// after it, and the compiler may accept the result where the types still agree.
struct GoldenRenderCase {
  const char* name;
  // The paper: a Pattern raster.
  int32_t paperWidth, paperHeight, channels, paperDpi;
  UnitPoint origin;
  // The window, in 1/divisor inch.
  int32_t x, y, width, length;
  uint16_t xResolution, yResolution;
  uint8_t composition;
  uint8_t threshold;
  bool rif;
  uint8_t compression;
  uint8_t compressionArgument;
  // The last row passes 0 here, so the renderer has to cope with it without dividing by it.
  uint32_t divisor;
  uint8_t backing;
  GoldenTones tones;
  uint8_t brightness, contrast;
  uint16_t jpegRestart;
  uint8_t edgeLevel;
  uint64_t hash;
};

// The dimensions are hashed as well because the bytes alone do not tell the shape: 6 equal bytes
// could be 2 lines of 3 or 3 lines of 2.
uint64_t HashOf(const Rendered& r) {
  GoldenHash h;
  h.Add(r.pixelsPerLine);
  h.Add(r.lines);
  h.Add(r.bytesPerLine);
  h.Add(r.bytes.data(), r.bytes.size());
  return h.Value();
}

Rendered RenderGoldenCase(const GoldenRenderCase& c) {
  // The last argument is the same in each case, so the paper varies only with the size, channels
  // and resolution in the row.
  const Image paper = Pattern(c.paperWidth, c.paperHeight, c.channels, c.paperDpi, 7);
  Window w;
  w.x = c.x;
  w.y = c.y;
  w.width = c.width;
  w.length = c.length;
  w.xResolution = c.xResolution;
  w.yResolution = c.yResolution;
  w.composition = c.composition;
  // The table has no column for the depth because the composition settles it: 5 is colour with 24
  // bits, 0 and 1 are one-bit images, and the rest, here 2, is grey with 8 bits.
  w.bitsPerPixel = c.composition == 5 ? 24 : (c.composition <= 1 ? 1 : 8);
  w.threshold = c.threshold;
  w.rif = c.rif;
  w.compression = c.compression;
  w.compressionArgument = c.compressionArgument;
  w.brightness = c.brightness;
  w.contrast = c.contrast;
  // This has to stay below the assignments above: ForWindow receives the window as it stands, and
  // with brightness or contrast still unset the rows that use kWin would get other tables.
  const ToneTables tones = c.tones == GoldenTones::Identity ? ToneTables::Identity()
                           : c.tones == GoldenTones::Window ? ToneTables::ForWindow(w)
                                                            : GoldenCurves();
  return RenderSide(paper, c.origin, w, c.divisor, c.backing, tones, c.jpegRestart, c.edgeLevel);
}

constexpr GoldenTones kId = GoldenTones::Identity;
constexpr GoldenTones kWin = GoldenTones::Window;
constexpr GoldenTones kCurves = GoldenTones::Curves;

// name, paper w h ch dpi, origin, window x y width length, xres yres, composition, threshold, rif,
// compression, argument, divisor, backing, tones, brightness, contrast, restart, edge, hash
const GoldenRenderCase kGoldenRenderCases[] = {
    {"grey_unscaled_offset", 61, 37, 1, 100, {36, 0}, 0, 0, 780, 444, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x9d4f6b2014ba70cdull},
    {"grey_shrink_by_3", 97, 53, 1, 300, {0, 0}, 0, 0, 388, 212, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x3268a6425eecc404ull},
    {"grey_shrink_fraction", 83, 59, 1, 200, {0, 0}, 12, 24, 480, 336, 75, 75, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x2c2a10f76d5aae36ull},
    {"grey_grow_by_3", 23, 17, 1, 100, {0, 0}, 0, 0, 276, 204, 300, 300, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x7090a8a4ae9b5d4full},
    {"grey_grow_fraction", 41, 29, 1, 100, {0, 0}, 24, 0, 480, 348, 150, 150, 2, 0, false, 0, 0, 1200, 0xFF, kWin, 150, 90, 0, 0, 0x97c9bc9ee146550bull},
    {"grey_mixed_axes", 45, 31, 1, 100, {0, 0}, 0, 0, 540, 372, 150, 75, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0xf506456aba9f923eull},
    {"grey_beyond_paper", 30, 20, 1, 100, {240, 0}, 0, 0, 600, 360, 100, 100, 2, 0, false, 0, 0, 1200, 0x40, kId, 0, 0, 0, 0, 0x4b9b0d954dc07663ull},
    {"grey_beyond_paper_shrink", 30, 20, 1, 200, {130, 0}, 0, 0, 300, 180, 75, 75, 2, 0, false, 0, 0, 1200, 0x40, kId, 0, 0, 0, 0, 0x90f900541c24db3cull},
    {"grey_beyond_paper_grow", 30, 20, 1, 100, {250, 0}, 0, 36, 500, 300, 200, 150, 2, 0, false, 0, 0, 1200, 0x20, kId, 0, 0, 0, 0, 0x85c4f0a48654fbeull},
    {"grey_divisor_1000", 50, 40, 1, 120, {60, 0}, 10, 20, 350, 290, 100, 100, 2, 0, false, 0, 0, 1000, 0xFF, kId, 0, 0, 0, 0, 0xb87eca0ef78971c4ull},
    {"grey_divisor_300_unscaled", 40, 30, 1, 300, {0, 0}, 3, 2, 11, 8, 300, 300, 2, 0, false, 0, 0, 300, 0xFF, kId, 0, 0, 0, 0, 0x2ef60f484c1e66fdull},
    {"grey_paper_default_dpi", 40, 30, 1, 0, {0, 0}, 0, 0, 240, 180, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0xb639764438f50899ull},
    {"grey_large_grow", 9, 7, 1, 50, {0, 0}, 0, 0, 216, 168, 600, 600, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0xded521a3c91157f8ull},
    {"grey_curves", 37, 23, 1, 100, {0, 0}, 0, 0, 444, 276, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kCurves, 0, 0, 0, 0, 0xfea8f4f22b037f8eull},
    {"colour_unscaled", 33, 21, 3, 100, {0, 0}, 0, 0, 396, 252, 100, 100, 5, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x721ed28bb1a2713full},
    {"colour_shrink_fraction", 71, 45, 3, 200, {60, 0}, 0, 0, 480, 300, 75, 100, 5, 0, false, 0, 0, 1200, 0x80, kCurves, 0, 0, 0, 0, 0x45e69431a3db84f0ull},
    {"colour_grow", 25, 19, 3, 100, {0, 0}, 6, 6, 300, 228, 150, 200, 5, 0, false, 0, 0, 1200, 0xFF, kWin, 100, 160, 0, 0, 0xee60ab55f023d56full},
    {"colour_beyond_paper", 20, 14, 3, 100, {120, 60}, 0, 0, 360, 240, 100, 100, 5, 0, false, 0, 0, 1200, 0x30, kId, 0, 0, 0, 0, 0x5167761fd5266fa5ull},
    {"colour_from_grey_paper", 31, 19, 1, 100, {0, 0}, 0, 0, 372, 228, 150, 150, 5, 0, false, 0, 0, 1200, 0xFF, kCurves, 0, 0, 0, 0, 0xe48e65ba3ecf53b0ull},
    {"grey_from_colour_paper", 43, 27, 3, 200, {0, 0}, 0, 0, 258, 162, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kCurves, 0, 0, 0, 0, 0x46bfc28d72e10601ull},
    {"lineart_default_threshold", 61, 33, 1, 100, {0, 0}, 0, 0, 732, 396, 100, 100, 0, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0xf897586915f6216aull},
    {"lineart_threshold_rif_odd", 53, 29, 1, 100, {0, 0}, 0, 0, 636, 348, 100, 100, 0, 100, true, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x8d04b4ad03175d88ull},
    {"lineart_grow_odd", 21, 15, 1, 100, {0, 0}, 0, 0, 252, 180, 150, 150, 0, 0, false, 0, 0, 1200, 0x00, kWin, 140, 0, 0, 0, 0xd3daeabb94faa2ull},
    {"lineart_from_colour", 47, 25, 3, 100, {0, 0}, 0, 0, 564, 300, 100, 100, 0, 90, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x7c95b0ab107802daull},
    {"halftone_odd", 45, 27, 1, 100, {0, 0}, 0, 0, 540, 324, 100, 100, 1, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x86ec02e73a249b6cull},
    {"halftone_rif_shrink", 91, 51, 1, 200, {0, 0}, 0, 0, 546, 306, 100, 100, 1, 0, true, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0xd8a954a2bdfd5d55ull},
    {"jpeg_grey", 64, 40, 1, 100, {0, 0}, 0, 0, 768, 480, 100, 100, 2, 0, false, 0x80, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x1ea7979536019768ull},
    {"jpeg_grey_restart", 50, 37, 1, 100, {0, 0}, 0, 0, 600, 444, 100, 100, 2, 0, false, 0x80, 60, 1200, 0xFF, kId, 0, 0, 2, 0, 0x81f85e2d50ec25b0ull},
    {"jpeg_colour", 48, 32, 3, 100, {0, 0}, 0, 0, 576, 384, 100, 100, 5, 0, false, 0x80, 50, 1200, 0xFF, kCurves, 0, 0, 0, 0, 0xf7eba0622a60d937ull},
    {"jpeg_colour_restart_grow", 30, 22, 3, 100, {0, 0}, 0, 0, 360, 264, 150, 150, 5, 0, false, 0x80, 0, 1200, 0xFF, kId, 0, 0, 3, 0, 0x662a20a21d4e1315ull},
    {"edge_soft_1_grey", 40, 26, 1, 100, {0, 0}, 0, 0, 480, 312, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 1, 0x813988284afba861ull},
    {"edge_soft_2_colour", 33, 21, 3, 100, {0, 0}, 0, 0, 396, 252, 100, 100, 5, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 2, 0x36152e5d6c3025c1ull},
    {"edge_neutral_3", 33, 21, 1, 100, {0, 0}, 0, 0, 396, 252, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 3, 0x8df08bda1449f92full},
    {"edge_sharp_4_lineart", 41, 25, 1, 100, {0, 0}, 0, 0, 492, 300, 100, 100, 0, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 4, 0x1b1763488815866dull},
    {"edge_sharp_5_grow", 21, 15, 1, 100, {0, 0}, 0, 0, 252, 180, 150, 150, 2, 0, false, 0, 0, 1200, 0x60, kId, 0, 0, 0, 5, 0x7e7636b96e3bbbd7ull},
    {"edge_above_5_colour", 25, 17, 3, 100, {0, 0}, 0, 0, 300, 204, 100, 100, 5, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 9, 0xfbb83c9cac20bd39ull},
    {"edge_one_column", 10, 12, 1, 100, {0, 0}, 0, 0, 12, 144, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 5, 0x599e0e1fe90b1ee1ull},
    {"edge_one_line", 12, 10, 3, 100, {0, 0}, 0, 0, 144, 12, 100, 100, 5, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 1, 0x4df98fa8369e0109ull},
    {"one_pixel", 5, 5, 1, 100, {0, 0}, 12, 12, 12, 12, 100, 100, 0, 0, true, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x7360af582dbcf99cull},
    {"empty_window", 5, 5, 1, 100, {0, 0}, 0, 0, 0, 120, 100, 100, 2, 0, false, 0, 0, 1200, 0xFF, kId, 0, 0, 0, 0, 0x8a3377348a6949dfull},
    {"divisor_0", 5, 5, 1, 100, {0, 0}, 0, 0, 60, 60, 100, 100, 2, 0, false, 0, 0, 0, 0xFF, kId, 0, 0, 0, 0, 0x5467b0da1d106495ull},
};

// The test framework finds this by argument-dependent lookup, so it has to live in the namespace
// of the struct. Without it a failure would print the raw bytes of the row.
void PrintTo(const GoldenRenderCase& c, std::ostream* os) { *os << c.name; }

class GoldenRender : public ::testing::TestWithParam<GoldenRenderCase> {};

TEST_P(GoldenRender, BytesAsBefore) {
  const GoldenRenderCase& c = GetParam();
  const uint64_t hash = HashOf(RenderGoldenCase(c));
  // The actual hash is printed in hex, ready for the table when a change of output is intended.
  // Leading zeros are not printed, which is why a stored value may have fewer than 16 digits.
  EXPECT_EQ(hash, c.hash) << c.name << ": 0x" << std::hex << hash;
}

// The case name becomes part of the test name, so names must be unique within the table and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenRender, ::testing::ValuesIn(kGoldenRenderCases),
                         [](const ::testing::TestParamInfo<GoldenRenderCase>& info) { return std::string(info.param.name); });

// Also filled by position. Width and length are in 1/1200 inch, so 10200 units at 40 dpi make 340
// pixels.
struct GoldenPageCase {
  const char* name;
  PageKind kind;
  int32_t widthUnits, lengthUnits;
  double angle;
  int32_t dpi;
  uint32_t pageNumber;
  uint64_t hash;
};

// Low resolutions keep the pages small while the drawing still runs in full. Both signs of the
// skew angle have a row, as has a page turned by a quarter.
const GoldenPageCase kGoldenPageCases[] = {
    {"text", PageKind::Text, 10200, 13200, 0.0, 40, 1, 0xd17ed3bd2660f8eaull},
    {"text_page_7_at_75", PageKind::Text, 4960, 7016, 0.0, 75, 7, 0x16b9fe43c6868a0bull},
    {"blank", PageKind::Blank, 4960, 7016, 0.0, 40, 1, 0xcbe095e5e0c8a979ull},
    {"holes", PageKind::Holes, 9921, 14031, 0.0, 40, 2, 0x1b3a69825dbbe74full},
    {"colour", PageKind::Colour, 9921, 14031, 0.0, 40, 3, 0x885de9b160450f79ull},
    {"grey", PageKind::Grey, 10200, 6600, 0.0, 50, 1, 0xc687f9568695065eull},
    {"skewed", PageKind::Skewed, 10200, 13200, 3.5, 40, 4, 0x0fc1ca3600b958b6ull},
    {"skewed_back_turn", PageKind::Skewed, 4960, 7016, -7.0, 60, 5, 0x37ca132bb8705de7ull},
    {"tiny", PageKind::Text, 100, 100, 0.0, 10, 1, 0x28d099b2446e4793ull},
    {"text_fed_turned", PageKind::Text, 4960, 7016, 90.0, 60, 2, 0x3aa6ace52f0188beull},
};

void PrintTo(const GoldenPageCase& c, std::ostream* os) { *os << c.name; }

class GoldenPage : public ::testing::TestWithParam<GoldenPageCase> {};

TEST_P(GoldenPage, PixelsAndCornersAsBefore) {
  const GoldenPageCase& c = GetParam();
  // Members not set here, such as the printed code, keep their defaults, so changing a default
  // that the generator uses can change these hashes.
  PageRecipe recipe;
  recipe.kind = c.kind;
  recipe.widthUnits = c.widthUnits;
  recipe.lengthUnits = c.lengthUnits;
  recipe.angleDegrees = c.angle;
  const Side side = GeneratePage(recipe, c.dpi, c.pageNumber);
  GoldenHash h;
  h.Add(side.image.width);
  h.Add(side.image.height);
  h.Add(side.image.channels);
  h.Add(side.image.dpi);
  // The corners are hashed in their stored order, so a change that swaps two of them fails even
  // when the pixels stay the same.
  for (const UnitPoint& p : side.corners) {
    h.Add(p.x);
    h.Add(p.y);
  }
  h.Add(side.image.pixels.data(), side.image.pixels.size());
  // Value does not alter the state, so calling it a second time for the message prints the very
  // number that was compared.
  EXPECT_EQ(h.Value(), c.hash) << c.name << ": 0x" << std::hex << h.Value();
}

// As with the render cases, the row's name becomes the test's name, so one page can be run alone
// with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenPage, ::testing::ValuesIn(kGoldenPageCases),
                         [](const ::testing::TestParamInfo<GoldenPageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace km::devsim::test
