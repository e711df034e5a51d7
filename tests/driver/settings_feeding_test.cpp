// How the paper is fed: ManualFeedEx over FeedOption and NotSeparateButton, ManualFeedDlg and
// ScanAheadEx as views, as the host sees them through ZonMain on the KM-310 (no non-separation
// mode); and on a model with the non-separation mode over the simulated scanner, where a set of
// NotSeparateButton goes to the scanner and the operation panel's switch may govern it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "commands_model_fixture.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/settings/FeedingSettings.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "object_zonmain_fixture.h"
#include "platform/timeapi.h"

namespace {

using km::test::Addr;
using km::test::TagParam;

constexpr uint16_t kFeedingManualFeedEx = 0x85C;

std::vector<int32_t> FeedingChoice(SDKTagBaseC& tag) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  std::vector<int32_t> values;
  for (int32_t i = 0; i < holder->GetCount(); ++i) values.push_back(holder->GetLong(i));
  return values;
}

// ---- The KM-310 through ZonMain ----

class FeedingZonMainTest : public km::test::ZonMainDriverTest {
 protected:
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    return DriverOf(m_handle);
  }
};

TEST_F(FeedingZonMainTest, TheModelFeedsWithoutNonSeparation) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  EXPECT_FALSE(tags.NotSeparateButton.IsAvailable());
  EXPECT_EQ(FeedingChoice(tags.FeedOption), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(HostChoice(kFeedingManualFeedEx), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(FeedingChoice(tags.ManualFeedDlg), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_TRUE(tags.ManualFeedEx.IsAvailable());
  EXPECT_EQ(HostGet(kFeedingManualFeedEx), 0);

  struct Case {
    int32_t set;
    int32_t reads, feedOption;
  } cases[] = {{2, 2, 2}, {3, 3, 3}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(Send(ZON_TAG_SET_LONG, TagParam(kFeedingManualFeedEx), static_cast<uint32_t>(c.set)), 0);
    EXPECT_EQ(HostGet(kFeedingManualFeedEx), c.reads);
    EXPECT_EQ(tags.FeedOption.GetLong(0), c.feedOption);
    EXPECT_EQ(tags.NotSeparateButton.GetLong(0), 0);
    EXPECT_EQ(tags.ManualFeedDlg.GetLong(0), c.reads);
  }
  // Manual feeding is not among the host's choices, and a set of it leaves the feeding alone.
  Send(ZON_TAG_SET_LONG, TagParam(kFeedingManualFeedEx), 1u);
  EXPECT_EQ(HostGet(kFeedingManualFeedEx), 0);
  EXPECT_EQ(tags.NotSeparateButton.GetLong(0), 0);
  // Without manual feeding the non-separation feed is withheld: 0, the one choice.
  EXPECT_FALSE(tags.NonSeparationFeed.IsAvailable());
  EXPECT_EQ(FeedingChoice(tags.NonSeparationFeed), std::vector<int32_t>{0});
  tags.NonSeparationFeed.SetLong(0, 1);
  EXPECT_EQ(tags.NonSeparationFeed.GetLong(0), 0);
  // The dialog's twin sets ManualFeedEx.
  tags.ManualFeedDlg.SetLong(0, 3);
  EXPECT_EQ(HostGet(kFeedingManualFeedEx), 3);
  EXPECT_STREQ(tags.ManualFeedDlg.GetChoiceText(2, 0), "Automatic Feeding");
}

TEST_F(FeedingZonMainTest, ScanAheadExReadsScanAhead) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = driver->Tags();
  for (int32_t scanAhead : {1, 0}) {
    tags.ScanAhead.SetLong(0, scanAhead);
    tags.ScanAheadEx.SetLong(0, 5);
    EXPECT_EQ(tags.ScanAheadEx.GetLong(0), scanAhead) << "its own values are never read";
  }
  EXPECT_FALSE(tags.ScanAheadEx.IsPublic());
}

// ---- A model with the non-separation mode on the simulated scanner ----

// The model's definitions with the non-separation mode (definition 11100 bit 0x2000).
class FeedingNonSeparationDriver : public km::test::ModelCommandsDriver {
 public:
  FeedingNonSeparationDriver() {
    const SDKDefValueEntry* table = km::driver::ModelDefinitionTable();
    for (int32_t i = 0; i <= km::driver::ModelDefinitionEntryCount(); ++i) {
      SDKDefValueEntry entry = table[i];
      if (entry.lKey == km::driver::kDefFeatureBits) entry.lValue |= kFeatureNonSeparation;
      m_table.push_back(entry);
    }
    m_nModel = km::driver::kModelSection;
  }
  const SDKDefValueEntry* GetDefaultValueTable() override { return m_table.data(); }
  void SettingChanged() override {
    ++settingChanges;
    ModelCommandsDriver::SettingChanged();
  }
  int settingChanges = 0;

 private:
  std::vector<SDKDefValueEntry> m_table;
};

class FeedingNonSeparationTest : public km::test::ModelCommandsTest {
 protected:
  std::unique_ptr<km::test::ModelCommandsDriver> MakeDriver() override {
    return std::make_unique<FeedingNonSeparationDriver>();
  }
  void SetUp() override {
    ModelCommandsTest::SetUp();
    km::platform::SetTestClock({0, 100000, 0});
    Start(ScannerConfig());
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    ClearCommands();
  }
  void TearDown() override {
    km::platform::ClearTestClock();
    ModelCommandsTest::TearDown();
  }
  virtual km::devsim::SimConfig ScannerConfig() { return Usb(); }
  FeedingNonSeparationDriver& d() { return static_cast<FeedingNonSeparationDriver&>(*driver); }
  PelmoTagSetC& Tags() { return driver->Tags(); }
  // The operation codes the scanner received since the last clear.
  static std::vector<uint8_t> Opcodes() {
    std::vector<uint8_t> out;
    for (const auto& cdb : Commands()) out.push_back(cdb.at(0));
    return out;
  }
  // The operation panel's page with its manual-feed switch, as the scanner answers it next.
  void PanelSwitch(bool bOn) {
    OperationPanelRecord record{0, 0, 0, 0, 0, 0, bOn ? 1 : 0};
    driver->PelmoPanel().SendPanelData(&record);
    ClearCommands();
  }
  // The operation panel governs the non-separation setting (the model's start leaves it not).
  void PanelGoverns(bool bGoverns) {
    driver->pM->m_bFeedOption = bGoverns ? 1 : 0;
    driver->pM->m_bNotSeparateButton = 0;
  }
};

TEST_F(FeedingNonSeparationTest, ManualFeedingJoinsTheChoiceAndGoesToTheScanner) {
  PelmoTagSetC& tags = Tags();
  PanelGoverns(false);
  EXPECT_TRUE(tags.NotSeparateButton.IsAvailable());
  EXPECT_EQ(FeedingChoice(tags.NotSeparateButton), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(FeedingChoice(tags.ManualFeedEx), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(FeedingChoice(tags.ManualFeedDlg), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_STREQ(tags.ManualFeedEx.GetChoiceText(1, 0), "Manual Feeding");
  EXPECT_STREQ(tags.FeedOption.GetChoiceText(0, 0), "Standard Feeding");

  // READ panel, SEND panel, the scan-mode page read and defined: one round a change.
  const std::vector<uint8_t> kRound = {0x28, 0x2A, 0xD5, 0xD6};
  struct Case {
    int32_t set;
    int32_t reads, button, feedOption;
    bool sent;  // NotSeparateButton changed and went to the scanner
  } cases[] = {
      {1, 1, 1, 0, true},   // manual feeding: the button on
      {1, 1, 1, 0, false},  // the same again: nothing to send
      {3, 3, 0, 3, true},   // automatic feeding: the button off
      {2, 2, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ClearCommands();
    const int changes = d().settingChanges;
    tags.ManualFeedEx.SetLong(0, c.set);
    EXPECT_EQ(tags.ManualFeedEx.GetLong(0), c.reads);
    EXPECT_EQ(tags.NotSeparateButton.GetLong(0), c.button);
    if (c.button == 0) {
      EXPECT_EQ(tags.FeedOption.GetLong(0), c.feedOption);
    }
    EXPECT_EQ(Opcodes(), c.sent ? kRound : std::vector<uint8_t>{});
    if (c.sent) {
      EXPECT_GT(d().settingChanges, changes) << "the selected preset is cleared";
    }
  }
  // A restore puts the value back onto the scanner too.
  tags.NotSeparateButton.SaveValue();
  tags.NotSeparateButton.SetLong(0, 1);
  ClearCommands();
  tags.NotSeparateButton.RestoreValue();
  EXPECT_EQ(tags.NotSeparateButton.GetLong(0), 0);
  EXPECT_EQ(Opcodes(), kRound);
}

// A scanner that refuses to define the scan mode.
class FeedingRefusingScannerTest : public FeedingNonSeparationTest {
 protected:
  km::devsim::SimConfig ScannerConfig() override {
    km::devsim::SimConfig config = Usb();
    km::devsim::SenseRule refuse;
    refuse.opcode = 0xD6;
    refuse.key = 5;
    refuse.asc = 0x24;
    config.faults.senses.push_back(refuse);
    return config;
  }
};

TEST_F(FeedingRefusingScannerTest, AScannerThatRefusesKeepsTheValue) {
  PanelGoverns(false);
  Tags().NotSeparateButton.SetLong(0, 1);
  EXPECT_EQ(Tags().NotSeparateButton.GetLong(0), 1);
  // The refusal's sense is asked for; nothing is tried again.
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0x28, 0x2A, 0xD5, 0xD6, 0x03}));
}

TEST_F(FeedingNonSeparationTest, ThePanelSwitchGovernsAndIsReadOnceASecond) {
  PelmoTagSetC& tags = Tags();
  PanelGoverns(true);
  PanelSwitch(true);
  EXPECT_EQ(FeedingChoice(tags.NotSeparateButton), (std::vector<int32_t>{1}));
  EXPECT_EQ(FeedingChoice(tags.FeedOption), (std::vector<int32_t>{0})) << "no feeding method while the switch is on";
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0x28})) << "two reads within a second, one READ";
  EXPECT_FALSE(tags.ManualFeedEx.IsAvailable());
  SDKLongC disabled;
  tags.ManualFeedEx.GetDisabledValue(disabled);
  EXPECT_EQ(static_cast<int32_t>(disabled), 1);

  PanelSwitch(false);
  km::platform::AdvanceTestClock(999);
  EXPECT_EQ(FeedingChoice(tags.NotSeparateButton), (std::vector<int32_t>{1})) << "still the cached switch";
  km::platform::AdvanceTestClock(1);
  EXPECT_EQ(FeedingChoice(tags.NotSeparateButton), (std::vector<int32_t>{0}));
  EXPECT_EQ(FeedingChoice(tags.FeedOption), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0x28})) << "one READ after the second had passed";

  // While the panel governs, a set only stores.
  ClearCommands();
  const int changes = d().settingChanges;
  tags.NotSeparateButton.SetLong(0, 1);
  EXPECT_EQ(tags.NotSeparateButton.UserGetLong(0), 1) << "stored; the host reads the panel's switch";
  EXPECT_EQ(tags.NotSeparateButton.GetLong(0), 0);
  EXPECT_TRUE(Opcodes().empty());
  EXPECT_EQ(d().settingChanges, changes);
}

// NonSeparationFeed is offered while manual feeding is selected; a change there writes the
// scanner's scan-mode page again with the manual-feed bit as ManualFeedEx reads (whatever the new
// value), and clears no preset.
TEST_F(FeedingNonSeparationTest, NonSeparationFeedRewritesTheScanModeOnlyUnderManualFeeding) {
  PelmoTagSetC& tags = Tags();
  PanelGoverns(false);
  auto& feed = tags.NonSeparationFeed;
  struct Case {
    const char* name;
    int32_t manualFeed, set;
    bool available;
    int32_t reads;
    bool sent;
  };
  const Case cases[] = {
      {"standard feeding: withheld, nothing reaches the scanner", 0, 1, false, 0, false},
      {"automatic feeding: withheld", 3, 1, false, 0, false},
      {"manual feeding: 0 to 1", 1, 1, true, 1, true},
      {"the same value again", 1, 1, true, 1, false},
      {"1 to 0: the bit still follows ManualFeedEx", 1, 0, true, 0, true},
      {"a value off the list reads the default, 0 as before: nothing", 1, 5, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tags.ManualFeedEx.SetLong(0, c.manualFeed);
    ASSERT_EQ(tags.ManualFeedEx.GetLong(0), c.manualFeed);
    EXPECT_EQ(feed.IsAvailable(), c.available);
    EXPECT_EQ(FeedingChoice(feed), (c.available ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0}));
    ClearCommands();
    const int changes = d().settingChanges;
    feed.SetLong(0, c.set);
    EXPECT_EQ(feed.GetLong(0), c.reads);
    EXPECT_EQ(d().settingChanges, changes) << "no preset is cleared";
    if (!c.sent) {
      EXPECT_TRUE(Opcodes().empty());
      continue;
    }
    // MODE SENSE of the scan-mode page, then DEFINE SCAN MODE with its manual-feed bit.
    EXPECT_EQ(Opcodes(), (std::vector<uint8_t>{0xD5, 0xD6}));
    const auto data = DataOut();
    ASSERT_GT(data.back().size(), 10u);
    EXPECT_EQ(data.back()[10] & 0x80, 0x80);
  }
  EXPECT_TRUE(feed.IsPublic());
  EXPECT_EQ(feed.GetTagID(), 0) << "reached by name";
}

}  // namespace
