// The page geometry: the step tables and the stretch, the rotation library's object with its
// record and dumps, the deskew and its clip fallback, the cut to the page length (a short page an error),
// the fixed quarter turn, the crop to the detected paper and the outline mask, on their own and
// in the page chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RegistryKey.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/Geometry.h"
#include "driver/imaging/RuvFilters.h"
#include "filter_fixture.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "testsupport/Codes.h"
#include "testsupport/MakerModules.h"
#include "testsupport/SkewedPage.h"

namespace {

namespace gst = km::driver::state;
using km::driver::imaging::MakeStepTable;
using km::driver::imaging::StretchImage;

// Passed as the position argument to mark a whole page. The tests pass 1 instead for a block, on
// which the stretch, pre-detection and mask steps hand back the image they were given.
constexpr int32_t kGeomPage = km::driver::kFilterPagePosition;

// The value callback is a plain function pointer, so only lambdas without captures can be passed.
// Every pixel is written before the function returns; a later change to data the callback reads
// does not reach an image already made.
std::unique_ptr<CImageInfo> GreyOf(LONG width, LONG height, BYTE (*value)(LONG, LONG), LONG dpi = 300) {
  auto image = std::make_unique<CImageInfo>(width, height, 8, 1, PLANE_ORDER);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) image->SetByte(x, y, value(x, y));
  image->SetResolution(dpi, dpi);
  return image;
}

// The scan of a turned page as an 8-bit image.
std::unique_ptr<CImageInfo> ScanImage(const km::test::SkewedPage& scan, LONG dpi = 300) {
  auto image = std::make_unique<CImageInfo>(scan.width, scan.height, 8, 1, PLANE_ORDER);
  // Copied line by line because the scan's pixels are packed at scan.width bytes a line, while an
  // image line can be padded to a longer one.
  for (LONG y = 0; y < scan.height; ++y)
    std::memcpy(image->PixelAddress(0, y), scan.pixels.data() + static_cast<size_t>(y) * scan.width,
                static_cast<size_t>(scan.width));
  image->SetResolution(dpi, dpi);
  return image;
}

// The deskew record of a scan whose corners are in pixels of unit dpi.
DESKEW_INFO DeskewOf(const km::test::SkewedPage& scan, int32_t unit, bool precise = true) {
  // Corners become whole units of 1/unit inch, so each may lie up to half a unit off the true
  // corner. The tests that compare straightened pages therefore allow some levels of difference.
  DESKEW_INFO info;
  // The order here must match scan.corners: left top, right top, left bottom, right bottom.
  // Exchanging two entries would describe a mirrored or twisted paper.
  DeskewPoint* points[4] = {&info.leftTop, &info.rightTop, &info.leftBottom, &info.rightBottom};
  for (int i = 0; i < 4; ++i)
    *points[i] = {static_cast<int32_t>(std::lround(scan.corners[i][0])),
                  static_cast<int32_t>(std::lround(scan.corners[i][1]))};
  info.lUnit = unit;
  info.isPrecise = precise ? 1 : 0;
  return info;
}

// The largest difference from the upright page inside it, off its edges.
int WorstAgainstUpright(const CImageInfo& image, LONG width, LONG height) {
  // Pixels are compared at their centres, hence x + 0.5. Three pixels on each side are left out
  // because resampling mixes paper and backing there. The image must be at least width by height,
  // and a width or height of 6 or less compares nothing and gives 0.
  int worst = 0;
  for (LONG y = 3; y < height - 3; ++y)
    for (LONG x = 3; x < width - 3; ++x)
      worst = std::max(worst, std::abs(int(image.GetByte(x, y)) - int(km::test::UprightPageValue(x + 0.5, y + 0.5))));
  return worst;
}

// A step table has b entries that share out a, with a at least b. The stretch reads it as the
// number of source pixels that go into each output pixel, or the other way round when it enlarges.
TEST(ImagingGeometryTables, StepTablesSpreadTheLargerCount) {
  struct Case {
    int32_t a, b;
    std::vector<uint32_t> table;
  } cases[] = {{10, 5, {2, 2, 2, 2, 2}}, {9, 5, {2, 2, 2, 2, 1}}, {7, 5, {2, 1, 2, 1, 1}},
               {6, 5, {2, 1, 1, 1, 1}},  {11, 3, {2, 5, 4}},      {5, 5, {1, 1, 1, 1, 1}},
               {3, 2, {2, 1}},           {7, 1, {7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " over " + std::to_string(c.b));
    // The table is filled with 99 beforehand so that an entry MakeStepTable leaves unwritten shows
    // up in the comparison.
    std::vector<uint32_t> t(static_cast<size_t>(c.b), 99);
    MakeStepTable(t.data(), c.a, c.b);
    EXPECT_EQ(t, c.table);
  }
  // Every pair of sizes adds up.
  for (int32_t b = 1; b < 60; ++b)
    for (int32_t a = b; a < 130; ++a) {
      // The sum is what keeps the stretch within its buffers: a table adding up to less than a
      // would leave pixels unused, and one adding up to more would run past the line.
      std::vector<uint32_t> t(static_cast<size_t>(b));
      MakeStepTable(t.data(), a, b);
      uint32_t sum = 0;
      for (uint32_t v : t) sum += v;
      ASSERT_EQ(sum, static_cast<uint32_t>(a)) << a << " over " << b;
    }
}

// Supplies a driver with its registry key, the maker libraries and parameters for an 8-bit grey
// front page at 300 dpi. The percentages start at 1, so a test has to change them before the
// stretch does anything.
class ImagingGeometry : public km::test::FilterThreadFixture {
 protected:
  // The base class comes first because the driver and m_root used below are set up by it.
  // BeginFilterProcess comes last so that it sees the filled parameters.
  void SetUp() override {
    FilterThreadFixture::SetUp();
    // The box journal is cleared here so that the tests can expect an exact number of boxes from
    // the step they run.
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy(nullptr);
    // ImgSpin.so has to be in place before a CImageRotate is constructed; without it the
    // constructor throws.
    for (const char* lib : {"ruvip.so", "ImgSpin.so"}) km::test::InstallMakerModule(m_root, lib);
    driver->m_lpregGeneral = std::make_unique<CRegistryKey>();
    ASSERT_EQ(driver->m_lpregGeneral->CreateCurrentUser("Software\\Tarvex Imaging Inc.\\GeometryTest\\General"),
              ERROR_SUCCESS);
    params.lTrueBps = 8;
    params.lTrueSpp = 1;
    params.lPhotometric = 1;
    params.dwScannerState = gst::kFrontSide;
    params.ratXRes = {300, 1};
    params.ratYRes = {300, 1};
    params.ratImageWidthPercentage = {1, 1};
    params.ratImageLengthPercentage = {1, 1};
    driver->BeginFilterProcess(&params);
  }
  // The filter process ends while the parameters it was begun with are still whole; only then is
  // the deskew record freed. Tests that gave none delete a null pointer, which does nothing.
  void TearDown() override {
    driver->EndFilterProcess();
    delete params.lpDeskewInfo;
    FilterThreadFixture::TearDown();
  }
  // SetDWORD takes the value before the name, the reverse of this helper.
  void Set(const char* name, DWORD value) { driver->m_lpregGeneral->SetDWORD(value, name); }
  DWORD Get(const char* name) { return driver->m_lpregGeneral->GetDWORD(name, 0); }
  // The fixture owns the record. An earlier one is freed first, so a test can replace the record
  // that SetUp gave, and the argument is copied and may be a local.
  void GiveDeskew(const DESKEW_INFO& info) {
    delete params.lpDeskewInfo;
    params.lpDeskewInfo = new DESKEW_INFO(info);
  }
  // Reads the slot of the current filter index. Tests that run several cases set slot 0 back to 0
  // between them, so that a code from one case is not taken for the next.
  int32_t StepError() const { return driver->m_alFilterStepError[params.nFilterIndex]; }

  CFilterParams params;
};

// ---- Stretch ----

TEST_F(ImagingGeometry, StretchByThePercentages) {
  // The sizes are the source size times the percentage, truncated: one line at 3/2 stays one line.
  // The resolutions follow the same factors, so 300 dpi at 1/2 becomes 150.
  struct Case {
    const char* name;
    LONG w, h;
    SDKHostRational pw, pl;
    LONG w2, h2, xres2, yres2;
  } cases[] = {
      {"half both ways", 1000, 800, {1, 2}, {1, 2}, 500, 400, 150, 150},
      {"three halves on 2 x 1", 2, 1, {3, 2}, {3, 2}, 3, 1, 450, 450},
      {"length only, doubled", 3, 2, {1, 1}, {2, 1}, 3, 4, 300, 600},
      {"wider and shorter", 4, 4, {2, 1}, {1, 2}, 8, 2, 600, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes of 2 x 2 (or whole lines) of one value: every output pixel is its box's value.
    auto src = GreyOf(c.w, c.h, [](LONG x, LONG y) { return static_cast<BYTE>((x / 2) * 5 + (y / 2) * 3 + 7); });
    // The formula gives both pixels of a two-pixel line the value 7, which would hide which one
    // was doubled, so they are set apart here.
    if (c.w == 2) {
      src->SetByte(0, 0, 10);
      src->SetByte(1, 0, 200);
    }
    params.ratImageWidthPercentage = c.pw;
    params.ratImageLengthPercentage = c.pl;
    // The step takes over the released page; what it returns, the same page or a new one, belongs
    // to the test.
    std::unique_ptr<CImageInfo> out(driver->FltStretch(src.release(), &params, kGeomPage, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), c.w2);
    EXPECT_EQ(out->Height(), c.h2);
    EXPECT_EQ(out->XResolution(), c.xres2);
    EXPECT_EQ(out->YResolution(), c.yres2);
    if (c.w == 1000) {
      EXPECT_EQ(out->GetByte(0, 0), 7);
      EXPECT_EQ(out->GetByte(499, 399), static_cast<BYTE>(499 * 5 + 399 * 3 + 7));
    } else if (c.w == 2) {
      EXPECT_EQ(out->GetByte(0, 0), 10);
      // The step table of 3 over 2 is {2, 1}: source pixel 0 fills columns 0 and 1, and pixel 1
      // fills column 2.
      EXPECT_EQ(out->GetByte(1, 0), 10) << "the first pixel doubled";
      EXPECT_EQ(out->GetByte(2, 0), 200);
    } else if (c.w2 == 3) {
      for (LONG x = 0; x < 3; ++x) {
        EXPECT_EQ(out->GetByte(x, 0), out->GetByte(x, 1));
        EXPECT_EQ(out->GetByte(x, 2), out->GetByte(x, 3));
      }
      // Column 2 of the source is in the second pair: (2 / 2) * 5 + 0 + 7 = 12.
      EXPECT_EQ(out->GetByte(2, 0), 12);
    } else {
      // Lines 0-1 and 2-3 of each column pair become one line; columns are doubled.
      EXPECT_EQ(out->GetByte(0, 0), 7);
      EXPECT_EQ(out->GetByte(3, 0), 7);
      EXPECT_EQ(out->GetByte(4, 1), static_cast<BYTE>(5 + 3 + 7));
    }
  }
}

TEST_F(ImagingGeometry, StretchRoundsTheBoxMean) {
  auto src = GreyOf(4, 2, [](LONG, LONG) -> BYTE { return 0; });
  src->SetByte(1, 1, 255);
  auto dst = std::make_unique<CImageInfo>(2, 1, 8, 1, PLANE_ORDER);
  // StretchImage takes the factors from the two image sizes, so the caller chooses the scale by
  // allocating the target. It answers 1 on success.
  ASSERT_EQ(StretchImage(*dst, *src), 1);
  // The mean is rounded in two stages: (255 + 1) / 2 = 128 over the columns, then (128 + 1) / 2 =
  // 64 over the lines. Truncating would give 63.
  EXPECT_EQ(dst->GetByte(0, 0), 64) << "255 / 4 rounded";
  EXPECT_EQ(dst->GetByte(1, 0), 0);
}

// The order of the two roundings matters. A 2 x 2 box with sum 1 gives (1 + 1) / 2 = 1 and then (1
// + 1) / 2 = 1, where a single rounded division by 4 would give 0. A faster path must keep both
// stages.
TEST_F(ImagingGeometry, StretchReductionsAgreeWithTheBoxRule) {
  // Every reduction path (whole boxes of 1 to 4 columns, tables of mixed counts, boxes of many
  // lines) against the rule: each box's sum over its columns, rounded, then over its lines.
  struct Case {
    LONG w, h, w2, h2;
  } cases[] = {{40, 30, 20, 15}, {40, 30, 10, 30}, {39, 30, 13, 7}, {41, 37, 29, 5}, {23, 400, 11, 1}, {7, 7, 5, 5},
               {15, 6, 4, 6}, {47, 9, 5, 9}};  // boxes of 3 and 4 columns mixed; of 9 and 10
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.w2) + "x" + std::to_string(c.h2));
    // Neighbouring pixels get clearly different values, so a box that starts one column or line
    // off changes the result.
    auto src = GreyOf(c.w, c.h, [](LONG x, LONG y) { return static_cast<BYTE>((x * 37 + y * 101 + x * y) % 251); });
    CImageInfo dst(c.w2, c.h2, 8, 1, PLANE_ORDER);
    ASSERT_EQ(StretchImage(dst, *src), 1);
    std::vector<uint32_t> cols(static_cast<size_t>(c.w2)), rows(static_cast<size_t>(c.h2));
    // The expected boxes come from MakeStepTable itself. This test therefore checks how the
    // stretch uses the tables; their contents are checked by the step table test.
    MakeStepTable(cols.data(), c.w, c.w2);
    MakeStepTable(rows.data(), c.h, c.h2);
    // The advance of y has to stand before ++i: it must read the entry of the line just finished.
    // The inner loop does the same with x and j.
    for (LONG i = 0, y = 0; i < c.h2; y += static_cast<LONG>(rows[static_cast<size_t>(i)]), ++i) {
      for (LONG j = 0, x = 0; j < c.w2; x += static_cast<LONG>(cols[static_cast<size_t>(j)]), ++j) {
        const uint32_t n = rows[static_cast<size_t>(i)], a = cols[static_cast<size_t>(j)];
        uint32_t sum = 0;
        for (LONG yy = y; yy < y + static_cast<LONG>(n); ++yy)
          for (LONG xx = x; xx < x + static_cast<LONG>(a); ++xx) sum += src->GetByte(xx, yy);
        ASSERT_EQ(dst.GetByte(j, i), ((sum + a / 2) / a + n / 2) / n) << j << "," << i;
      }
    }
  }
}

// In an enlargement no value is computed, so the comparison is exact, without a tolerance.
TEST_F(ImagingGeometry, StretchEnlargementsReplicateByTheStepTables) {
  // Each source column repeated by its entry of the step table of the widths, each line by its
  // entry of that of the heights: narrow and wide lines, ratios near 1, 3/2 and large.
  struct Case {
    LONG w, h, w2, h2;
  } cases[] = {{40, 30, 60, 45}, {16, 3, 32, 3}, {33, 4, 34, 4}, {17, 5, 100, 9}, {5, 2, 7, 3}, {250, 2, 375, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.w2) + "x" + std::to_string(c.h2));
    auto src = GreyOf(c.w, c.h, [](LONG x, LONG y) { return static_cast<BYTE>((x * 37 + y * 101 + x * x) % 251); });
    CImageInfo dst(c.w2, c.h2, 8, 1, PLANE_ORDER);
    ASSERT_EQ(StretchImage(dst, *src), 1);
    std::vector<uint32_t> cols(static_cast<size_t>(c.w)), rows(static_cast<size_t>(c.h));
    // The arguments are the reverse of the reduction: the larger count is now the output width,
    // and the table has one entry per source column. For 5 to 7 it is {2, 1, 2, 1, 1}, so source
    // column 0 fills outputs 0 and 1, and column 1 fills output 2.
    MakeStepTable(cols.data(), c.w2, c.w);
    MakeStepTable(rows.data(), c.h2, c.h);
    for (LONG y = 0, i = 0; y < c.h; ++y) {
      // The output line i carries on across source lines. Since the table adds up to the output
      // height, every output line is compared once.
      for (uint32_t r = 0; r < rows[static_cast<size_t>(y)]; ++r, ++i) {
        for (LONG x = 0, j = 0; x < c.w; ++x)
          for (uint32_t k = 0; k < cols[static_cast<size_t>(x)]; ++k, ++j)
            ASSERT_EQ(dst.GetByte(j, i), src->GetByte(x, y)) << j << "," << i;
      }
    }
  }
}

TEST_F(ImagingGeometry, StretchLeavesAndRefuses) {
  // Percentages of 1: nothing, whatever the page.
  auto colour = std::make_unique<CImageInfo>(8, 4, 8, 3, PLANE_ORDER);
  CImageInfo* pColour = colour.get();
  std::unique_ptr<CImageInfo> same(driver->FltStretch(colour.release(), &params, kGeomPage, nullptr));
  EXPECT_EQ(same.get(), pColour);
  // A block of the block chain: nothing.
  params.ratImageWidthPercentage = {1, 2};
  // The percentage of 1/2 would halve this page if it were not a block, so the unchanged width
  // shows that the position decides.
  auto block = GreyOf(8, 4, [](LONG, LONG) -> BYTE { return 9; });
  CImageInfo* pBlock = block.get();
  std::unique_ptr<CImageInfo> kept(driver->FltStretch(block.release(), &params, 1, nullptr));
  EXPECT_EQ(kept.get(), pBlock);
  EXPECT_EQ(kept->Width(), 8);

  struct Case {
    const char* name;
    // The width percentage is still 1/2 from above, so a width of 1 truncates to 0 pixels.
    LONG spp;
    LONG w;
    int32_t code;
  } cases[] = {{"colour", 3, 8, ZON_ERR_SOFTWARE}, {"below one pixel", 1, 1, ZON_ERR_SOFTWARE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->m_alFilterStepError[0] = 0;
    // The page is a raw pointer that is not freed here, because the step deletes it when it fails.
    // Holding it in a smart pointer would delete it twice.
    auto* page = new CImageInfo(c.w, 4, 8, c.spp, PLANE_ORDER);
    EXPECT_EQ(driver->FltStretch(page, &params, kGeomPage, nullptr), nullptr) << "the page deleted";
    EXPECT_EQ(StepError(), c.code);
  }
}

// With kAutoSize the step scales the page position and records the output size. At 1/2 by 1 the
// position goes from 300, 40 to 150, 40, and a page of 100 x 10 is recorded as 50 x 10.
TEST_F(ImagingGeometry, StretchMovesThePositionWithAutomaticSize) {
  params.dwScannerState |= gst::kAutoSize;
  params.lXPosition = 300;
  params.lYPosition = 40;
  params.ratImageWidthPercentage = {1, 2};
  std::unique_ptr<CImageInfo> out(
      driver->FltStretch(GreyOf(100, 10, [](LONG, LONG) -> BYTE { return 1; }).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(params.lXPosition, 150);
  EXPECT_EQ(params.lYPosition, 40);
  EXPECT_EQ(params.lAddScaleWidth, 50);
  EXPECT_EQ(params.lAddScaleLength, 10);
}

// ---- The rotation library's object ----

TEST_F(ImagingGeometry, RotateRecordFromTheDeskewRecord) {
  // SetInfo converts corners from the record's own unit to the page's resolution: 1200 at 1200 to
  // the inch becomes 300 at 300 dpi. The slant vector is a direction and is taken over unscaled.
  CImageRotate rotate;
  DESKEW_INFO info;
  info.leftTop = {1200, 0};
  info.rightBottom = {2400, 3601};
  info.slantVector = {7, -2};
  info.isPrecise = 1;
  ASSERT_TRUE(rotate.SetInfo(info, 300, 1));
  EXPECT_EQ(rotate.Info().lLeftTopX, 300);
  EXPECT_EQ(rotate.Info().lRightBottomX, 600);
  EXPECT_EQ(rotate.Info().lRightBottomY, 900) << "3601 x 300 / 1200, truncated";
  EXPECT_EQ(rotate.Info().lSlantX, 7);
  EXPECT_EQ(rotate.Info().lSlantY, -2);
  EXPECT_EQ(rotate.Info().bPrecise, 1);
  EXPECT_EQ(rotate.FitTo(), 1);

  // A cleared record stays usable: the corners are 0, the slant is the horizontal direction 1, 0,
  // and the precise mark is off.
  info.Clear();
  EXPECT_EQ(info.lRecordKind, 3);
  EXPECT_EQ(info.lUnit, 1200);
  ASSERT_TRUE(rotate.SetInfo(info, 300, 0));
  EXPECT_EQ(rotate.Info().lLeftTopX, 0);
  EXPECT_EQ(rotate.Info().lRightBottomY, 0);
  EXPECT_EQ(rotate.Info().lSlantX, 1);
  EXPECT_EQ(rotate.Info().lSlantY, 0);
  EXPECT_EQ(rotate.Info().bPrecise, 0);
}

// One side that is too small is enough for a refusal: 63 fails here whatever the width, while the
// colour line test rotates a paper 64 high.
TEST_F(ImagingGeometry, RotateRefusesSmallPapersAndUnknownVariants) {
  struct Case {
    const char* name;
    int32_t paperW, paperH, fitTo;
    const char* forced;
  } cases[] = {{"paper 2000 x 63", 2000, 63, 0, nullptr},
               {"nFitTo 2", 100, 100, 2, nullptr},
               {"DebugDeskewError", 100, 100, 0, "DebugDeskewError"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.forced) Set(c.forced, 1);
    CImageRotate rotate;
    // The object looks up DebugDeskewError in the key given here. Other tests rotate without
    // giving any key.
    rotate.SetRegistryKey(driver->m_lpregGeneral.get());
    DESKEW_INFO info;
    info.rightTop = {c.paperW, 0};
    info.leftBottom = {0, c.paperH};
    info.rightBottom = {c.paperW, c.paperH};
    info.lUnit = 300;
    rotate.SetInfo(info, 300, c.fitTo);
    // Both functions take the two pointers by reference. On -1 the source is untouched and the
    // result stays null, which is why the same page can be offered to IpFuncEx right after IpFunc.
    CImageInfo* source = GreyOf(200, 120, [](LONG, LONG) -> BYTE { return 50; }).release();
    CImageInfo* result = nullptr;
    EXPECT_EQ(rotate.IpFunc(source, result), -1);
    EXPECT_EQ(rotate.IpFuncEx(source, result), -1);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(source, nullptr) << "the source stays with the caller";
    EXPECT_EQ(source->GetByte(5, 5), 50);
    delete source;
    // The switch is set back so that it forces no failure in a case that follows.
    if (c.forced) Set(c.forced, 0);
  }
}

// IpFunc gives a result of the scan's size. With 0 the paper is laid in at its own scale, so
// column 150 shows 150; with 1 its 240 columns are fitted into 200, so column 150 shows 150 * 240
// / 200 = 180.
TEST_F(ImagingGeometry, RotateIntoThePageOrFittedIntoIt) {
  // A paper 240 wide reaching past the right edge of a 200 x 100 scan: a ramp of x.
  struct Case {
    int32_t fitTo;
    BYTE at150;  // the page's value at column 150 of the result
  } cases[] = {{0, 150}, {1, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fitTo);
    CImageRotate rotate;
    DESKEW_INFO info;
    info.rightTop = {240, 0};
    info.leftBottom = {0, 80};
    info.rightBottom = {240, 80};
    info.lUnit = 300;
    rotate.SetInfo(info, 300, c.fitTo);
    CImageInfo* source = GreyOf(200, 100, [](LONG x, LONG) { return static_cast<BYTE>(x); }).release();
    CImageInfo* result = nullptr;
    ASSERT_EQ(rotate.IpFunc(source, result), 0);
    EXPECT_EQ(source, nullptr) << "the source deleted";
    std::unique_ptr<CImageInfo> out(result);
    EXPECT_EQ(out->Width(), 200);
    EXPECT_EQ(out->Height(), 100);
    // One level of difference is allowed for the rounding in the resampling.
    EXPECT_NEAR(out->GetByte(150, 10), c.at150, 1);
    EXPECT_EQ(out->GetByte(150, 90), 255) << "below the paper's 80 lines: white";
  }
}

TEST_F(ImagingGeometry, RotateIntoThePaperSizeKeepsTheColourLines) {
  // A paper of 90 x 64 (the smallest side the rotation takes) upright in a 100 x 70 colour scan.
  CImageRotate rotate;
  DESKEW_INFO info;
  info.rightTop = {90, 0};
  info.leftBottom = {0, 64};
  info.rightBottom = {90, 64};
  info.lUnit = 300;
  rotate.SetInfo(info, 300, 0);
  // In pixel order the three samples of a pixel lie side by side, so a line of 100 pixels is
  // filled as 300 bytes. The differing resolutions set below would show an exchange of the two.
  auto source = std::make_unique<CImageInfo>(100, 70, 8, 3, PIXEL_ORDER);
  for (LONG y = 0; y < 70; ++y)
    for (LONG x = 0; x < 300; ++x) source->PixelAddress(0, y)[x] = static_cast<BYTE>(x + y);
  source->SetResolution(300, 200);
  CImageInfo* pSource = source.release();
  CImageInfo* result = nullptr;
  // The call stands apart from the smart pointers because it changes both raw pointers. On success
  // pSource is null and result is new; wrapping them afterwards frees whatever is left either way.
  // Unlike IpFunc, IpFuncEx gives an image of the paper's size instead of the scan's.
  const int32_t r = rotate.IpFuncEx(pSource, result);
  std::unique_ptr<CImageInfo> kept(pSource), out(result);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(out->Width(), 90);
  EXPECT_EQ(out->Height(), 64);
  EXPECT_EQ(out->Sync(), 272) << "90 pixels of 24 bits in 4-byte units";
  EXPECT_EQ(out->Bps(), 8);
  EXPECT_EQ(out->Spp(), 3);
  EXPECT_EQ(out->YResolution(), 200);
  // Upright corners: the paper's pixels come over as they are.
  EXPECT_EQ(out->PixelAddress(0, 7)[3 * 20 + 1], static_cast<BYTE>(61 + 7));
}

TEST_F(ImagingGeometry, RotateDumpsGoToThePrivateTemporaryFolder) {
  // Each value switches its dump on and numbers the file, padded to three digits: 4 gives
  // FilterRotMae004.bmp. After the dump the value goes up by one, so the next run writes a new
  // file.
  Set("FilterRotMae", 4);
  Set("FilterRotAto", 1);
  CImageRotate rotate;
  rotate.SetRegistryKey(driver->m_lpregGeneral.get());
  DESKEW_INFO info;
  info.rightTop = {100, 0};
  info.leftBottom = {0, 80};
  info.rightBottom = {100, 80};
  info.lUnit = 300;
  rotate.SetInfo(info, 300, 0);
  CImageInfo* source = GreyOf(120, 90, [](LONG, LONG) -> BYTE { return 3; }).release();
  CImageInfo* result = nullptr;
  ASSERT_EQ(rotate.IpFunc(source, result), 0);
  delete result;
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  EXPECT_NE(GetFileAttributes((folder + "FilterRotMae004.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributes((folder + "FilterRotAto001.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Get("FilterRotMae"), 5u);
  EXPECT_EQ(Get("FilterRotAto"), 2u);
}

TEST_F(ImagingGeometry, RotationLibraryMissingLeavesThePageUndeskewed) {
  ASSERT_TRUE(std::filesystem::remove(m_root.Host(std::string(km::test::kSharedFilesFolder) + "\\ImgSpin.so")));
  km::platform::ClearMessageBoxJournal();
  // EXPECT_THROW checks the type only, and any int32_t would pass. The inner catch checks the code
  // and throws it again so that the outer check still sees it.
  EXPECT_THROW(
      {
        try {
          CImageRotate rotate;
        } catch (int32_t code) {
          EXPECT_EQ(code, CImageRotate::kLibraryMissing);
          throw;
        }
      },
      int32_t);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty()) << "the code comes without a box";
  km::test::SkewedPage scan = km::test::MakeSkewedPage(100, 120, 2.0, 130, 150, 40);
  params.dwScannerState |= gst::kSkewCorrect;
  params.dwScannerState2 = gst::kUsedImageRot2;
  // The length is below the scan's 150 lines so that a cut would be visible in the height.
  params.lLength = 100;
  GiveDeskew(DeskewOf(scan, 300));
  // The page step catches the constructor's exception and returns the page. It keeps the skew bit,
  // unlike a rotation that fails, which clears it and falls back to the clip.
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(ScanImage(scan).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), 130);
  EXPECT_EQ(out->Height(), 150) << "the deskew bit stays set: no cut to the length";
  EXPECT_TRUE(params.IsSkewCorrect());
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty()) << "the missing library goes unreported";
}

// ---- Deskew and size ----

class ImagingDeskew : public ImagingGeometry {
 protected:
  void SetUp() override {
    ImagingGeometry::SetUp();
    scan = km::test::MakeSkewedPage(300, 400, 3.5, 360, 460, 40);
    params.dwScannerState = gst::kFrontSide | gst::kSkewCorrect;
    params.dwScannerState2 = gst::kUsedImageRot2;
    params.lTrueWidth = 300;
    params.lTrueLength = 400;
    // The length equals the scan's lines, so the page does not count as short for its length.
    params.lLength = 460;
    GiveDeskew(DeskewOf(scan, 300));
  }
  // The record in the parameters is made from this scan. A test that replaces one has to replace
  // the other, or the corners no longer fit the pixels.
  km::test::SkewedPage scan;
};

TEST_F(ImagingDeskew, SkewedPageComesOutUprightAtThePaperSize) {
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(ScanImage(scan).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), 300);
  EXPECT_EQ(out->Height(), 400);
  // The bound leaves room for the resampling and for corners rounded to whole pixels.
  EXPECT_LE(WorstAgainstUpright(*out, 300, 400), 8);
  // The step writes the straightened size back into the parameters, replacing the length of 460
  // set before.
  EXPECT_EQ(params.lWidth, 300);
  EXPECT_EQ(params.lLength, 400);
  EXPECT_TRUE(params.IsSkewCorrect());
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
}

// The image of a page is as wide as its scanned lines rounded up to four pixels. A sheet wider
// than the scan (turned, its corners past the paper path) is straightened from the columns the
// scanner sent: those past them, never scanned, do not cross the page as a slanted line.
TEST_F(ImagingDeskew, ColumnsPastTheScannedLinesStayOffThePage) {
  scan = km::test::MakeSkewedPage(300, 400, 3.5, 317, 460, 40);
  GiveDeskew(DeskewOf(scan, 300));
  auto image = std::make_unique<CImageInfo>(320, 460, 8, 1, PLANE_ORDER);
  // The image is 320 wide for 317 scanned columns. Columns 317 to 319 keep this black, which makes
  // them easy to find if they reach the result.
  std::memset(image->Buffer(), 0, image->BufferSize());
  for (LONG y = 0; y < scan.height; ++y)
    std::memcpy(image->PixelAddress(0, y), scan.pixels.data() + static_cast<size_t>(y) * scan.width,
                static_cast<size_t>(scan.width));
  image->SetResolution(300, 300);
  // Gives the bytes of a scanned line, one for each of the 317 grey columns, which the image's own
  // width of 320 does not tell.
  params.lTransferSync = scan.width;
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(image.release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->Width(), 300);
  ASSERT_EQ(out->Height(), 400);
  size_t black = 0;
  for (LONG y = 0; y < out->Height(); ++y)
    for (LONG x = 0; x < out->Width(); ++x) black += out->GetByte(x, y) < 10;
  EXPECT_EQ(black, 0u) << "pixels of the columns past the scanned lines";
}

TEST_F(ImagingDeskew, WithAutomaticSizeThePageIsThePaper) {
  // Here the size may be off by one pixel, so the value check below uses 298 x 398 to stay inside
  // the page. The size actually reached is also recorded in the parameters.
  params.dwScannerState |= gst::kAutoSize;
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(ScanImage(scan).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_NEAR(out->Width(), 300, 1);
  EXPECT_NEAR(out->Height(), 400, 1);
  EXPECT_EQ(params.lAddScaleWidth, out->Width());
  EXPECT_EQ(params.lAddScaleLength, out->Height());
  EXPECT_LE(WorstAgainstUpright(*out, 298, 398), 8);
}

TEST_F(ImagingDeskew, CornersNotExactLeaveThePageAsItIs) {
  GiveDeskew(DeskewOf(scan, 300, false));
  auto in = ScanImage(scan);
  // The address is kept before the page is released, to show that the same object comes back and
  // not a copy.
  CImageInfo* pIn = in.get();
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(in.release(), &params, kGeomPage, nullptr));
  EXPECT_EQ(out.get(), pIn);
  EXPECT_EQ(out->Width(), 360);
  EXPECT_EQ(out->Height(), 460) << "neither cropped nor cut to the length";
  EXPECT_TRUE(params.IsSkewCorrect());
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
}

TEST_F(ImagingDeskew, FailedDeskewFallsBackToTheClipAndTheLength) {
  Set("DebugDeskewError", 1);
  // The box expected below appears with this value set.
  Set("DeskewFailMessage", 1);
  params.lLength = 420;
  params.lAddScaleWidth = 200;
  params.lAddScaleLength = 420;
  params.lXPosition = 10;
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(ScanImage(scan).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Deskew fail");
  EXPECT_FALSE(params.IsSkewCorrect());
  EXPECT_EQ(out->Width(), 200) << "clipped";
  EXPECT_EQ(out->Height(), 420) << "then held to the page length";
  EXPECT_EQ(out->GetByte(0, 200), scan.pixels[200 * 360 + 10]);
}

TEST_F(ImagingDeskew, SpreadSizeFrontLosesItsLeftColumns) {
  params.dwScannerState |= gst::kSpreadSize;
  DESKEW_INFO info;
  info.rightTop = {400, 0};
  info.leftBottom = {0, 100};
  info.rightBottom = {400, 100};
  info.lUnit = 300;
  info.isPrecise = 1;
  GiveDeskew(info);
  // The paper's corners span 400 columns but the true width is 390. The front side gives up the 10
  // surplus columns on its left, so output column 0 holds the ramp's value 10.
  params.lTrueWidth = 390;
  params.lTrueLength = 100;
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(
      GreyOf(400, 100, [](LONG x, LONG) { return static_cast<BYTE>(x); }).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), 390);
  EXPECT_EQ(params.lTrueWidth, 390);
  EXPECT_EQ(out->GetByte(0, 50), 10) << "the first 10 columns removed";
}

// Without deskew the page is cut to its length; a page with fewer lines than its length is one
// the scanner did not finish: it ends with ZON_ERR_HARDWARE, no line made up for it.
TEST_F(ImagingGeometry, LengthWithoutDeskew) {
  // StepError and the gamma object below both use index 0, so the filter index is fixed to it.
  params.nFilterIndex = 0;
  // A gamma table filled with 12 is in place, yet the kept line still reads 0x5A at the end:
  // cutting to the length does not pass the pixels through the table.
  std::vector<BYTE> red(256, 12), green(256, 0), blue(256, 0);
  driver->m_FilterObjects[0].entries[km::driver::kSlotGmm] =
      std::make_unique<CGamma>(8, red.data(), green.data(), blue.data(), 256);
  struct Case {
    const char* name;
    LONG bps, lines;
    int32_t length, photometric;
  } cases[] = {{"grey 5000 of 5200", 8, 5000, 5200, 1},
               {"1 bit, white is zero, 50 of 60", 1, 50, 60, 0},
               {"1 bit, black is zero, 50 of 60", 1, 50, 60, 1},
               {"longer than the length: cut", 8, 70, 60, 1},
               {"as long: unchanged", 8, 60, 60, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->m_alFilterStepError[0] = 0;
    params.lLength = c.length;
    params.lPhotometric = c.photometric;
    auto* page = new CImageInfo(16, c.lines, c.bps, 1, PLANE_ORDER);
    std::memset(page->Buffer(), 0x5A, page->BufferSize());
    std::unique_ptr<CImageInfo> out(driver->FltPageSize(page, &params, kGeomPage, nullptr));
    // One missing line would be enough to count as short. Equal counts pass unchanged, and extra
    // lines are dropped from the end.
    if (c.length > c.lines) {
      EXPECT_EQ(out, nullptr) << "a short page is not handed on";
      EXPECT_EQ(StepError(), ZON_ERR_HARDWARE);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(StepError(), 0);
    EXPECT_EQ(out->Height(), c.length);
    // The first byte of the last kept line is read through Sync, the bytes from one line to the
    // next, which holds for 1-bit and 8-bit pages alike.
    EXPECT_EQ(out->Buffer()[static_cast<size_t>(c.length - 1) * out->Sync()], 0x5A);
  }
}

TEST_F(ImagingGeometry, FixedQuarterTurns) {
  // The length is checked against the lines before the turn, so it has to be 3300 here and 2 for
  // the small page below; otherwise that one would end as a short page.
  params.lLength = 3300;
  params.lRotationAngle = 90;
  auto* bits = new CImageInfo(2550, 3300, 1, 1, PLANE_ORDER);
  std::memset(bits->Buffer(), 0, bits->BufferSize());
  bits->SetBit(0, 0, true);
  bits->SetResolution(300, 200);
  std::unique_ptr<CImageInfo> out(driver->FltPageSize(bits, &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), 3300);
  EXPECT_EQ(out->Height(), 2550);
  EXPECT_EQ(out->XResolution(), 300) << "resolutions not exchanged";
  EXPECT_EQ(out->YResolution(), 200);
  EXPECT_TRUE(out->GetBit(3299, 0)) << "the top-left pixel turns to the top right";

  params.lRotationAngle = 180;
  params.lLength = 2;
  out.reset(driver->FltPageSize(GreyOf(3, 2, [](LONG x, LONG y) { return static_cast<BYTE>(x + 10 * y); }).release(),
                                &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetByte(0, 0), 12);

  // An angle that is no quarter turn leaves the page alone and raises no error.
  params.lRotationAngle = 45;
  auto grey = GreyOf(3, 2, [](LONG, LONG) -> BYTE { return 1; });
  CImageInfo* pGrey = grey.get();
  out.reset(driver->FltPageSize(grey.release(), &params, kGeomPage, nullptr));
  EXPECT_EQ(out.get(), pGrey);
  EXPECT_EQ(out->Width(), 3);
}

// ---- Pre-detection and crop ----

// 1400 x 20 at 300 dpi: backing of the given level left and right of a white paper at 200..1199.
std::unique_ptr<CImageInfo> OnBacking(BYTE backing) {
  // A static carries the level because the lambda must capture nothing to fit GreyOf's function
  // pointer. GreyOf has filled the image before the next call can change it.
  static BYTE s_backing;
  s_backing = backing;
  return GreyOf(1400, 20, [](LONG x, LONG) -> BYTE { return x >= 200 && x < 1200 ? 255 : s_backing; });
}

TEST_F(ImagingGeometry, PreDetectionCropsToThePaper) {
  params.dwScannerState |= gst::kAutoSize;
  struct Case {
    const char* name;
    // The margin in millimetres becomes pixels at 300 dpi: 15 * 300 / 25.4 is 177, so the crop
    // starts at 200 - 177 = 23 and is 1000 + 2 * 177 = 1354 wide. For 30 mm it is 354, more than
    // the 200 columns of backing, and the crop stops at the image's edges.
    int32_t brightness, borderMode, marginMm;
    LONG x, width;
  } cases[] = {
      {"brightness 255: threshold 177, the backing is dark", 255, 0, 0, 200, 1000},
      {"brightness 0: threshold 50, the backing counts as paper", 0, 0, 0, 0, 1400},
      {"border 15 mm: 177 pixels each side", 255, 3, 15, 23, 1354},
      {"border 30 mm: clipped to the image", 255, 3, 30, 0, 1400},
      {"border margin without border mode 3: none", 255, 1, 15, 200, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.lBrightness = c.brightness;
    params.lBorderMode = c.borderMode;
    params.lBorderMarginMm = c.marginMm;
    // The step adds the crop's left edge to the position, so it is set again for each case.
    params.lXPosition = 5;
    std::unique_ptr<CImageInfo> out(driver->FltPreDetectPage(OnBacking(100).release(), &params, kGeomPage, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), c.width);
    EXPECT_EQ(out->Height(), 20);
    EXPECT_EQ(params.lXPosition, 5 + c.x);
    EXPECT_EQ(params.lAddScaleWidth, c.width);
    EXPECT_EQ(params.lAddScaleLength, 20);
    // The paper's left edge moves to 200 - x in the cropped page, for example to column 177 with
    // the 15 mm border.
    EXPECT_EQ(out->GetByte(200 - c.x, 3), 255);
  }
}

TEST_F(ImagingGeometry, PreDetectionLeavesBlocksAndKeepsOneBitPolarity) {
  params.dwScannerState |= gst::kAutoSize;
  params.lBrightness = 255;
  auto block = OnBacking(100);
  CImageInfo* pBlock = block.get();
  std::unique_ptr<CImageInfo> same(driver->FltPreDetectPage(block.release(), &params, 1, nullptr));
  EXPECT_EQ(same.get(), pBlock);
  EXPECT_EQ(same->Width(), 1400);

  // Not inverted: a set bit is white. The paper is white, the backing black.
  auto* bits = new CImageInfo(1400, 20, 1, 1, PLANE_ORDER);
  std::memset(bits->Buffer(), 0, bits->BufferSize());
  // One column inside the paper, 600, stays black. After the crop at 200 it must be at 400, which
  // shows both the shift and that the polarity was kept.
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 200; x < 1200; ++x) bits->SetBit(x, y, x != 600);
  // Without a resolution of its own the image takes 300 from ratXRes in the parameters.
  bits->SetResolution(0, 0);
  bits->MarkInverted(false);
  std::unique_ptr<CImageInfo> out(driver->FltPreDetectPage(bits, &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->IsInverted());
  EXPECT_EQ(out->Width(), 1000);
  EXPECT_EQ(out->XResolution(), 300) << "the page's resolution when the image had none";
  EXPECT_TRUE(out->GetBit(0, 5));
  EXPECT_FALSE(out->GetBit(400, 5)) << "the one black column, at its place";
}

// ---- Outline mask ----

TEST_F(ImagingGeometry, MaskWhitensOutsideTheOutline) {
  params.lCropDetect = 1;
  std::unique_ptr<CImageInfo> out(driver->FltMask(OnBacking(30).release(), &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  // The backing was 30 before the step. White here can only come from the mask, while the paper at
  // column 600 was white already.
  EXPECT_EQ(out->GetByte(100, 10), 255) << "the backing masked";
  EXPECT_EQ(out->GetByte(1300, 10), 255);
  EXPECT_EQ(out->GetByte(600, 10), 255);

  // Cases where the page passes untouched.
  struct Case {
    const char* name;
    int32_t cropDetect, position;
    // A backing of 0 is not used as a level: it selects an even page of 10 with no paper on it,
    // for which no outline is found.
    BYTE backing;
  } cases[] = {{"crop detection off", 0, kGeomPage, 30},
               {"a block", 1, 1, 30},
               {"no paper found", 1, kGeomPage, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    params.lCropDetect = c.cropDetect;
    auto page = c.backing == 0 ? GreyOf(1400, 20, [](LONG, LONG) -> BYTE { return 10; }) : OnBacking(c.backing);
    // Read before the page is handed over, since the pointer is released to the step and may not
    // be used afterwards.
    const BYTE before = page->GetByte(100, 10);
    out.reset(driver->FltMask(page.release(), &params, c.position, nullptr));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetByte(100, 10), before);
  }
}

TEST_F(ImagingGeometry, MaskOnOneBitPageReturnsItNotInverted) {
  params.lCropDetect = 1;
  auto* bits = new CImageInfo(1400, 20, 1, 1, PLANE_ORDER);
  std::memset(bits->Buffer(), 0, bits->BufferSize());  // black backing (not inverted)
  for (LONG y = 0; y < 20; ++y)
    for (LONG x = 200; x < 1200; ++x) bits->SetBit(x, y, true);
  bits->SetResolution(300, 300);
  bits->MarkInverted(false);
  // Whatever polarity the step works in, the page must come back with a set bit meaning white, or
  // the later steps would read it as a negative.
  std::unique_ptr<CImageInfo> out(driver->FltMask(bits, &params, kGeomPage, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->IsInverted());
  EXPECT_TRUE(out->GetBit(100, 10)) << "the backing masked white";
  EXPECT_TRUE(out->GetBit(600, 10));
}

// ---- In the page chain ----

TEST_F(ImagingDeskew, PageChainStraightensCropsAndStretches) {
  // These bits keep the steps that would change grey levels out of the chain, so the result can be
  // compared with the plain upright page.
  params.dwScannerState |= gst::kGammaStepOff | gst::kEdgeOff | gst::kShadingOff;
  params.lWidth = 360;
  params.lAddScaleWidth = 150;
  params.lAddScaleLength = 200;
  params.ratImageWidthPercentage = {1, 2};
  params.ratImageLengthPercentage = {1, 2};
  // The fixture began the process before these parameters were set, so it is begun again for the
  // chain to work with them.
  driver->BeginFilterProcess(&params);
  // The chain straightens the scan to 300 x 400 first and halves it afterwards, which gives 150 x
  // 200 at 150 dpi.
  std::unique_ptr<CImageInfo> out(driver->PageFilterProcess(ScanImage(scan).release(), &params, nullptr, nullptr));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Width(), 150);
  EXPECT_EQ(out->Height(), 200);
  EXPECT_EQ(out->XResolution(), 150);
  int worst = 0;
  for (LONG y = 3; y < 197; ++y)
    for (LONG x = 3; x < 147; ++x) {
      // Each output pixel is the mean of four upright pixels, taken at their centres 2x + 0.5 and
      // 2x + 1.5 and likewise in y. The + 2 rounds the division by 4.
      const int v = (km::test::UprightPageValue(2 * x + 0.5, 2 * y + 0.5) + km::test::UprightPageValue(2 * x + 1.5, 2 * y + 0.5) +
                     km::test::UprightPageValue(2 * x + 0.5, 2 * y + 1.5) + km::test::UprightPageValue(2 * x + 1.5, 2 * y + 1.5) + 2) / 4;
      worst = std::max(worst, std::abs(int(out->GetByte(x, y)) - v));
    }
  EXPECT_LE(worst, 7);
}

}  // namespace
