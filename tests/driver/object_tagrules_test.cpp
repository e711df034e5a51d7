// The model's answers for long-valued settings, through ZonMain to the real driver object: the
// image size a scan will produce and its spread default, margins taken off a requested size,
// front gamma values mirrored to the back, window counts, the scan type per window, the host
// profile's rules, the host-application library's notices and the GrayACD prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/core/ModelDefinition.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/PreDispatch.h"
#include "driver/object/PreDispatchTags.h"
#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "runtime/hostobjects.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"
#include "object_zonmain_fixture.h"
#include "settings_pagesize_turned.h"
#include "settings_scanarea_fixture.h"

namespace {

using km::driver::g_bPageSizeSet;
using km::test::Addr;
using km::test::HostResult;
using km::test::TagParam;

constexpr uint16_t kRulesErrorTag = 0x42;
constexpr uint16_t kImageWidth = 0x100;
constexpr uint16_t kImageLength = 0x101;
constexpr uint16_t kPageSize = 0x50E;
constexpr uint16_t kScanType = 0x514;
constexpr uint16_t kDetectJobSep = 0x5A7;
constexpr uint16_t kWindowCountBack = 0x6AB;
constexpr uint16_t kWindowCountFront = 0x6AC;
constexpr uint16_t kCropDetect = 0x71D;
constexpr uint16_t kExtendedTag = 0x757;
constexpr uint16_t kTwainScanMode = 0x14F3;
constexpr uint16_t kTag1518 = 0x1518;
constexpr uint16_t kDetectPageType = 0x16A0;
constexpr uint16_t kScannerConnected = 0x1728;
constexpr uint16_t kScanAhead = 0x50D;

uintptr_t LongParam(int32_t value) { return static_cast<uint32_t>(value); }

class TagRulesTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    km::platform::ClearMessageBoxJournal();
  }
  void TearDown() override {
    ZonMainDriverTest::TearDown();
    km::platform::SetMessageBoxPolicy(nullptr);
    // The host-application library stays loaded after a notice.
    if (HMODULE h = GetModuleHandle("ruvchkap.dll"))
      while (km::platform::ModuleReferenceCount(h) > 0) FreeLibrary(h);
  }

  static uint32_t HostValue(const char* key) { return GetPrivateProfileInt("ScanHost.exe", key, 0, "ruvchkap.ini"); }

  // Opens a driver whose tags answer to their ids as after a start, on a simulated connection
  // to a scanner of 8.5 x 11 inches, at 200 dpi, data orientation 1.
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    km::test::PrepareScanArea(*driver);
    driver->DeviceSetSimulated(true);
    driver->m_MaxWidth = SDKRatC(17, 2);
    driver->m_MaxLength = SDKRatC(11);
    for (TagMember resolution : {TagMember::XResolution, TagMember::YResolution})
      driver->Tags().Member(resolution).SetRational(0, SDKRatC(200));
    SetMember(driver, TagMember::DataOrientation, 1);
    return driver;
  }
  static SDKTagBaseC& Tag(PelmoDriverC* driver, TagMember member) { return driver->Tags().Member(member); }
  static int32_t Member(PelmoDriverC* driver, TagMember member, int32_t index = 0) {
    return Tag(driver, member).GetLong(index);
  }
  static void SetMember(PelmoDriverC* driver, TagMember member, int32_t value) { Tag(driver, member).SetLong(0, value); }

  // The answer of a long request; the result goes to *result.
  int32_t Get(uint16_t code, uint16_t tag, int32_t* result = nullptr, uint16_t window = 0) {
    int32_t value = -12345;
    const int32_t r = Send(code, TagParam(tag, window), Addr(&value));
    if (result) *result = r;
    EXPECT_EQ(r, 0) << std::hex << code << " " << tag;
    return value;
  }
  int32_t GetLong(uint16_t tag, uint16_t window = 0) { return Get(ZON_TAG_GET_LONG, tag, nullptr, window); }
  int32_t SetLong(uint16_t tag, int32_t value, uint16_t window = 0) {
    return Send(ZON_TAG_SET_LONG, TagParam(tag, window), LongParam(value));
  }

};

// ---- Image width and length ----

TEST_F(TagRulesTest, ImageSizesFollowTheScanAreaAlongTheDataOrientation) {
  PelmoDriverC* driver = Open();
  // 8.5 x 11 inches at 200 dpi: 1700 x 2200 pixels; a page delivered across (2 or 4) is 2200 x
  // 1700, its scan field turned with it (the model's page area follows TotalOrientation). An
  // orientation outside 1 .. 4 gives no scan area: the size the settings hold is answered.
  const struct {
    int32_t orientation;
    int32_t width;
    int32_t length;
  } cases[] = {{1, 1700, 2200}, {2, 2200, 1700}, {3, 1700, 2200}, {4, 2200, 1700}, {0, 1700, 2200}, {5, 1700, 2200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    SetMember(driver, TagMember::DataOrientation, c.orientation);
    EXPECT_EQ(GetLong(kImageWidth), c.width);
    EXPECT_EQ(GetLong(kImageLength), c.length);
  }
}

TEST_F(TagRulesTest, ImageSizeFallsBackToTheSettingWhenTheScannerCannotTell) {
  PelmoDriverC* driver = Open();
  SetMember(driver, TagMember::ImageWidth, 1111);
  SetMember(driver, TagMember::ImageLength, 2122);
  // A real connection that was never opened reports no resolutions.
  driver->DeviceSetSimulated(false);
  EXPECT_EQ(GetLong(kImageWidth), 1111);
  EXPECT_EQ(GetLong(kImageLength), 2122);
  // A page turned where the scanner told its page-turning unit; once the scanner cannot tell,
  // the unit is unknown too and the turned size does not swap the two.
  km::test::TurnSelectedPageSize(*driver);
  driver->DeviceSetSimulated(false);
  driver->ForgetDeviceIdentity();
  ASSERT_EQ(driver->Tags().TagRotationPage.GetLong(0), 0);
  SetMember(driver, TagMember::ImageWidth, 2122);
  SetMember(driver, TagMember::ImageLength, 1111);
  EXPECT_EQ(GetLong(kImageWidth), 2122);
  EXPECT_EQ(GetLong(kImageLength), 1111);
}

TEST_F(TagRulesTest, AHostWithAFixedImageSizeIsAnsweredOne) {
  HostProfile({{"FixedImageSize", "1"}});
  Open();
  EXPECT_EQ(GetLong(kImageWidth), 1);
  EXPECT_EQ(GetLong(kImageLength), 1);
}

TEST_F(TagRulesTest, TwainWithAutomaticSizeAnswersTheScannersWidth) {
  PelmoDriverC* driver = Open();
  SetMember(driver, TagMember::TagAutoSize, 1);
  int32_t info = 0;
  ASSERT_EQ(Send(zonmsg::kTwainInfo, TagParam(kPageSize), Addr(&info)), 0);
  EXPECT_EQ(GetLong(kImageWidth), driver->WidthToDeviceUnits(0));
  km::test::TurnSelectedPageSize(*driver);
  EXPECT_EQ(GetLong(kImageWidth), driver->LengthToDeviceUnits(0));
}

TEST_F(TagRulesTest, AfterATwainHostSetsThePageSizeItsSizeRequestsGoToTheKit) {
  // The driver's own answer for this host is 1; the kit answers the area the page size set.
  HostProfile({{"FixedImageSize", "1"}});
  Open();
  int32_t info = 0;
  ASSERT_EQ(Send(zonmsg::kTwainInfo, TagParam(kPageSize), Addr(&info)), 0);
  const char pageSize[] = "Legal - 8.5 x 14 in";
  ASSERT_EQ(Send(ZON_TAG_SET_ASCII, TagParam(kPageSize), Addr(pageSize)), 0);
  ASSERT_TRUE(g_bPageSizeSet);

  EXPECT_EQ(GetLong(kImageWidth), 1700);  // 8.5 x 14 inches at 200 dpi
  EXPECT_EQ(GetLong(kImageLength), 2800);
  EXPECT_TRUE(g_bPageSizeSet);
  // Any other request ends it: the sizes are the driver's again.
  GetLong(kScanAhead);
  EXPECT_FALSE(g_bPageSizeSet);
  EXPECT_EQ(GetLong(kImageWidth), 1);
  EXPECT_EQ(GetLong(kImageLength), 1);
}

TEST_F(TagRulesTest, SpreadDefaultDoublesTheSizeAlongTheSpread) {
  PelmoDriverC* driver = Open();
  driver->pM->m_abTransferFeatures[1] = driver->pM->m_bSpreadSize = 1;  // a model with the spread size
  SetMember(driver, TagMember::TagSpreadSize, 1);
  SetMember(driver, TagMember::ScanningSide, 0);
  SetMember(driver, TagMember::TagBlankSkip, 0);
  for (uint16_t code : {ZON_TAG_GET_LONG, ZON_TAG_GET_LONG_DEF, ZON_CHOICE_GET_LONG}) {
    SCOPED_TRACE(code);
    SetMember(driver, TagMember::DataOrientation, 1);
    EXPECT_EQ(Get(code, kImageWidth), 3400);
    EXPECT_EQ(Get(code, kImageLength), 2200);
    SetMember(driver, TagMember::DataOrientation, 3);
    EXPECT_EQ(Get(code, kImageWidth), 3400);
    EXPECT_EQ(Get(code, kImageLength), 2200);
  }
}

TEST_F(TagRulesTest, SpreadDefaultStaysOffForTwoSides) {
  PelmoDriverC* driver = Open();
  SetMember(driver, TagMember::ImageWidth, 777);
  // Blank-page skip is not offered while the spread page is on, so it reads off there.
  const struct {
    TagMember member;
    int32_t value;
  } blockers[] = {{TagMember::TagSpreadSize, 0}, {TagMember::ScanningSide, 1}};
  for (const auto& blocker : blockers) {
    SCOPED_TRACE(TagMemberInfoOf(blocker.member).pszName);
    SetMember(driver, TagMember::TagSpreadSize, 1);
    SetMember(driver, TagMember::ScanningSide, 0);
    SetMember(driver, TagMember::TagBlankSkip, 0);
    SetMember(driver, blocker.member, blocker.value);
    EXPECT_EQ(GetLong(kImageWidth), 777);  // the area the settings hold
    // The default comes from the kit, which keeps no default of its own for the size.
    EXPECT_NE(Get(ZON_TAG_GET_LONG_DEF, kImageWidth), 3400);
  }
}

// ---- Sets the driver changes on their way to the kit ----

TEST_F(TagRulesTest, MarginsComeOffBothEdgesOfARequestedSize) {
  PelmoDriverC* driver = Open();
  // A scanner with a margin, switched on.
  driver->SettingsRecord()->m_Margin.bEnabled = 1;
  SetMember(driver, TagMember::Margin, 1);
  SetMember(driver, TagMember::Marginmm, 5);
  Tag(driver, TagMember::YResolution).SetRational(0, SDKRatC(300));
  // 5 mm is 59.06 pixels at 300 dpi (the model's X resolution follows Y).
  ASSERT_EQ(SetLong(kImageWidth, 2000), 0);
  EXPECT_EQ(Member(driver, TagMember::ImageWidth), 1882);
  ASSERT_EQ(SetLong(kImageLength, 2000), 0);
  EXPECT_EQ(Member(driver, TagMember::ImageLength), 1882);
  SetMember(driver, TagMember::Marginmm, 0);
  ASSERT_EQ(SetLong(kImageWidth, 2000), 0);
  EXPECT_EQ(Member(driver, TagMember::ImageWidth), 2000);
}

TEST_F(TagRulesTest, SetsTheDriverChangesOrKeepsToItself) {
  PelmoDriverC* driver = Open();
  // The model the start finds: its scan types.
  driver->m_nModel = km::driver::kModelSection;
  const struct {
    const char* what;
    uint16_t tag;
    int32_t value;
    TagMember member;
    int32_t stored;
  } cases[] = {
      {"crop detection 1 becomes 2", kCropDetect, 1, TagMember::CropDetect, 2},
      {"crop detection 0 stays", kCropDetect, 0, TagMember::CropDetect, 0},
      {"scan type", kScanType, 3, TagMember::ScanType, 3},
      {"TWAIN scan mode", kTwainScanMode, 2, TagMember::TwainScanMode, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetLong(c.tag, c.value), 0);
    EXPECT_EQ(Tag(driver, c.member).UserGetLong(0), c.stored);
  }
  EXPECT_EQ(driver->pM->m_iTwainScanMode, 2);
  EXPECT_EQ(GetLong(kScanType), 3);

  EXPECT_EQ(driver->pM->m_bTag1518Set, 0);
  SetLong(kTag1518, 1);
  EXPECT_EQ(driver->pM->m_bTag1518Set, 1);
}

TEST_F(TagRulesTest, FrontGammaValuesAreMirroredToTheBack) {
  PelmoDriverC* driver = Open();
  const struct {
    uint16_t front;
    TagMember frontMember;
    TagMember backMember;
  } pairs[] = {
      {0x568, TagMember::GammaRedFront, TagMember::GammaRedBack},
      {0x569, TagMember::GammaGreenFront, TagMember::GammaGreenBack},
      {0x56A, TagMember::GammaBlueFront, TagMember::GammaBlueBack},
      {0x56B, TagMember::GammaGrayFront, TagMember::GammaGrayBack},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.front);
    for (TagMember member : {p.frontMember, p.backMember}) Tag(driver, member).SetLength(4);
    ASSERT_EQ(SetLong(p.front, 77, 2), 0);
    EXPECT_EQ(Member(driver, p.frontMember, 2), 77);
    EXPECT_EQ(Member(driver, p.backMember, 2), 77);
    EXPECT_NE(Member(driver, p.backMember, 1), 77);
  }
  // A back value is not mirrored to the front.
  ASSERT_EQ(SetLong(0x706, 5, 1), 0);
  EXPECT_NE(Member(driver, TagMember::GammaRedFront, 1), 5);
}

// ---- Window counts ----

TEST_F(TagRulesTest, WindowCountsAnswerTheCountInUse) {
  PelmoDriverC* driver = Open();
  // The model fixes the counts: each side counts as one window whatever is stored.
  SetMember(driver, TagMember::WindowCountFront, 2);
  SetMember(driver, TagMember::WindowCountBack, 2);
  EXPECT_EQ(GetLong(kWindowCountFront), 1);
  EXPECT_EQ(GetLong(kWindowCountBack), 1);

  driver->pM->m_bSingleWindow = 1;
  EXPECT_EQ(Get(ZON_TAG_GET_LONG_DEF, kWindowCountBack), 1);
  EXPECT_EQ(Get(ZON_TAG_GET_LONG_DEF, kWindowCountFront), 1);
}

TEST_F(TagRulesTest, SeveralWindowsAreReportedToTheHostLibrary) {
  HostProfile({});
  PelmoDriverC* driver = Open();
  driver->pM->m_nWindowCountFrontMax = 2;
  driver->pM->m_nWindowCountBackMax = 2;
  // Counts the host may change, so that its sets are stored.
  driver->pM->m_bSingleWindow = 0;
  const struct {
    uint16_t tag;
    int32_t value;
    bool reported;
  } cases[] = {
      {kWindowCountFront, 1, false}, {kWindowCountFront, 3, false},  // above what the scanner can have
      {kWindowCountBack, 2, true},   {kWindowCountFront, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.value);
    WritePrivateProfileString("ScanHost.exe", "MultiStream", "0", "ruvchkap.ini");
    EXPECT_EQ(SetLong(c.tag, c.value), 0);
    EXPECT_EQ(HostValue("MultiStream"), c.reported ? 1u : 0u);
    EXPECT_EQ(Tag(driver, c.tag == kWindowCountFront ? TagMember::WindowCountFront : TagMember::WindowCountBack)
                  .UserGetLong(0),
              c.value);
  }
}

TEST_F(TagRulesTest, BatchSeparationIsReportedToTheHostLibrary) {
  HostProfile({});
  PelmoDriverC* driver = Open();
  EXPECT_EQ(SetLong(kDetectJobSep, 0), 0);
  EXPECT_EQ(HostValue("BatchSep"), 0u);
  EXPECT_EQ(SetLong(kDetectJobSep, 1), 0);
  EXPECT_EQ(HostValue("BatchSep"), 1u);
  EXPECT_EQ(Member(driver, TagMember::DetectJobSep), 0) << "never offered to the host: only reported";
}

// ---- Host records, the scanner and colour detection ----

TEST_F(TagRulesTest, ExtendedTagTakesOnlyARegisteredRecord) {
  Open();
  // A request of no code the table serves: only its result word is written.
  uint8_t record[16] = {};
  std::fill(record + 12, record + 16, uint8_t{0xFF});
  const uint32_t handle = km::runtime::RegisterHostObject(record, km::runtime::HostObjectKind::Record);
  EXPECT_EQ(SetLong(kExtendedTag, static_cast<int32_t>(handle)), 0);
  EXPECT_EQ(record[12] | record[13] | record[14] | record[15], 0);
  std::fill(record + 12, record + 16, uint8_t{0xFF});

  const int32_t unknown = 0x7FFF1234;
  EXPECT_EQ(SetLong(kExtendedTag, unknown), HostResult(ZON_ERR_PARAM, 0));
  ASSERT_EQ(Send(ZON_DRV_SET_ERROR, kRulesErrorTag), 0);
  EXPECT_EQ(SetLong(kExtendedTag, unknown), HostResult(ZON_ERR_PARAM, kRulesErrorTag));
  EXPECT_EQ(SetLong(kExtendedTag, 0), HostResult(ZON_ERR_PARAM, kRulesErrorTag));
  EXPECT_EQ(record[12] & record[13] & record[14] & record[15], 0xFF);
  km::runtime::UnregisterHostObject(handle);
}

TEST_F(TagRulesTest, AnIdleScannerThatCannotBeReachedIsNotConnected) {
  // A driver that was never started has no way to the scanner.
  Open();
  EXPECT_EQ(GetLong(kScannerConnected), 0);
}

TEST_F(TagRulesTest, ColourDetectionReadsOffForAHostWithoutIt) {
  HostProfile({{"CapabilityFlags", "32768"}});
  PelmoDriverC* driver = Open();
  SetMember(driver, TagMember::SamplesPerPixel, 3);  // the detection is offered for colour
  SetMember(driver, TagMember::DetectPageType, 1);
  EXPECT_EQ(GetLong(kDetectPageType), 0);
}

TEST_F(TagRulesTest, ColourDetectionReadsAsSetForOtherHosts) {
  PelmoDriverC* driver = Open();
  SetMember(driver, TagMember::SamplesPerPixel, 3);  // the detection is offered for colour
  SetMember(driver, TagMember::DetectPageType, 1);
  EXPECT_EQ(GetLong(kDetectPageType), 1);
}

// ---- The GrayACD prompt ----

class GrayAcdTest : public TagRulesTest {
 protected:
  // SamplesPerPixel and BitsPerSample as stored in a window. (The host's checked read of a
  // second window offers one bit only while the first detects the page type.)
  static std::pair<int32_t, int32_t> ModeOf(PelmoDriverC* driver, int32_t window) {
    WindowGuard guard(*driver, window);
    return {Tag(driver, TagMember::SamplesPerPixel).UserGetLong(0), Tag(driver, TagMember::BitsPerSample).UserGetLong(0)};
  }
};

TEST_F(GrayAcdTest, TheAnswerChoosesGreyOrBiLevelForTheSecondWindows) {
  km::driver::SettingsIni::WriteString(km::driver::kOptionsSection, "GrayACD", "1");
  for (int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer);
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy([answer](const km::platform::MessageBoxRecord&) { return answer; });
    PelmoDriverC* driver = Open();
    ASSERT_EQ(SetLong(kDetectPageType, 1), 0);
    EXPECT_EQ(Member(driver, TagMember::DetectPageType), 1);  // the kit still stores the value

    const auto boxes = km::platform::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Will you scan ACD with gray and color?");
    EXPECT_EQ(boxes[0].caption, "ACD");
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNO);

    // The second back window is set last; the window selected before stays selected.
    EXPECT_EQ(ModeOf(driver, -2), std::make_pair(1, answer == IDYES ? 8 : 1));
    EXPECT_EQ(Member(driver, TagMember::Window), 0);
  }
}

TEST_F(GrayAcdTest, NothingIsAskedWithoutTheOptionOrForZero) {
  PelmoDriverC* driver = Open();
  ASSERT_EQ(SetLong(kDetectPageType, 1), 0);
  km::driver::SettingsIni::WriteString(km::driver::kOptionsSection, "GrayACD", "1");
  ASSERT_EQ(SetLong(kDetectPageType, 0), 0);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
  EXPECT_EQ(Member(driver, TagMember::DetectPageType), 0);
}

}  // namespace
