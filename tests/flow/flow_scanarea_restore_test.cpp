// The scan-area restore: which row of the batch's table a window takes, the refresh of a row after
// a page rotation, the area the scanner detected with its margins taken off and turned across, the
// scanner's largest window, a prescan that keeps its area, and the restore after the size notice
// of a re-sampled page from the simulated scanner.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "driver/flow/ReSampling.h"
#include "kit/base/ZonCodes.h"
#include "commands_window_fixture.h"
#include "settings_driver_fixture.h"

namespace {

using km::test::CodeOf;

// The table's settings; the inch settings written by the restore land in the table too.
class RestoreAreaDriver : public km::test::SettingsDriver {
 public:
  void SetSettingRational(TagMember member, const SDKRatC& value) override {
    values[{member, window}] = value;
    written.push_back(member);
  }
  std::vector<TagMember> written;
};

struct RestoredArea {
  SDKRatC x, y, width, length;
};

class RestoreArea : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    driver = std::make_unique<RestoreAreaDriver>();
    driver->pM->m_bFrontSide = 1;
    driver->Set(TagMember::XResolution, 200);
    driver->Set(TagMember::YResolution, 200);
  }
  void TearDown() override {
    driver.reset();
    TransportTest::TearDown();
  }
  DriverPrivateData& Data() { return *driver->pM; }
  // A batch table of two front windows and one back window, each at its own X position (the
  // window's number plus 10 inches) and 4 x 5 inches; the rotation as saved.
  void SaveThreeWindows() {
    driver->Set(TagMember::WindowCountFront, 2);
    driver->Set(TagMember::WindowCountBack, 1);
    for (int32_t w : {1, 2, -1}) driver->Set(TagMember::XPositionInch, SDKRatC(w + 10), w);
    driver->Set(TagMember::ImageWidthInch, SDKRatC(4));
    driver->Set(TagMember::ImageLengthInch, SDKRatC(5));
    driver->SaveScanAreas(0, 0, 0);
  }
  // The inch settings of the selected window as the restore left them.
  RestoredArea Settings() const {
    return {driver->Value(TagMember::XPositionInch), driver->Value(TagMember::YPositionInch),
            driver->Value(TagMember::ImageWidthInch), driver->Value(TagMember::ImageLengthInch)};
  }
  RestoredArea Members() { return {Data().m_XPositionInch, Data().m_YPositionInch, Data().m_ImageWidthInch, Data().m_ImageLengthInch}; }
  static void ExpectArea(const RestoredArea& area, SDKRatC x, SDKRatC y, SDKRatC width, SDKRatC length,
                         const char* what) {
    EXPECT_EQ(area.x, x) << what;
    EXPECT_EQ(area.y, y) << what;
    EXPECT_EQ(area.width, width) << what;
    EXPECT_EQ(area.length, length) << what;
  }
  // The current side's detected area at 200 dpi: 1000 x 2000 pixels at (100, 50).
  void DetectedSide() {
    ScanArea& side = Data().m_ScanArea[0];
    side = ScanArea{100, 50, 1000, 2000, 200, 200, 1, 0};
    driver->Set(TagMember::TagAutoSize, 1);
  }

  std::unique_ptr<RestoreAreaDriver> driver;
};

// ---- The batch's table ----

TEST_F(RestoreArea, EachWindowTakesItsRowFrontWindowsFirst) {
  SaveThreeWindows();
  struct Case {
    int32_t window;
    int32_t x;  // inches
  };
  // The common window and window 1 share the first row; the back windows follow the front ones.
  const Case cases[] = {{0, 11}, {1, 11}, {2, 12}, {-1, 9}};
  for (const Case& c : cases) {
    driver->window = c.window;
    driver->RestoreScanArea(c.window, nullptr, 0, 0);
    ExpectArea(Settings(), SDKRatC(c.x), SDKRatC(0), SDKRatC(4), SDKRatC(5), "settings");
    ExpectArea(Members(), SDKRatC(c.x), SDKRatC(0), SDKRatC(4), SDKRatC(5), "members");
  }
  EXPECT_EQ(driver->written, (std::vector<TagMember>{TagMember::XPositionInch, TagMember::YPositionInch,
                                                     TagMember::ImageWidthInch, TagMember::ImageLengthInch,
                                                     TagMember::XPositionInch, TagMember::YPositionInch,
                                                     TagMember::ImageWidthInch, TagMember::ImageLengthInch,
                                                     TagMember::XPositionInch, TagMember::YPositionInch,
                                                     TagMember::ImageWidthInch, TagMember::ImageLengthInch,
                                                     TagMember::XPositionInch, TagMember::YPositionInch,
                                                     TagMember::ImageWidthInch, TagMember::ImageLengthInch}));
}

TEST_F(RestoreArea, WithoutTheTableOrPastItsRowsNothingIsRestored) {
  EXPECT_EQ(CodeOf([&] { driver->RestoreScanArea(1, nullptr, 0, 0); }), ZON_ERR_UNKNOWN);
  SaveThreeWindows();
  for (int32_t window : {4, -2, 40}) {
    EXPECT_EQ(CodeOf([&] { driver->RestoreScanArea(window, nullptr, 0, 0); }), ZON_ERR_UNKNOWN) << window;
  }
  EXPECT_TRUE(driver->written.empty());
}

TEST_F(RestoreArea, APageRotationSinceTheRowWasSavedRefreshesOnlyTheNextRowRestored) {
  SaveThreeWindows();
  driver->Set(TagMember::XResolution, 300);
  driver->Set(TagMember::TagRotationPage, 1);
  driver->RestoreScanArea(2, nullptr, 0, 0);
  SDKRatC whole[4];
  driver->GetScanAreaInches(whole, false);
  ExpectArea(Settings(), SDKRatC(0), SDKRatC(0), whole[0], whole[1], "refreshed row");
  EXPECT_EQ(Data().m_lpBatchScanSize[1].xResolution, SDKRatC(300));
  EXPECT_EQ(Data().m_lBatchRotationPage, 1);
  // The rotation is now the row's: the next window keeps its saved area.
  driver->RestoreScanArea(-1, nullptr, 0, 0);
  ExpectArea(Settings(), SDKRatC(9), SDKRatC(0), SDKRatC(4), SDKRatC(5), "saved row");
}

// ---- The automatic size ----

TEST_F(RestoreArea, TheDetectedAreaLosesTheMeasuredMarginsUnderTheGuideProcedure) {
  SaveThreeWindows();
  DetectedSide();
  driver->Set(TagMember::RuvDeskew, 1);
  driver->Set(TagMember::TagAutoSizeMedthod, 2);
  for (SDKRatC& margin : Data().m_PaperMargins) margin = SDKRatC(1, 10);
  driver->RestoreScanArea(1, nullptr, 0, 0);
  ExpectArea(Settings(), SDKRatC(120, 200), SDKRatC(70, 200), SDKRatC(960, 200), SDKRatC(1960, 200), "margins off");

  // Without the guide procedure the margins stay.
  driver->Set(TagMember::TagAutoSizeMedthod, 1);
  driver->RestoreScanArea(1, nullptr, 0, 0);
  ExpectArea(Settings(), SDKRatC(100, 200), SDKRatC(50, 200), SDKRatC(1000, 200), SDKRatC(2000, 200), "as detected");

  // A record without a Y resolution of its own is read at its X resolution down the page too.
  Data().m_ScanArea[0].lYResolution = 0;
  driver->RestoreScanArea(1, nullptr, 0, 0);
  ExpectArea(Settings(), SDKRatC(100, 200), SDKRatC(50, 200), SDKRatC(1000, 200), SDKRatC(2000, 200), "square");
}

TEST_F(RestoreArea, ADetectedPageLyingAcrossHasWidthAndLengthExchanged) {
  SaveThreeWindows();
  DetectedSide();
  struct Case {
    const char* name;
    int32_t recognize, orientation;
    BYTE angleKnown;
    int32_t angle;
    bool across;
  };
  const Case cases[] = {
      {"recognised at 90 degrees, upright data", 1, 1, 1, 90, true},
      {"recognised at 270 degrees", 1, 1, 1, 270, true},
      {"recognised at 180 degrees", 1, 2, 1, 180, false},
      {"recognition on, nothing recognised", 1, 2, 0, 90, false},
      {"data turned a quarter", 0, 2, 0, 0, true},
      {"data turned three quarters", 0, 4, 1, 0, true},
      {"data turned half", 0, 3, 1, 90, false},
  };
  for (const Case& c : cases) {
    driver->Set(TagMember::RecognizeDirection, c.recognize);
    driver->Set(TagMember::DataOrientation, c.orientation);
    Data().m_DirectionResult = DirectionResult{1, c.angleKnown, c.angle};
    driver->RestoreScanArea(1, nullptr, 0, 0);
    const SDKRatC width(1000, 200), length(2000, 200);
    ExpectArea(Settings(), SDKRatC(100, 200), SDKRatC(50, 200), c.across ? length : width, c.across ? width : length,
               c.name);
  }
}

TEST_F(RestoreArea, WithoutADetectedSizeTheScannersLargestWindowIsTaken) {
  SaveThreeWindows();
  driver->Set(TagMember::TagAutoSize, 1);
  driver->RestoreScanArea(-1, nullptr, 0, 0);
  ExpectArea(Settings(), SDKRatC(0), SDKRatC(0), SDKRatC(5104, 600), SDKRatC(14), "largest window");

  // A scanner without a base resolution: nothing is stored.
  driver->written.clear();
  driver->inquiry.wBasicYResolution = 0;
  EXPECT_EQ(CodeOf([&] { driver->RestoreScanArea(-1, nullptr, 0, 0); }), ZON_ERR_RESOLUTION);
  EXPECT_TRUE(driver->written.empty());
}

TEST_F(RestoreArea, APrescanThatRanKeepsItsArea) {
  SaveThreeWindows();
  driver->RestoreScanArea(2, nullptr, 0, 0);
  Data().m_ScannerState.bPreScanDoneYes = 1;
  driver->written.clear();
  driver->RestoreScanArea(1, nullptr, 0, 0);
  EXPECT_TRUE(driver->written.empty());
  ExpectArea(Members(), SDKRatC(12), SDKRatC(0), SDKRatC(4), SDKRatC(5), "members kept");
}

// ---- Where the page flow runs it ----

// The window settings of the table, the inch settings too; the scanner is the simulated one.
class NoticeRestoreDriver : public km::test::WindowSettingsDriver {
 public:
  SDKRatC SettingRational(TagMember member) override {
    auto it = inches.find(member);
    return it != inches.end() ? it->second : SDKRatC(SettingLong(member));
  }
  void SetSettingRational(TagMember member, const SDKRatC& value) override { inches[member] = value; }
  void SizeDetectPause(DWORD) override {}
  std::map<TagMember, SDKRatC> inches;
};

class RestoreAreaNotice : public km::test::WindowSettingsTest {
 protected:
  std::unique_ptr<km::test::ModelCommandsDriver> MakeDriver() override {
    return std::make_unique<NoticeRestoreDriver>();
  }
  NoticeRestoreDriver& n() { return static_cast<NoticeRestoreDriver&>(*driver); }
};

TEST_F(RestoreAreaNotice, TheSizeNoticeOfAReSampledPagePutsTheDetectedPaperIntoTheArea) {
  // A page of 2 x 1 inches in the scanner's memory, read at 300 dpi.
  km::devsim::SimConfig config = Usb();
  config.generated.at(0).widthUnits = 2400;
  config.generated.at(0).lengthUnits = 1200;
  StartWindowed(config);
  SetGreyWindows(100);
  driver->Scan(false, true);
  d().Set(TagMember::WindowCountFront, 1);
  n().inches[TagMember::ImageWidthInch] = SDKRatC(17, 2);
  n().inches[TagMember::ImageLengthInch] = SDKRatC(11);
  driver->SaveScanAreas(0, 0, 0);
  d().Set(TagMember::TagAutoSize, 1);
  driver->pM->m_CommandData.ReSamplingMode = {0, 1, 1};

  FILTERIMAGEREQUEST request = km::driver::LightestImageRequest();
  request.lXResolution = request.lYResolution = 300;
  driver->pM->m_pImageRequest = &request;
  EXPECT_TRUE(driver->SizeNotice(1, 0, nullptr));
  driver->pM->m_pImageRequest = nullptr;

  const ScanArea& side = driver->pM->m_ScanArea[0];
  ASSERT_EQ(side.bSizeNotice, 1);
  const SDKRatC x = SDKRatC(side.lXPosition) / SDKRatC(300);
  EXPECT_EQ(n().inches[TagMember::XPositionInch], x);
  EXPECT_EQ(n().inches[TagMember::ImageWidthInch], SDKRatC(side.lWidth) / SDKRatC(300));
  EXPECT_EQ(n().inches[TagMember::ImageLengthInch], SDKRatC(side.lLength) / SDKRatC(300));
  EXPECT_EQ(driver->pM->m_ImageWidthInch, SDKRatC(2));
  EXPECT_EQ(driver->pM->m_ImageLengthInch, SDKRatC(1));
}

}  // namespace

// ---- The common area spread to every window ----

class SpreadArea : public km::test::SettingsDriverTest {
 protected:
  void SetUp() override {
    SettingsDriverTest::SetUp();
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    driver->SetIgnoreAvailability(true);
    // A KM-310's largest area: 8.5 x 14 inches.
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(14);
  }
  SDKTagBaseC& Inch(TagMember member) { return *driver->FindTagByName(TagMemberInfoOf(member).pszName); }
};

// Each inch setting ends up holding its checked value: a value past the setting's range is
// stored as the range gives it, a value inside it stays as it is.
TEST_F(SpreadArea, EveryInchSettingHoldsItsCheckedValue) {
  struct Case {
    const char* name;
    TagMember member;
    SDKRatC held;
  } const cases[] = {
      {"a width inside the range", TagMember::ImageWidthInch, SDKRatC(4)},
      {"a width past the range", TagMember::ImageWidthInch, SDKRatC(400)},
      {"a length past the range", TagMember::ImageLengthInch, SDKRatC(900)},
      {"a position inside the range", TagMember::YPositionInch, SDKRatC(1, 2)},
  };
  for (const Case& c : cases) {
    SDKTagBaseC& tag = Inch(c.member);
    tag.UserSetRational(0, c.held);
    const SDKRatC checked = tag.GetRational(0);
    driver->SDKDriverC::ApplyWindowAreaToAllWindows();
    EXPECT_EQ(tag.UserGetRational(0), checked) << c.name;
    EXPECT_EQ(tag.GetRational(0), checked) << c.name;
  }
}
