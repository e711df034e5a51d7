// Image data of generated pages, read with SET WINDOW, SCAN and READ and checked byte by byte
// against the page raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>

#include "devsim/PageGenerator.h"
#include "devsim/PageLoader.h"
#include "devsim/Target.h"
#include "support/DevsimTest.h"
#include "testsupport/TempRoot.h"

namespace km::devsim::test {
namespace {

constexpr int32_t kDpi = 100;

PageRecipe GreySpec() {
  PageRecipe s;
  s.kind = PageKind::Grey;
  s.widthUnits = 1200;  // 1 inch
  s.lengthUnits = 720;  // 0.6 inch
  return s;
}

SimConfig OnePage(PageRecipe recipe) {
  SimConfig c;
  c.dpi = kDpi;
  c.generated = {recipe};
  return c;
}

Bytes ScanWith(const PageRecipe& recipe, const Window& w) {
  Km310 t(OnePage(recipe));
  EXPECT_TRUE(SetWindow(t, w).Good());
  EXPECT_TRUE(Scan(t, {0}).Good());
  return ReadSide(t, 4000);
}

// The grey samples expected at `resolution`: the raster itself, or 2 x 2 averages.
Image ExpectedGrey(const Image& raster, int32_t resolution) {
  if (resolution == raster.dpi) return raster;
  Image out(raster.width / 2, raster.height / 2, raster.channels, resolution);
  for (int32_t y = 0; y < out.height; ++y) {
    for (int32_t x = 0; x < out.width * raster.channels; ++x) {
      const int c = x % raster.channels, px = x / raster.channels;
      auto at = [&](int32_t yy, int32_t xx) { return raster.Row(yy)[xx * raster.channels + c]; };
      const int sum = at(2 * y, 2 * px) + at(2 * y, 2 * px + 1) + at(2 * y + 1, 2 * px) +
                      at(2 * y + 1, 2 * px + 1);
      out.Row(y)[x] = static_cast<uint8_t>((sum + 2) / 4);
    }
  }
  return out;
}

Bytes PackLineArt(const Image& grey, uint8_t threshold) {
  const int32_t rowBytes = (grey.width + 7) / 8;
  Bytes b(static_cast<size_t>(rowBytes * grey.height), 0);
  for (int32_t y = 0; y < grey.height; ++y) {
    for (int32_t x = 0; x < grey.width; ++x) {
      if (grey.Row(y)[x] >= threshold) b[static_cast<size_t>(y * rowBytes + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return b;
}

struct RenderCase {
  int32_t resolution;
  uint8_t composition;
  uint8_t bpp;
};

class GeneratedPageImage : public ::testing::TestWithParam<RenderCase> {};

TEST_P(GeneratedPageImage, MatchesTheRasterAtTheWindow) {
  const RenderCase& c = GetParam();
  const Side side = GeneratePage(GreySpec(), kDpi, 1);
  ASSERT_EQ(side.image.width, 100);
  ASSERT_EQ(side.image.height, 60);
  const Bytes got = ScanWith(GreySpec(), WindowOverPaper(side, static_cast<uint16_t>(c.resolution),
                                                         c.composition, c.bpp));
  const Image grey = ExpectedGrey(side.image, c.resolution);
  Bytes expected;
  if (c.composition == 2) {
    expected = grey.pixels;
  } else if (c.composition == 0) {
    expected = PackLineArt(grey, 128);
  } else {
    for (uint8_t v : grey.pixels) expected.insert(expected.end(), {v, v, v});
  }
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(TwoResolutionsThreeCompositions, GeneratedPageImage,
                         ::testing::Values(RenderCase{100, 2, 8}, RenderCase{50, 2, 8},
                                           RenderCase{100, 0, 1}, RenderCase{50, 0, 1},
                                           RenderCase{100, 5, 24}, RenderCase{50, 5, 8}));

TEST(Render, ColourPageInColourAndInGrey) {
  PageRecipe recipe = GreySpec();
  recipe.kind = PageKind::Colour;
  recipe.widthUnits = 2400;
  recipe.lengthUnits = 1200;
  const Side side = GeneratePage(recipe, kDpi, 1);
  ASSERT_EQ(side.image.channels, 3);
  EXPECT_TRUE(side.image.HasColour());
  EXPECT_EQ(ScanWith(recipe, WindowOverPaper(side, kDpi, 5, 24)), side.image.pixels);
  Bytes grey;
  for (size_t i = 0; i < side.image.pixels.size(); i += 3) {
    const auto* p = side.image.pixels.data() + i;
    grey.push_back(static_cast<uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8));
  }
  EXPECT_EQ(ScanWith(recipe, WindowOverPaper(side, kDpi, 2, 8)), grey);
}

// The scanner makes a side's lines as the READs take them: READs of any length, across lines or
// inside one, give the bytes of one READ that takes the side whole, in every composition (the
// halftone carries its error from line to line) and through the tone curves.
TEST(Render, ASideReadInAnyPiecesIsTheSideReadWhole) {
  struct Case {
    const char* name;
    PageKind kind;
    uint16_t resolution;
    uint8_t composition;
    uint8_t bpp;
    uint8_t brightness;
  };
  const Case cases[] = {
      {"colour grown", PageKind::Colour, 150, 5, 24, 0},
      {"grey of colour, lighter", PageKind::Colour, 100, 2, 8, 160},
      {"halftone", PageKind::Grey, 100, 1, 1, 0},
      {"line art shrunk", PageKind::Text, 50, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageRecipe recipe = GreySpec();
    recipe.kind = c.kind;
    const Side side = GeneratePage(recipe, kDpi, 1);
    Window w = WindowOverPaper(side, c.resolution, c.composition, c.bpp);
    w.brightness = c.brightness;
    auto read = [&](uint32_t chunk) {
      Km310 t(OnePage(recipe));
      EXPECT_TRUE(SetWindow(t, w).Good());
      EXPECT_TRUE(Scan(t, {0}).Good());
      return ReadSide(t, chunk);
    };
    const Bytes whole = read(1u << 20);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(read(7), whole);
    EXPECT_EQ(read(1001), whole);
  }
}

TEST(Render, ThresholdAndReverseImageFormat) {
  const Side side = GeneratePage(GreySpec(), kDpi, 1);
  Window w = WindowOverPaper(side, kDpi, 0, 1);
  // The threshold counts as brightness does: 200 is a light page, white from 56 up.
  w.threshold = 200;
  EXPECT_EQ(ScanWith(GreySpec(), w), PackLineArt(side.image, 56));
  w.rif = true;
  Bytes inverted = PackLineArt(side.image, 56);
  for (size_t i = 0; i < inverted.size(); ++i) {
    inverted[i] = static_cast<uint8_t>(~inverted[i]);
    if (i % 13 == 12) inverted[i] &= 0xF0;  // 100 pixels: the last byte of a line has 4 bits
  }
  EXPECT_EQ(ScanWith(GreySpec(), w), inverted);
}

// How light a page came: the sum of its samples, or of its white pixels in one bit.
int64_t Lightness(const Bytes& bytes, bool bilevel) {
  int64_t sum = 0;
  for (uint8_t b : bytes) sum += bilevel ? std::popcount(b) : b;
  return sum;
}

// The window's brightness lightens the page one way over its whole range in every composition:
// grey and colour by their levels, the halftone by its dots, line art through the threshold.
TEST(Render, BrightnessLightensEveryComposition) {
  const Side side = GeneratePage(GreySpec(), kDpi, 1);
  for (const RenderCase& c : {RenderCase{kDpi, 0, 1}, RenderCase{kDpi, 1, 1}, RenderCase{kDpi, 2, 8},
                              RenderCase{kDpi, 5, 24}}) {
    SCOPED_TRACE(testing::Message() << "composition " << int{c.composition});
    Window w = WindowOverPaper(side, kDpi, c.composition, c.bpp);
    int64_t last = -1;
    for (int brightness : {1, 64, 128, 192, 255}) {
      w.brightness = w.threshold = static_cast<uint8_t>(brightness);
      const int64_t light = Lightness(ScanWith(GreySpec(), w), c.bpp == 1);
      EXPECT_GT(light, last) << "brightness " << brightness;
      last = light;
    }
  }
}

// Contrast spreads the levels about the middle, from half to twice the paper's spread; the
// scanner's own (0) and 128 leave them.
TEST(Render, ContrastSpreadsTheLevelsAboutTheMiddle) {
  const Side side = GeneratePage(GreySpec(), kDpi, 1);
  Window w = WindowOverPaper(side, kDpi, 2, 8);
  const Bytes paper = side.image.pixels;
  for (uint8_t neutral : {0, 128}) {
    w.contrast = neutral;
    EXPECT_EQ(ScanWith(GreySpec(), w), paper) << int{neutral};
  }
  const ToneTables lowest = ToneTables::ForWindow([] { Window x; x.contrast = 1; return x; }());
  const ToneTables highest = ToneTables::ForWindow([] { Window x; x.contrast = 255; return x; }());
  EXPECT_EQ(lowest.grey[0], 64);
  EXPECT_EQ(lowest.grey[255], 192);
  EXPECT_EQ(highest.grey[64], 0);
  EXPECT_EQ(highest.grey[192], 255);
  int spread = -1;
  for (int contrast : {1, 43, 85, 128, 170, 212, 255}) {
    w.contrast = static_cast<uint8_t>(contrast);
    const ToneTables t = ToneTables::ForWindow(w);
    const int now = t.grey[160] - t.grey[96];
    EXPECT_GT(now, spread) << "contrast " << contrast;
    EXPECT_NEAR(t.grey[128], 128, 1);
    spread = now;
  }
}

TEST(Render, AreaOutsideThePaperShowsTheBacking) {
  SimConfig c = OnePage(GreySpec());
  c.backing = 0x11;
  Km310 t(c);
  Window w;
  w.xResolution = w.yResolution = kDpi;
  w.x = 0;  // far left of the feeder, outside the centred paper
  w.width = 120;
  w.length = 120;
  ASSERT_TRUE(SetWindow(t, w).Good());
  ASSERT_TRUE(Scan(t, {0}).Good());
  EXPECT_EQ(ReadSide(t, 4000), Bytes(100, 0x11));
}

TEST(Render, GammaTableAppliesWithTheGammaBit) {
  const Side side = GeneratePage(GreySpec(), kDpi, 1);
  Km310 t(OnePage(GreySpec()));
  Bytes inverse(256);
  for (int i = 0; i < 256; ++i) inverse[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  ASSERT_TRUE(Out(t, Send10(0x03, 0x8200, 256), inverse).Good());
  EXPECT_EQ(In(t, Read10(0x03, 0x8200, 256), 256).data, inverse);
  Window w = WindowOverPaper(side, kDpi, 2, 8);
  w.grc = true;
  ASSERT_TRUE(SetWindow(t, w).Good());
  ASSERT_TRUE(Scan(t, {0}).Good());
  Bytes expected = side.image.pixels;
  for (auto& v : expected) v = static_cast<uint8_t>(255 - v);
  EXPECT_EQ(ReadSide(t, 4000), expected);
}

TEST(Render, GrowingUsesBilinearSamples) {
  Image flat(4, 4, 1, 50, 0x40);
  Window w;
  w.xResolution = w.yResolution = 100;
  w.width = 96;  // 4 source pixels at 50 dpi
  w.length = 96;
  Image up = ResampleToWindow(flat, UnitPoint{0, 0}, w, 1200, 0xFF);
  ASSERT_EQ(up.width, 8);
  // Inside the paper the flat tone stays flat; the last column blends into the backing.
  EXPECT_EQ(up.Row(3)[3], 0x40);
  EXPECT_GT(up.Row(3)[7], 0x40);
}

constexpr uint8_t kStartOfFrame[] = {0xFF, 0xC0};

TEST(Render, JpegWhenTheWindowAsksForIt) {
  km::test::ScopedRoot root;
  PageRecipe recipe = GreySpec();
  recipe.kind = PageKind::Colour;
  const Side side = GeneratePage(recipe, kDpi, 1);
  Window w = WindowOverPaper(side, kDpi, 5, 8);
  w.compression = 0x80;
  w.compressionArgument = 90;
  Bytes jpeg = ScanWith(recipe, w);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  // The scanner's form: no JFIF header, and the frame's number of lines left open, which the
  // reader fills in before decoding.
  EXPECT_FALSE(jpeg[2] == 0xFF && jpeg[3] == 0xE0);
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(kStartOfFrame), std::end(kStartOfFrame));
  ASSERT_NE(sof, jpeg.end());
  const size_t at = static_cast<size_t>(sof - jpeg.begin());
  ASSERT_LT(at + 8, jpeg.size());
  EXPECT_EQ(jpeg[at + 5], 0);
  EXPECT_EQ(jpeg[at + 6], 0);
  EXPECT_EQ((jpeg[at + 7] << 8) | jpeg[at + 8], side.image.width);
  jpeg[at + 5] = static_cast<uint8_t>(side.image.height >> 8);
  jpeg[at + 6] = static_cast<uint8_t>(side.image.height & 0xFF);
  const std::string path = root.HostPath() + "/page.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  std::fclose(f);
  auto decoded = LoadImageFile(path, 72, nullptr);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, side.image.width);
  EXPECT_EQ(decoded->height, side.image.height);
  EXPECT_EQ(decoded->dpi, 72);  // no JFIF header carries the resolution
  long diff = 0;
  for (size_t i = 0; i < decoded->pixels.size(); ++i) diff += std::abs(decoded->pixels[i] - side.image.pixels[i]);
  EXPECT_LT(diff / static_cast<long>(decoded->pixels.size()), 12);
}

// The halftone diffuses the error: a flat grey comes out white in its own share of the pixels,
// and a dark grey as scattered white dots, never in runs along a line (an ordered dither would
// repeat its pattern).
TEST(Render, HalftoneDiffusesTheGreyLevel) {
  struct Case {
    uint8_t level;
    int whitePerMille;
  };
  for (const Case& c : {Case{0x80, 502}, Case{0x30, 188}, Case{0xE0, 878}}) {
    SCOPED_TRACE(static_cast<int>(c.level));
    Image flat(80, 80, 1, 100, c.level);
    Window w;
    w.xResolution = w.yResolution = 100;
    w.width = w.length = 960;
    w.composition = 1;
    w.bitsPerPixel = 1;
    Rendered r = RenderSide(flat, UnitPoint{0, 0}, w, 1200, 0xFF, ToneTables::Identity());
    ASSERT_EQ(r.bytesPerLine, 10);
    int ones = 0, longestRun = 0;
    for (int32_t y = 0; y < 80; ++y) {
      int run = 0;
      for (int32_t x = 0; x < 80; ++x) {
        const bool white = r.bytes[static_cast<size_t>(y) * 10 + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8));
        ones += white;
        run = white ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
      }
    }
    EXPECT_NEAR(ones * 1000 / (80 * 80), c.whitePerMille, 10);
    if (c.level < 0x80) {
      EXPECT_LE(longestRun, 2) << "white in runs on a dark grey";
    }
  }
}

}  // namespace
}  // namespace km::devsim::test
