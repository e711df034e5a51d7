// The driver start on the simulated scanner puts the operation panel's start lamp out: the panel
// record is read and sent back with the lamp off, after the capability read.
#include <gtest/gtest.h>

#include <algorithm>

#include "devsim/Registry.h"
#include "object_life_fixture.h"

namespace {

using lifetest::HostInstance;

class PanelStartLamp : public lifetest::DriverLife {};

TEST_F(PanelStartLamp, StartPutsTheStartLampOutAfterTheCapabilityRead) {
  UseStillImageScanner();
  km::devsim::Km310& scanner = *km::devsim::AttachedScanners().front().target;
  // The lamp lit and the counter set, as a previous session may have left them.
  const uint8_t send[10] = {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  uint8_t panel[8] = {0, 0x04, 0x01, 0, 0, 0, 0x01, 0x2C};
  scanner.Execute(send, sizeof send, panel, sizeof panel, km::devsim::Direction::Out);
  ASSERT_TRUE(scanner.StartLed());
  scanner.ClearCommandLog();

  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  EXPECT_FALSE(scanner.StartLed());
  EXPECT_EQ(scanner.PanelCounter(), 300u) << "the counter is sent back as it was";

  const auto commands = scanner.CommandLog();
  const auto data = scanner.DataOutLog();
  size_t inquiry = commands.size();
  for (size_t i = 0; i < commands.size(); ++i)
    if (commands[i][0] == 0x12 && commands[i].size() > 2 && commands[i][2] == 0xF0) inquiry = i;
  ASSERT_LT(inquiry, commands.size()) << "the capability page is read at the start";
  std::vector<size_t> reads, sends;
  for (size_t i = inquiry; i < commands.size(); ++i) {
    if (commands[i][0] == 0x28 && commands[i][2] == 0x84) reads.push_back(i);
    if (commands[i][0] == 0x2A && commands[i][2] == 0x84) sends.push_back(i);
  }
  ASSERT_EQ(reads.size(), 1u);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_LT(reads[0], sends[0]);
  EXPECT_EQ(data[sends[0]], (std::vector<uint8_t>{0, 0x04, 0x00, 0, 0, 0, 0x01, 0x2C}))
      << "only the lamp changes";
}

}  // namespace
