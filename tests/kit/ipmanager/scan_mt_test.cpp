// Scanned pages through the image-processing components, seen through ZonMain: a bar-code page
// and a patch sheet of the simulated scanner reach the host with their codes as tags after the
// page's data; deskew and black-border removal change the pages the host gets; without the
// component server the pages pass unchanged, and a fixed step that cannot be made fails the batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "runtime/imagecontainers.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using iptest::IPInstance;
using iptest::IPPage;
using iptest::IPTestDriverC;

IPPage GeneratedPage(const char* recipe, int32_t dpi, bool bitonal) { return km::test::ScanPaper(recipe, dpi, bitonal); }

// The bytes the host gets of a page the scanner sends with photometric 1: the kit's pipeline hands
// pages over as photometric 0, complemented.
std::vector<uint8_t> AsHanded(const IPPage& page) {
  std::vector<uint8_t> bytes = page.bytes;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
  return bytes;
}

// A grey page with a dark frame of `frame` lines around a light inside with a dark block.
IPPage FramedGreyPage(int32_t frame) {
  IPPage page;
  page.width = 320;
  page.length = 240;
  page.bps = 8;
  page.photometric = 1;
  page.bytes.assign(static_cast<size_t>(page.width * page.length), 0xF0);
  for (int32_t y = 0; y < page.length; ++y)
    for (int32_t x = 0; x < page.width; ++x)
      if (y < frame || y >= page.length - frame || x < frame || x >= page.width - frame || (y > 100 && y < 120 && x > 100 && x < 200))
        page.bytes[static_cast<size_t>(y * page.width + x)] = 0x10;
  return page;
}

class IPScanTest : public km::test::TempRootTest {
 protected:
  void TearDown() override { EXPECT_EQ(km::runtime::LiveContainerCount(), 0u); }
  km::testhost::TestHost m_host;
};

TEST_F(IPScanTest, ABarcodePageReachesTheHostWithItsCodeAfterItsData) {
  km::test::InstallComponentServer(m_root);
  const IPPage page = GeneratedPage("code39:a5:KM310-42", 200, true);
  IPInstance scanner(m_host, false, [&page](IPTestDriverC& d) {
    d.pages = {page};
    d.onStart = [](IPTestDriverC& started) { started.barcodeOn.SetLong(0, 1); };
  });
  const std::vector<std::vector<uint8_t>> pages = scanner.ScanBatch();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], AsHanded(page));  // detection leaves the page as it came
  EXPECT_EQ(scanner.batchEnd, static_cast<int32_t>(static_cast<uint32_t>(ZON_ERR_NOPAGE) << 16));
  const std::vector<std::string> codes = scanner.CodeMessages();
  ASSERT_EQ(codes.size(), 7u);
  EXPECT_EQ(codes[0], "L1730=1");  // Code 39
  EXPECT_EQ(codes[1], "A1735=KM310-42");
  // An inch in and an inch down, at 200 dpi.
  for (size_t i : {2u, 3u}) {
    ASSERT_EQ(codes[i].substr(0, 6), i == 2 ? "L1731=" : "L1732=");
    EXPECT_NEAR(std::stoi(codes[i].substr(6)), 200, 4) << codes[i];
  }
  EXPECT_EQ(codes[6], "B");
}

TEST_F(IPScanTest, APatchSheetReachesTheHostAsItsPatchType) {
  km::test::InstallComponentServer(m_root);
  struct Case {
    const char* recipe;
    std::vector<std::string> codes;
  } cases[] = {
      {"patch2:a5", {"L1731=0", "L1732=0", "L1734=0", "L1733=0", "L1730=9", "A1735=PATCH2", "B"}},
      {"patcht:a5", {"L1731=0", "L1732=0", "L1734=0", "L1733=0", "L1730=11", "A1735=PATCHT", "B"}},
      {"patch1:a5", {"L1731=0", "L1732=0", "L1734=0", "L1733=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const IPPage page = GeneratedPage(c.recipe, 150, true);
    IPInstance scanner(m_host, false, [&page](IPTestDriverC& d) {
      d.pages = {page};
      d.onStart = [](IPTestDriverC& started) { started.patchOn.SetLong(0, 1); };
    });
    ASSERT_EQ(scanner.ScanBatch().size(), 1u);
    EXPECT_EQ(scanner.CodeMessages(), c.codes);
  }
}

TEST_F(IPScanTest, DeskewAndBorderRemovalChangeThePagesTheHostGets) {
  km::test::InstallComponentServer(m_root);
  const IPPage skewed = GeneratedPage("skew:a5:2.5", 100, false);
  const IPPage straight = GeneratedPage("text:a5", 100, true);
  const IPPage framed = FramedGreyPage(12);
  IPInstance scanner(m_host, false, [&](IPTestDriverC& d) {
    d.pages = {skewed, straight, framed};
    d.onStart = [](IPTestDriverC& started) {
      started.deskew.SetLong(0, 1);
      started.border.SetLong(0, 1);
    };
  });
  const std::vector<std::vector<uint8_t>> pages = scanner.ScanBatch();
  ASSERT_EQ(pages.size(), 3u) << scanner.batchEnd;
  // Turned straight within its own size.
  EXPECT_EQ(pages[0].size(), skewed.bytes.size());
  EXPECT_NE(pages[0], AsHanded(skewed));
  // A straight page without a border goes through as it was.
  EXPECT_EQ(pages[1], AsHanded(straight));
  // The frame is cut away: the host is told the smaller size.
  EXPECT_EQ(pages[2].size(), static_cast<size_t>((320 - 24) * (240 - 24)));
  const std::vector<int32_t> widths = scanner.LongsPassedOn(256);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[2], 320 - 24);
  EXPECT_EQ(scanner.LongsPassedOn(257).back(), 240 - 24);
}

TEST_F(IPScanTest, WithoutTheComponentServerPagesPassOrAFixedStepFailsTheBatch) {
  const IPPage page = GeneratedPage("code128:a5:NONE", 100, true);
  {
    IPInstance scanner(m_host, false, [&page](IPTestDriverC& d) {
      d.pages = {page};
      d.onStart = [](IPTestDriverC& started) { started.barcodeOn.SetLong(0, 1); };
    });
    const std::vector<std::vector<uint8_t>> pages = scanner.ScanBatch();
    ASSERT_EQ(pages.size(), 1u) << scanner.batchEnd;
    EXPECT_EQ(pages[0], AsHanded(page));
    EXPECT_TRUE(scanner.CodeMessages().empty());
  }
  IPInstance scanner(m_host, false, [&page](IPTestDriverC& d) {
    d.pages = {page};
    d.onStart = [](IPTestDriverC& started) { started.deskew.SetLong(0, 1); };
  });
  EXPECT_TRUE(scanner.ScanBatch().empty());
  EXPECT_EQ(scanner.batchEnd, static_cast<int32_t>(static_cast<uint32_t>(-4614) << 16));
}

}  // namespace
