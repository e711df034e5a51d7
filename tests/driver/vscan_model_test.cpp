// The KM-310's driver object through the virtual-scanner library to the simulated scanner: a
// paper jam while feeding, the end of a side as a short read, a READ longer than its length can
// say, and the library running out of memory for a transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands_model_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

using VirtualScanModel = ModelCommandsTest;

TEST_F(VirtualScanModel, JamWhileFeedingErasesBothSides) {
  devsim::SimConfig config = Usb();
  config.faults.jamAtSheet = 1;
  Start(config);
  driver->pM->m_CommandData.ReSamplingMode = {1, 1, 1};
  EXPECT_EQ(CodeOf([&] { driver->ObjectPosition(1); }), ZON_ERR_PAPERJAM);
  EXPECT_EQ(driver->erased, (std::vector<std::string>{"front", "back"}));
  EXPECT_EQ(driver->pM->m_CommandData.ReSamplingMode.bOn, 0);
  EXPECT_EQ(Commands().at(0), (Bytes{0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(VirtualScanModel, EndOfSideIsAShortReadWithItsResidue) {
  Start(Usb());
  SetGreyWindows(50);
  ASSERT_EQ(driver->Scan(false, true), 0);
  // 425 x 550 grey pixels: reads of 0x10000 bytes until the side ends.
  std::vector<BYTE> block(0x10000);
  int32_t error = 0;
  uint32_t total = 0;
  for (int i = 0; i < 10 && error == 0; ++i) {
    if (driver->ReadImageData(block.data(), 0x10000, &error) == 0) total += 0x10000;
  }
  const uint32_t side = 425 * 550;
  EXPECT_EQ(error, ZON_ERR_SHORTREAD);
  EXPECT_EQ(total, side / 0x10000 * 0x10000);
  EXPECT_EQ(static_cast<uint32_t>(driver->pM->m_CommandData.lTransferResidue), 0x10000 - side % 0x10000);
  EXPECT_TRUE(driver->erased.empty());
}

// A READ's length has three bytes: a longer one is refused before anything is sent, never sent
// with its length cut.
TEST_F(VirtualScanModel, AReadLongerThanItsLengthCanSayIsRefused) {
  Start(Usb());
  SetGreyWindows(50);
  ASSERT_EQ(driver->Scan(false, true), 0);
  ClearCommands();
  std::vector<BYTE> block(0x1000000);
  int32_t error = 0;
  EXPECT_EQ(driver->ReadImageData(block.data(), 0x1000000, &error), 1);
  EXPECT_EQ(error, ZON_ERR_SOFTWARE);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(Logged("ReadImageData: 16777216 bytes is more than one READ can ask for (16777215)"));
}

TEST_F(VirtualScanModel, TransferBeyondTheLibrarysMemoryIsNoMemory) {
  // The scan panel's library writes the address-space map.
  InstallMakerModule(m_root, "ruvpanel.so");
  Start(Usb());
  std::vector<BYTE> block(kTransferBytes + 1);
  int32_t error = 0;
  EXPECT_EQ(driver->ReadImageData(block.data(), kTransferBytes + 1, &error), 1);
  EXPECT_EQ(error, ZON_ERR_NOMEM);
  EXPECT_TRUE(Commands().empty());  // nothing reached the scanner
  const std::vector<std::string> lines = LogLines();
  auto notified = std::find(lines.begin(), lines.end(), "Error -4997 occurred in VirtualScanner");
  ASSERT_NE(notified, lines.end());
  EXPECT_TRUE(std::any_of(notified, lines.end(), [](const std::string& l) { return l.find("[stack]") != std::string::npos; }));
  // A transfer the library can hold goes through.
  ClearCommands();
  SetGreyWindows(50);
  ASSERT_EQ(driver->Scan(false, true), 0);
  EXPECT_EQ(driver->ReadImageData(block.data(), kTransferBytes, &error), 0);
  EXPECT_EQ(error, 0);
}

}  // namespace
}  // namespace km::test
