// The KM-310's orientation settings as the host sees them through ZonMain: the scan and data
// orientations and their views, the inch area they reset and the scanner's option units.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "settings_scanarea_zonmain_fixture.h"

namespace {

constexpr uint16_t kOrientScan = 0x113;
constexpr uint16_t kOrientData = 0x114;
constexpr uint16_t kOrientOptionUnit = 0x718;

using OrientationSettingsTest = km::test::ScanAreaZonMainTest;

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

// The orientation lists' defaults are the process's, as the first list built found them in the
// record: a later change of the record moves neither; the disabled value reads the record.
TEST_F(OrientationSettingsTest, TheOrientationDefaultsAreKeptFromTheFirstList) {
  Open();
  DriverPrivateData& record = *Driver().pM;
  record.m_abOrientationFlags[1] = 1;  // a model that lets the scan orientation be chosen
  int32_t scanKept = 0, dataKept = 0;
  Choice(Tags().ScanOrientation, &scanKept);
  Choice(Tags().DataOrientation, &dataKept);
  record.m_alOrientationValues[0] = scanKept == 1 ? 3 : 1;
  record.m_alOrientationValues[1] = dataKept == 1 ? 3 : 1;
  int32_t def = 0;
  Choice(Tags().ScanOrientation, &def);
  EXPECT_EQ(def, scanKept);
  EXPECT_EQ(Choice(Tags().DataOrientation, &def), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(def, dataKept);
  SDKLongC disabled;
  Tags().DataOrientation.GetDisabledValue(disabled);
  EXPECT_EQ(static_cast<int32_t>(disabled), record.m_alOrientationValues[1]);
  record.m_abOrientationFlags[1] = 0;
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
    EXPECT_EQ(Tags().FeedOrientation.UserGetLong(0), c.feed) << c.data;
    EXPECT_EQ(Tags().TotalOrientation.GetLong(0), c.total) << c.data;
  }
}

TEST_F(OrientationSettingsTest, AFeedOrientationIsStoredAsTheScanOrientationThatGivesIt) {
  Open();
  struct Case {
    int32_t data, feed, scan;
  };
  const Case cases[] = {
      {1, 3, 3},  // bottom edge first, upright data: the scanner reads at 180 degrees
      {1, 1, 1},
      {2, 2, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetLong(kOrientData, c.data), 0);
    Tags().FeedOrientation.UserSetLong(0, c.feed);
    EXPECT_EQ(Tags().ScanOrientation.UserGetLong(0), c.scan) << c.data << " " << c.feed;
    Tags().ScanOrientation.UserSetLong(0, 1);
  }
}

TEST_F(OrientationSettingsTest, TheBackOfADuplexSheetTurnsTheOtherWayWhileThePageFlowReadsIt) {
  PelmoDriverC* driver = Open();
  DriverPrivateData& data = *driver->pM;
  data.m_DuplexOrientation.bEnabled = 1;  // a scanner that offers the duplex turn
  // The batch's copy of the settings, as the page flow makes it at the batch's start.
  for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->CreateVersions();
  struct Case {
    const char* name;
    bool scanThread, inPageLoaded;
    BYTE front;
    int32_t duplexOrientation, set, read;
  };
  const Case cases[] = {
      {"back, read by the scan thread", true, false, 0, 1, 2, 4},
      {"back, scan thread, 270 degrees", true, false, 0, 1, 4, 2},
      {"back, scan thread, 180 degrees", true, false, 0, 1, 3, 3},
      {"back, page loaded, another thread", false, true, 0, 1, 2, 4},
      {"front side", true, false, 1, 1, 2, 2},
      {"back without the duplex turn", true, false, 0, 2, 2, 2},
      {"back, batch, another thread", false, false, 0, 1, 2, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetLong(kOrientData, c.set), 0) << c.name;
    Tags().DuplexOrientation.SetLong(0, c.duplexOrientation);
    data.m_bFrontSide = c.front;
    data.m_bInPageLoaded = c.inPageLoaded;
    // A batch runs; the scan thread reads the batch's copy of the settings.
    driver->m_bScanning = true;
    if (c.scanThread) {
      driver->m_dwOwnerThreadId = GetCurrentThreadId();
      Tags().DataOrientation.SetLong(0, c.set);
      Tags().DuplexOrientation.SetLong(0, c.duplexOrientation);
    }
    EXPECT_EQ(Tags().DataOrientation.UserGetLong(0), c.read) << c.name;
    driver->m_dwOwnerThreadId = 0;
    driver->m_bScanning = false;
    data.m_bInPageLoaded = false;
    data.m_bFrontSide = 1;
    // The host's value is the one it set.
    EXPECT_EQ(GetLong(kOrientData), c.set) << c.name;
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
