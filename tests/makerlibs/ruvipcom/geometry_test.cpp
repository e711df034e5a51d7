// The steps that change the page: deskew measures a skewed page of the simulated scanner, turns it
// straight within its direction and fills the corners it uncovers; black-border removal cuts or
// whitens the dark frame of grey, colour and bitonal pages by their thresholds; crop and invert.
#include <string>
#include <vector>

#include "IPComTest.h"
#include "devsim/Config.h"
#include "devsim/PageGenerator.h"

namespace {

using ipcomtest::IPComTest;
using ipcomtest::TestPage;
namespace ip = km::ipcomp;

// A page of the level with a dark frame (top, bottom, left, right lines) and a dark block inside.
TestPage FramedPage(int32_t spp, int32_t top, int32_t bottom, int32_t left, int32_t right, uint8_t frame = 20) {
  TestPage page;
  page.width = 400;
  page.length = 300;
  page.spp = spp;
  page.photometric = spp == 3 ? 2 : 1;
  page.bytes.assign(static_cast<size_t>(page.width * page.length * spp), 0xFF);
  for (int32_t y = 0; y < page.length; ++y)
    for (int32_t x = 0; x < page.width; ++x) {
      const bool border = y < top || y >= page.length - bottom || x < left || x >= page.width - right;
      const bool block = y >= 100 && y < 140 && x >= 150 && x < 260;
      if (border || block)
        for (int32_t k = 0; k < spp; ++k) page.bytes[static_cast<size_t>((y * page.width + x) * spp + k)] = frame;
    }
  return page;
}

TestPage Bitonal(const TestPage& grey) {
  km::devsim::Image image(grey.width, grey.length, 1, grey.dpi);
  image.pixels = grey.bytes;
  return ipcomtest::FromImage(image, true);
}

class IPComGeometryTest : public IPComTest {
 protected:
  // Runs one step of a class, its settings given as text; the processed page, and the deskew
  // step's measure in *angle.
  TestPage RunStep(const CLSID& clsid, const char* settings, const TestPage& page, LONG* angle = nullptr) {
    ip::IIPStep* step = Create<ip::IIPStep>(clsid, ip::IID_IIPStep);
    if (!step) return {};
    BSTR text = km::platform::BstrFromText(settings);
    EXPECT_EQ(step->SetSettings(text), S_OK) << settings;
    SysFreeString(text);
    ip::IIPResult* result = Run({step}, page);
    TestPage out;
    if (result) {
      ULONG_PTR tags = 0;
      EXPECT_EQ(result->GetPageTags(&tags), S_OK);
      out = ReadPage(tags);
      result->Release();
    }
    if (angle) {
      ip::IIPDeskew* deskew = nullptr;
      EXPECT_EQ(step->QueryInterface(ip::IID_IIPDeskew, reinterpret_cast<void**>(&deskew)), S_OK);
      if (deskew) {
        deskew->GetSkewAngle(angle);
        deskew->Release();
      }
    }
    step->Release();
    return out;
  }
};

TEST_F(IPComGeometryTest, DeskewMeasuresAndTurnsASkewedPageStraight) {
  struct Case {
    const char* recipe;
    bool bitonal;
    LONG hundredths;
  } cases[] = {
      {"skew:a5:3", true, 300},
      {"skew:a5:-7", false, -700},
      {"skew:a5:0.6", true, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const TestPage skewed = km::test::ScanPaper(c.recipe, 150, c.bitonal, 2);
    LONG angle = 0;
    const TestPage straight = RunStep(ip::CLSID_Deskew, "", skewed, &angle);
    EXPECT_NEAR(angle, c.hundredths, 12);
    EXPECT_EQ(straight.width, skewed.width);  // turned within its own size
    EXPECT_EQ(straight.length, skewed.length);
    LONG left = 1000;
    RunStep(ip::CLSID_Deskew, "", straight, &left);
    EXPECT_NEAR(left, 0, 12);
  }
}

TEST_F(IPComGeometryTest, DeskewKeepsToItsDirectionAndFillsTheUncoveredCorners) {
  const TestPage skewed = km::test::ScanPaper("skew:a5:4", 100, false);
  struct Case {
    const char* settings;
    bool turned;
    int corner;  // the level of the top left pixel after it
  } cases[] = {
      {"Direction=2;FillColor=0", true, 0},
      {"Direction=1;FillColor=16777215", true, 255},  // clockwise pages only: this one is
      {"Direction=3;FillColor=0", false, 255},         // counter-clockwise only: left alone
      {"AutoAngle=0;FillColor=0", false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    LONG angle = 0;
    const TestPage out = RunStep(ip::CLSID_Deskew, c.settings, skewed, &angle);
    EXPECT_EQ(out.bytes != skewed.bytes, c.turned);
    EXPECT_EQ(ipcomtest::Level(out, 0, 0), c.corner);
  }
}

TEST_F(IPComGeometryTest, BlackBorderRemovalCutsOrWhitensTheFrame) {
  struct Case {
    const char* name;
    TestPage page;
    const char* settings;
    int32_t width, length;
    int frameLevel;  // the top left pixel afterwards
  } cases[] = {
      {"grey, cut", FramedPage(1, 10, 6, 8, 12), "", 380, 284, 255},
      {"grey, whitened", FramedPage(1, 10, 6, 8, 12), "FillMode=1", 400, 300, 255},
      {"colour by the colour values", FramedPage(3, 4, 4, 4, 4, 60), "", 392, 292, 255},
      {"colour frame lighter than the colour contrast", FramedPage(3, 4, 4, 4, 4, 100), "", 400, 300, 100},
      {"grey frame under a lower contrast", FramedPage(1, 5, 5, 5, 5, 100), "GreyContrast=50", 400, 300, 100},
      {"bitonal", Bitonal(FramedPage(1, 3, 9, 11, 2)), "", 387, 288, 255},
      {"no frame", FramedPage(1, 0, 0, 0, 0), "", 400, 300, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestPage out = RunStep(ip::CLSID_BlackBorderRemoval, c.settings, c.page);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.length, c.length);
    EXPECT_EQ(ipcomtest::Level(out, 0, 0), c.frameLevel);
  }
  // A frame line with a gap is border only under a threshold that allows the gap.
  TestPage gap = FramedPage(1, 10, 0, 0, 0);
  for (int32_t x = 0; x < 30; ++x) gap.bytes[static_cast<size_t>(x)] = 0xFF;  // 7.5% light in the first row
  EXPECT_EQ(RunStep(ip::CLSID_BlackBorderRemoval, "", gap).length, 300);
  EXPECT_EQ(RunStep(ip::CLSID_BlackBorderRemoval, "GreyThreshold=90", gap).length, 290);
}

TEST_F(IPComGeometryTest, CropCutsToThePrintAndInvertTurnsItsLevels) {
  const TestPage page = FramedPage(1, 0, 0, 0, 0);  // only the block: 110 x 40 at 150, 100
  TestPage out = RunStep(ip::CLSID_Crop, "Margin=5", page);  // 5/100 inch at 200 dpi: 10 dots
  EXPECT_EQ(out.width, 130);
  EXPECT_EQ(out.length, 60);
  out = RunStep(ip::CLSID_InvertImage, "", Bitonal(page));
  EXPECT_EQ(ipcomtest::Level(out, 0, 0), 0);
  EXPECT_EQ(ipcomtest::Level(out, 160, 110), 255);
  // The filters this server lists without their image work leave the page as it came.
  out = RunStep(ip::CLSID_Smoothing, "Level=3", page);
  EXPECT_EQ(out.bytes, page.bytes);
}

}  // namespace
