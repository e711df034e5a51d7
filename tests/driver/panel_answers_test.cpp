// The KM-310's small answers beside the driver class's: the settings sheet's buttons, the add-on
// imprinter's dialogs, the side's size record, the batch-start check, the custom page-size
// limits, the longest page, the feature answers, and the panel values of an opened driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands_window_fixture.h"
#include "object_zonmain_fixture.h"

namespace km::test {
namespace {

// Compares the model's answers with those of its base classes on one driver object: a plain call
// reaches the model's override, a class-qualified call runs the base version without virtual
// dispatch. Most tests call StartWindowed first, then set tags or driver fields directly and read
// the answer back. A variant driver without size notices checks that both notices stop early, and
// the last suite reads the panel values of a driver opened through ZonMain. The helper here copies
// a zero-terminated id list, without the zero, and gives an empty vector for null.
std::vector<int32_t> UpToZero(const int32_t* pIds) {
  std::vector<int32_t> ids;
  while (pIds && *pIds) ids.push_back(*pIds++);
  return ids;
}

// The value of a rational, whatever its terms.
bool SameValue(const SDKRatC& a, const SDKRatC& b) {
  // Cross-multiplying avoids reducing the terms: 500/254 equals 250/127 because 500 * 127 and 250
  // * 254 are both 63500. The 64-bit casts keep the products from overflowing. Denominators must
  // not be zero, since 0/0 would match everything.
  return static_cast<int64_t>(a.GetNumerator()) * b.GetDenominator() ==
         static_cast<int64_t>(b.GetNumerator()) * a.GetDenominator();
}

class PanelAnswers : public WindowSettingsTest {
 protected:
  // Gives the test driver's own type, which the tests need for Set with a TagMember; for the
  // answers themselves they bind it to a PelmoDriverC reference.
  WindowSettingsDriver& Model() { return d(); }
};

TEST_F(PanelAnswers, FeatureAnswersOfTheModelAndOfTheDriverClass) {
  StartWindowed();
  PelmoDriverC& model = Model();
  EXPECT_EQ(model.GetPanelType(), 1);
  EXPECT_EQ(model.SDKDriverC::GetPanelType(), 2);
  EXPECT_TRUE(model.HasSizeNotice());
  EXPECT_FALSE(model.SDKDriverC::HasSizeNotice());
  EXPECT_EQ(model.GetDefaultResolution(), 300);
  EXPECT_EQ(model.SDKDriverC::GetDefaultResolution(), 0);
  EXPECT_TRUE(model.IsVirtualScanAvailable());
  EXPECT_FALSE(model.SDKDriverC::IsVirtualScanAvailable());
  EXPECT_TRUE(model.IsAddonOnlyModel());
  EXPECT_FALSE(model.SDKDriverC::IsAddonOnlyModel());

  int32_t x = 0, y = 0;
  EXPECT_EQ(model.GetPreDetectMargins(&x, &y), 2000);
  EXPECT_EQ(x, 2000);
  EXPECT_EQ(y, 2000);

  // Only the value 3 counts as mode 3; the other nonzero values, 1 and 2, answer false just as 0
  // does.
  for (const auto& [lManualFeed, bMode3] : {std::pair{3, true}, {1, false}, {0, false}, {2, false}}) {
    Model().Set(TagMember::ManualFeedEx, lManualFeed);
    EXPECT_EQ(model.IsManualFeedExMode3(), bMode3) << lManualFeed;
  }
}

TEST_F(PanelAnswers, SettingsSheetButtons) {
  StartWindowed();
  PelmoDriverC& model = Model();
  EXPECT_EQ(UpToZero(model.GetSheetButtonIds()), (std::vector<int32_t>{8466, 1, 2, 6, 9}));

  // The kit's list, which the driver class keeps, follows the dialog flags.
  struct Case {
    uint32_t dwFlags;
    std::vector<int32_t> ids;
  };
  // The order of the ids matters as well as their presence. Flag 0x100 drops id 6, 0x200 adds 7
  // ahead of 8466, and 0x4000 appends 12321. The flags combine: 0x4300 holds all three, so 6 goes,
  // 7 stays and 12321 ends the list.
  const Case cases[] = {
      {0, {6, 8466, 1, 2}},
      {0x100, {8466, 1, 2}},
      {0x200, {6, 7, 8466, 1, 2}},
      {0x4000, {6, 8466, 1, 2, 12321}},
      {0x4300, {7, 8466, 1, 2, 12321}},
      {0x2000, {6, 8466, 1, 2}},  // help asked for, but the driver found no HTML help
  };
  for (const Case& c : cases) {
    model.m_dwDialogFlags = c.dwFlags;
    EXPECT_EQ(UpToZero(model.SDKDriverBaseC::GetSheetButtonIds()), c.ids) << std::hex << c.dwFlags;
  }
  model.m_dwDialogFlags = 0;
}

TEST_F(PanelAnswers, AddonDialogNames) {
  StartWindowed();
  PelmoDriverC& model = Model();
  EXPECT_STREQ(model.GetAddonDialogName(), "ADDONONLYDIALOG");
  EXPECT_STREQ(model.GetAddonPreviewDialogName(), "ADDONONLYPREVIEWDIALOG");
  EXPECT_STREQ(model.GetAddonCounterDialogName(), "ADDONONLYTEXT_COUNTERDIALOG");
  EXPECT_STREQ(model.SDKDriverC::GetAddonDialogName(), "ADDONDIALOG");
  EXPECT_STREQ(model.SDKDriverC::GetAddonPreviewDialogName(), "ADDONPREVIEWDIALOG");
  EXPECT_STREQ(model.SDKDriverC::GetAddonCounterDialogName(), "ADDONTEXT_COUNTERDIALOG");
}

TEST_F(PanelAnswers, SideRecordOfTheCurrentSideAtTheOrigin) {
  StartWindowed();
  PelmoDriverC& model = Model();
  DriverPrivateData& data = *model.pM;
  // The two sides differ in every field, so a value taken from the wrong side shows up whichever
  // field it lands in.
  data.m_ScanArea[0] = {11, 12, 1300, 1400, 200, 300, 1, 0};
  data.m_ScanArea[1] = {21, 22, 2300, 2400, 400, 600, 0, 1};
  for (const bool bFront : {true, false}) {
    data.m_bFrontSide = bFront ? 1 : 0;
    const ScanArea& side = data.m_ScanArea[bFront ? 0 : 1];
    ScanArea out{};
    // Starts away from zero, so the 0 expected below has to be written by the call and cannot be
    // left over from the initialisation.
    out.lXPosition = -1;
    model.SetWindowSides(&out);
    EXPECT_EQ(out.lXPosition, 0) << bFront;
    EXPECT_EQ(out.lYPosition, 0) << bFront;
    EXPECT_EQ(out.lWidth, side.lWidth) << bFront;
    EXPECT_EQ(out.lLength, side.lLength) << bFront;
    EXPECT_EQ(out.lResolution, side.lResolution) << bFront;
    EXPECT_EQ(out.lYResolution, side.lYResolution) << bFront;
    EXPECT_EQ(out.bSizeNotice, side.bSizeNotice) << bFront;
    EXPECT_EQ(out.bUseOffset, side.bUseOffset) << bFront;

    ScanArea common{};
    model.SDKDriverC::SetWindowSides(&common);
    EXPECT_EQ(common.lXPosition, side.lXPosition) << "the driver class keeps the position";
    EXPECT_EQ(common.lYPosition, side.lYPosition);
  }
  EXPECT_EQ(data.m_ScanArea[0].lXPosition, 11) << "the side's own record is left as it is";
}

TEST_F(PanelAnswers, BatchStartIsNeverRefused) {
  StartWindowed();
  PelmoDriverC& model = Model();
  for (const int32_t lArgument : {0, 1, -1, 0x7FFFFFFF}) {
    // Set again in each round, because the previous call cleared it and the check below would
    // otherwise prove nothing.
    model.pM->m_bOneSide = 1;
    EXPECT_FALSE(model.CheckBatchStart(lArgument)) << lArgument;
    EXPECT_EQ(model.pM->m_bOneSide, 0) << "the one-side flag is cleared";
  }
  model.pM->m_bOneSide = 1;
  EXPECT_FALSE(model.SDKDriverC::CheckBatchStart(0));
  EXPECT_EQ(model.pM->m_bOneSide, 1) << "the driver class leaves it";
}

TEST_F(PanelAnswers, CustomPageSizeLimits) {
  StartWindowed();
  PelmoDriverC& model = Model();
  model.m_MinWidth = SDKRatC(1);
  model.m_MaxWidth = SDKRatC(17, 2);
  model.m_MinLength = SDKRatC(2);
  model.m_MaxLength = SDKRatC(14);
  // A value that none of the four limits has, so a write to ratSecond or ratFourth would be
  // noticed.
  const SDKRatC untouched(77, 3);
  SDKDriverC::PageExtentRecord width{untouched, untouched, untouched, untouched};
  SDKDriverC::PageExtentRecord length = width;
  EXPECT_EQ(model.PageSizeDialogHook(&width, &length), 0);
  // The terms are tenths of a millimetre over 254 to the inch: 50 mm is 500/254, about 1.97
  // inches, and 53.9 mm is 539/254, about 2.12. Both lie above the stored minimums of 1 and 2
  // inches set earlier, while the maximums come through as stored.
  EXPECT_TRUE(SameValue(width.ratMinimum, SDKRatC(500, 254))) << "50 mm";
  EXPECT_TRUE(SameValue(width.ratMaximum, SDKRatC(17, 2)));
  EXPECT_TRUE(SameValue(length.ratMinimum, SDKRatC(539, 254))) << "53.9 mm";
  EXPECT_TRUE(SameValue(length.ratMaximum, SDKRatC(14)));
  for (const auto* record : {&width, &length}) {
    EXPECT_TRUE(SameValue(record->ratSecond, untouched));
    EXPECT_TRUE(SameValue(record->ratFourth, untouched));
  }

  // The same records are passed again, so the model's minimums are still in them and the driver
  // class has to overwrite them with the stored 1 and 2.
  EXPECT_EQ(model.SDKDriverC::PageSizeDialogHook(&width, &length), 0);
  EXPECT_TRUE(SameValue(width.ratMinimum, SDKRatC(1)));
  EXPECT_TRUE(SameValue(length.ratMinimum, SDKRatC(2)));
  EXPECT_TRUE(SameValue(length.ratMaximum, SDKRatC(14)));
}

TEST_F(PanelAnswers, LongestPageHasTheMarginAboveAndBelow) {
  StartWindowed();
  PelmoDriverC& model = Model();
  model.m_MaxLength = SDKRatC(11);
  SDKRatC length;
  model.GetMaxLengthRational(length);
  // The margin adds 200 tenths of a millimetre, 20 mm in total: (2794 + 200) / 254 is about 11.79
  // inches.
  EXPECT_TRUE(SameValue(length, SDKRatC(11 * 254 + 200, 254))) << "not started: the stored maximum";

  // Started, the scanner's window length: 8400 / 600 = 14 inches.
  model.m_bDeviceInitialised = true;
  // The stored 11 inches no longer count once the device is initialised: the result is (3556 +
  // 200) / 254, about 14.79 inches. The driver class gives the same 14 inches without the margin.
  model.GetMaxLengthRational(length);
  EXPECT_TRUE(SameValue(length, SDKRatC(14 * 254 + 200, 254)));
  model.SDKDriverC::GetMaxLengthRational(length);
  EXPECT_TRUE(SameValue(length, SDKRatC(14)));
}

TEST_F(PanelAnswers, ManualFeedStateOfThePageStartCheck) {
  StartWindowed();
  PelmoDriverC& model = Model();
  for (const int32_t lManualFeed : {0, 1, 2, 3}) {
    Model().Set(TagMember::ManualFeedEx, lManualFeed);
    // 7 and 9 are markers that show the first and third outputs are not written. The middle one
    // starts at 0 and becomes 1 for setting 1 alone; settings 2 and 3 do not count as manual feed
    // here.
    int32_t panelWait = 7, manualFeed = 0, ignoreStop = 9;
    model.GetManualFeedState(&panelWait, &manualFeed, &ignoreStop);
    EXPECT_EQ(manualFeed, lManualFeed == 1 ? 1 : 0) << lManualFeed;
    EXPECT_EQ(panelWait, 7) << lManualFeed;
    EXPECT_EQ(ignoreStop, 9) << lManualFeed;
    // Cleared because the model's call leaves 1 here when the setting is 1, which would look like
    // a write by the driver class.
    manualFeed = 0;
    model.SDKDriverC::GetManualFeedState(&panelWait, &manualFeed, &ignoreStop);
    EXPECT_EQ(manualFeed, 0) << "the driver class changes nothing";
  }
}

// A model that makes no size notice: both size notices end before they start.
class NoSizeNoticeDriver : public WindowSettingsDriver {
 public:
  bool HasSizeNotice() override { return false; }
};

class PanelAnswersNoNotice : public WindowSettingsTest {
 protected:
  // Swaps in the driver without size notices. It derives from WindowSettingsDriver, the type the
  // tests use through d(), and not merely from the ModelCommandsDriver returned here.
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<NoSizeNoticeDriver>(); }
};

TEST_F(PanelAnswersNoNotice, SizeNoticesNeedTheModelsAnswer) {
  StartWindowed();
  // With auto size on, the false answer below cannot be put down to that setting being off.
  d().Set(TagMember::TagAutoSize, 1);
  EXPECT_FALSE(d().SizeNotice(0, 0, nullptr));
  d().ReScanSizeNotice(nullptr, 0);
  // ReScanSizeNotice gives no result to check, so the log and the command list have to show that
  // it stopped early. The first search text also occurs inside the second, so it catches either
  // notice starting; the second names the rescan one.
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find("SizeNotice START"), std::string::npos) << line;
    EXPECT_EQ(line.find("ReScanSizeNotice START"), std::string::npos) << line;
  }
  EXPECT_TRUE(CommandsOf(0x28).empty()) << "no page was read for a notice";
}

// ---- The panel values of an opened driver ----

class PanelAnswersOpened : public ZonMainDriverTest {};

TEST_F(PanelAnswersOpened, PanelOptionFlagsClearAndPanelChoiceSwitches) {
  PelmoDriverC* driver = DriverOf(OpenDriver());
  ASSERT_NE(driver, nullptr);
  const DriverPrivateData& data = *driver->pM;
  EXPECT_EQ(data.m_lPanelState, 0) << "no option flag: SetPanelState never shows or hides the panel";
  // The six bytes are two groups of three, first the PanelType choices and then the PanelMode
  // ones.
  EXPECT_EQ(std::vector<BYTE>(data.m_abPanelKind, data.m_abPanelKind + 6), (std::vector<BYTE>{0, 0, 1, 1, 1, 0}))
      << "PanelType offers 0, 0, 1 and PanelMode 1, 1, 0";
  EXPECT_EQ(data.m_bPanelPresent, 1);
  EXPECT_EQ(data.m_bFeedOption, 0);

  // The same after a second opening step on the same object, where a panel is already present.
  driver->NewDriver();
  // The reference was bound before the second NewDriver call, so these reads rely on pM still
  // pointing at the same block.
  EXPECT_EQ(data.m_lPanelState, 0);
  EXPECT_EQ(std::vector<BYTE>(data.m_abPanelKind, data.m_abPanelKind + 6), (std::vector<BYTE>{0, 0, 1, 1, 1, 0}));
}

}  // namespace
}  // namespace km::test
