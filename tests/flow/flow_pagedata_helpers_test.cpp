// The small helpers of the page data: an offset that centres a width in the scanner's largest
// window, a block of raw lines cut to the image width, and the deskew test.
#include <gtest/gtest.h>

#include <memory>

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"

namespace {

using km::test::ZonMainDriverTest;

class PageDataHelpers : public ZonMainDriverTest {
 protected:
  // A simulated KM-310 whose largest window is 8.5 in wide: 5100 pixels at its basic 600 dpi.
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    driver = DriverOf(OpenDriver());
    driver->DeviceSetSimulated(true);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(14);
  }
  void Set(TagMember member, int32_t value) { driver->Tags().Member(member).SetLong(0, value); }
  static int32_t CodeOf(const std::function<void()>& step) {
    try {
      step();
    } catch (int32_t code) {
      return code;
    }
    return 0;
  }
  PelmoDriverC* driver = nullptr;
};

TEST_F(PageDataHelpers, AnOffsetCentresTheWidthInTheLargestWindow) {
  struct Case {
    int32_t width, offset, resolution, centred;
  };
  InquiryInfo info{};
  driver->Inquiry(&info, false);
  ASSERT_EQ(info.wBasicXResolution, 600);
  ASSERT_EQ(info.lWindowWidth, 5104);
  // The largest window is 1701 pixels at 200 dpi, 2552 at 300, 850 at 100; the half of the rest
  // is truncated toward zero.
  for (const Case& c : {Case{1701, 0, 200, 0}, Case{1000, 0, 200, 350}, Case{1000, 20, 200, 370},
                        Case{2480, 0, 300, 36}, Case{853, 0, 100, -1}, Case{851, 0, 100, 0}}) {
    EXPECT_EQ(driver->GetCenteredOffset(c.width, c.offset, c.resolution), c.centred)
        << c.width << " at " << c.resolution;
  }
  // No pixel size at these: refused, never divided by zero.
  EXPECT_EQ(CodeOf([&] { driver->GetCenteredOffset(100, 0, 0); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(CodeOf([&] { driver->GetCenteredOffset(100, 0, 60001); }), ZON_ERR_UNKNOWN);
}

TEST_F(PageDataHelpers, ABlockOfLinesIsCutToTheImageWidth) {
  SDKMsgDataC<0x1000> block;
  for (uint32_t i = 0; i < 600; ++i) block.GetPtr()[i] = static_cast<uint8_t>(i % 251);
  block.SetSize(600);  // three lines of 200 bytes
  ReadTransferState lines;
  lines.lLineBytes = 200;
  Set(TagMember::ImageWidth, 101);  // 104 bytes kept of each line
  ASSERT_EQ(driver->Tags().Member(TagMember::ImageWidth).GetLong(0), 101);
  EXPECT_TRUE(driver->TrimBlockToWidth(&block, &lines));
  ASSERT_EQ(block.GetSize(), 312u);
  for (uint32_t line = 0; line < 3; ++line) {
    for (uint32_t i = 0; i < 104; ++i)
      ASSERT_EQ(block.GetPtr()[line * 104 + i], static_cast<uint8_t>((line * 200 + i) % 251)) << line << " " << i;
  }
  // Missing arguments, or lines narrower than the width: refused, the block left as it was.
  EXPECT_EQ(CodeOf([&] { driver->TrimBlockToWidth(nullptr, &lines); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(CodeOf([&] { driver->TrimBlockToWidth(&block, nullptr); }), ZON_ERR_UNKNOWN);
  lines.lLineBytes = 100;
  EXPECT_EQ(CodeOf([&] { driver->TrimBlockToWidth(&block, &lines); }), ZON_ERR_UNKNOWN);
  EXPECT_EQ(block.GetSize(), 312u);
}

TEST_F(PageDataHelpers, DeskewIsOnWithItsSetting) {
  for (const int32_t value : {1, 0}) {
    driver->SetIgnoreAvailability(true);
    Set(TagMember::RuvDeskew, value);
    driver->SetIgnoreAvailability(false);
    EXPECT_EQ(driver->IsDeskewOn(), value != 0);
  }
}

}  // namespace
