// The batch's counters and the document orientation as the host sees them through ZonMain on the
// KM-310, and the orientation's default as each driver instance takes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/PageCounterSettings.h"
#include "kit/base/ZonCodes.h"
#include "settings_scanarea_zonmain_fixture.h"
#include "support/TransportTest.h"

namespace {

constexpr uint16_t kCounterSides = 0x725;
constexpr uint16_t kCounterSheets = 0x726;

class PageCounterZonMainTest : public km::test::ScanAreaZonMainTest {};

TEST_F(PageCounterZonMainTest, CountersStartAtZeroAndAnswerForEveryWindow) {
  Open();
  for (uint16_t id : {kCounterSides, kCounterSheets}) {
    SCOPED_TRACE(id);
    SDKTagBaseC& tag = *Driver().FindTag(id);
    EXPECT_EQ(GetLong(id), 0);
    EXPECT_FALSE(tag.IsPublic());
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    EXPECT_EQ(holder->GetFlags(), static_cast<uint32_t>(ZONCHOICEFLAG_RANGE));
    EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_FIRST), 0);
    EXPECT_EQ(holder->GetLong(ZON_CHOICE_INDEX_STEP), 1);
    EXPECT_EQ(holder->GetLongDefault(0), 0);
    // The page flow sets every index; any window reads the same count.
    static_cast<SDKTagLongC&>(tag).SetAllLong(41);
    Tags().Window = 2;
    EXPECT_EQ(GetLong(id), 41);
    Tags().Window = 0;
  }
  EXPECT_EQ(Tags().TagScannedPageCount.GetTwainInfo(), 0x8035);
  EXPECT_EQ(Tags().TagFeedCount.GetTwainInfo(), 0x8036);
}

TEST_F(PageCounterZonMainTest, TheOrientationIsTheDataOrientation) {
  Open();
  PelmoTagSetC& tags = Tags();
  int32_t lDefault = 0;
  EXPECT_EQ(Choice(tags.RuvScanOrientation, &lDefault), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(lDefault, 1);
  EXPECT_TRUE(tags.RuvScanOrientation.IsPublic());
  EXPECT_STREQ(tags.RuvScanOrientation.GetChoiceText(1, 0), "90 degrees");
  EXPECT_STREQ(tags.RuvScanOrientation.GetChoiceText(3, 0), "270 degrees");

  struct Case {
    int32_t set;
    int32_t dataOrientation, reads;
  } cases[] = {{2, 4, 2}, {3, 3, 3}, {4, 2, 4}, {7, 1, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.RuvScanOrientation.SetLong(0, c.set);
    EXPECT_EQ(tags.DataOrientation.GetLong(0), c.dataOrientation);
    EXPECT_EQ(tags.RuvScanOrientation.GetLong(0), c.reads);
  }

  // A restore puts the stored value back and leaves the data orientation.
  tags.RuvScanOrientation.SetLong(0, 2);
  tags.RuvScanOrientation.SaveValue();
  tags.RuvScanOrientation.SetLong(0, 3);
  tags.RuvScanOrientation.RestoreValue();
  EXPECT_EQ(tags.DataOrientation.GetLong(0), 3);

  // Recognising the text direction takes it away: it reads the model's default as it stands.
  tags.RecognizeDirection.UserSetLong(0, 1);
  Driver().pM->m_alOrientationValues[0] = 3;
  EXPECT_FALSE(tags.RuvScanOrientation.IsAvailable());
  EXPECT_EQ(tags.RuvScanOrientation.GetLong(0), 3);
}

// ---- The default the process keeps ----

class PageCounterInstanceTest : public km::test::TransportTest {
 protected:
  static std::unique_ptr<PelmoDriverC> MakeDriver(LONG lDefaultOrientation) {
    auto driver = std::make_unique<PelmoDriverC>();
    driver->m_nModel = km::driver::kModelSection;
    driver->pM->m_alOrientationValues[0] = lDefaultOrientation;
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    return driver;
  }
  static int32_t ChoiceDefault(SDKTagBaseC& tag) {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    return holder->GetLongDefault(0);
  }
};

TEST_F(PageCounterInstanceTest, TheProcessKeepsTheDefaultOfItsFirstChoice) {
  std::unique_ptr<PelmoDriverC> first = MakeDriver(1);
  const int32_t kept = ChoiceDefault(first->Tags().RuvScanOrientation);
  std::unique_ptr<PelmoDriverC> second = MakeDriver(3);
  EXPECT_EQ(ChoiceDefault(second->Tags().RuvScanOrientation), kept) << "the process's first";
  // Once taken, the choice keeps it; the disabled value reads the record each time.
  first->pM->m_alOrientationValues[0] = 4;
  EXPECT_EQ(ChoiceDefault(first->Tags().RuvScanOrientation), kept);
  SDKLongC disabled;
  first->Tags().RuvScanOrientation.GetDisabledValue(disabled);
  EXPECT_EQ(static_cast<int32_t>(disabled), 4);
}

}  // namespace
