// Spread-size sheets through ZonMain, as a host scans a batch of the simulated scanner with the
// driver's scan thread and the model's filter thread running: with TagSpreadSize on, a duplex
// sheet of two generated sides reaches the host as one page, the back right of the front, pixel
// for pixel as the scanner sent each side; the next start page finds the feeder empty. A page to
// be turned (RuvScanOrientation 2) is the joined sides turned once. A small sheet at 150 dpi whose
// lines are of an odd byte count keeps the suite cheap and shows the unpadded lines read whole.
//
// The steps themselves (the filter paths, the turn of the joined page, the join's edge cases, the
// filter pass's inputs) are tested one by one in flow_tests/flow_spread_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kSpreadImageWidth = 0x100;
constexpr uint16_t kSpreadImageLength = 0x101;
constexpr uint16_t kSpreadBitsPerSample = 0x102;
constexpr uint16_t kSpreadPhotometric = 0x106;
constexpr uint16_t kSpreadSamplesPerPixel = 0x115;
constexpr uint16_t kSpreadXResolution = 0x11A;
constexpr uint16_t kSpreadYResolution = 0x11B;
constexpr int32_t kSpreadDpi = 150;
constexpr uint32_t kSpreadUnits = 1200;  // the MODE SELECT unit the driver sets
constexpr uint16_t kSpreadPageSizeTag = 0x50E;
// A small page whose lines at kSpreadDpi are of an odd byte count (755 grey pixels).
constexpr const char* kSpreadPageSize = "B6 (JIS) - 128 x 182 mm";

// A grey page: its bytes, width and length.
struct SpreadPage {
  std::vector<uint8_t> bytes;
  int32_t width = 0;
  int32_t length = 0;
};

class SpreadThroughZonMain : public lifetest::DriverLife {
 protected:
  // A duplex scanner on Still Image with one sheet whose sides are the two recipes, the pages at
  // the left edge; the driver's connection.
  void AttachSheet(const char* front, const char* back) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.duplex = true;
    config.dpi = kSpreadDpi;
    config.centred = false;
    m_recipes = {*km::devsim::ParsePageRecipe(front), *km::devsim::ParsePageRecipe(back)};
    config.generated = m_recipes;
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  // Opens and starts a driver of a model that offers the spread size, switches it on, and asks
  // for grey pages at kSpreadDpi with the named settings.
  static void StartSpreadDriver(lifetest::HostInstance& host, const std::vector<std::pair<const char*, int32_t>>& set) {
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    DriverPrivateData* pM = host.Driver().SettingsRecord();
    pM->m_abTransferFeatures[1] = pM->m_bSpreadSize = 1;
    SDKTagBaseC* spread = host.Driver().FindTagByName("TagSpreadSize");
    ASSERT_NE(spread, nullptr);
    spread->SetLong(0, 1);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kSpreadSamplesPerPixel, 1), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kSpreadBitsPerSample, 8), 0);
    for (uint16_t tag : {kSpreadXResolution, kSpreadYResolution}) {
      int32_t dpi[2] = {kSpreadDpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
    const char* size = kSpreadPageSize;
    ASSERT_EQ(host.Send(ZON_TAG_SET_ASCII, kSpreadPageSizeTag, reinterpret_cast<uintptr_t>(size)), 0);
    for (const auto& [name, value] : set) {
      SDKTagBaseC* tag = host.Driver().FindTagByName(name);
      ASSERT_NE(tag, nullptr) << name;
      tag->SetLong(0, value);
    }
  }

  // Side n (0 front, 1 back) as the scanner sends it through its last window, white 255.
  SpreadPage SideThroughWindow(uint8_t side) const {
    SpreadPage page;
    const auto window = lifetest::LastSetWindow(side);
    EXPECT_TRUE(window);
    if (!window) return page;
    const km::devsim::Side generated = km::devsim::GeneratePage(m_recipes[side], kSpreadDpi, side + 1u);
    page.bytes = km::devsim::RenderSide(generated.image, {0, 0}, *window, kSpreadUnits, 0xFF,
                                        km::devsim::ToneTables::ForWindow(*window))
                     .bytes;
    page.width = window->PixelsPerLine(kSpreadUnits);
    page.length = window->Lines(kSpreadUnits);
    return page;
  }

  // The two sides side by side, the back right of the front; below a shorter side, white.
  static SpreadPage Joined(const SpreadPage& front, const SpreadPage& back) {
    SpreadPage joined;
    joined.width = front.width + back.width;
    joined.length = std::max(front.length, back.length);
    joined.bytes.assign(static_cast<size_t>(joined.width) * static_cast<size_t>(joined.length), 0xFF);
    for (int32_t y = 0; y < joined.length; ++y) {
      uint8_t* row = joined.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(joined.width);
      if (y < front.length)
        std::copy_n(front.bytes.begin() + static_cast<ptrdiff_t>(y) * front.width, front.width, row);
      if (y < back.length)
        std::copy_n(back.bytes.begin() + static_cast<ptrdiff_t>(y) * back.width, back.width, row + front.width);
    }
    return joined;
  }

  static bool HasInk(const SpreadPage& page) {
    return std::any_of(page.bytes.begin(), page.bytes.end(), [](uint8_t b) { return b < 0x80; });
  }

  // The page turned a quarter clockwise: its left edge on top.
  static SpreadPage TurnedClockwise(const SpreadPage& page) {
    SpreadPage turned;
    turned.width = page.length;
    turned.length = page.width;
    turned.bytes.resize(page.bytes.size());
    for (int32_t y = 0; y < turned.length; ++y)
      for (int32_t x = 0; x < turned.width; ++x)
        turned.bytes[static_cast<size_t>(y) * static_cast<size_t>(turned.width) + static_cast<size_t>(x)] =
            page.bytes[static_cast<size_t>(page.length - 1 - x) * static_cast<size_t>(page.width) +
                       static_cast<size_t>(y)];
    return turned;
  }

  // The batch's pages as the host takes them, grey in WhiteIsZero turned to white 255.
  static std::vector<lifetest::HostSide> ScanSpreadBatch(lifetest::HostInstance& host, int32_t* pStartPageEnd) {
    std::vector<lifetest::HostSide> pages = lifetest::ScanHostBatch(host, 3, pStartPageEnd);
    for (lifetest::HostSide& page : pages)
      if (page.Tag(kSpreadPhotometric) == 0)
        for (uint8_t& b : page.bytes) b = static_cast<uint8_t>(~b);
    return pages;
  }

  std::vector<km::devsim::PageRecipe> m_recipes;
};

TEST_F(SpreadThroughZonMain, ADuplexSheetIsOnePageBackRightOfFront) {
  AttachSheet("text:a5", "colour:a5");
  lifetest::HostInstance host(m_host);
  StartSpreadDriver(host, {{"RuvScanOrientation", 1}});
  int32_t startPageEnd = 0;
  const std::vector<lifetest::HostSide> pages = ScanSpreadBatch(host, &startPageEnd);
  EXPECT_EQ(startPageEnd, ZON_ERR_NOPAGE) << "the start page after the sheet";
  ASSERT_EQ(pages.size(), 1u) << "one page for the sheet";
  const lifetest::HostSide& page = pages.front();
  EXPECT_EQ(page.end, ZON_ERR_ENDZONE);
  const SpreadPage front = SideThroughWindow(0);
  EXPECT_EQ(front.width, 755) << "the window is not the small page at its resolution";
  const SpreadPage expected = Joined(front, SideThroughWindow(1));
  EXPECT_EQ(page.Tag(kSpreadImageWidth), expected.width);
  EXPECT_EQ(page.Tag(kSpreadImageLength), expected.length);
  EXPECT_TRUE(HasInk(expected)) << "the sides show nothing of the sheet";
  ASSERT_EQ(page.bytes.size(), expected.bytes.size());
  EXPECT_TRUE(page.bytes == expected.bytes) << "the page is not the two sides joined";
  EXPECT_EQ(host.Close(), 0);
}

// A page to be turned: each side comes as the scanner sent it, and the joined page is turned once,
// a quarter clockwise, the front on top.
TEST_F(SpreadThroughZonMain, OrientationTwoTurnsTheJoinedPageOnce) {
  AttachSheet("text:a5", "colour:a5");
  lifetest::HostInstance host(m_host);
  StartSpreadDriver(host, {{"RuvScanOrientation", 2}});
  const std::vector<lifetest::HostSide> pages = ScanSpreadBatch(host, nullptr);
  ASSERT_EQ(pages.size(), 1u) << "one page for the sheet";
  const lifetest::HostSide& page = pages.front();
  EXPECT_EQ(page.end, ZON_ERR_ENDZONE);
  const SpreadPage expected = TurnedClockwise(Joined(SideThroughWindow(0), SideThroughWindow(1)));
  EXPECT_EQ(page.Tag(kSpreadImageWidth), expected.width);
  EXPECT_EQ(page.Tag(kSpreadImageLength), expected.length);
  EXPECT_TRUE(HasInk(expected)) << "the sides show nothing of the sheet";
  ASSERT_EQ(page.bytes.size(), expected.bytes.size());
  EXPECT_TRUE(page.bytes == expected.bytes) << "the page is not the joined sides turned";
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace
