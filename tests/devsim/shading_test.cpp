// The simulated sensor's shading: the levels its shading reads report, front and back
// interleaved byte by byte, and the raw lines it sends when the host does the shading.
#include <gtest/gtest.h>

#include "devsim/Config.h"
#include "devsim/PageGenerator.h"
#include "devsim/Shading.h"
#include "devsim/Target.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

constexpr int32_t kShadingDpi = 50;

TEST(DevsimShading, ReadsInterleaveTheFrontAndBackLevelsOfTheirReference) {
  Km310 target{DefaultConfig()};
  const struct {
    const char* name;
    uint8_t code, type;
    ShadingReference reference;
  } cases[] = {{"black", 0x90, 0, ShadingReference::Black},
               {"grey", 0x91, 0x7, ShadingReference::Grey},
               {"red", 0x91, 0xC, ShadingReference::Red},
               {"green", 0x91, 0xA, ShadingReference::Green},
               {"blue", 0x91, 0x9, ShadingReference::Blue}};
  constexpr uint32_t kPixels = 2550;  // 8.5 inch at 300 dpi
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = In(target, {0x28, 0, c.code, 0, c.type, 30, 0, 0x13, 0xEC, 0}, 2 * kPixels);
    ASSERT_EQ(r.data.size(), 2 * kPixels);
    bool sidesDiffer = false;
    for (uint32_t x = 0; x < kPixels; ++x) {
      ASSERT_EQ(r.data[2 * x], ShadingLevel(c.reference, 0, static_cast<int32_t>(x), 300)) << x;
      ASSERT_EQ(r.data[2 * x + 1], ShadingLevel(c.reference, 1, static_cast<int32_t>(x), 300)) << x;
      sidesDiffer = sidesDiffer || r.data[2 * x] != r.data[2 * x + 1];
    }
    EXPECT_TRUE(sidesDiffer);
  }
  // A white level stays well above the black one everywhere, on both sides.
  for (int side = 0; side < 2; ++side) {
    for (int32_t x = 0; x < 5100; x += 7) {
      const int b = ShadingLevel(ShadingReference::Black, side, x, 600);
      for (ShadingReference w : {ShadingReference::Grey, ShadingReference::Red, ShadingReference::Green,
                                 ShadingReference::Blue}) {
        ASSERT_GT(ShadingLevel(w, side, x, 600) - b, 190);
      }
    }
  }
  // The same sensor position at two resolutions has the same level.
  EXPECT_EQ(ShadingLevel(ShadingReference::Grey, 0, 1000, 300), ShadingLevel(ShadingReference::Grey, 0, 2000, 600));
  EXPECT_EQ(ShadingReferenceOf(0x91, 0x3), ShadingReference::Grey) << "other data types read the grey path";
}

TEST(DevsimShading, RawLinesSpanEachPositionsBlackToWhite) {
  // One grey line of 300 pixels at values 0, 128 and 255, and a colour line of the same.
  for (int32_t channels : {1, 3}) {
    SCOPED_TRACE(channels);
    for (int side = 0; side < 2; ++side) {
      for (int v : {0, 128, 255}) {
        Bytes line(300u * static_cast<size_t>(channels), static_cast<uint8_t>(v));
        MakeRawLines(line.data(), 300, 1, channels, side, 200);
        for (int32_t x = 0; x < 300; ++x) {
          const int b = ShadingLevel(ShadingReference::Black, side, x, 200);
          for (int32_t c = 0; c < channels; ++c) {
            const ShadingReference ref = channels == 1 ? ShadingReference::Grey
                                         : c == 0      ? ShadingReference::Red
                                         : c == 1      ? ShadingReference::Green
                                                       : ShadingReference::Blue;
            const int w = ShadingLevel(ref, side, x, 200);
            ASSERT_EQ(line[static_cast<size_t>(x * channels + c)], b + (v * (w - b) + 127) / 255)
                << "x " << x << " v " << v;
          }
        }
      }
    }
  }
}

class DevsimRawShading : public ::testing::Test {
 protected:
  static PageRecipe Paper() {
    PageRecipe s;
    s.kind = PageKind::Text;
    s.widthUnits = 2400;
    s.lengthUnits = 3600;
    return s;
  }
  // Reads the first page through a grey window (composition 2) over the paper.
  static Bytes ScanGrey(bool raw) {
    SimConfig c;
    c.dpi = kShadingDpi;
    c.generated = {Paper()};
    c.rawShading = raw;
    Km310 target(c);
    Window w;
    w.xResolution = w.yResolution = kShadingDpi;
    w.x = CentredLeft(2400);
    w.width = 2400;
    w.length = 3600;
    w.composition = 2;
    EXPECT_TRUE(SetWindow(target, w).Good());
    w.id = 1;
    EXPECT_TRUE(SetWindow(target, w).Good());
    EXPECT_TRUE(Scan(target, {0}).Good());
    return ReadSide(target, 1000);
  }
};

TEST_F(DevsimRawShading, GreyPagesGoOutRawOnlyWhenAsked) {
  const Bytes clean = GeneratePage(Paper(), kShadingDpi, 1).image.pixels;
  EXPECT_EQ(ScanGrey(false), clean);
  Bytes raw = clean;
  MakeRawLines(raw.data(), 100, static_cast<int32_t>(raw.size() / 100), 1, 0, kShadingDpi);
  EXPECT_EQ(ScanGrey(true), raw);

  // The capability page (INQUIRY page F0) tells the host in its function byte.
  for (bool raw : {false, true}) {
    SimConfig c;
    c.rawShading = raw;
    Km310 target(c);
    const Reply page = In(target, {0x12, 0x01, 0xF0, 0, 40, 0}, 40);
    ASSERT_EQ(page.data.size(), 40u);
    EXPECT_EQ(page.data[28], raw ? kFunctionRawLines : 0) << raw;
  }

  std::string error;
  auto parsed = ParseConfig("raw_shading = 1\n", &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_TRUE(parsed->rawShading);
  EXPECT_FALSE(DefaultConfig().rawShading);
  EXPECT_FALSE(ParseConfig("raw_shading = maybe\n", &error));
}

}  // namespace
}  // namespace km::devsim::test
