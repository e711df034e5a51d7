// Automatic page size, the border selector, the spread size and the prescan switch, as the host
// sees them through ZonMain on the KM-310 (which offers neither a detection method nor a spread
// size), and with the capabilities it lacks switched on in its private record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/threads.h"
#include "settings_scanarea_zonmain_fixture.h"

namespace {

constexpr uint16_t kDetectAutoSize = 0x57B;
constexpr uint16_t kDetectAutoSizeMethod = 0x72F;
constexpr uint16_t kDetectAutoSizeOption = 0x732;
constexpr uint16_t kDetectBorderMode = 0x713;
constexpr uint16_t kDetectSpreadSize = 0x727;
constexpr uint16_t kDetectPrescanMode = 0x70E;
constexpr uint16_t kDetectPreScan = 0x70F;

using PageDetectTest = km::test::ScanAreaZonMainTest;

TEST_F(PageDetectTest, TheHostSeesTheModelsDetectionSettings) {
  Open();
  struct Row {
    uint16_t tag;
    int32_t reads;
    std::vector<int32_t> choice;
  } rows[] = {
      {kDetectAutoSize, 0, {0, 1}},
      {kDetectAutoSizeMethod, 1, {1}},  // no method to choose: the disabled value
      {kDetectAutoSizeOption, 0, {0}},
      {kDetectBorderMode, 0, {0}},  // never available
      {kDetectSpreadSize, 0, {0}},  // no spread size on this model
      {kDetectPrescanMode, 1, {0, 1, 2, 3}},
      {kDetectPreScan, 0, {0}},  // no scan panel window
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(GetLong(row.tag), row.reads);
    EXPECT_EQ(ChoiceValues(row.tag), row.choice);
  }
  EXPECT_EQ(Choice(Tags().TagAutoSizeMedthodEx), (std::vector<int32_t>{0, 1}));
  EXPECT_STREQ(Tags().TagAutoSizeMedthodEx.GetChoiceText(1, 0), "Image Width");
  EXPECT_STREQ(Tags().PrescanMode.GetChoiceText(3, 0), "All");
  // Sets of what is not available are dropped.
  for (uint16_t tag : {kDetectAutoSizeMethod, kDetectBorderMode, kDetectSpreadSize}) {
    SetLong(tag, 2);
    EXPECT_EQ(GetLong(tag), tag == kDetectAutoSizeMethod ? 1 : 0) << tag;
  }
  EXPECT_EQ(GetLong(kDetectAutoSize), 0) << "BorderMode's refused set leaves the detection off";
}

TEST_F(PageDetectTest, TheAutomaticSizeAndItsMethodSelector) {
  Open();
  PelmoTagSetC& tags = Tags();
  const std::string pageSize = tags.PageSize.GetAscii();
  ASSERT_EQ(SetLong(kDetectAutoSize, 1), 0);
  EXPECT_EQ(GetLong(kDetectAutoSize), 1);
  EXPECT_EQ(tags.PageSize.GetAscii(), pageSize) << "the page size set again keeps its name";
  // The method selector: 2 switches the detection on and leaves the method the model has.
  struct Case {
    int32_t set;
    int32_t autoSize, reads;
  } cases[] = {{0, 0, 0}, {2, 1, 1}, {0, 0, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.TagAutoSizeMedthodEx.SetLong(0, c.set);
    EXPECT_EQ(GetLong(kDetectAutoSize), c.autoSize);
    EXPECT_EQ(tags.TagAutoSizeMedthodEx.GetLong(0), c.reads);
    EXPECT_EQ(GetLong(kDetectAutoSizeMethod), 1);
  }
  // Where the method can be chosen it follows the selector, and the option is offered.
  DriverPrivateData& record = *Driver().pM;
  record.m_AutoSizeMethod.bEnabled = 1;
  record.m_AutoSizeOption.bEnabled = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(Choice(tags.TagAutoSizeMedthodEx), (std::vector<int32_t>{0, 1, 2}));
  tags.TagAutoSizeMedthodEx.SetLong(0, 2);
  EXPECT_EQ(GetLong(kDetectAutoSizeMethod), 2);
  EXPECT_EQ(ChoiceValues(kDetectAutoSizeOption), (std::vector<int32_t>{0, 1}));
  tags.TagAutoSizeMedthodEx.SetLong(0, 0);
  EXPECT_EQ(ChoiceValues(kDetectAutoSizeMethod), (std::vector<int32_t>{1})) << "only while the detection is on";
  // A model that withholds the detection.
  record.m_lAutoDetectRestricted = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_FALSE(tags.TagAutoSize.IsAvailable());
  EXPECT_FALSE(tags.RecognizeDirection.IsAvailable());
  EXPECT_EQ(ChoiceValues(kDetectAutoSize), (std::vector<int32_t>{0}));
}

TEST_F(PageDetectTest, TheBorderModeSpeaksForTheDetectionAndItsMethod) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = Tags();
  driver->SetIgnoreAvailability(true);
  EXPECT_EQ(Choice(tags.BorderMode), (std::vector<int32_t>{0, 1, 2, 3}));
  struct Case {
    int32_t set;
    int32_t autoSize, method, reads;
  } cases[] = {{2, 1, 2, 2}, {0, 0, 2, 0}, {3, 1, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    tags.BorderMode.SetLong(0, c.set);
    EXPECT_EQ(tags.TagAutoSize.GetLong(0), c.autoSize);
    EXPECT_EQ(tags.BorderModeMethod.GetLong(0), c.method) << "0 keeps the method";
    EXPECT_EQ(tags.BorderMode.GetLong(0), c.reads);
  }
  EXPECT_STREQ(tags.BorderMode.GetChoiceText(0, 0), "Standard Page Size");
  EXPECT_STREQ(tags.BorderMode.GetChoiceText(3, 0), "Auto-detect with Margin");
  // With the detection withheld the method is framing only: the other values have no text.
  driver->pM->m_lAutoDetectRestricted = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(Choice(tags.BorderModeMethod), (std::vector<int32_t>{1}));
  EXPECT_STREQ(tags.BorderMode.GetChoiceText(1, 0), "Framing");
  EXPECT_STREQ(tags.BorderMode.GetChoiceText(2, 0), "unknown");
  driver->SetIgnoreAvailability(false);
  EXPECT_EQ(GetLong(kDetectBorderMode), 0) << "the host reads the disabled value";
}

TEST_F(PageDetectTest, TheSpreadSizeTurnsBlankSkipOffAndStandsAsideForTheSides) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = Tags();
  DriverPrivateData& record = *driver->pM;
  record.m_abTransferFeatures[1] = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(ChoiceValues(kDetectSpreadSize), (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(SetLong(kDetectSpreadSize, 1), 0);
  EXPECT_EQ(GetLong(kDetectSpreadSize), 0) << "not in use on a model whose spread size is off";
  record.m_bSpreadSize = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(GetLong(kDetectSpreadSize), 1);

  // Blank skip on beside the spread page, as a settings file can leave them.
  record.m_BlankSkipSlice.bEnabled = 1;
  SDKReadMemoC::StateChanged();
  driver->SetIgnoreAvailability(true);
  tags.TagBlankSkip.SetLong(0, 1);
  driver->SetIgnoreAvailability(false);
  ASSERT_EQ(SetLong(kDetectSpreadSize, 0), 0);
  EXPECT_EQ(tags.TagBlankSkip.GetLong(0), 1) << "switching off leaves blank skip";
  ASSERT_EQ(SetLong(kDetectSpreadSize, 1), 0);
  EXPECT_EQ(tags.TagBlankSkip.GetLong(0), 0);
  EXPECT_EQ(GetLong(kDetectSpreadSize), 1);
  // The prescan reads it off while a side setting is on; the host's reads do not.
  tags.ScanningSide.UserSetLong(0, 1);
  EXPECT_EQ(GetLong(kDetectSpreadSize), 1);
  record.m_bPrescan = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(GetLong(kDetectSpreadSize), 0);
  tags.ScanningSide.UserSetLong(0, 0);
  EXPECT_EQ(GetLong(kDetectSpreadSize), 1);
  record.m_bPrescan = 0;
  SDKReadMemoC::StateChanged();
}

TEST_F(PageDetectTest, ThePrescanModeGovernsThePrescanSwitch) {
  Open();
  PelmoTagSetC& tags = Tags();
  // Without the panel's window the switch reads off and is not offered.
  EXPECT_FALSE(tags.TagPreScan.IsAvailable());
  struct Case {
    int32_t mode;
    std::vector<int32_t> choice;
    int32_t set, stored;
  } cases[] = {{0, {0}, 1, 0}, {1, {0, 1}, 1, 1}, {2, {0, 1}, 0, 0}, {3, {1}, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(SetLong(kDetectPrescanMode, c.mode), 0);
    Driver().SetIgnoreAvailability(true);
    EXPECT_EQ(Choice(tags.TagPreScan), c.choice);
    tags.TagPreScan.SetLong(0, c.set);
    Driver().SetIgnoreAvailability(false);
    EXPECT_EQ(tags.TagPreScan.SDKTagLongC::GetLong(0), c.stored) << "the mode forces the value stored";
    EXPECT_EQ(GetLong(kDetectPreScan), 0);
  }
  // A running scan does not make it available without the panel's window (read on the host's
  // thread, not the scan's).
  const DWORD owner = Driver().m_dwOwnerThreadId;
  Driver().m_dwOwnerThreadId = GetCurrentThreadId() + 1;
  Driver().pM->m_bSideSettingsEqual = 1;
  Driver().m_bScanning = true;
  SDKReadMemoC::StateChanged();
  EXPECT_FALSE(tags.TagPreScan.IsAvailable());
  Driver().m_bScanning = false;
  Driver().m_dwOwnerThreadId = owner;
  SDKReadMemoC::StateChanged();
}

}  // namespace
