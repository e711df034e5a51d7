// The driver's look at host messages before and after the kit: host messages through ZonMain to
// the real driver object, the answers and error forms of the model's rows, the renumbered tag
// ids, the handler cache shared by the drivers of the process, and the host profile's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/PreDispatch.h"
#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"
#include "testhost/TestHost.h"
#include "support/TransportTest.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"
#include "object_zonmain_fixture.h"
#include "settings_scanarea_fixture.h"

namespace {

using km::driver::g_bPageSizeSet;
using km::test::Addr;
using km::test::HostResult;
using km::test::TagParam;

constexpr uint16_t kErrorTag = 0x42;
constexpr uint16_t kTagManualFeedHost = 0x1061;
constexpr uint16_t kTagManualFeedEx = 0x85C;
constexpr uint16_t kTagPageSize = 0x50E;
constexpr uint16_t kTagXResolution = 0x11A;
constexpr uint16_t kTagScanAhead = 0x50D;


class PreDispatchTest : public km::test::ZonMainDriverTest {
 protected:
  uint32_t Open() { return OpenDriver(); }
  // The flags the kit sets once the scanner is open, without a scanner.
  static void MarkStarted(PelmoDriverC* driver) {
    driver->m_bDeviceInitialised = true;
    driver->m_bStarted = true;
  }
  static int32_t Member(PelmoDriverC* driver, TagMember member) { return driver->Tags().Member(member).GetLong(0); }
  static void SetMember(PelmoDriverC* driver, TagMember member, int32_t value) {
    driver->Tags().Member(member).SetLong(0, value);
  }
};

int32_t SendTo(uint32_t handle, uint16_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(handle, code, p1, p2); }

// ---- Tag-id renumbering ----

TEST_F(PreDispatchTest, TheHostManualFeedIdReachesManualFeedEx) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  ASSERT_EQ(SendTo(h, ZON_TAG_SET_LONG, TagParam(kTagManualFeedHost), 3), 0);  // automatic feeding
  EXPECT_EQ(Member(driver, TagMember::ManualFeedEx), 3);

  int32_t value = -1;
  EXPECT_EQ(SendTo(h, ZON_TAG_GET_LONG, TagParam(kTagManualFeedHost), Addr(&value)), 0);
  EXPECT_EQ(value, 3);
  // The get-long row lets the driver's own id through to the kit.
  value = -1;
  EXPECT_EQ(SendTo(h, ZON_TAG_GET_LONG, TagParam(kTagManualFeedEx), Addr(&value)), 0);
  EXPECT_EQ(value, 3);
}

TEST_F(PreDispatchTest, TheDriverIdIsRefusedWhereNoRowLetsItThrough) {
  const uint32_t h = Open();
  uint16_t type = 0;
  EXPECT_EQ(SendTo(h, ZON_TAG_GET_TYPE, TagParam(kTagManualFeedHost), Addr(&type)), 0);
  EXPECT_EQ(type, ZON_TAGTYPE_LONG);
  EXPECT_EQ(SendTo(h, ZON_TAG_GET_TYPE, TagParam(kTagManualFeedEx), Addr(&type)), HostResult(ZON_ERR_NOTAG, 0));
  ASSERT_EQ(SendTo(h, ZON_DRV_SET_ERROR, kErrorTag), 0);
  EXPECT_EQ(SendTo(h, ZON_TAG_GET_TYPE, TagParam(kTagManualFeedEx), Addr(&type)), HostResult(ZON_ERR_NOTAG, kErrorTag));
}

TEST_F(PreDispatchTest, ContrastFollowsTheTextEnhancementContrastWhileThatIsOn) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  SetMember(driver, TagMember::Contrast, 3);
  int32_t value = 0;
  ASSERT_EQ(SendTo(h, ZON_TAG_GET_LONG, TagParam(0x501), Addr(&value)), 0);
  EXPECT_EQ(value, 3);
  SetMember(driver, TagMember::FilterTextEnhancedEx, 1);
  // (TextEnhanceContrast takes a value only while text enhancement is on.)
  SetMember(driver, TagMember::TextEnhanceContrast, 7);
  ASSERT_EQ(SendTo(h, ZON_TAG_GET_LONG, TagParam(0x501), Addr(&value)), 0);
  EXPECT_EQ(value, 7);
}

TEST_F(PreDispatchTest, ASectionNameIsNeverTakenForATagId) {
  const uint32_t h = Open();
  // A section name at an address whose low 16 bits are a host tag id that is renumbered.
  std::vector<char> buffer(0x30000, '\0');
  char* section = buffer.data();
  while ((reinterpret_cast<uintptr_t>(section) & 0xFFFF) != kTagManualFeedHost) ++section;
  std::strcpy(section, "Saved");
  const char file[] = "C:\\Apps\\saved.ini";
  MarkStarted(DriverOf(h));  // the model saves its settings once started
  EXPECT_EQ(SendTo(h, ZON_TAG_SAVE_FILE, Addr(section), Addr(file)), 0);
  EXPECT_NE(km::test::ReadHostFile(m_root.Host(file)).find("[Saved]"), std::string::npos);
}

// ---- The handler cache ----

TEST_F(PreDispatchTest, CacheEntriesBelongToOneCodeAndOneDriver) {
  const uint32_t a = Open();
  const uint32_t b = Open();
  const PelmoDriverC* driverA = DriverOf(a);
  const PelmoDriverC* driverB = DriverOf(b);
  int32_t value = 0;

  // 0x310 has a row; 0x710 shares its low nine bits and has none.
  SendTo(a, ZON_TAG_GET_LONG, TagParam(kTagScanAhead), Addr(&value));
  auto entry = km::driver::MessageHandlerCacheEntryOf(ZON_TAG_GET_LONG);
  EXPECT_EQ(entry.wCode, ZON_TAG_GET_LONG);
  EXPECT_EQ(entry.pDriver, driverA);
  EXPECT_NE(entry.pfnHandler, nullptr);

  SendTo(a, 0x710, 0, 0);
  entry = km::driver::MessageHandlerCacheEntryOf(ZON_TAG_GET_LONG);
  EXPECT_EQ(entry.wCode, 0x710);
  EXPECT_EQ(entry.pDriver, driverA);
  EXPECT_EQ(entry.pfnHandler, nullptr);

  SendTo(b, 0x710, 0, 0);
  EXPECT_EQ(km::driver::MessageHandlerCacheEntryOf(0x710).pDriver, driverB);

  // Evicted entries cost only a new search: the row still answers for either driver.
  for (uint32_t h : {a, b}) {
    value = -1;
    EXPECT_EQ(SendTo(h, ZON_TAG_GET_LONG, TagParam(kTagManualFeedHost), Addr(&value)), 0);
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(km::driver::MessageHandlerCacheEntryOf(ZON_TAG_GET_LONG).pDriver, driverB);
}

// ---- Error forms ----

TEST_F(PreDispatchTest, AThrowingRowAnswersInTheHostFormOnlyWithAnErrorTag) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  // An extended-dialog record the host never registered.
  const uint32_t unknown = 0x7FFF1234;
  EXPECT_EQ(SendTo(h, ZON_DRV_EXTENDED_DIALOG, 0, unknown), ZON_ERR_PARAM);
  ASSERT_EQ(SendTo(h, ZON_DRV_SET_ERROR, kErrorTag), 0);
  EXPECT_EQ(SendTo(h, ZON_DRV_EXTENDED_DIALOG, 0, unknown), HostResult(ZON_ERR_PARAM, kErrorTag));
  // The row stopped before the kit and before its own state changed.
  EXPECT_EQ(driver->pM->m_iDialogKind, 0);
  EXPECT_EQ(driver->m_hwndDialog, nullptr);
}

TEST_F(PreDispatchTest, AStartedDriverKeepsTheLastErrorInItsTag) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  ASSERT_EQ(SendTo(h, ZON_DRV_SET_ERROR, kErrorTag), 0);
  uint16_t type = 0;
  SendTo(h, ZON_TAG_GET_TYPE, TagParam(kTagManualFeedEx), Addr(&type));
  EXPECT_EQ(Member(driver, TagMember::LastError), 0);  // not started: the tag is left alone

  MarkStarted(driver);
  SendTo(h, ZON_TAG_GET_TYPE, TagParam(kTagManualFeedEx), Addr(&type));
  EXPECT_EQ(Member(driver, TagMember::LastError), ZON_ERR_NOTAG);
}

// ---- The page-size mark of a TWAIN host ----

TEST_F(PreDispatchTest, PageSizeMarkLastsOnlyWhileTheHostAsksForWhatTheSizeNeeds) {
  const uint32_t h = Open();
  int32_t value = 0;
  int32_t rational[2] = {};
  char text[256] = "";
  const char pageSize[] = "A4";
  struct Step {
    const char* what;
    uint16_t code;
    uintptr_t p1;
    uintptr_t p2;
    bool mark;
  } steps[] = {
      {"page size before TWAIN", ZON_TAG_SET_ASCII, TagParam(kTagPageSize), Addr(pageSize), false},
      {"TWAIN information", zonmsg::kTwainInfo, TagParam(kTagPageSize), Addr(&value), false},
      {"page size in TWAIN", ZON_TAG_SET_ASCII, TagParam(kTagPageSize), Addr(pageSize), true},
      {"resolution", ZON_TAG_GET_RATIONAL, TagParam(kTagXResolution), Addr(rational), true},
      {"text", ZON_TAG_GET_ASCII, TagParam(kTagPageSize), Addr(text), true},
      {"text length", ZON_TAG_GET_LENGTH, TagParam(kTagPageSize), Addr(&value), true},
      {"another rational", ZON_TAG_GET_RATIONAL, TagParam(0x11B), Addr(rational), false},
      {"page size again", ZON_TAG_SET_ASCII, TagParam(kTagPageSize), Addr(pageSize), true},
      {"set long", ZON_TAG_SET_LONG, TagParam(kTagScanAhead), 0, false},
      {"page size again", ZON_TAG_SET_ASCII, TagParam(kTagPageSize), Addr(pageSize), true},
      {"code without a row", ZON_TAG_GET_FLAGS, TagParam(kTagPageSize), Addr(&value), false},
      {"page size again", ZON_TAG_SET_ASCII, TagParam(kTagPageSize), Addr(pageSize), true},
      {"another text", ZON_TAG_SET_ASCII, TagParam(0x50A), Addr(pageSize), false},
  };
  for (const Step& s : steps) {
    SendTo(h, s.code, s.p1, s.p2);
    EXPECT_EQ(g_bPageSizeSet.load(), s.mark) << s.what;
  }
}

// ---- Rows that answer by themselves ----

TEST_F(PreDispatchTest, SendGammaClearsTheGammaModesOfTheNamedTables) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  const TagMember modes[] = {TagMember::GammaModeGrayFront, TagMember::GammaModeGrayBack,
                             TagMember::GammaModeRedFront,  TagMember::GammaModeGreenFront,
                             TagMember::GammaModeBlueFront, TagMember::GammaModeRedBack,
                             TagMember::GammaModeGreenBack, TagMember::GammaModeBlueBack};
  // The modes are offered while the custom tone curves are on.
  SetMember(driver, TagMember::Gamma, 1);
  auto setAll = [&] {
    for (TagMember m : modes) SetMember(driver, m, 1);
  };
  auto cleared = [&] {
    std::string which;
    for (TagMember m : modes) which += Member(driver, m) == 0 ? '0' : '1';
    return which;
  };

  setAll();
  m_host.Host().Clear();
  EXPECT_EQ(SendTo(h, ZON_DRV_SENDGAMMA, 0x569), 0);
  EXPECT_EQ(cleared(), "11101111");
  EXPECT_EQ(SendTo(h, ZON_DRV_SENDGAMMA, 0), 0);
  EXPECT_EQ(cleared(), "00000000");
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SENDGAMMA), 0u);  // answered here, never down the chain

  // 0x60C clears them too and then goes on to the kit.
  setAll();
  EXPECT_EQ(SendTo(h, 0x60C, 0x709), 0);
  EXPECT_EQ(cleared(), "10111111");
}

TEST_F(PreDispatchTest, GammaFileOfAStartedDriverIsLoadedHereAndKeptOnFailure) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  ASSERT_EQ(SendTo(h, ZON_DRV_SET_ERROR, kErrorTag), 0);
  // Before the start the kit answers.
  EXPECT_EQ(SendTo(h, ZON_DRV_READGAMMAFILE, 0x12345), ZON_ERR_CANCEL);

  MarkStarted(driver);
  EXPECT_EQ(SendTo(h, ZON_DRV_READGAMMAFILE, 0x12345), HostResult(ZON_ERR_PARAM, kErrorTag));
  SetMember(driver, TagMember::GammaRedFront, 5);
  // No file is chosen: the load fails and the table keeps its value.
  EXPECT_EQ(SendTo(h, ZON_DRV_READGAMMAFILE, 0x568), HostResult(ZON_ERR_CANCEL, kErrorTag));
  EXPECT_EQ(Member(driver, TagMember::GammaRedFront), 5);
}

TEST_F(PreDispatchTest, HostMessagesSetTheDriverState) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  DriverPrivateData& pM = *driver->pM;

  // The model text of the permissions, cut to the field.
  const std::string longModel(300, 'M');
  EXPECT_EQ(SendTo(h, ZON_DRV_PERMS, Addr("KM-310"), 0), 0);
  EXPECT_STREQ(pM.m_szPermsText, "KM-310");
  EXPECT_EQ(SendTo(h, ZON_DRV_PERMS, Addr(longModel.c_str()), 0), 0);
  EXPECT_EQ(std::string(pM.m_szPermsText), longModel.substr(0, 259));

  // Saves of every tag are counted.
  EXPECT_EQ(SendTo(h, ZON_TAG_SAVE_VALUE, 0, 0), 0);
  EXPECT_EQ(SendTo(h, ZON_TAG_SAVE_VALUE, 0, 0), 0);
  EXPECT_EQ(pM.m_nSaveValueDepth, 2);
  EXPECT_EQ(SendTo(h, ZON_TAG_RESTORE_VALUE, 0, 0), 0);
  EXPECT_EQ(pM.m_nSaveValueDepth, 1);
  EXPECT_EQ(SendTo(h, ZON_TAG_SAVE_VALUE, TagParam(kTagScanAhead), 0), 0);
  EXPECT_EQ(pM.m_nSaveValueDepth, 1);

  // The end of a stack is noted with its time.
  EXPECT_EQ(pM.m_bStackEnded, 0);
  SendTo(h, ZON_DRV_ESTACK, 0, 0);
  EXPECT_EQ(pM.m_bStackEnded, 1);
  EXPECT_NE(pM.m_dwStackEndTick, 0u);

  // A TWAIN host with scan-ahead on starts a scan-ahead stack; a scan-ahead clear ends it.
  int32_t info = 0;
  SendTo(h, zonmsg::kTwainInfo, TagParam(kTagScanAhead), Addr(&info));
  EXPECT_EQ(pM.m_bTwainMode, 1);
  SetMember(driver, TagMember::ScanAhead, 1);
  SendTo(h, ZON_DRV_NSTACK, 0, 0);
  EXPECT_EQ(pM.m_bTwainScanAheadStack, 1);
  SendTo(h, ZON_DRV_SCANAHEADCLEAR, 0, 0);
  EXPECT_EQ(pM.m_bTwainScanAheadStack, 0);

  // The driver's text of an error code.
  char text[400] = "";
  EXPECT_EQ(SendTo(h, ZON_DRV_GET_STRING, static_cast<uint32_t>(ZON_ERR_NOMEM), Addr(text)), 0);
  EXPECT_STRNE(text, "");
  EXPECT_EQ(SendTo(h, ZON_DRV_GET_STRING, static_cast<uint32_t>(ZON_ERR_NOMEM), 0), 0);
}

TEST_F(PreDispatchTest, TheExtendedDialogRecordGetsTheDriverFlags) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  SDKModelessHostRecord record{nullptr, 1, 0x4201, 0, 0};
  const uint32_t handle = km::runtime::RegisterHostObject(&record, km::runtime::HostObjectKind::Record);
  SendTo(h, ZON_DRV_EXTENDED_DIALOG, 0, handle);
  EXPECT_EQ(record.dwFlags, 0x2003u);
  EXPECT_EQ(driver->pM->m_bExtendedDialogOption, 1);
  EXPECT_EQ(driver->pM->m_iDialogKind, 3);
  if (record.hwndDialog) driver->m_OpenDialogs.hwndMainDialog = nullptr;
  km::runtime::UnregisterHostObject(handle);
}

TEST_F(PreDispatchTest, ScanAheadClearClosesOnlyTheDriversOwnWindowAboveTheScanAheadDialog) {
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  int32_t info = 0;
  SendTo(h, zonmsg::kTwainInfo, TagParam(kTagScanAhead), Addr(&info));

  // Children are listed top first: the first one made lies above the second.
  HWND parent = CreateWindow("STATIC", "host", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND above = CreateWindow("STATIC", "above", WS_CHILD, 0, 0, 20, 20, parent, nullptr, nullptr, nullptr);
  HWND scanAhead = CreateWindow("STATIC", "scan ahead", WS_CHILD, 0, 0, 20, 20, parent, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetWindow(scanAhead, GW_HWNDPREV), above);
  auto& entries = driver->m_OpenDialogs.entries;
  entries[0] = {scanAhead, 4};

  EXPECT_EQ(SendTo(h, ZON_DRV_SCANAHEADCLEAR), 0);
  EXPECT_TRUE(IsWindow(above)) << "a window the driver did not make stays";

  entries[1] = {above, 2};
  EXPECT_EQ(SendTo(h, ZON_DRV_SCANAHEADCLEAR), 0);
  EXPECT_FALSE(IsWindow(above)) << "the driver's own dialog above is closed";

  entries[0] = {};
  entries[1] = {};
  DestroyWindow(parent);
}

// ---- The host profile ----

TEST_F(PreDispatchTest, ChoiceRowsAnswerForOneWindowAndWithoutColourDetection) {
  HostProfile({{"CapabilityFlags", "32768"}});
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  driver->pM->m_bSingleWindow = 1;
  struct Case {
    uint16_t code;
    uint16_t tag;
    int32_t expected;
  } cases[] = {
      {ZON_CHOICE_GET_COUNT, 0x6AC, 1},  {ZON_CHOICE_GET_COUNT, 0x6AB, 1},  {ZON_CHOICE_GET_COUNT, 0x16A0, 1},
      {ZON_CHOICE_GET_LONG, 0x6AC, 1},   {ZON_CHOICE_GET_LONG, 0x6AB, 1},   {ZON_CHOICE_GET_LONG, 0x16A0, 0},
  };
  for (const Case& c : cases) {
    int32_t value = -1;
    EXPECT_EQ(SendTo(h, c.code, TagParam(c.tag, 1), Addr(&value)), 0) << std::hex << c.code << " " << c.tag;
    const int32_t got = c.code == ZON_CHOICE_GET_COUNT ? static_cast<int32_t>(value & 0xFFFF) : value;
    EXPECT_EQ(got, c.expected) << std::hex << c.code << " " << c.tag;
  }
  // A missing answer buffer is the host's error.
  EXPECT_EQ(SendTo(h, ZON_CHOICE_GET_COUNT, TagParam(0x6AC), 0), ZON_ERR_PARAM);
}

TEST_F(PreDispatchTest, PageCheckHostGetsTheStackAnswerFromThePaperCheck) {
  HostProfile({{"PageCheckMode", "1"}});
  const uint32_t h = Open();
  m_host.Host().Clear();
  int32_t answer = 0;
  EXPECT_EQ(SendTo(h, ZON_DRV_STACK, 0, Addr(&answer)), 0);
  EXPECT_EQ(answer, ZON_DRV_STACKNOPAGE);  // no scanner: the paper check finds no sheet
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_STACK), 0u);  // the kit's page status is not asked
}

TEST_F(PreDispatchTest, SettingsFileSavesAndRestoresFollowTheHostProfile) {
  HostProfile({{"SaveFileMode", "1"}, {"RestoreFileMode", "1"}});
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  const char section[] = "Mine";
  const char file[] = "C:\\Apps\\mine.ini";
  SetMember(driver, TagMember::ScanAhead, 1);
  EXPECT_EQ(SendTo(h, ZON_TAG_SAVE_FILE, Addr(section), Addr(file)), 0);
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host(file)));

  driver->TagSaveFile(Addr(section), Addr(file));
  SetMember(driver, TagMember::ScanAhead, 0);
  EXPECT_EQ(SendTo(h, ZON_TAG_RESTORE_FILE, Addr(section), Addr(file)), 0);
  EXPECT_EQ(Member(driver, TagMember::ScanAhead), 0);
}

// What the driver reads before its log switches (the host profile as the driver is made, the
// language, the switch itself) keeps its lines until the switches open the log, then writes them;
// a driver whose log stays off leaves none of them to a later one.
TEST_F(PreDispatchTest, NumbersReadBeforeTheLogIsOnAreLoggedOnceItOpens) {
  HostProfile({{"CompressionMode", "9"},
               {"FixedImageSize", "-1"},
               {"RestoreFileMode", "-2147483648"},
               {"NoAutoSize", "4294967296"},
               {"PageCheckMode", "0x10"},
               {"SaveFileMode", "1e3"},
               {"NoCloseItem", "-1"}});
  const std::string module = km::driver::ModuleSection();
  const WORD logMode = GetWriteLogMode();
  for (const bool logOn : {false, true}) {
    SCOPED_TRACE(logOn ? "the log switched on" : "the log left off");
    SetWriteLogMode(0);
    // The first driver's language is out of range; the second's is not given.
    km::driver::SettingsIni::WriteString(module.c_str(), "iLanguage", logOn ? nullptr : "70000");
    km::driver::SettingsIni::WriteString(module.c_str(), "WriteLog", logOn ? "99" : "0");
    const uint32_t h = Open();
    EXPECT_EQ(GetWriteLogMode(), logOn ? 2 : 0);
    const std::vector<std::string> lines = km::test::DriverLogMessages(m_root);
    EXPECT_EQ(SendTo(h, ZON_DRV_EDRIVER), 0);
    m_handles.pop_back();
    if (!logOn) continue;
    const std::string profile = " (the host profile (ruvchkap.ini [<host program>])) = ";
    for (const std::string& line :
         {"CompressionMode" + profile + "9 is outside 0..2: 0 is taken",
          "FixedImageSize" + profile + "-1 is outside 0..2: 0 is taken",
          "RestoreFileMode" + profile + "-2147483648 is outside 0..3: 0 is taken",
          "NoAutoSize" + profile + "4294967296 is outside -2147483648..4294967295: 4294967295 is taken",
          "PageCheckMode" + profile + "0x10 is not a plain whole number: 0 is taken",
          "SaveFileMode" + profile + "1e3 is not a plain whole number: 1 is taken",
          std::string("WriteLog (setscan.ini [<module>]) = 99 is outside 0..2: 2 is taken")}) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
    }
    // The first driver's language line, kept while its log was off, went with it; a switch
    // written signed is on, as its 32 bits say.
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("iLanguage"), std::string::npos) << line;
      EXPECT_EQ(line.find("NoCloseItem"), std::string::npos) << line;
    }
  }
  SetWriteLogMode(logMode);
  CloseDriverLog();
}

// The language out of its range, as the driver opens with its log on.
TEST_F(PreDispatchTest, ALanguageOutOfRangeIsLoggedAsTheDriverOpens) {
  const std::string module = km::driver::ModuleSection();
  const WORD logMode = GetWriteLogMode();
  SetWriteLogMode(0);
  km::driver::SettingsIni::WriteString(module.c_str(), "iLanguage", "70000");
  km::driver::SettingsIni::WriteString(module.c_str(), "WriteLog", "1");
  const int32_t language = SDKRtCurrentLanguage(0);
  Open();
  const std::vector<std::string> lines = km::test::DriverLogMessages(m_root);
  const std::string line =
      "iLanguage (setscan.ini [<module>]) = 70000 is outside 0..65535: " + std::to_string(language) + " is taken";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
  SetWriteLogMode(logMode);
}

class DefaultIniTest : public PreDispatchTest {
 protected:
  void SetUp() override {
    PreDispatchTest::SetUp();
    std::filesystem::create_directories(m_root.Host("C:\\Program Files\\Tarvex Imaging"));
  }
  static constexpr char kDefaultIni[] = "C:\\Program Files\\Tarvex Imaging\\default.ini";
};

TEST_F(DefaultIniTest, RestoreModeThreeTakesTheHostSectionOfDefaultIni) {
  HostProfile({{"RestoreFileMode", "3"}});
  const uint32_t h = Open();
  PelmoDriverC* driver = DriverOf(h);
  // The files hold the scan area too, which a page size has to be selected for.
  km::test::PrepareScanArea(*driver);
  MarkStarted(driver);  // the model saves and restores its settings once started
  const std::string section = std::string(driver->m_szModuleName) + "-ScanHost.exe";
  const char hostSection[] = "Host";
  const char hostFile[] = "C:\\Apps\\host.ini";

  // The host's own file says 0; default.ini, once it has the section, says 1.
  SetMember(driver, TagMember::ScanAhead, 0);
  driver->TagSaveFile(Addr(hostSection), Addr(hostFile));
  SetMember(driver, TagMember::ScanAhead, 1);
  driver->TagSaveFile(Addr("Other"), Addr(kDefaultIni));

  EXPECT_EQ(SendTo(h, ZON_TAG_RESTORE_FILE, Addr(hostSection), Addr(hostFile)), 0);
  EXPECT_EQ(Member(driver, TagMember::ScanAhead), 0) << "without the section the kit restores the host's file";

  SetMember(driver, TagMember::ScanAhead, 1);
  driver->TagSaveFile(Addr(section.c_str()), Addr(kDefaultIni));
  SetMember(driver, TagMember::ScanAhead, 0);
  EXPECT_EQ(SendTo(h, ZON_TAG_RESTORE_FILE, Addr(hostSection), Addr(hostFile)), 0);
  EXPECT_EQ(Member(driver, TagMember::ScanAhead), 1);
  driver->m_pStdTags[StdTagPageSize] = nullptr;
}

}  // namespace
