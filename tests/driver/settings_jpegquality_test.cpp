// The JPEG quality settings through ZonMain: TwainJpegQuality written through to
// JpegCompressionFactor, NonSeparationFeed set to the value it has, and RuvScanOrientation kept
// in DataOrientation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"

namespace {

constexpr uint16_t kTwainJpegQualityId = 0x87C;
constexpr uint16_t kJpegCompressionFactorId = 0x1380;

class JpegQualityHostTest : public km::test::ZonMainDriverTest {
 protected:
  void Open() {
    m_handle = OpenDriver();
    m_driver = DriverOf(m_handle);
    ASSERT_NE(m_driver, nullptr);
  }

  PelmoDriverC* m_driver = nullptr;
};

TEST_F(JpegQualityHostTest, TwainQualityConstantsBecomeCompressionFactors) {
  Open();
  const int32_t lOwnBefore = m_driver->Tags().TwainJpegQuality.SDKTagLongC::GetLong(0);
  const struct {
    int32_t lQuality, lFactor;
  } cases[] = {{-3, 10}, {-2, 75}, {-1, 90}, {50, 50}, {100, 100}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lQuality);
    ASSERT_EQ(HostSet(kTwainJpegQualityId, c.lQuality), 0);
    EXPECT_EQ(HostGet(kJpegCompressionFactorId), c.lFactor);
    // The quality tag keeps no value of its own.
    EXPECT_EQ(m_driver->Tags().TwainJpegQuality.SDKTagLongC::GetLong(0), lOwnBefore);
  }
}

TEST_F(JpegQualityHostTest, NonSeparationFeedAtItsValueSendsNothing) {
  Open();
  // No scanner is open: a write of the scan-mode page would fail.
  auto& tag = m_driver->Tags().NonSeparationFeed;
  const int32_t lValue = tag.GetLong(0);
  EXPECT_NO_THROW(tag.SetLong(0, lValue));
  EXPECT_EQ(tag.GetLong(0), lValue);
}

}  // namespace

namespace {

class ScanOrientationHostTest : public JpegQualityHostTest {};

TEST_F(ScanOrientationHostTest, TheOrientationIsKeptInDataOrientation) {
  Open();
  auto& tags = m_driver->Tags();
  const std::string pageSize = tags.PageSize.GetAscii();
  for (int32_t lCode : {3, 2, 1}) {
    SCOPED_TRACE(lCode);
    tags.RuvScanOrientation.SetLong(0, lCode);
    EXPECT_EQ(m_driver->GetDataOrientationCode(), lCode);
    EXPECT_EQ(tags.RuvScanOrientation.GetLong(0), lCode);
    // The page size applied again is the one selected.
    EXPECT_EQ(std::string(tags.PageSize.GetAscii()), pageSize);
  }
  // Read from DataOrientation, not from its own store.
  m_driver->SetDataOrientationCode(4);
  EXPECT_EQ(tags.RuvScanOrientation.GetLong(0), 4);
}

TEST_F(ScanOrientationHostTest, UnavailableWhileTheTextDirectionIsRecognised) {
  Open();
  auto& tags = m_driver->Tags();
  tags.RecognizeDirection.SetLong(0, 0);
  EXPECT_TRUE(tags.RuvScanOrientation.IsAvailable());
  tags.RecognizeDirection.SetLong(0, 1);
  EXPECT_FALSE(tags.RuvScanOrientation.IsAvailable());
}

}  // namespace
