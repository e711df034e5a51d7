// JPEG pages and punch holes through ZonMain, as a host scans a batch of the simulated scanner.
// The model offers the host no compressed pages (its definitions give Compression the one choice
// 1), so JPEG reaches the driver only as the scanner's compressed transfer (TransferMode 1, a
// setting the model does not offer and the test offers as a model with it would): the scanner's
// restart-coded stream, its last band of 32 lines running past the page, gains its APP0, is
// ended at the page's last line and decoded, runs through the page work (a quarter turn) and
// reaches the host as the generated page through the window, within the coding's loss. A page
// with punch holes loses them when TagDeleteHole is on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "devsim/Target.h"
#include "driver/filter/PageTags.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "settings_pagesize_turned.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kJpegBatchSamplesPerPixel = 0x115;
constexpr uint16_t kJpegBatchBitsPerSample = 0x102;
constexpr uint16_t kJpegBatchImageWidth = 0x100;
constexpr uint16_t kJpegBatchImageLength = 0x101;
constexpr uint16_t kJpegBatchXResolution = 0x11A;
constexpr uint16_t kJpegBatchYResolution = 0x11B;
constexpr uint16_t kJpegBatchPhotometric = 0x106;
constexpr uint16_t kJpegBatchTransferMode = 0x075A;
constexpr uint16_t kJpegBatchPageSize = 0x050E;
constexpr uint32_t kJpegBatchUnits = 1200;  // the MODE SELECT unit the driver sets
constexpr int32_t kJpegBatchDpi = 150;

// Millimetres in pixels of the scan.
constexpr int32_t JpegBatchPixels(int32_t mm) { return mm * kJpegBatchDpi * 10 / 254; }

// An A5 page of the kind (148 x 210 mm, in 1/1200 inch).
km::devsim::PageRecipe JpegBatchPage(km::devsim::PageKind kind) {
  km::devsim::PageRecipe page;
  page.kind = kind;
  page.widthUnits = 148 * 12000 / 254;
  page.lengthUnits = 210 * 12000 / 254;
  return page;
}

class ImagingJpegBatch : public lifetest::DriverLife {
 protected:
  using JpegSide = lifetest::HostSide;

  // A scanner on Still Image with one generated page at the left edge (or centred in the
  // feeder), the driver's connection, and the maker's libraries that JPEG pages and their page
  // work load.
  void AttachJpegScanner(km::devsim::PageKind kind, uint16_t restartInterval, size_t pages = 1,
                         bool bCentred = false) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    for (const char* module : {"ruvip.so", "ruvjpgdc.so", "ImgWork.so", "ImgSpin.so"})
      km::test::InstallMakerModule(m_root, module);
    km::devsim::SimConfig config = Usb();
    config.dpi = kJpegBatchDpi;
    config.centred = bCentred;
    config.jpegRestartInterval = restartInterval;
    config.generated.assign(pages, JpegBatchPage(kind));
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  // Opens and starts a driver for grey JPEG pages at 150 dpi.
  static void StartJpegDriver(lifetest::HostInstance& host) {
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kJpegBatchSamplesPerPixel, 1), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kJpegBatchBitsPerSample, 8), 0);
    for (uint16_t tag : {kJpegBatchXResolution, kJpegBatchYResolution}) {
      int32_t dpi[2] = {kJpegBatchDpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, TAG_COMPRESSION, 6), 0);
  }

  // Every side's bytes as the host takes them, with the long tags forwarded for it; each ends
  // where its page ends.
  static std::vector<JpegSide> ScanJpegBatch(lifetest::HostInstance& host, size_t maxSides) {
    std::vector<JpegSide> sides = lifetest::ScanHostBatch(host, maxSides);
    for (const JpegSide& side : sides) EXPECT_EQ(side.end, ZON_ERR_ENDZONE) << "the side's end";
    return sides;
  }

  // One page of the kind scanned with the settings on, in a JPEG transfer or not, through a
  // window of the paper's own size (A5), the sheet centred in the feeder as the window is: the
  // page is the paper, edge to edge. Its sides.
  std::vector<JpegSide> ScanOnePage(km::devsim::PageKind kind, uint16_t restartInterval, bool bJpegTransfer,
                                    std::initializer_list<const char*> settings) {
    AttachJpegScanner(kind, restartInterval, 1, true);
    lifetest::HostInstance host(m_host);
    StartJpegDriver(host);
    static constexpr char kA5[] = "A5 - 148 x 210 mm";
    EXPECT_EQ(host.Send(ZON_TAG_SET_ASCII, kJpegBatchPageSize, reinterpret_cast<uintptr_t>(kA5)), 0);
    if (bJpegTransfer) {
      // Offered, as by a model whose scanner has the compressed transfer, and asked for.
      host.Driver().SettingsRecord()->m_abTransferFeatures[2] = 1;
      EXPECT_EQ(host.Send(ZON_TAG_SET_LONG, kJpegBatchTransferMode, 1), 0);
    }
    for (const char* setting : settings) {
      auto* tag = host.Driver().FindTagByName(setting);
      EXPECT_NE(tag, nullptr) << setting;
      if (tag) tag->SetLong(0, 1);
    }
    std::vector<JpegSide> sides = ScanJpegBatch(host, 2);
    EXPECT_EQ(host.Close(), 0);
    return sides;
  }

};

// Mean absolute difference of two pages of the same size.
int32_t JpegBatchMeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  int64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return static_cast<int32_t>(sum / static_cast<int64_t>(a.size()));
}

// A grey page of width x length turned a quarter clockwise, as the rotation turns a front.
std::vector<uint8_t> JpegBatchQuarterTurn(const std::vector<uint8_t>& page, int32_t width, int32_t length) {
  std::vector<uint8_t> turned(page.size());
  for (int32_t y = 0; y < length; ++y)
    for (int32_t x = 0; x < width; ++x)
      turned[static_cast<size_t>(x) * static_cast<size_t>(length) + static_cast<size_t>(length - 1 - y)] =
          page[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  return turned;
}

// Two restart-coded pages, one driver: the first as it is, the second turned a quarter. Each
// reaches the host as the generated page through the window, within the coding's loss.
TEST_F(ImagingJpegBatch, JpegTransferGivesTheUncompressedPage) {
  AttachJpegScanner(km::devsim::PageKind::Text, 13, 2);
  lifetest::HostInstance host(m_host);
  StartJpegDriver(host);
  host.Driver().SettingsRecord()->m_abTransferFeatures[2] = 1;
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kJpegBatchTransferMode, 1), 0);
  for (uint32_t page : {1u, 2u}) {
    const bool turned = page == 2;
    SCOPED_TRACE(turned ? "turned a quarter" : "as it is");
    if (turned) {
      // A page whose turned form fits the scanner's width.
      const char a5[] = "A5 - 148 x 210 mm";
      ASSERT_EQ(host.Send(ZON_TAG_SET_ASCII, kJpegBatchPageSize, reinterpret_cast<uintptr_t>(a5)), 0);
      km::test::TurnSelectedPageSize(host.Driver());
    }
    const std::vector<JpegSide> coded = ScanJpegBatch(host, 1);
    const std::optional<km::devsim::Window> window = lifetest::LastSetWindow(0);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->compression, 0x80) << "the scanner was asked for JPEG";
    ASSERT_EQ(coded.size(), 1u);
    const JpegSide& side = coded.front();
    const int32_t width = window->PixelsPerLine(kJpegBatchUnits);
    const int32_t length = window->Lines(kJpegBatchUnits);
    EXPECT_EQ(side.Tag(kJpegBatchImageWidth), turned ? length : width);
    EXPECT_EQ(side.Tag(kJpegBatchImageLength), turned ? width : length);
    EXPECT_EQ(side.Tag(TAG_COMPRESSION), 1);
    // The window's samples as the scanner reads them, before it codes them.
    km::devsim::Window plain = *window;
    plain.compression = 0;
    const km::devsim::Side paper = km::devsim::GeneratePage(JpegBatchPage(km::devsim::PageKind::Text), kJpegBatchDpi, page);
    std::vector<uint8_t> expected =
        km::devsim::RenderSide(paper.image, {0, 0}, plain, kJpegBatchUnits, 0xFF, km::devsim::ToneTables::ForWindow(plain))
            .bytes;
    if (turned) expected = JpegBatchQuarterTurn(expected, width, length);
    if (side.Tag(kJpegBatchPhotometric) == 0)
      for (uint8_t& b : expected) b = static_cast<uint8_t>(~b);  // WhiteIsZero
    ASSERT_EQ(side.bytes.size(), expected.size());
    EXPECT_NE(side.bytes, expected) << "coded with loss";
    EXPECT_LE(JpegBatchMeanDifference(side.bytes, expected), 3);
  }
  EXPECT_EQ(host.Close(), 0);
}

// Two holes 80 mm apart, 6 mm across, 12 mm from the paper's left edge, the paper filling the
// window: their centres against the paper 6 mm to their left, on a grey page of the JPEG transfer
// and on a plain one. The holes go through the paper, so the punch-hole pass finds them on the
// page's back, 12 mm from its right edge as the sheet turned over shows them, and the page loses
// them.
TEST_F(ImagingJpegBatch, HolesPageLosesItsHoles) {
  auto holeContrast = [&](const std::vector<JpegSide>& sides) -> int32_t {
    if (sides.size() != 1) return -1;
    const int32_t width = sides.front().Tag(kJpegBatchImageWidth);
    if (width <= 0 || sides.front().bytes.size() < static_cast<size_t>(width) * static_cast<size_t>(JpegBatchPixels(150)))
      return -1;
    const auto at = [&](int32_t x, int32_t y) {
      return static_cast<int32_t>(sides.front().bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    };
    int32_t worst = 0;
    for (int32_t dy : {-40, 40}) {
      const int32_t cx = JpegBatchPixels(12);
      const int32_t cy = JpegBatchPixels(105 + dy);
      int32_t hole = 0, paper = 0;
      for (int32_t y = cy - 3; y <= cy + 3; ++y)
        for (int32_t x = -3; x <= 3; ++x) {
          hole += at(cx + x, y);
          paper += at(cx - JpegBatchPixels(6) + x, y);
        }
      worst = std::max(worst, std::abs(hole - paper) / 49);
    }
    return worst;
  };
  for (bool bJpegTransfer : {true, false}) {
    SCOPED_TRACE(bJpegTransfer ? "JPEG transfer" : "plain grey");
    const uint16_t restart = bJpegTransfer ? 13 : 0;
    const int32_t kept = holeContrast(ScanOnePage(km::devsim::PageKind::Holes, restart, bJpegTransfer, {}));
    const int32_t cleaned =
        holeContrast(ScanOnePage(km::devsim::PageKind::Holes, restart, bJpegTransfer, {"TagDeleteHole"}));

    EXPECT_GT(kept, 40) << "the holes show without TagDeleteHole";
    EXPECT_GE(cleaned, 0);
    EXPECT_LT(cleaned, 12) << "the holes are gone";
  }
}

}  // namespace
