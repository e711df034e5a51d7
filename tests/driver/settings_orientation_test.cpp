// The KM-310's orientation settings as the host sees them through ZonMain: the scan and data
// orientations and their views, the inch area they reset and the scanner's option units.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "settings_scanarea_fixture.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

constexpr uint16_t kOrientScan = 0x113;
constexpr uint16_t kOrientData = 0x114;
constexpr uint16_t kOrientOptionUnit = 0x718;

class OrientationSettingsTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    km::test::PrepareScanArea(*driver);
    return driver;
  }
  int32_t Send(uint16_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  int32_t GetLong(uint16_t tag) {
    int32_t value = -12345;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, TagParam(tag), Addr(&value)), 0) << std::hex << tag;
    return value;
  }
  int32_t SetLong(uint16_t tag, int32_t value) {
    return Send(ZON_TAG_SET_LONG, TagParam(tag), static_cast<uint32_t>(value));
  }
  std::vector<int32_t> Choice(SDKTagBaseC& tag, int32_t* pDefault = nullptr) {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
    if (pDefault) *pDefault = holder->GetLongDefault(0);
    return values;
  }
  PelmoTagSetC& Tags() { return DriverOf(m_handle)->Tags(); }

  uint32_t m_handle = 0;
};

TEST_F(OrientationSettingsTest, TheScannerReadsUprightAndTheDataTurnsAnyWay) {
  Open();
  int32_t def = 0;
  EXPECT_EQ(Choice(Tags().ScanOrientation, &def), std::vector<int32_t>{1});
  EXPECT_EQ(Choice(Tags().DataOrientation, &def), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(def, 1);
  EXPECT_EQ(GetLong(kOrientScan), 1);
  EXPECT_EQ(GetLong(kOrientData), 1);
  EXPECT_STREQ(Tags().ScanOrientation.GetChoiceText(0, 0), "0 degrees");
  Tags().ScanOrientation.UserSetLong(0, 5);
  EXPECT_STREQ(Tags().ScanOrientation.GetValueText(0, 0), "unknown");
}

TEST_F(OrientationSettingsTest, PageFeedAndTotalAreViewsOfTheTwo) {
  Open();
  struct Case {
    int32_t data, scan;
    int32_t page, feed, total;
  };
  const Case cases[] = {
      {1, 1, 1, 1, 1},
      {2, 1, 2, 2, 6},
      {4, 1, 2, 4, 8},  // 270 degrees reads landscape
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetLong(kOrientData, c.data), 0);
    Tags().ScanOrientation.UserSetLong(0, c.scan);
    EXPECT_EQ(Tags().PageOrientation.GetLong(0), c.page) << c.data;
    EXPECT_EQ(Tags().FeedOrientation.GetLong(0), c.feed) << c.data;
    EXPECT_EQ(Tags().TotalOrientation.GetLong(0), c.total) << c.data;
  }
}

TEST_F(OrientationSettingsTest, TurningTheScanOrientationSetsThePageOrientationFirst) {
  PelmoDriverC* driver = Open();
  ASSERT_EQ(GetLong(kOrientOptionUnit), 0);
  // Landscape: PageOrientation 2 sets the data orientation (and the scan orientation, which the
  // set under way then stores).
  Tags().ScanOrientation.UserSetLong(0, 2);
  EXPECT_EQ(Tags().ScanOrientation.UserGetLong(0), 2);
  EXPECT_EQ(GetLong(kOrientData), 2);
  Tags().ScanOrientation.UserSetLong(0, 3);
  EXPECT_EQ(Tags().ScanOrientation.UserGetLong(0), 3);
  EXPECT_EQ(GetLong(kOrientData), 1);
  // The same value again, or a locked orientation: only stored.
  Tags().DataOrientation.UserSetLong(0, 4);
  Tags().ScanOrientation.UserSetLong(0, 3);
  EXPECT_EQ(GetLong(kOrientData), 4);
  driver->pM->m_bOrientationLock = 1;
  Tags().ScanOrientation.UserSetLong(0, 1);
  EXPECT_EQ(Tags().ScanOrientation.UserGetLong(0), 1);
  EXPECT_EQ(GetLong(kOrientData), 4);
}

TEST_F(OrientationSettingsTest, AnyChangeOfOrientationPutsTheWholePageBack) {
  Open();
  for (uint16_t tag : {kOrientData, kOrientScan}) {
    Tags().XPositionInch.SetRational(0, SDKRatC(1));
    Tags().ImageWidthInch.SetRational(0, SDKRatC(4));
    ASSERT_EQ(SetLong(tag, 3), 0);
    EXPECT_EQ(Tags().XPositionInch.GetRational(0), SDKRatC(0)) << tag;
    EXPECT_EQ(Tags().ImageWidthInch.GetRational(0), SDKRatC(17, 2)) << tag;
    ASSERT_EQ(SetLong(tag, 1), 0);
  }
}

TEST_F(OrientationSettingsTest, OptionUnitsReadNoneAndCannotBeSet) {
  Open();
  EXPECT_EQ(GetLong(kOrientOptionUnit), 0);
  Tags().OptionUnit.UserSetLong(0, 8);
  EXPECT_EQ(GetLong(kOrientOptionUnit), 0);
}

}  // namespace
