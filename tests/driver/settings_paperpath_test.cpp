// Where the paper comes from and which sides are read: DocumentPlace and ScanningSide with their
// views ScanType, TwainDocumentPlace, TwainScanTypeAuto and TagReadPage, ReverseScanType, and the
// job-separation settings; as the host sees them through ZonMain on the KM-310 (a feeder alone),
// and on a scanner with a feeder and a flatbed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/settings/ScanControlSettings.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "platform/threads.h"
#include "support/TransportTest.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

std::vector<int32_t> PaperPathChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  return values;
}

// ---- The KM-310 through ZonMain ----

class PaperPathZonMainTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    LookUpStandardTags(*driver);
    // The scanner reverses the order (the start reads it from the model).
    driver->pM->m_abColorFeatures[10] = 1;
    return driver;
  }
};

TEST_F(PaperPathZonMainTest, TheHostSeesTheFeederOnlyPlacesAndSides) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  struct Row {
    uint16_t id;
    std::vector<int32_t> choice;
    int32_t reads;
  } rows[] = {
      {0x514, {0, 3, 4}, 3},  // ScanType: the defaults leave the feeder, one side
      {0x881, {2}, 2},        // TwainDocumentPlace: automatic is the feeder
      {0x87F, {0}, 0},        // TwainScanTypeAuto
      {0x705, {0, 1}, 0},     // ReverseScanType
      {0x5A8, {0}, 0},        // JobSepDetected
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(HostChoice(row.id), row.choice);
    EXPECT_EQ(HostGet(row.id), row.reads);
  }
  EXPECT_EQ(PaperPathChoice(tags.DocumentPlace), (std::vector<int32_t>{0, 2}));
  EXPECT_STREQ(tags.DocumentPlace.GetChoiceText(1, 0), "Feeder");
  EXPECT_TRUE(tags.DocumentPlace.IsPublic());
  EXPECT_FALSE(tags.TwainDocumentPlace.IsPublic());
  EXPECT_TRUE(tags.ReverseScanType.IsPublic());
  // One side or both, only from the feeder (where TwainScanTypeAuto's default puts it).
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceFeeder);
  tags.DocumentPlace = kDocumentPlaceAutomatic;
  EXPECT_EQ(PaperPathChoice(tags.ScanningSide), (std::vector<int32_t>{0}));
  EXPECT_EQ(HostGet(0x881), kDocumentPlaceFeeder) << "automatic reads as the feeder";
  tags.DocumentPlace = kDocumentPlaceFeeder;
  EXPECT_EQ(PaperPathChoice(tags.ScanningSide), (std::vector<int32_t>{0, 1}));
  EXPECT_STREQ(tags.ScanningSide.GetChoiceText(1, 0), "Duplex");
  EXPECT_TRUE(tags.ScanningSide.IsAvailable());
  // The read-page codes of a duplex feeder that reads the back alone and first.
  EXPECT_EQ(PaperPathChoice(tags.TagReadPage), (std::vector<int32_t>{0, 2, 6, 3, 7, 1}));
  EXPECT_EQ(PaperPathChoice(tags.ScanSide), (std::vector<int32_t>{0, 2, 6})) << "no folio without the spread size";
}

TEST_F(PaperPathZonMainTest, TheScanTypeIsThePlaceAndTheSides) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  struct Case {
    int32_t set;
    int32_t place, side, reads, readPageMode;
  } cases[] = {
      {4, 2, 1, 4, 2}, {3, 2, 0, 3, 2}, {4, 2, 1, 4, 2},
      {1, 2, 1, 4, 2}, {5, 2, 1, 4, 2}, {6, 2, 1, 4, 2},  // not the model's: nothing changes
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(0x514), static_cast<uint32_t>(c.set)), 0);
    EXPECT_EQ(tags.DocumentPlace.GetLong(0), c.place);
    EXPECT_EQ(tags.ScanningSide.GetLong(0), c.side);
    EXPECT_EQ(HostGet(0x514), c.reads);
    EXPECT_EQ(driver->pM->m_nDocumentPlace, c.readPageMode);
  }
  // The host's TWAIN place sets the place.
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(0x881), 2), 0);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), 2);
  EXPECT_EQ(driver->pM->m_nDocumentPlace, 2);
}

TEST_F(PaperPathZonMainTest, AReadPageCodeSetsTheReverseOrderTheScanTypeAndBlankSkip) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  struct Case {
    int32_t code;
    int32_t reverse, scanType, blankSkip;
  } cases[] = {{7, 1, 3, 1}, {2, 0, 4, 0}, {4, 0, 3, 1}, {1, 1, 3, 0}, {0, 0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    tags.TagReadPage.SetLong(0, c.code);
    EXPECT_EQ(HostGet(0x705), c.reverse);
    EXPECT_EQ(HostGet(0x514), c.scanType);
    EXPECT_EQ(tags.TagBlankSkip.GetLong(0), c.blankSkip);
  }
}

TEST_F(PaperPathZonMainTest, JobSeparationIsNeverOfferedAndSettingsFilesSetIt) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  EXPECT_FALSE(tags.DetectJobSep.IsAvailable());
  EXPECT_EQ(HostGet(0x5A7), 0);
  EXPECT_EQ(PaperPathChoice(tags.DetectJobSep), (std::vector<int32_t>{0})) << "the disabled value";
  driver->SetIgnoreAvailability(true);
  EXPECT_EQ(PaperPathChoice(tags.DetectJobSep), (std::vector<int32_t>{0, 2}));
  EXPECT_STREQ(tags.DetectJobSep.GetChoiceText(1, 0), "Eject Separator");
  // With batches partitioned automatically (a scanner whose driver separates by time) the
  // separation stays as set.
  driver->pM->m_abBatchPartition[1] = 1;
  tags.TagBatchPartition.SetLong(0, 1);
  tags.DetectJobSep.SetLong(0, 2);
  EXPECT_EQ(tags.DetectJobSep.GetLong(0), 2);
  driver->SetIgnoreAvailability(false);
  EXPECT_EQ(HostGet(0x5A7), 0) << "the host still reads the disabled value";
}

// ---- A scanner with a feeder and a flatbed ----

// A driver whose scanner has both units, that counts the scan panel's notices and the preset
// notices.
class PaperPathBothUnitsDriverC : public PelmoDriverC {
 public:
  int32_t GetSpreadSizeCapability(bool* pFeeder, bool* pFlatbed, bool) override {
    if (pFeeder) *pFeeder = true;
    if (pFlatbed) *pFlatbed = true;
    return km::driver::GetDefLong(*this, km::driver::kDefFeatureBits, 0);
  }
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override {
    if (wTagID == TAG_RV_DRIVER_READPAGE) ++readPageNotices;
    return PelmoDriverC::SendSettingsToPanel(wTagID, iCode);
  }
  void SettingChanged() override {
    ++settingChanges;
    PelmoDriverC::SettingChanged();
  }

  int readPageNotices = 0;
  int settingChanges = 0;
};

class PaperPathBothUnitsTest : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<PaperPathBothUnitsDriverC>();
    driver->m_nModel = km::driver::kModelSection;
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  std::unique_ptr<PaperPathBothUnitsDriverC> driver;
};

TEST_F(PaperPathBothUnitsTest, BothUnitsOfferEveryPlace) {
  PelmoTagSetC& tags = driver->Tags();
  struct Row {
    SDKTagBaseC* tag;
    std::vector<int32_t> choice;
  } rows[] = {
      {&tags.DocumentPlace, {0, 1, 2}},  {&tags.TwainDocumentPlace, {0, 1, 2}},
      {&tags.TwainScanTypeAuto, {0, 1}}, {&tags.ScanType, {0, 2, 3, 4}},
      {&tags.TagReadPage, {32, 33}},     {&tags.ScanSide, {32}},
  };
  for (const Row& row : rows) EXPECT_EQ(PaperPathChoice(*row.tag), row.choice) << row.tag->GetName();
  EXPECT_EQ(tags.TwainDocumentPlace.GetLong(0), 0) << "automatic stays automatic";
  // No job separation from the flatbed.
  tags.DocumentPlace = kDocumentPlaceFlatbed;
  driver->SetIgnoreAvailability(true);
  EXPECT_EQ(PaperPathChoice(tags.DetectJobSep), (std::vector<int32_t>{0}));
  // Sheets fed by hand on the flatbed read as the feeder to the host, and may be separated.
  tags.ManualFeedEx.SetLong(0, 2);
  ASSERT_EQ(tags.ScanType.GetLong(0), kScanTypeFlatbed);
  ASSERT_EQ(tags.ScanType.GetHostScanType(0), kScanTypeFeeder);
  EXPECT_EQ(PaperPathChoice(tags.DetectJobSep), (std::vector<int32_t>{0, 2}));
  tags.ManualFeedEx.SetLong(0, 0);
  driver->SetIgnoreAvailability(false);
  // The sides are chosen only for the feeder.
  EXPECT_FALSE(tags.ScanningSide.IsAvailable());
  tags.DocumentPlace = kDocumentPlaceFeeder;
  EXPECT_TRUE(tags.ScanningSide.IsAvailable());
}

TEST_F(PaperPathBothUnitsTest, TheFlatbedTakesNoAutomaticFeedingNorTimedSeparation) {
  PelmoTagSetC& tags = driver->Tags();
  // A scanner that separates by its panel and by time, and starts a batch after a delay.
  driver->pM->m_abBatchPartition[0] = driver->pM->m_abBatchPartition[1] = 1;
  driver->pM->m_ScanWait = {1, 0, 60, 0};
  tags.ManualFeedEx.SetLong(0, 3);
  tags.TagScanWait.SetLong(0, 4);
  EXPECT_TRUE(tags.TagScanWaitDlg.IsAvailable());
  EXPECT_EQ(PaperPathChoice(tags.TagBatchPartition), (std::vector<int32_t>{0, 1, 2}));
  tags.DocumentPlace = kDocumentPlaceFlatbed;
  EXPECT_EQ(PaperPathChoice(tags.FeedOption), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(tags.FeedOption.GetLong(0), 2) << "automatic feeding reads as panel feeding on the flatbed";
  // So no automatic start's delay; and separation by time goes.
  EXPECT_FALSE(tags.TagScanWait.IsAvailable());
  EXPECT_FALSE(tags.TagScanWaitDlg.IsAvailable());
  EXPECT_EQ(PaperPathChoice(tags.TagBatchPartition), (std::vector<int32_t>{0, 2}));
  // Back on the feeder, automatic feeding reads as panel feeding while the operator is awaited.
  tags.DocumentPlace = kDocumentPlaceFeeder;
  EXPECT_EQ(tags.FeedOption.GetLong(0), 3);
  driver->pM->m_ManualFeedPanelWait.Start(kDocumentPlaceFeeder, 0);
  EXPECT_EQ(tags.FeedOption.GetLong(0), 2);
  driver->pM->m_ManualFeedPanelWait.ClearTimer();
}

TEST_F(PaperPathBothUnitsTest, TwainScanTypeAutoSwitchesBetweenAutomaticAndTheFeeder) {
  PelmoTagSetC& tags = driver->Tags();
  EXPECT_EQ(tags.TwainScanTypeAuto.GetLong(0), 1);
  struct Step {
    int32_t set;
    int32_t place;
  } steps[] = {{0, 2}, {1, 0}, {0, 2}, {0, 2}, {5, 2}, {1, 0}};
  for (const Step& s : steps) {
    tags.DocumentPlace.GetLong(0);
    tags.TwainScanTypeAuto.SetLong(0, s.set);
    EXPECT_EQ(tags.DocumentPlace.GetLong(0), s.place) << s.set;
    EXPECT_EQ(tags.TwainScanTypeAuto.GetLong(0), s.place == 0 ? 1 : 0);
  }
  // Flatbed stays flatbed when the host asks for no automatic place.
  tags.DocumentPlace = kDocumentPlaceFlatbed;
  tags.TwainScanTypeAuto.SetLong(0, 0);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceFlatbed);
}

TEST_F(PaperPathBothUnitsTest, APlaceThatChangesTellsThePanelAndSetsTheReadPageMode) {
  PelmoTagSetC& tags = driver->Tags();
  struct Step {
    int32_t place;
    int notices;
    int32_t readPageMode;
  } steps[] = {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {0, 3, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.place);
    tags.DocumentPlace.SetLong(0, s.place);
    EXPECT_EQ(driver->readPageNotices, s.notices);
    EXPECT_EQ(driver->settingChanges, s.notices);
    EXPECT_EQ(driver->pM->m_nDocumentPlace, s.readPageMode);
  }
  // A restore of the feeder sets the read-page mode as a set does.
  tags.DocumentPlace.SetLong(0, kDocumentPlaceFeeder);
  tags.DocumentPlace.SaveValue();
  tags.DocumentPlace.SetLong(0, kDocumentPlaceFlatbed);
  const int notices = driver->readPageNotices;
  tags.DocumentPlace.RestoreValue();
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceFeeder);
  EXPECT_EQ(driver->pM->m_nDocumentPlace, 2);
  EXPECT_EQ(driver->readPageNotices, notices + 1);
  // The sides too, and reversing the order.
  tags.ScanningSide.SetLong(0, 1);
  EXPECT_EQ(tags.ScanType.GetLong(0), kScanTypeDuplex);
  EXPECT_EQ(driver->readPageNotices, notices + 2);
  tags.ReverseScanType.SetLong(0, 0);
  EXPECT_EQ(driver->readPageNotices, notices + 2) << "the same value: no notice";
}

TEST_F(PaperPathBothUnitsTest, ManualFeedOnTheScanThreadReadsAsTheFeeder) {
  PelmoTagSetC& tags = driver->Tags();
  DriverPrivateData& record = *driver->pM;
  tags.ManualFeedEx.SetLong(0, 2);
  ASSERT_NE(tags.ManualFeedEx.GetLong(0), 0);
  tags.ScanType.SetLong(0, kScanTypeAutomatic);
  EXPECT_EQ(tags.ScanType.GetLong(0), kScanTypeAutomatic) << "no batch: the place as it is";

  driver->m_dwOwnerThreadId = GetCurrentThreadId();
  record.m_bInBatch = true;
  struct Case {
    int32_t place;
    uint32_t step;
    int32_t reads;
  } cases[] = {{0, 0, 3}, {1, 0, 3}, {0, 0x200, 0}, {1, 0x400, 3}, {2, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    tags.DocumentPlace = c.place;
    record.m_dwStepInProgress = c.step;
    EXPECT_EQ(tags.ScanType.GetLong(0), c.reads);
  }
  // A feeder scan type asked for in the manual-feed case changes nothing.
  record.m_dwStepInProgress = 0;
  tags.DocumentPlace = kDocumentPlaceAutomatic;
  tags.ScanType.SetLong(0, kScanTypeFeeder);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceAutomatic);
  record.m_bInBatch = false;
}

TEST_F(PaperPathBothUnitsTest, TheHostsScanTypeYieldsToManualFeed) {
  PelmoTagSetC& tags = driver->Tags();
  ScanTypeC& scanType = tags.ScanType;
  tags.ScanType.SetLong(0, kScanTypeAutomatic);
  tags.ManualFeedEx.SetLong(0, 2);
  EXPECT_EQ(scanType.GetHostScanType(0), kScanTypeFeeder);
  scanType.SetHostScanType(0, kScanTypeFeeder);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceAutomatic) << "ignored under manual feed";
  scanType.SetHostScanType(0, kScanTypeFlatbed);
  EXPECT_EQ(tags.ManualFeedEx.GetLong(0), 0);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceFlatbed);
  EXPECT_EQ(scanType.GetHostScanType(0), kScanTypeFlatbed);
  scanType.SetHostScanType(0, kScanTypeFeeder);
  EXPECT_EQ(tags.DocumentPlace.GetLong(0), kDocumentPlaceFeeder);
}

}  // namespace
