// Edge emphasis on scanned pages: the scan-mode command carries the level to the scanner, which
// sharpens or softens the page itself; the driver's software edge step stays aside on this
// model, so each page arrives as the scanner made it at that level.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "devsim/EdgeEmphasis.h"
#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kEdgeBatchSwitch = 0x1415;
constexpr uint16_t kEdgeBatchLevel = 0x1416;
constexpr uint16_t kEdgeBatchPhotometric = 0x106;
constexpr int32_t kEdgeBatchDpi = 150;
constexpr uint32_t kEdgeBatchUnits = 1200;  // the MODE SELECT unit the driver sets

// A text page of A6 (105 x 148 mm in 1/1200 inch).
km::devsim::PageRecipe EdgeBatchPage() {
  km::devsim::PageRecipe page;
  page.kind = km::devsim::PageKind::Text;
  page.widthUnits = 4961;
  page.lengthUnits = 6992;
  return page;
}

// The sum of the steps between neighbours along the lines: it grows as edges sharpen.
int64_t EdgeBatchSteps(const std::vector<uint8_t>& page, int32_t width) {
  int64_t steps = 0;
  for (size_t i = 1; i < page.size(); ++i)
    if (i % static_cast<size_t>(width) != 0) steps += std::abs(page[i] - page[i - 1]);
  return steps;
}

class EdgeEmphasisBatch : public lifetest::DriverLife {
 protected:
  // A scanner with generated sheets rasterised at the scan's resolution at the left edge, so
  // that a window shows them pixel for pixel.
  void AttachScanner(size_t sheets) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = kEdgeBatchDpi;
    config.centred = false;
    config.generated.assign(sheets, EdgeBatchPage());
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
    // The driver's log is not read here, and writing it costs more than the pages.
    Option("WriteLog", "0");
  }
  // A generated sheet as the scanner sends it for the window at an edge level (0: as read), in
  // the photometric interpretation of the side.
  static std::vector<uint8_t> ScannerPage(const km::devsim::Window& window, uint8_t level, int32_t photometric,
                                          uint32_t sheet) {
    const km::devsim::Side page = km::devsim::GeneratePage(EdgeBatchPage(), kEdgeBatchDpi, sheet);
    std::vector<uint8_t> bytes = km::devsim::RenderSide(page.image, {0, 0}, window, kEdgeBatchUnits, 0xFF,
                                                        km::devsim::ToneTables::ForWindow(window), 0, level)
                                     .bytes;
    if (photometric == 0)
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);  // WhiteIsZero
    return bytes;
  }
};

TEST_F(EdgeEmphasisBatch, TheScannerSharpensOrSoftensAtTheLevelSet) {
  const struct {
    const char* name;
    int32_t lSwitch;  // -1: the driver's defaults
    int32_t lLevel;
    uint8_t scannerLevel;  // what the scanner works with
    int sharper;           // the page's edges against the page as read: +1 sharper, -1 softer
  } cases[] = {
      {"defaults", -1, 0, 3, 0},
      {"level 5", 1, 5, 5, +1},
      {"level 1", 1, 1, 1, -1},
      {"off, level 5 kept", 0, 5, 3, 0},
  };
  constexpr size_t kSheets = std::size(cases);
  AttachScanner(kSheets);
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, kEdgeBatchDpi);
  // One sheet per batch: the level is the scan mode's, set at each batch's start.
  uint32_t sheet = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++sheet;
    if (c.lSwitch >= 0) {
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEdgeBatchSwitch, 1), 0);
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEdgeBatchLevel, static_cast<uint32_t>(c.lLevel)), 0);
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEdgeBatchSwitch, static_cast<uint32_t>(c.lSwitch)), 0);
    }
    const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 1);
    ASSERT_EQ(sides.size(), 1u);
    const auto window = lifetest::LastSetWindow(0);
    ASSERT_TRUE(window);
    const int32_t photometric = sides[0].Tag(kEdgeBatchPhotometric);
    const std::vector<uint8_t> expected = ScannerPage(*window, c.scannerLevel, photometric, sheet);
    ASSERT_EQ(sides[0].bytes.size(), expected.size());
    EXPECT_TRUE(sides[0].bytes == expected) << "the page is not the scanner's at level " << int{c.scannerLevel};
    const int32_t width = window->PixelsPerLine(kEdgeBatchUnits);
    const int64_t steps = EdgeBatchSteps(sides[0].bytes, width);
    const int64_t asRead = EdgeBatchSteps(ScannerPage(*window, 0, photometric, sheet), width);
    EXPECT_EQ((steps > asRead) - (steps < asRead), c.sharper) << steps << " steps, " << asRead << " as read";
  }
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace
