// The place, side and feeding settings as a host meets them: the KM-310's settings that have an id
// through ZonMain (choices, defaults, availability, texts, TWAIN numbers), and on the driver
// object the side flag FrontBack, DuplexOrientation, TwainScanModeEx's texts and restore, the
// side choices of a model without duplex, and what the floating scan panel may show.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/PaperPathSettings.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "support/TransportTest.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

std::vector<int32_t> SidesChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  return values;
}

int32_t SidesChoiceDefault(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return holder->GetLongDefault(0);
}

// ---- The KM-310 through ZonMain ----

class SidesZonMainTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    m_handle = OpenDriver();
    driver = DriverOf(m_handle);
    LookUpStandardTags(*driver);
    // The scanner reads the back side first on request (the start finds it).
    driver->pM->m_abColorFeatures[10] = 1;
  }
  int32_t HostLong(uint16_t code, uint16_t tag, uint16_t high = 0) {
    int32_t value = -12345;
    EXPECT_EQ(Send(code, TagParam(tag, high), Addr(&value)), 0) << std::hex << code << " " << tag;
    return value;
  }

  PelmoDriverC* driver = nullptr;
};

// What the host sees of one setting that has an id, with the defaults of a start.
struct SidesHostRow {
  const char* name;
  uint16_t id;
  std::vector<int32_t> choice;  // what the host is offered (the disabled value when unavailable)
  std::optional<int32_t> def;   // the default, for an available setting
  int32_t reads;
  bool available;
  const char* firstText;  // the text of the setting's own first choice
  uint32_t twain;
  bool isPublic;
};

const SidesHostRow kSidesHostRows[] = {
    {"TwainDocumentPlace", 0x881, {2}, 2, 2, true, nullptr, 0x8062, false},
    {"TwainScanTypeAuto", 0x87F, {0}, 0, 0, true, nullptr, 0x805E, false},
    {"DetectJobSep", 0x5A7, {0}, std::nullopt, 0, false, "Off", 0, true},
    {"JobSepDetected", 0x5A8, {0}, 0, 0, true, nullptr, 0x8013, false},
    {"ReverseScanType", 0x705, {0, 1}, 0, 0, true, nullptr, 0x800E, true},
    // The KM-310's start does not offer the duplex turn: the disabled value.
    {"DuplexOrientation", 0x733, {1}, std::nullopt, 1, false, nullptr, 0x803D, true},
    {"ManualFeedEx", 0x85C, {0, 2, 3}, 0, 0, true, "Standard Feeding", 0x8003, false},
    // Standard feeding (ManualFeedEx 0): no delay and no partition.
    {"TagScanWait", 0x700, {0}, std::nullopt, 0, false, "0 sec", 0x8004, true},
    {"TagBatchPartition", 0x70B, {0}, std::nullopt, 0, false, "None", 0x800F, true},
    {"AutoNewFile", 0x14D8, {0}, std::nullopt, 0, false, nullptr, 0, false},
};

TEST_F(SidesZonMainTest, TheHostSeesEachSettingsChoicesDefaultAvailabilityAndTwainNumber) {
  for (const SidesHostRow& row : kSidesHostRows) {
    SCOPED_TRACE(row.name);
    SDKTagBaseC* tag = driver->FindTagByName(row.name);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetTagID(), row.id);
    EXPECT_EQ(HostChoice(row.id), row.choice);
    if (row.def) {
      EXPECT_EQ(HostLong(ZON_TAG_GET_LONG_DEF, row.id), *row.def);
    }
    EXPECT_EQ(HostLong(ZON_TAG_GET_LONG, row.id), row.reads);
    EXPECT_EQ(tag->IsAvailable(), row.available);
    if (row.firstText) {
      EXPECT_STREQ(tag->GetChoiceText(0, 0), row.firstText);
    }
    EXPECT_EQ(tag->IsPublic(), row.isPublic);
  }
  // The TWAIN information requests come last: they make the host a TWAIN front end.
  for (const SidesHostRow& row : kSidesHostRows) {
    EXPECT_EQ(static_cast<uint32_t>(HostLong(zonmsg::kTwainInfo, row.id)), row.twain) << row.name;
  }
}

// ---- The driver object ----

// A driver that counts the preset and read-page notices, with a scan panel of a chosen kind and,
// on request, definitions without the duplex feeder (11100 bit 0x80) or with both units.
class SidesDriverC : public PelmoDriverC {
 public:
  void SettingChanged() override {
    ++settingChanges;
    PelmoDriverC::SettingChanged();
  }
  int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) override {
    if (wTagID == TAG_RV_DRIVER_READPAGE && iCode == PELMO_PANEL_SETTING_CHANGED) ++readPageNotices;
    return PelmoDriverC::SendSettingsToPanel(wTagID, iCode);
  }
  int32_t GetScanPanelKind() override { return panelKind; }
  int32_t GetSpreadSizeCapability(bool* pFeeder, bool* pFlatbed, bool bAsk) override {
    if (!bothUnits) return PelmoDriverC::GetSpreadSizeCapability(pFeeder, pFlatbed, bAsk);
    if (pFeeder) *pFeeder = true;
    if (pFlatbed) *pFlatbed = true;
    return km::driver::GetDefLong(*this, km::driver::kDefFeatureBits, 0);
  }
  const SDKDefValueEntry* GetDefaultValueTable() override {
    if (!simplexModel) return PelmoDriverC::GetDefaultValueTable();
    if (simplexTable.empty()) {
      const SDKDefValueEntry* table = km::driver::ModelDefinitionTable();
      for (int32_t i = 0; i <= km::driver::ModelDefinitionEntryCount(); ++i) {
        SDKDefValueEntry entry = table[i];
        if (entry.lKey == km::driver::kDefFeatureBits) entry.lValue &= ~kFeatureDuplexFeeder;
        simplexTable.push_back(entry);
      }
    }
    return simplexTable.data();
  }

  int settingChanges = 0;
  int readPageNotices = 0;
  int32_t panelKind = 0;
  bool bothUnits = false;
  bool simplexModel = false;
  std::vector<SDKDefValueEntry> simplexTable;
};

class SidesObjectTest : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = MakeDriver();
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  static std::unique_ptr<SidesDriverC> MakeDriver() {
    auto made = std::make_unique<SidesDriverC>();
    made->m_nModel = km::driver::kModelSection;
    for (int32_t i = 0; i < made->m_nTags; ++i) made->m_pTags[i].pTag->Initialize();
    return made;
  }
  std::unique_ptr<SidesDriverC> driver;
};

TEST_F(SidesObjectTest, TheSideFlagAndTheTwainScanModeByName) {
  PelmoTagSetC& tags = driver->Tags();
  driver->pM->m_bTwainMode = 1;  // a TWAIN front end chooses the scan mode
  EXPECT_EQ(SidesChoice(tags.FrontBack), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(SidesChoiceDefault(tags.FrontBack), 0);
  EXPECT_FALSE(tags.FrontBack.IsPublic());
  // One side, front first: the front.
  EXPECT_EQ(tags.FrontBack.GetLong(0), 1);
  const char* const modeTexts[] = {"Standard", "Scan Ahead", "Scan Single Page"};
  for (int32_t n = 0; n < 3; ++n) EXPECT_STREQ(tags.TwainScanModeEx.GetChoiceText(n, 0), modeTexts[n]);
  EXPECT_FALSE(tags.TwainScanModeEx.IsPublic());
}

TEST_F(SidesObjectTest, ASetOfFrontBackForcesTheSideUntilTheNextRead) {
  PelmoTagSetC& tags = driver->Tags();
  DriverPrivateData& record = *driver->pM;
  // Duplex, back first (the scanner reverses the order).
  record.m_abColorFeatures[10] = 1;
  tags.ScanType.SetLong(0, kScanTypeDuplex);
  tags.ReverseScanType.SetLong(0, 1);
  const int changes = driver->settingChanges;
  struct Case {
    int32_t set;
    BYTE front;
  } cases[] = {{5, 1}, {0, 0}, {-1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.FrontBack.SetLong(3, c.set);
    EXPECT_EQ(record.m_bFrontSide, c.front);
    EXPECT_EQ(record.m_bFirstSideFront, c.front);
  }
  EXPECT_EQ(driver->settingChanges, changes) << "the side flag is no setting";
  // The read works the side out again: no scan running, the back comes first.
  EXPECT_EQ(tags.FrontBack.GetLong(0), 0);
  EXPECT_EQ(record.m_bFrontSide, 0);
  EXPECT_EQ(record.m_bDuplex, 1) << "a second side follows";
}

TEST_F(SidesObjectTest, DuplexOrientationKeepsTheProcesssFirstDefault) {
  PelmoTagSetC& tags = driver->Tags();
  DriverPrivateData& record = *driver->pM;
  record.m_DuplexOrientation.bEnabled = 1;
  EXPECT_TRUE(tags.DuplexOrientation.IsAvailable());
  EXPECT_EQ(SidesChoice(tags.DuplexOrientation), (std::vector<int32_t>{1, 2}));
  const int32_t kept = SidesChoiceDefault(tags.DuplexOrientation);
  // A later change of the record: the disabled value follows it, the default does not.
  record.m_DuplexOrientation.lDefault = 3 - kept;
  EXPECT_EQ(SidesChoiceDefault(tags.DuplexOrientation), kept);
  EXPECT_EQ(tags.DuplexOrientation.GetDisabledLong(), 3 - kept);
  // Another driver answers the same default, whatever its record holds.
  std::unique_ptr<SidesDriverC> other = MakeDriver();
  other->pM->m_DuplexOrientation = record.m_DuplexOrientation;
  EXPECT_EQ(SidesChoiceDefault(other->Tags().DuplexOrientation), kept);
  other.reset();
  // Not while the direction is recognised.
  tags.RecognizeDirection.UserSetLong(0, 1);
  EXPECT_FALSE(tags.DuplexOrientation.IsAvailable());
}

TEST_F(SidesObjectTest, ChangedSideSettingsClearThePresetAndTheOrderTellsThePanel) {
  PelmoTagSetC& tags = driver->Tags();
  driver->pM->m_DuplexOrientation.bEnabled = 1;
  driver->pM->m_abColorFeatures[10] = 1;
  struct Case {
    const char* name;
    SDKTagBaseC* tag;
    int32_t other;
    int notices;  // read-page notices of a change
  } cases[] = {
      {"DuplexOrientation", &tags.DuplexOrientation, 2, 0},
      {"ReverseScanType", &tags.ReverseScanType, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t start = c.tag->GetLong(0);
    int changes = driver->settingChanges;
    int notices = driver->readPageNotices;
    c.tag->SetLong(0, start);
    EXPECT_EQ(driver->settingChanges, changes) << "the same value";
    EXPECT_EQ(driver->readPageNotices, notices);
    c.tag->SaveValue();
    c.tag->SetLong(0, c.other);
    EXPECT_EQ(c.tag->GetLong(0), c.other);
    EXPECT_EQ(driver->settingChanges, changes + 1);
    EXPECT_EQ(driver->readPageNotices, notices + c.notices);
    c.tag->RestoreValue();
    EXPECT_EQ(c.tag->GetLong(0), start);
    EXPECT_EQ(driver->settingChanges, changes + 2);
    EXPECT_EQ(driver->readPageNotices, notices + 2 * c.notices);
  }
}

TEST_F(SidesObjectTest, RestoringAnUnchangedTwainScanModeTellsNoOne) {
  PelmoTagSetC& tags = driver->Tags();
  tags.TwainScanModeEx.SaveValue();
  const int changes = driver->settingChanges;
  const int notices = driver->readPageNotices;
  tags.TwainScanModeEx.RestoreValue();
  EXPECT_EQ(driver->settingChanges, changes);
  EXPECT_EQ(driver->readPageNotices, notices);
}

TEST_F(SidesObjectTest, AModelWithoutDuplexOffersOneSide) {
  driver->simplexModel = true;
  PelmoTagSetC& tags = driver->Tags();
  tags.DocumentPlace.SetLong(0, kDocumentPlaceFeeder);
  EXPECT_EQ(SidesChoice(tags.ScanningSide), (std::vector<int32_t>{0}));
  EXPECT_EQ(SidesChoice(tags.ReverseScanType), (std::vector<int32_t>{0}));
  // With both units, the flatbed has one side on any model.
  driver->simplexModel = false;
  driver->bothUnits = true;
  tags.DocumentPlace.SetLong(0, kDocumentPlaceFlatbed);
  EXPECT_EQ(SidesChoice(tags.ScanningSide), (std::vector<int32_t>{0}));
  tags.DocumentPlace.SetLong(0, kDocumentPlaceFeeder);
  EXPECT_EQ(SidesChoice(tags.ScanningSide), (std::vector<int32_t>{0, 1}));
  tags.ScanningSide.SetLong(0, 1);
  EXPECT_EQ(tags.ScanType.GetLong(0), kScanTypeDuplex);
  tags.ScanningSide.SetLong(0, 0);
  EXPECT_EQ(tags.ScanType.GetLong(0), kScanTypeFeeder);
}

TEST_F(SidesObjectTest, TheScanPanelHidesPlaceSidesAndDelayOnSomeKinds) {
  PelmoTagSetC& tags = driver->Tags();
  DriverPrivateData& record = *driver->pM;
  // Every setting available: the place is the feeder, the duplex turn and the reverse order are
  // offered, and automatic feeding offers the delay.
  record.m_abColorFeatures[10] = 1;
  record.m_DuplexOrientation.bEnabled = 1;
  record.m_ScanWait = {1, 0, 60, 0};
  tags.DocumentPlace.SetLong(0, kDocumentPlaceFeeder);
  tags.ManualFeedEx.SetLong(0, 3);
  struct Setting {
    const char* name;
    std::function<bool()> panel;
    bool hiddenOnKind4;
  } settings[] = {
      {"DocumentPlace", [&] { return tags.DocumentPlace.IsAvailableOnPanel(); }, true},
      {"ScanningSide", [&] { return tags.ScanningSide.IsAvailableOnPanel(); }, true},
      {"DuplexOrientation", [&] { return tags.DuplexOrientation.IsAvailableOnPanel(); }, true},
      {"TagScanWait", [&] { return tags.TagScanWait.IsAvailableOnPanel(); }, true},
      {"ReverseScanType", [&] { return tags.ReverseScanType.IsAvailableOnPanel(); }, false},
  };
  for (const Setting& setting : settings) {
    ASSERT_TRUE(driver->FindTagByName(setting.name)->IsAvailable()) << setting.name;
    for (int32_t kind : {0, 1, 2, 4, 8, 0x14}) {
      SCOPED_TRACE(std::string(setting.name) + " on kind " + std::to_string(kind));
      driver->panelKind = kind;
      const int32_t low = kind & 0xF;
      EXPECT_EQ(setting.panel(), low != 2 && low != 8 && !(low == 4 && setting.hiddenOnKind4));
    }
  }
}

}  // namespace
