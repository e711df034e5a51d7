// The custom tone curves on their way to the simulated scanner: a host switches them on through
// ZonMain, the batch sends each side's tables (SEND(10), data type 3) before its page, and the
// page the host takes shows the curve.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Registry.h"
#include "devsim/Target.h"
#include "driver/settings/GammaTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kGammaBatchGamma = 0x50F;
constexpr uint16_t kGammaBatchScanType = 0x514;
constexpr uint16_t kGammaBatchSamplesPerPixel = 0x115;
constexpr uint16_t kGammaBatchBitsPerSample = 0x102;
constexpr uint16_t kGammaBatchPhotometric = 0x106;
constexpr int32_t kGammaBatchDpi = 100;
constexpr int32_t kGammaBatchScanDpi = 150;
constexpr int32_t kGammaBatchDuplex = 4;

// One gamma table the scanner received: its transfer identification and its 256 levels.
struct SentTable {
  uint16_t wId;
  std::vector<uint8_t> levels;
};

// The curve of factor f, as the scanner should receive it.
std::vector<uint8_t> CurveOf(double dFactor) {
  std::vector<uint8_t> curve(256);
  for (int32_t i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = static_cast<uint8_t>(GammaCurveLevel(i, dFactor));
  return curve;
}

class GammaBatchTest : public lifetest::DriverLife {
 protected:
  // A scanner on Still Image feeding `pages` generated A6 pages of the kind (pairs of them as the
  // sides of a sheet when duplex), the driver's connection and the maker's libraries of the page
  // work.
  void AttachGammaScanner(km::devsim::PageKind kind, size_t pages, bool bDuplex) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    for (const char* module : {"ruvip.so", "ImgWork.so", "ImgSpin.so"}) km::test::InstallMakerModule(m_root, module);
    km::devsim::SimConfig config = Usb();
    config.dpi = kGammaBatchDpi;
    config.duplex = bDuplex;
    km::devsim::PageRecipe page;
    page.kind = kind;
    page.widthUnits = 105 * 12000 / 254;
    page.lengthUnits = 148 * 12000 / 254;
    config.generated.assign(pages, page);
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }
  static void ClearScannerLog() { km::devsim::AttachedScanners().front().target->ClearCommandLog(); }
  // The gamma tables the scanner received since its log was cleared, in order.
  static std::vector<SentTable> SentTables() {
    constexpr uint8_t kSend10 = 0x2A, kGammaData = 0x03;
    auto scanner = km::devsim::AttachedScanners().front().target;
    const auto blocks = scanner->CommandLog();
    const auto data = scanner->DataOutLog();
    std::vector<SentTable> sent;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto& cdb = blocks[i];
      if (cdb.size() < 10 || cdb[0] != kSend10 || cdb[2] != kGammaData) continue;
      sent.push_back({static_cast<uint16_t>(cdb[4] << 8 | cdb[5]), data[i]});
    }
    return sent;
  }
  static std::vector<uint16_t> SentIds() {
    std::vector<uint16_t> ids;
    for (const SentTable& t : SentTables()) ids.push_back(t.wId);
    return ids;
  }
  static void Format(lifetest::HostInstance& host, int32_t lSamples, int32_t lBits) {
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGammaBatchSamplesPerPixel, lSamples), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGammaBatchBitsPerSample, lBits), 0);
  }
  // One side scanned as the host takes it; a failed side fails the test.
  static lifetest::HostSide ScanOneSide(lifetest::HostInstance& host) {
    std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 1);
    if (sides.size() != 1) {
      ADD_FAILURE() << "no side";
      return {};
    }
    EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE);
    EXPECT_FALSE(sides[0].bytes.empty());
    return sides[0];
  }
};

TEST_F(GammaBatchTest, EveryModeScansWithTheCurveAndTheGreyPageShowsIt) {
  AttachGammaScanner(km::devsim::PageKind::Grey, 4, false);
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, kGammaBatchScanDpi);
  PelmoTagSetC& tags = host.Driver().Tags();

  // The page through the custom curves as they start: every factor 1/1, the identity. (The
  // standard tone is no measure: the scanner's brightness and contrast then apply.)
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGammaBatchGamma, 1), 0);
  ClearScannerLog();
  const lifetest::HostSide standard = ScanOneSide(host);
  ASSERT_FALSE(SentTables().empty());
  EXPECT_EQ(SentTables()[0].levels, CurveOf(1.0));

  // The computed curve of factor 2: the scanner receives it and the page's levels follow it.
  tags.GammaFactorGrayFront.SetRational(0, SDKRatC(2));
  tags.GammaFactorRedFront.SetRational(0, SDKRatC(1, 2));
  tags.GammaFactorBlueFront.SetRational(0, SDKRatC(3));
  ClearScannerLog();
  const lifetest::HostSide custom = ScanOneSide(host);
  std::vector<SentTable> sent = SentTables();
  ASSERT_EQ(sent.size(), 4u) << "the front's grey, red, green and blue tables";
  EXPECT_EQ(sent[0].wId, 0x8200);
  EXPECT_EQ(sent[0].levels, CurveOf(2.0));
  ASSERT_EQ(custom.bytes.size(), standard.bytes.size());
  // The grey pages come white-is-zero: the curve works on 255 minus the level.
  ASSERT_EQ(standard.Tag(kGammaBatchPhotometric), 0);
  const std::vector<uint8_t> curve = CurveOf(2.0);
  size_t differing = 0, changed = 0;
  for (size_t i = 0; i < standard.bytes.size(); ++i) {
    if (255 - custom.bytes[i] != curve[255 - standard.bytes[i]]) ++differing;
    if (custom.bytes[i] != standard.bytes[i]) ++changed;
  }
  EXPECT_EQ(differing, 0u) << "every level through the curve";
  EXPECT_GT(changed, standard.bytes.size() / 10) << "the curve lifts the dark and middle levels";

  // Colour and line art scan with it too; colour gets each channel's own curve.
  for (const auto& [lSamples, lBits] : {std::pair{3, 8}, std::pair{1, 1}}) {
    SCOPED_TRACE(lSamples * lBits);
    Format(host, lSamples, lBits);
    ClearScannerLog();
    ScanOneSide(host);
    sent = SentTables();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].levels, CurveOf(2.0));
    EXPECT_EQ(sent[1].wId, 0x9000);
    EXPECT_EQ(sent[1].levels, CurveOf(0.5));
    EXPECT_EQ(sent[2].levels, CurveOf(1.0));
    EXPECT_EQ(sent[3].wId, 0x8400);
    EXPECT_EQ(sent[3].levels, CurveOf(3.0));
  }
  EXPECT_EQ(host.Close(), 0);
}

TEST_F(GammaBatchTest, BothSidesGoInOrderAndAShortenedTableStaysBehind) {
  AttachGammaScanner(km::devsim::PageKind::Grey, 4, true);
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, kGammaBatchScanDpi);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGammaBatchScanType, kGammaBatchDuplex), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGammaBatchGamma, 1), 0);

  ClearScannerLog();
  EXPECT_EQ(lifetest::ScanHostBatch(host, 2).size(), 2u);
  const std::vector<uint16_t> both = {0x8200, 0xC200, 0x9000, 0x8800, 0x8400, 0xD000, 0xC800, 0xC400};
  EXPECT_EQ(SentIds(), both);

  // A back table the host shortened to ten levels no longer goes to the scanner; the others
  // still do.
  ASSERT_EQ(host.Send(ZON_TAG_SET_LENGTH, 0x709, 10), 0);
  EXPECT_EQ(host.Driver().Tags().GammaGrayBack.GetLength(), 10);
  ClearScannerLog();
  EXPECT_EQ(lifetest::ScanHostBatch(host, 2).size(), 2u);
  EXPECT_EQ(SentIds(), (std::vector<uint16_t>{0x8200, 0x9000, 0x8800, 0x8400, 0xD000, 0xC800, 0xC400}));
  EXPECT_EQ(host.Close(), 0);
}

TEST_F(GammaBatchTest, OneSideScannedInReverseSendsTheBackTablesOnly) {
  AttachGammaScanner(km::devsim::PageKind::Grey, 1, false);
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, kGammaBatchScanDpi);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kGammaBatchGamma, 1), 0);
  // A scanner that scans the back first (this model offers no reverse order of its own).
  host.Driver().pM->m_abColorFeatures[10] = 1;
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, 0x705, 1), 0);
  ClearScannerLog();
  lifetest::ScanHostBatch(host, 1);
  EXPECT_EQ(SentIds(), (std::vector<uint16_t>{0xC200, 0xD000, 0xC800, 0xC400}));
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace
