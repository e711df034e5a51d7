// The simulated connection "None" through ZonMain: no scanner answers, and every page the host
// takes is the made-up page of the image settings, mid grey, of the page size at the resolution;
// with JPEG compression the made-up page is a JPEG image of that size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands_window_fixture.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kSimImageWidth = 0x100;
constexpr uint16_t kSimImageLength = 0x101;

using SimulatedBatchTest = lifetest::DriverLife;

TEST_F(SimulatedBatchTest, EveryPageIsTheMadeUpPageOfTheSettings) {
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, 150);
  ASSERT_TRUE(host.Driver().DeviceIsSimulated());
  int32_t lEnd = 0;
  const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 3, &lEnd);
  ASSERT_EQ(sides.size(), 3u) << "the simulated feeder does not run out";
  for (const lifetest::HostSide& side : sides) {
    EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
    const int32_t width = side.Tag(kSimImageWidth), length = side.Tag(kSimImageLength);
    EXPECT_EQ(width, 105 * 150 * 10 / 254);
    EXPECT_EQ(static_cast<int64_t>(side.bytes.size()), static_cast<int64_t>(width) * length);
    ASSERT_FALSE(side.bytes.empty());
    const uint8_t grey = side.bytes.front();
    EXPECT_TRUE(grey > 0x60 && grey < 0xA0) << static_cast<int>(grey);
    EXPECT_TRUE(std::all_of(side.bytes.begin(), side.bytes.end(), [grey](uint8_t b) { return b == grey; }))
        << "one mid grey";
  }
}

// The made-up page as the reads hand it out: the page's bytes, counted afresh for each page, and
// with JPEG compression the bytes of a JPEG image of the settings' size.
class SimulatedPageTest : public km::test::WindowSettingsTest {};

TEST_F(SimulatedPageTest, TheMadeUpPageIsPreparedFromTheImageSettings) {
  km::test::InstallMakerModule(m_root, "ruvjpgdc.so");
  StartWindowed();
  driver->DeviceSetSimulated(true);
  constexpr int32_t width = 40, length = 30;
  d().Set(TagMember::ImageWidth, width);
  d().Set(TagMember::ImageLength, length);
  d().Set(TagMember::BitsPerSample, 8);
  d().Set(TagMember::SamplesPerPixel, 1);
  DriverCommandData& command = driver->pM->m_CommandData;
  command.dwSimulationDelivered = 77;
  driver->FreeSimulationImage();
  EXPECT_EQ(command.dwSimulationSize, static_cast<uint32_t>(width * length));
  EXPECT_EQ(command.dwSimulationDelivered, 0u);
  EXPECT_NE(command.lSimulationSource, kSimulationFromSettings);
  d().Set(TagMember::BitsPerSample, 1);
  driver->FreeSimulationImage();
  EXPECT_EQ(command.dwSimulationSize, static_cast<uint32_t>((width + 7) / 8 * length)) << "line art";
  d().Set(TagMember::BitsPerSample, 8);
  d().Set(TagMember::SamplesPerPixel, 3);
  driver->pM->m_bDuplex = 1;
  driver->FreeSimulationImage();
  EXPECT_EQ(command.dwSimulationSize, static_cast<uint32_t>(2 * 3 * width * length)) << "colour, both sides";
  driver->pM->m_bDuplex = 0;
  d().Set(TagMember::SamplesPerPixel, 1);

  d().Set(TagMember::Compression, 6);
  driver->FreeSimulationImage();
  EXPECT_EQ(command.lSimulationSource, kSimulationFromSettings);
  ASSERT_NE(command.pSimulationImage, nullptr);
  ASSERT_GT(command.dwSimulationSize, 4u);
  const BYTE* p = command.pSimulationImage;
  const uint32_t n = command.dwSimulationSize;
  EXPECT_TRUE(p[0] == 0xFF && p[1] == 0xD8) << "a JPEG stream begins";
  EXPECT_TRUE(p[n - 2] == 0xFF && p[n - 1] == 0xD9) << "and ends";
  // Its frame gives the settings' size.
  bool bFrame = false;
  for (uint32_t i = 2; i + 9 < n && !bFrame; ++i) {
    if (p[i] != 0xFF || p[i + 1] != 0xC0) continue;
    bFrame = true;
    EXPECT_EQ((p[i + 5] << 8) | p[i + 6], length);
    EXPECT_EQ((p[i + 7] << 8) | p[i + 8], width);
  }
  EXPECT_TRUE(bFrame);

  // Its bytes are what the reads of a JPEG window hand out, then the image has ended.
  command.lCompressionType = kCompressionJpeg;
  command.lBitsPerPixel = 8;
  std::vector<BYTE> buffer(n + 16);
  int32_t lError = 0;
  driver->ReadImageData(buffer.data(), static_cast<uint32_t>(buffer.size()), &lError);
  EXPECT_EQ(lError, ZON_ERR_SHORTREAD);
  EXPECT_EQ(command.lTransferResidue, 16);
  EXPECT_TRUE(std::equal(p, p + n, buffer.begin()));
}

}  // namespace
