// Opening, starting and ending a driver: the configuration check against a scripted device, the
// configure dialog shown at most once, the tags the start prepares, and the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/TraceCapture.h"
#include "LifeDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"
#include "testsupport/TempRoot.h"

namespace {

using lifetest::LifeDriverC;
using lifetest::ModelTable;

class LifeTest : public km::test::TempRootTest {
 protected:
  static std::string Section() {
    char module[260] = "";
    SDKGetModuleName(module);
    return module;
  }
  static int32_t StartError(LifeDriverC& d) {
    try {
      d.OpenAndStart();
    } catch (int32_t code) {
      return code;
    }
    return 0;
  }
};

TEST_F(LifeTest, StartMatchesTheConfiguredScannerAndPreparesEveryTag) {
  LifeDriverC d;
  d.table = ModelTable({SDKDefNumber(12003, 1500), SDKDefNumber(12004, 30000), SDKDefText(12001, "0A0B")});
  d.OpenAndStart();
  EXPECT_EQ(d.m_nModel, 150);
  EXPECT_EQ(d.opened, std::vector<std::string>{"SIM"});
  EXPECT_EQ(d.matchedExpected, "0A0B");
  EXPECT_EQ(d.inits, 1);
  EXPECT_EQ(d.timeouts, (std::vector<int32_t>{1500, 30000}));
  EXPECT_EQ(d.acceptCalls, 1);
  EXPECT_STREQ(d.scannerId.GetAscii(), "KM-310");
  EXPECT_TRUE(d.m_bStarted);
  EXPECT_TRUE(d.m_bUnlockAfterMessage);
  EXPECT_EQ(d.locks, 1);
  // Tag ids and the pointers the driver keeps.
  EXPECT_EQ(d.FindTag(0x50E), &d.pageSize);
  EXPECT_EQ(d.StdTag(StdTagXPositionInch), &d.xPositionInch);
  EXPECT_EQ(d.StdTag(StdTagImageLength), &d.imageLength);
  EXPECT_EQ(d.StdTag(StdTagConfig_1), &d.config1);
  EXPECT_EQ(d.StdTag(StdTagGroup3Options), nullptr);
  EXPECT_EQ(d.GetWindowTag(), &d.window);
  EXPECT_FALSE(d.m_bSeveralWindows);
  // Defaults: the page size is the model's default, the area fills it at 300 dpi.
  EXPECT_STREQ(d.pageSize.GetAscii(), "Letter - 8.5 x 11 in");
  EXPECT_EQ(d.imageWidth.GetLong(0), 2550);
  EXPECT_EQ(d.imageLength.GetLong(0), 3300);
  EXPECT_FALSE(d.GetIgnoreAvailability());
}

TEST_F(LifeTest, ConnectionTextOrSettingsFile) {
  struct Case {
    const char* config;
    const char* iniModel;
    const char* iniConnection;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"KM-310 on USB1", "KM-310", "SCSI2", {"USB1"}},  // the Config_1 text wins
      {" on USB1", "KM-310", "SCSI2", {"SCSI2"}},       // a leading " on " does not split
      {"", "km-310", "SCSI2", {"SCSI2"}},                // model names compare without case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    SDKIniWriteString(Section().c_str(), "Model", c.iniModel);
    SDKIniWriteString(Section().c_str(), "Connection", c.iniConnection);
    LifeDriverC d;
    d.configText = c.config;
    d.OpenAndStart();
    EXPECT_EQ(d.opened, c.opened);
    EXPECT_EQ(d.configureDialogs, 0);
  }
}

TEST_F(LifeTest, LaterModelNamesAreSearched) {
  LifeDriverC d;
  d.modelNames = {"KM-300", "KM-310"};
  d.table = {SDKDefSection(150), SDKDefNumber(12004, 20000), SDKDefSection(151), SDKDefText(12001, "FF"),
             SDKDefEnd()};
  d.OpenAndStart();
  EXPECT_EQ(d.m_nModel, 151);
  EXPECT_EQ(d.matchedExpected, "FF");
  EXPECT_EQ(d.timeouts.back(), 20000);
}

// Help is set up at the opening from the common definitions, and at the start again from those
// of the model the configuration check found.
TEST_F(LifeTest, HelpFollowsTheCommonDefinitionsAtOpeningAndTheModelsAtStart) {
  LifeDriverC d;
  d.modelNames = {"KM-300", "KM-310"};
  d.table = {SDKDefSection(150), SDKDefNumber(14010, 0x100), SDKDefSection(151), SDKDefNumber(14010, 0x200),
             SDKDefText(12001, "FF"), SDKDefEnd()};
  d.NewDriver();
  EXPECT_EQ(d.m_Help.GetFlags() & 0x300u, 0x100u);
  d.config1.SetAscii(d.configText.c_str());
  d.StartDriver();
  EXPECT_EQ(d.m_nModel, 151);
  EXPECT_EQ(d.m_Help.GetFlags() & 0x300u, 0x200u);
}

TEST_F(LifeTest, SimulatedConnectionIsAcceptedWithoutAsking) {
  LifeDriverC d;
  d.simulated = true;
  d.accept = false;
  d.OpenAndStart();
  EXPECT_EQ(d.acceptCalls, 0);
  EXPECT_TRUE(d.simulated);  // kept across the defaults
}

TEST_F(LifeTest, WithoutADeviceTheConfigureDialogShowsOnceAndTheStartFails) {
  struct Case {
    const char* name;
    std::string config;
    int32_t openError;
    bool match, accept;
    int32_t expected;
    int opens;
  };
  const Case cases[] = {
      {"nothing configured", "", 0, true, true, ZON_ERR_NODEVICE, 0},
      {"no device", "KM-310 on SIM", ZON_ERR_NODEVICE, true, true, ZON_ERR_NODEVICE, 2},
      {"open fails otherwise", "KM-310 on SIM", ZON_ERR_HARDWARE, true, true, ZON_ERR_HARDWARE, 2},
      {"other scanner", "KM-310 on SIM", 0, false, true, ZON_ERR_NODEVICE, 2},
      {"refused scanner", "KM-310 on SIM", 0, true, false, ZON_ERR_NODEVICE, 2},
      {"unknown model", "KM-999 on SIM", 0, true, true, ZON_ERR_NODEVICE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LifeDriverC d;
    d.configText = c.config;
    d.openError = c.openError;
    d.match = c.match;
    d.accept = c.accept;
    EXPECT_EQ(StartError(d), c.expected);
    EXPECT_EQ(d.configureDialogs, 1);
    EXPECT_EQ(static_cast<int>(d.opened.size()), c.opens);
    EXPECT_FALSE(d.m_bStarted);
    EXPECT_EQ(d.locks, 0);
  }
}

TEST_F(LifeTest, TheConfigureDialogCanSupplyTheScanner) {
  LifeDriverC d;
  d.configText = "";
  d.onConfigure = [](LifeDriverC&) {
    char module[260] = "";
    SDKGetModuleName(module);
    SDKIniWriteString(module, "Model", "KM-310");
    SDKIniWriteString(module, "Connection", "SIM");
  };
  d.OpenAndStart();
  EXPECT_EQ(d.configureDialogs, 1);
  EXPECT_TRUE(d.m_bStarted);
}

TEST_F(LifeTest, NetworkRefusalsEndTheCheckAtOnce) {
  for (int32_t code : {-4646, ZON_ERR_HANDSHAKE}) {
    LifeDriverC d;
    d.openError = code;
    EXPECT_EQ(StartError(d), code);
    EXPECT_EQ(d.configureDialogs, 0);
  }
}

TEST_F(LifeTest, MissingRequiredTagFailsTheStart) {
  LifeDriverC d;
  d.units.name = "UnitsOfSomething";
  EXPECT_EQ(StartError(d), ZON_ERR_NOTAG);
  EXPECT_FALSE(d.m_bStarted);
}

TEST_F(LifeTest, FailedLockReleasesItsCount) {
  LifeDriverC d;
  d.lockError = ZON_ERR_HARDWARE;
  EXPECT_EQ(StartError(d), ZON_ERR_HARDWARE);
  EXPECT_EQ(d.locks, 1);
  EXPECT_EQ(d.unlocks, 1);
  EXPECT_FALSE(d.m_bUnlockAfterMessage);
}

TEST_F(LifeTest, SeveralWindowsWhenTheWindowTagOffersMore) {
  LifeDriverC d;
  d.window.minValue = 0;
  d.window.maxValue = 2;
  d.OpenAndStart();
  EXPECT_TRUE(d.m_bSeveralWindows);
}

TEST_F(LifeTest, EndReleasesTheDeviceAndTheImageProcessingManager) {
  LifeDriverC d;
  d.OpenAndStart();
  EXPECT_NE(d.m_pIPManager, nullptr);
  {
    // An idle driver's end clears the scan-ahead too, before the device goes.
    kittest::TraceCaptureC trace;
    d.EndDriver();
    std::vector<std::string> ends;
    for (const std::string& line : trace.Take())
      if (line.rfind("EndDriver", 0) == 0 || line == "Called ScanAheadClearInternal") ends.push_back(line);
    EXPECT_EQ(ends, (std::vector<std::string>{"EndDriver", "Called ScanAheadClearInternal", "EndDriver 2",
                                              "EndDriver 3"}));
  }
  EXPECT_EQ(d.uninits, 1);
  EXPECT_EQ(d.closes, 1);
  EXPECT_EQ(d.m_pIPManager, nullptr);
  // An opening has none until its start.
  d.OpenAndStart();
  d.NewDriver();
  EXPECT_EQ(d.m_pIPManager, nullptr);

  LifeDriverC never;  // not configured: nothing to uninitialise
  never.NewDriver();
  never.EndDriver();
  EXPECT_EQ(never.uninits, 0);
  EXPECT_EQ(never.closes, 1);
}

// A no-page answered to the host holds the next page-loaded questions back for a moment; a start
// forgets it, so the first question after it goes to the scanner.
TEST_F(LifeTest, AStartForgetsTheNoPageAnsweredBefore) {
  km::platform::SetTestClock({0, 50000, 0});
  LifeDriverC d;
  d.OpenAndStart();
  d.pageLoaded = false;
  EXPECT_EQ(d.PageLoaded(1), ZON_DRV_STACKNOPAGE);
  EXPECT_EQ(d.PageLoaded(1), ZON_DRV_STACKNOPAGE);
  EXPECT_EQ(d.pageQuestions, 1);  // the second answered from the first
  d.StartDriver();
  d.pageLoaded = true;
  EXPECT_EQ(d.PageLoaded(1), ZON_DRV_STACKPAGE);
  EXPECT_EQ(d.pageQuestions, 2);
  km::platform::ClearTestClock();
}

// A dialog opened with Shift and Ctrl held makes the controls show their tags; the next opening
// of the driver shows their labels again.
TEST_F(LifeTest, AnOpeningPutsTheControlsLabelsBack) {
  LifeDriverC d;
  d.m_bShowTagInfo = true;
  d.NewDriver();
  EXPECT_FALSE(d.m_bShowTagInfo);
}

TEST_F(LifeTest, DriverPermsSetsTheScannerText) {
  LifeDriverC d;
  d.NewDriver();
  d.scannerId.SetAscii("KM-310");
  EXPECT_EQ(d.DriverPerms(0, 0x7), 0);
  EXPECT_EQ(d.DriverPerms(reinterpret_cast<uintptr_t>(""), 0x7), 0);
  EXPECT_STREQ(d.scannerId.GetAscii(), "KM-310");
  const char model[] = "KM-300";
  EXPECT_EQ(d.DriverPerms(reinterpret_cast<uintptr_t>(model), 0), 0);
  EXPECT_STREQ(d.scannerId.GetAscii(), "KM-300");
}

}  // namespace
