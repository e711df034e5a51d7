// Scanning a folder of image files: each file is a page, and the image data is the file
// resampled to the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "devsim/PageLoader.h"
#include "devsim/Target.h"
#include "support/DevsimTest.h"
#include "testsupport/TempRoot.h"

namespace km::devsim::test {
namespace {

// Writes three image files of different formats into a temporary folder, points the simulated
// scanner at it and checks how the files become sheets. The main test scans them in name order and
// compares the data with a reference resampling of the images kept in memory. The others cover a
// host path, duplex pairing, a broken file and a missing folder; the last two give warnings and
// still leave a usable target.
struct FolderPage {
  Image image;
  const char* name;
  uint16_t resolution;  // window resolution
  uint8_t composition;
};

class FolderScan : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    folder = m_root.Host("C:\\Scans\\Batch1");
    std::filesystem::create_directories(folder);
    pages = {
        {Pattern(40, 30, 1, 100, 1), "page1.png", 75, 2},
        {Pattern(36, 48, 3, 120, 2), "page2.tif", 90, 5},
        {Pattern(50, 40, 1, 100, 3), "page3.pnm", 100, 2},
    };
    WritePng(pages[0].image, folder + "/" + pages[0].name);  // no resolution: the config's
    WriteTiff(pages[1].image, folder + "/" + pages[1].name);
    ASSERT_TRUE(SavePnm(pages[2].image, folder + "/" + pages[2].name));
    // Must not be counted as a page: the tests expect three sheets from this folder.
    km::test::WriteHostFile(folder + "/notes.txt", "not a page");
  }
  std::string folder;
  std::vector<FolderPage> pages;
};

TEST_F(FolderScan, ThreeFilesGiveThreePagesResampledToTheWindow) {
  SimConfig c;
  c.pagesFolder = "C:\\Scans\\Batch1";
  // Matches the 100 dpi of the first image, whose file records no resolution. Another value would
  // change its paper size and spoil the comparison.
  c.dpi = 100;
  Km310 target(c);
  EXPECT_EQ(target.SheetsInFeeder(), 3u);
  for (const FolderPage& page : pages) {
    SCOPED_TRACE(page.name);
    Side side;
    side.image = page.image;
    Window w = WindowOverPaper(side, page.resolution, page.composition,
                               page.composition == 5 ? 24 : 8);
    ASSERT_TRUE(SetWindow(target, w).Good());
    ASSERT_TRUE(Scan(target, {0}).Good());
    const Bytes got = ReadSide(target, 1000);
    const Image expected = ReferenceResample(page.image, CentredLeft(side.WidthUnits()), w, 0xFF);
    ASSERT_EQ(got.size(), expected.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected.pixels[i]));
    // Rounding may differ from the reference by one level in a sample, no more.
    EXPECT_LE(worst, 1);
  }
  EXPECT_EQ(Scan(target, {0}).Code(), sense::kNoPaper);
  EXPECT_TRUE(target.Warnings().empty());
}

TEST_F(FolderScan, HostFolderGivenByTheHost) {
  SimConfig c;
  c.pagesHostFolder = folder;
  c.dpi = 40;
  Km310 target(c);
  EXPECT_EQ(target.SheetsInFeeder(), 3u);
}

TEST_F(FolderScan, DuplexPairsFilesIntoSheets) {
  SimConfig c;
  c.pagesFolder = "C:\\Scans\\Batch1";
  c.duplex = true;
  Km310 target(c);
  // Three files make two sheets, the second with a page on its front alone.
  EXPECT_EQ(target.SheetsInFeeder(), 2u);
}

TEST_F(FolderScan, UnreadableFileIsFedAsABlankSideWithAWarning) {
  // The name sorts before page1.png, so the broken file is the first sheet fed.
  km::test::WriteHostFile(folder + "/page0.png", "\x89PNG broken");
  SimConfig c;
  c.pagesFolder = "C:\\Scans\\Batch1";
  Km310 target(c);
  Window w;
  w.xResolution = w.yResolution = 50;
  w.width = w.length = 600;
  // The blank side is taken as 10200 units wide, which is 8.5 inches.
  w.x = CentredLeft(10200);
  ASSERT_TRUE(SetWindow(target, w).Good());
  ASSERT_TRUE(Scan(target, {0}).Good());
  // 600 units are half an inch, so 25 x 25 pixels at 50 dpi, all white.
  EXPECT_EQ(ReadSide(target, 1000), Bytes(25 * 25, 0xFF));
  ASSERT_EQ(target.Warnings().size(), 1u);
  EXPECT_NE(target.Warnings()[0].find("PNG"), std::string::npos);
}

TEST_F(FolderScan, MissingFolderGivesAnEmptyFeederAndAWarning) {
  SimConfig c;
  c.pagesFolder = "C:\\Scans\\Nowhere";
  Km310 target(c);
  EXPECT_EQ(target.SheetsInFeeder(), 0u);
  EXPECT_EQ(target.Warnings().size(), 1u);
}

}  // namespace
}  // namespace km::devsim::test
