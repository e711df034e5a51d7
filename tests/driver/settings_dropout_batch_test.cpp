// The drop-out colour on its way to the scanner: a host sets it through ZonMain for a grey page,
// and the scan-mode command of the batch carries it, the emphasis that the drop-out overrules
// left out, while the page reaches the host whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Registry.h"
#include "devsim/Target.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kDropOutBatchSamplesPerPixel = 0x115;
constexpr uint16_t kDropOutBatchBitsPerSample = 0x102;
constexpr uint16_t kDropOutBatchXResolution = 0x11A;
constexpr uint16_t kDropOutBatchYResolution = 0x11B;
constexpr uint16_t kDropOutBatchDropOut = 0x582;
constexpr uint16_t kDropOutBatchColorEmphasis = 0x71F;
constexpr int32_t kDropOutBatchDpi = 100;

class DropOutBatchTest : public lifetest::DriverLife {
 protected:
  // A scanner on Still Image with one generated A6 text page, the driver's connection and the
  // maker's libraries of the page work.
  void AttachDropOutScanner() {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    for (const char* module : {"ruvip.so", "ImgWork.so", "ImgSpin.so"}) km::test::InstallMakerModule(m_root, module);
    km::devsim::SimConfig config = Usb();
    config.dpi = kDropOutBatchDpi;
    km::devsim::PageRecipe page;
    page.kind = km::devsim::PageKind::Text;
    page.widthUnits = 105 * 12000 / 254;
    page.lengthUnits = 148 * 12000 / 254;
    config.generated.assign(1, page);
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }
  // The last drop-out page (0x36) of a DEFINE SCAN MODE the scanner received.
  static std::optional<std::vector<uint8_t>> LastDropOutPage() {
    constexpr uint8_t kDefineScanMode = 0xD6;
    auto scanner = km::devsim::AttachedScanners().front().target;
    const auto blocks = scanner->CommandLog();
    const auto data = scanner->DataOutLog();
    std::optional<std::vector<uint8_t>> found;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].empty() || blocks[i][0] != kDefineScanMode || data[i].size() < 20) continue;
      if ((data[i][4] & 0x3F) == 0x36) found = data[i];
    }
    return found;
  }
};

TEST_F(DropOutBatchTest, TheScanModeCommandCarriesTheGreyPagesDropOut) {
  AttachDropOutScanner();
  lifetest::HostInstance host(m_host);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Start(), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDropOutBatchSamplesPerPixel, 1), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDropOutBatchBitsPerSample, 8), 0);
  for (uint16_t tag : {kDropOutBatchXResolution, kDropOutBatchYResolution}) {
    int32_t dpi[2] = {kDropOutBatchDpi, 1};
    ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
  }
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDropOutBatchColorEmphasis, 1), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDropOutBatchDropOut, 3), 0);

  const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 1);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE);
  EXPECT_FALSE(sides[0].bytes.empty());
  const auto page = LastDropOutPage();
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->at(11), 3) << "the front's drop-out: blue";
  EXPECT_EQ(page->at(13), 0) << "the front's emphasis, overruled by the drop-out";
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace
