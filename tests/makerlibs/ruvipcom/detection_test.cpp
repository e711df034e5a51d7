// Bar codes and patch codes found on pages the simulated scanner prints: the text, the type and
// where the code lies, on grey and bitonal pages at several resolutions; the types a step is asked
// for; codes upside down (only the second generation reads them); patch sheets and pages with
// none.
#include <algorithm>
#include <string>
#include <vector>

#include "IPComTest.h"
#include "devsim/CodePages.h"
#include "devsim/Config.h"
#include "devsim/PageGenerator.h"

namespace {

using ipcomtest::IPComTest;
using ipcomtest::TestPage;
namespace ip = km::ipcomp;

TestPage PrintedPage(const char* recipe, int32_t dpi, bool bitonal) { return km::test::ScanPaper(recipe, dpi, bitonal, 3); }

class IPComDetectionTest : public IPComTest {
 protected:
  // The codes a step finds on a page.
  std::vector<Found> Find(const CLSID& clsid, const TestPage& page, LONG mask = 0) {
    ip::IIPStep* step = Create<ip::IIPStep>(clsid, ip::IID_IIPStep);
    if (!step) return {};
    if (mask) {
      ip::IIPBarcodeDetection* code = nullptr;
      const IID& iid = clsid == ip::CLSID_BarcodeDetectionV2 ? ip::IID_IIPBarcodeDetectionV2 : ip::IID_IIPBarcodeDetection;
      EXPECT_EQ(step->QueryInterface(iid, reinterpret_cast<void**>(&code)), S_OK);
      if (code) {
        EXPECT_EQ(code->SetCodeTypes(mask), S_OK);
        code->Release();
      }
    }
    ip::IIPResult* result = Run({step}, page);
    step->Release();
    std::vector<Found> found = Codes(result);
    if (result) result->Release();
    return found;
  }
};

TEST_F(IPComDetectionTest, BarCodesAreReadWithTheirTypeAndPlace) {
  struct Case {
    const char* recipe;
    int32_t dpi;
    bool bitonal;
    LONG type;
    const char* text;
  } cases[] = {
      {"code39:a5:KM-310 $7", 200, false, ip::kCodeTypeCode39, "KM-310 $7"},
      {"code39:a5:BATCH/0042", 300, true, ip::kCodeTypeCode39, "BATCH/0042"},
      {"code39:letter:A", 150, true, ip::kCodeTypeCode39, "A"},
      {"code128:a5:Invoice 88-b", 200, true, ip::kCodeTypeCode128, "Invoice 88-b"},
      {"code128:a5:20240611", 300, false, ip::kCodeTypeCode128, "20240611"},
      {"code128:a5:x", 150, true, ip::kCodeTypeCode128, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe + std::string(" at ") + std::to_string(c.dpi));
    const TestPage page = PrintedPage(c.recipe, c.dpi, c.bitonal);
    for (const CLSID* clsid : {&ip::CLSID_BarcodeDetection, &ip::CLSID_BarcodeDetectionV2}) {
      const std::vector<Found> found = Find(*clsid, page);
      ASSERT_EQ(found.size(), 1u);
      const Found& f = found[0];
      EXPECT_EQ(f.name, "Barcode");
      EXPECT_EQ(f.type, c.type);
      EXPECT_EQ(f.text, c.text);
      // The code starts an inch in and an inch down and is 0.6 inch tall.
      const int32_t inch = c.dpi, row = c.dpi / 50;
      EXPECT_NEAR(f.left, inch, 2);
      EXPECT_NEAR(f.top, inch, row + 1);
      EXPECT_NEAR(f.height, inch * 6 / 10, 2 * row + 1);
      const std::vector<int32_t> modules =
          km::devsim::BarCodeModules(c.type == ip::kCodeTypeCode39 ? km::devsim::PageKind::Code39
                                                                  : km::devsim::PageKind::Code128,
                                     c.text);
      int32_t total = 0;
      for (int32_t m : modules) total += m;
      EXPECT_NEAR(f.width, total * km::devsim::kBarModuleUnits * c.dpi / 1200, 2);
    }
  }
}

TEST_F(IPComDetectionTest, AStepReadsOnlyTheTypesItIsAskedFor) {
  const TestPage code39 = PrintedPage("code39:a5:TYPES", 200, true);
  const TestPage code128 = PrintedPage("code128:a5:types", 200, true);
  EXPECT_EQ(Find(ip::CLSID_BarcodeDetection, code39, ip::kCodeTypeCode128).size(), 0u);
  EXPECT_EQ(Find(ip::CLSID_BarcodeDetection, code128, ip::kCodeTypeCode128).size(), 1u);
  EXPECT_EQ(Find(ip::CLSID_BarcodeDetection, code128, ip::kCodeTypeCode39).size(), 0u);
  EXPECT_EQ(Find(ip::CLSID_BarcodeDetection, code39, ip::kCodeTypeCode39 | 0x100).size(), 1u);
  // A mask of neither reads nothing.
  EXPECT_EQ(Find(ip::CLSID_BarcodeDetection, code39, 0x100).size(), 0u);
}

TEST_F(IPComDetectionTest, OnlyTheSecondGenerationReadsACodeUpsideDown) {
  const TestPage page = ipcomtest::HalfTurn(PrintedPage("code128:a5:TURNED 180", 200, true));
  EXPECT_TRUE(Find(ip::CLSID_BarcodeDetection, page).empty());
  const std::vector<Found> found = Find(ip::CLSID_BarcodeDetectionV2, page);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "TURNED 180");
  // Its place on the page as it came: its right edge an inch from the page's right edge.
  EXPECT_NEAR(found[0].left + found[0].width, page.width - 200, 2);
}

TEST_F(IPComDetectionTest, PatchSheetsGiveTheirCodeAndOtherPagesNone) {
  struct Case {
    const char* recipe;
    int32_t dpi;
    bool bitonal;
    const char* code;  // null: none
  } cases[] = {
      {"patch2:a5", 200, true, "2"},
      {"patch3:letter", 300, false, "3"},
      {"patcht:a5", 150, true, "T"},
      {"patch6:a5", 200, true, "6"},
      {"text:a5", 200, true, nullptr},
      {"code39:a5:NOPATCH", 200, true, nullptr},
      {"blank:a5", 200, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const std::vector<Found> found = Find(ip::CLSID_PatchcodeDetection, PrintedPage(c.recipe, c.dpi, c.bitonal));
    if (!c.code) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Patchcode");
    EXPECT_EQ(found[0].text, c.code);
  }
  // A text page carries no bar code either.
  EXPECT_TRUE(Find(ip::CLSID_BarcodeDetectionV2, PrintedPage("text:a5", 300, true)).empty());
}

TEST_F(IPComDetectionTest, BothDetectionStepsInOneListReportInTheirOrder) {
  ip::IIPStep* codes = Create<ip::IIPStep>(ip::CLSID_BarcodeDetectionV2, ip::IID_IIPStep);
  ip::IIPStep* patches = Create<ip::IIPStep>(ip::CLSID_PatchcodeDetection, ip::IID_IIPStep);
  // A patch sheet that also carries a bar code lower down.
  km::devsim::Side side = km::devsim::GeneratePage(*km::devsim::ParsePageRecipe("patch2:a4"), 200, 1);
  km::devsim::PageRecipe code = *km::devsim::ParsePageRecipe("code39:a4:SHEET");
  km::devsim::Image lower(side.image.width, side.image.height, 1, 200, 0xFF);
  km::devsim::PrintCode(lower, code);
  // Move the bar code below the patch: copy its band 3 inches down.
  for (int32_t y = 0; y < 200; ++y)
    std::copy(lower.Row(180 + y), lower.Row(180 + y) + lower.width, side.image.Row(780 + y));
  ip::IIPResult* result = Run({codes, patches}, ipcomtest::FromImage(side.image, true));
  const std::vector<Found> found = Codes(result);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Barcode");
  EXPECT_EQ(found[0].text, "SHEET");
  EXPECT_EQ(found[1].name, "Patchcode");
  EXPECT_EQ(found[1].text, "2");
  // Detection leaves the page as it came: the result is the page it was given.
  LONG width = 0;
  EXPECT_EQ(result->GetWidth(&width), S_OK);
  EXPECT_EQ(width, side.image.width);
  result->Release();
  codes->Release();
  patches->Release();
}

}  // namespace
