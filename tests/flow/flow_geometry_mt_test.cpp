// Page geometry through ZonMain, on pages the simulated scanner generates, with the driver's scan
// thread and the model's filter thread running: a page fed askew with the scanner's deskew on
// comes out upright in the page's area, the sheet at its top-left corner matching the same sheet
// fed upright; with automatic size on a dark backing the page is cut to the paper (within 2
// pixels); crop detection makes the backing beside a turned sheet white and keeps the sheet's
// pixels.
//
// The steps themselves are tested through the page chain in driver_tests/imaging_geometry_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "platform/msgbox.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kGeomImageWidth = 0x100;
constexpr uint16_t kGeomImageLength = 0x101;
constexpr uint16_t kGeomBitsPerSample = 0x102;
constexpr uint16_t kGeomPhotometric = 0x106;
constexpr uint16_t kGeomSamplesPerPixel = 0x115;
constexpr uint16_t kGeomXResolution = 0x11A;
constexpr uint16_t kGeomYResolution = 0x11B;
constexpr int32_t kGeomDpi = 150;
// The driver's page area by default: letter, in 1/1200 inch.
constexpr int32_t kGeomLetterWidth = 10200;
constexpr int32_t kGeomLetterLength = 13200;

// A side as the host takes it: its bytes and the long tags passed on at forward.
using GeomSide = lifetest::HostSide;

class GeometryThroughZonMain : public lifetest::DriverLife {
 protected:
  // A scanner on Still Image with one generated page and the given backing, pages at the left
  // edge; the driver's connection.
  void AttachScanner(const km::devsim::PageRecipe& page, uint8_t backing, bool bRotationLibrary = true) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    if (bRotationLibrary) km::test::InstallMakerModule(m_root, "ImgSpin.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = kGeomDpi;
    config.centred = false;
    config.backing = backing;
    config.generated = {page};
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  // Opens and starts a driver for grey pages at kGeomDpi and sets the named settings.
  static void StartGreyDriver(lifetest::HostInstance& host, const std::vector<std::pair<const char*, int32_t>>& set) {
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGeomSamplesPerPixel, 1), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGeomBitsPerSample, 8), 0);
    for (uint16_t tag : {kGeomXResolution, kGeomYResolution}) {
      int32_t dpi[2] = {kGeomDpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
    for (const auto& [name, value] : set) {
      SDKTagBaseC* tag = host.Driver().FindTagByName(name);
      ASSERT_NE(tag, nullptr) << name;
      tag->SetLong(0, value);
    }
  }

  // The batch's sides, at most maxSides; grey in WhiteIsZero turned to white 255 for the
  // comparisons.
  static std::vector<GeomSide> ScanBatch(lifetest::HostInstance& host, size_t maxSides) {
    std::vector<GeomSide> sides = lifetest::ScanHostBatch(host, maxSides);
    for (GeomSide& side : sides)
      if (side.Tag(kGeomPhotometric) == 0)
        for (uint8_t& b : side.bytes) b = static_cast<uint8_t>(~b);
    return sides;
  }

  static km::devsim::PageRecipe Recipe(const char* text) {
    auto recipe = km::devsim::ParsePageRecipe(text);
    EXPECT_TRUE(recipe) << text;
    return recipe.value_or(km::devsim::PageRecipe{});
  }
  static int32_t Pixels(int32_t units) { return static_cast<int32_t>(static_cast<int64_t>(units) * kGeomDpi / 1200); }
};

// Deskew: the scanner's corners straighten the page into the page's area (the letter area the
// window shows); the sheet lies upright at its top-left corner and looks like the same sheet fed
// upright.
TEST_F(GeometryThroughZonMain, ADeskewedPageIsUprightInThePagesArea) {
  const km::devsim::PageRecipe skewed = Recipe("skew:a5:3.5");
  AttachScanner(skewed, 0xFF);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, {{"RuvDeskew", 1}});
  const std::vector<GeomSide> sides = ScanBatch(host, 2);
  ASSERT_EQ(sides.size(), 1u);
  const GeomSide& side = sides.front();
  EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
  km::devsim::PageRecipe upright = skewed;
  upright.kind = km::devsim::PageKind::Text;
  upright.angleDegrees = 0;
  const km::devsim::Image paper = km::devsim::GeneratePage(upright, kGeomDpi, 1).image;
  const int32_t width = side.Tag(kGeomImageWidth), length = side.Tag(kGeomImageLength);
  EXPECT_EQ(width, Pixels(kGeomLetterWidth));
  EXPECT_EQ(length, Pixels(kGeomLetterLength));
  ASSERT_EQ(side.bytes.size(), static_cast<size_t>(width) * static_cast<size_t>(length));
  // Mean difference over the sheet in blocks of 4 x 4 samples: a turn back and forth blurs the
  // strokes of the print and moves their edges by a part of a pixel, which a block averages out;
  // the page two pixels off, or still slanted, differs three times as much.
  constexpr int32_t kBlock = 4;
  int64_t sum = 0, count = 0;
  for (int32_t by = 0; by + kBlock <= std::min(length, paper.height); by += kBlock)
    for (int32_t bx = 0; bx + kBlock <= std::min(width, paper.width); bx += kBlock, ++count) {
      int32_t got = 0, sheet = 0;
      for (int32_t y = by; y < by + kBlock; ++y)
        for (int32_t x = bx; x < bx + kBlock; ++x) {
          got += side.bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
          sheet += paper.Row(y)[x];
        }
      sum += std::abs(got - sheet);
    }
  ASSERT_GT(count, 0);
  const double placed = static_cast<double>(sum) / static_cast<double>(count) / (kBlock * kBlock);
  EXPECT_LT(placed, 8.0);
  EXPECT_EQ(host.Close(), 0);
}

// Without the rotation library the deskew step goes on without it: the skewed page comes as the
// scanner sent it, in the page's area, with no message box and no error.
TEST_F(GeometryThroughZonMain, WithoutTheRotationLibraryDeskewLeavesThePagesAsScanned) {
  AttachScanner(Recipe("skew:a5:3.5"), 0xFF, false);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, {{"RuvDeskew", 1}});
  km::platform::ClearMessageBoxJournal();
  const std::vector<GeomSide> sides = ScanBatch(host, 2);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_EQ(sides.front().end, ZON_ERR_ENDZONE);
  const int32_t width = sides.front().Tag(kGeomImageWidth);
  EXPECT_EQ(width, Pixels(kGeomLetterWidth));
  ASSERT_GT(width, 0);
  EXPECT_FALSE(sides.front().bytes.empty());
  EXPECT_EQ(sides.front().bytes.size() % static_cast<size_t>(width), 0u) << "whole lines";
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  EXPECT_EQ(host.Close(), 0);
}

// Automatic size on a dark backing: the page is cut to the paper the scanner measured.
TEST_F(GeometryThroughZonMain, AutomaticSizeCutsThePageToThePaper) {
  const km::devsim::PageRecipe page = Recipe("text:a5");
  AttachScanner(page, 32);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, {{"TagAutoSize", 1}});
  const std::vector<GeomSide> sides = ScanBatch(host, 2);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_NEAR(sides[0].Tag(kGeomImageWidth), Pixels(page.widthUnits), 2);
  EXPECT_NEAR(sides[0].Tag(kGeomImageLength), Pixels(page.lengthUnits), 2);
  // The data is the paper alone: as many bytes as the tags say, and no dark backing in its corners.
  const int32_t width = sides[0].Tag(kGeomImageWidth), length = sides[0].Tag(kGeomImageLength);
  ASSERT_EQ(sides[0].bytes.size(), static_cast<size_t>(width) * static_cast<size_t>(length));
  const std::vector<std::pair<int32_t, int32_t>> corners = {
      {1, 1}, {width - 2, 1}, {1, length - 2}, {width - 2, length - 2}};
  for (const auto& [x, y] : corners)
    EXPECT_GT(sides[0].bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)], 200)
        << "corner " << x << "," << y;
  EXPECT_EQ(host.Close(), 0);
}

// Crop detection (on is 2, the setting's one choice besides 0): beside a turned sheet on a dark
// backing the page is white, also where the backing lies well inside the detection's margins;
// the sheet's own pixels (its print) are kept.
TEST_F(GeometryThroughZonMain, CropDetectionWhitensTheBackingBesideTheSheet) {
  const km::devsim::PageRecipe page = Recipe("skew:a5:2");
  AttachScanner(page, 32);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, {{"CropDetect", 2}});
  const std::vector<GeomSide> sides = ScanBatch(host, 2);
  ASSERT_EQ(sides.size(), 1u);
  const GeomSide& side = sides[0];
  const int32_t width = side.Tag(kGeomImageWidth), length = side.Tag(kGeomImageLength);
  ASSERT_GT(width, 0);
  ASSERT_EQ(side.bytes.size(), static_cast<size_t>(width) * static_cast<size_t>(length));
  const km::devsim::Side scanned = km::devsim::GeneratePage(page, kGeomDpi, 1);
  auto at = [&](int32_t x, int32_t y) { return side.bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; };
  // Beside the sheet: the top-left triangle the turn leaves, and the window right of the raster.
  EXPECT_GT(at(2, 2), 200) << "the backing above the sheet's top edge";
  if (width > scanned.image.width + 4) {
    EXPECT_GT(at(scanned.image.width + 2, length / 2), 200) << "the backing right of the sheet";
  }
  // The sheet's print is kept: some dark pixels in its middle.
  int dark = 0;
  for (int32_t x = 0; x < std::min(width, scanned.image.width); ++x) dark += at(x, length / 4) < 100;
  for (int32_t y = 0; y < std::min(length, scanned.image.height); ++y) dark += at(width / 3, y) < 100;
  EXPECT_GT(dark, 0);
  EXPECT_EQ(host.Close(), 0);
}

// The width and length percentages: this model has no setting that gives them (the page's
// forward tags carry 1/1 for both), so no page through ZonMain is stretched; the stretch step is
// tested through the page chain.

}  // namespace
