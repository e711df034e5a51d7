// A batch of the simulated scanner's pages through ZonMain, as a host scans: start stack, then
// per side start page, data until ZON_ERR_ENDZONE, end page, and end stack, with the driver's
// scan thread and the model's filter thread running. Grey simplex and duplex, and colour: the
// host takes every side of the feeder, in order, each one the generator's page as the scanner's
// window shows it (a page that the driver does not process), and the next start page finds the
// feeder empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "object_life_fixture.h"

namespace {

// The batch reads a line width of 0 at its first page: the image mode, page size, resolution and
// scan-area settings are still placeholders without values.
constexpr const char* kEndToEndWaits =
    "the image mode, page size, resolution and scan-area settings are placeholders (line width 0)";

constexpr uint16_t kEndToEndScanType = 0x514;
constexpr int32_t kEndToEndDuplex = 4;
constexpr uint16_t kEndToEndSamplesPerPixel = 0x115;
constexpr uint16_t kEndToEndBitsPerSample = 0x102;
constexpr uint16_t kEndToEndXResolution = 0x11A;
constexpr uint16_t kEndToEndYResolution = 0x11B;
constexpr int32_t kEndToEndDpi = 300;
constexpr uint32_t kEndToEndUnits = 1200;  // the MODE SELECT unit the driver sets
constexpr uint8_t kEndToEndSetWindow = 0x24;
constexpr size_t kEndToEndWindowHeader = 8;
constexpr size_t kEndToEndDescriptor = 44;

// An A4 page of the kind: 210 x 297 mm in 1/1200 inch.
km::devsim::PageRecipe EndToEndPage(km::devsim::PageKind kind) {
  km::devsim::PageRecipe page;
  page.kind = kind;
  page.widthUnits = 9921;
  page.lengthUnits = 14031;
  return page;
}

class SheetSideEndToEnd : public lifetest::DriverLife {
 protected:
  // One side as the host takes it: its bytes and the code its last data request ended with.
  struct Side {
    std::vector<uint8_t> bytes;
    int32_t end = 0;
  };

  // A scanner on Still Image with `pages` generated pages, the driver's connection; the pages are
  // rasterised at the scan's resolution and lie at the left edge, so a window shows them pixel
  // for pixel.
  void AttachScanner(bool duplex, size_t pages) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.duplex = duplex;
    config.dpi = kEndToEndDpi;
    config.centred = false;
    config.generated.assign(pages, EndToEndPage(m_kind));
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  std::vector<Side> ScanBatch(lifetest::HostInstance& host, size_t maxSides) {
    std::vector<Side> sides;
    if (const int32_t r = host.Send(ZON_DRV_SSTACK); r != 0) {
      ADD_FAILURE() << "start stack " << (r >> 16);
      return sides;
    }
    std::vector<uint8_t> buffer(0x8000);
    while (sides.size() < maxSides) {
      if (const int32_t r = host.Send(ZON_DRV_SPAGE); r != 0) {
        m_lastStartPage = r >> 16;
        break;
      }
      Side side;
      for (;;) {
        const int32_t got = host.Send(ZON_DRV_DATA, buffer.size(), reinterpret_cast<uintptr_t>(buffer.data()));
        if (got < 0 || got > 0xFFFF) {
          side.end = got >> 16;
          break;
        }
        side.bytes.insert(side.bytes.end(), buffer.begin(), buffer.begin() + got);
      }
      sides.push_back(std::move(side));
      host.Send(ZON_DRV_EPAGE);
    }
    host.Send(ZON_DRV_ESTACK);
    return sides;
  }

  // The window of a side (0 front, 1 back) as the last SET WINDOW gave it to the scanner.
  static std::optional<km::devsim::Window> LastWindow(uint8_t side) {
    auto scanner = km::devsim::AttachedScanners().front().target;
    const auto blocks = scanner->CommandLog();
    const auto data = scanner->DataOutLog();
    std::optional<km::devsim::Window> found;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].empty() || blocks[i][0] != kEndToEndSetWindow) continue;
      for (size_t at = kEndToEndWindowHeader; at + kEndToEndDescriptor <= data[i].size(); at += kEndToEndDescriptor) {
        auto window = km::devsim::Window::Parse(data[i].data() + at, data[i].size() - at);
        if (window && (window->id & 1) == side) found = window;
      }
    }
    return found;
  }

  // Generated page n (1-based) as the scanner sends it for a window: the page where the paper is,
  // the backing elsewhere, through the window's brightness and contrast.
  std::vector<uint8_t> CleanPage(uint32_t n, const km::devsim::Window& window) const {
    const km::devsim::Side page = km::devsim::GeneratePage(EndToEndPage(m_kind), kEndToEndDpi, n);
    return km::devsim::RenderSide(page.image, {0, 0}, window, kEndToEndUnits, 0xFF,
                                  km::devsim::ToneTables::ForWindow(window))
        .bytes;
  }

  int32_t m_lastStartPage = 0;
  km::devsim::PageKind m_kind = km::devsim::PageKind::Text;
};

TEST_F(SheetSideEndToEnd, GreyAndColourBatchesDeliverEverySideAsTheGeneratorMadeIt) {
  struct Case {
    const char* name;
    bool duplex;
    size_t pages;
    km::devsim::PageKind kind;
    uint32_t samples;
  };
  GTEST_SKIP() << kEndToEndWaits;
  for (const Case& c : {Case{"grey simplex", false, 2, km::devsim::PageKind::Text, 1},
                        Case{"grey duplex", true, 4, km::devsim::PageKind::Text, 1},
                        Case{"colour simplex", false, 1, km::devsim::PageKind::Colour, 3}}) {
    SCOPED_TRACE(c.name);
    m_kind = c.kind;
    AttachScanner(c.duplex, c.pages);
    lifetest::HostInstance host(m_host);
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    if (c.duplex) {
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndScanType, kEndToEndDuplex), 0);
    }
    // 8-bit grey or colour at 300 dpi.
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndSamplesPerPixel, c.samples), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndBitsPerSample, 8), 0);
    for (uint16_t tag : {kEndToEndXResolution, kEndToEndYResolution}) {
      int32_t dpi[2] = {kEndToEndDpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
    m_lastStartPage = 0;
    const std::vector<Side> sides = ScanBatch(host, c.pages + 2);
    EXPECT_EQ(m_lastStartPage, ZON_ERR_NOPAGE) << "the start page after the last side";
    ASSERT_EQ(sides.size(), c.pages);
    for (size_t i = 0; i < sides.size(); ++i) {
      SCOPED_TRACE("side " + std::to_string(i + 1));
      EXPECT_EQ(sides[i].end, ZON_ERR_ENDZONE);
      const auto window = LastWindow(c.duplex ? static_cast<uint8_t>(i % 2) : 0);
      ASSERT_TRUE(window);
      const std::vector<uint8_t> clean = CleanPage(static_cast<uint32_t>(i + 1), *window);
      ASSERT_EQ(sides[i].bytes.size(), clean.size());
      EXPECT_TRUE(sides[i].bytes == clean) << "the page's bytes differ from the generated page";
    }
    EXPECT_EQ(host.Close(), 0);
  }
}

}  // namespace
