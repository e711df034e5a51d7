// On a driver started through ZonMain on the simulated scanner, with the scan-panel library's
// stand-in: the panel kind the settings' panel answers follow, the prescan that asks for the
// panel's window type, the TWAIN front end's yield callback in the panel's waits, and the
// multistream, recognised-angle, last-side and connection settings as the host finds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"
#include "settings_started_fixture.h"
#include "platform/threads.h"
#include "runtime/hostobjects.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kTagTwainYieldProc = 0x880, kTagTwainMultistream = 0x1696;
constexpr uint16_t kTagRecognizedAngle = 0x731, kTagLastPageSide = 0x6FF, kTagScannerConnected = 0x1728;
constexpr uint32_t kWaitStop = 0x20000;

int32_t OtherKindOfFunction() { return 1; }

class TwainPanelTest : public lifetest::StartedDriverTest {
 protected:
  void SetUp() override {
    StartedDriverTest::SetUp();
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    // An empty feeder: the panel's waits find no sheet to start.
    km::devsim::SimConfig config = Usb();
    config.generated.clear();
    StartOn(config);
    ASSERT_NE(Panel(), nullptr);
    Panel()->SendScannerInfo();
  }
  void TearDown() override {
    for (uint32_t handle : m_handles) km::runtime::UnregisterHostObject(handle);
    StartedDriverTest::TearDown();
  }
  km::driver::RuvPanelC* Panel() { return Driver().pM->m_pRuvPanel; }
  // The panel's window, of the kind given (0: none).
  void ShowPanelOfKind(uint32_t kind) {
    Panel()->DestroyPanel();
    if (kind == 0) return;
    Panel()->SetCreationFlags(kind);
    ASSERT_NE(Panel()->CreatePanel(nullptr, 0), 0);
  }
  uint32_t Keep(uint32_t handle) {
    m_handles.push_back(handle);
    return handle;
  }

  std::vector<uint32_t> m_handles;
};

// ---- The panel kind ----

TEST_F(TwainPanelTest, EachRuleHidesItsSettingOnItsPanelKinds) {
  PelmoTagSetC& tags = Tags();
  struct Case {
    uint32_t kind;
    bool unitsShown, preScanShown;  // besides the setting's own availability
  };
  const Case cases[] = {{0, true, true}, {1, true, true}, {2, false, false}, {4, false, true}, {8, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ShowPanelOfKind(c.kind);
    EXPECT_EQ(Driver().GetScanPanelKind(), static_cast<int32_t>(c.kind));
    ASSERT_TRUE(tags.Units.IsAvailable());
    EXPECT_EQ(tags.TagPreScan.IsAvailable(), c.kind != 0) << "offered with the panel's window";
    EXPECT_EQ(tags.Units.IsAvailableOnPanel(), c.unitsShown);
    EXPECT_EQ(tags.TagPreScan.IsAvailableOnPanel(), c.preScanShown && tags.TagPreScan.IsAvailable());
  }
}

TEST_F(TwainPanelTest, ThePrescanAsksThePanelsWindowTypeNotItsKind) {
  ShowPanelOfKind(2);
  ASSERT_EQ(Panel()->GetWindowType(), 1);
  PelmoTagSetC& tags = Tags();
  tags.PrescanMode.SetLong(0, 2);
  tags.TagPreScan.SetLong(0, 1);
  ASSERT_EQ(tags.TagPreScan.GetLong(0), 1);
  Driver().PreScanFunction(3, nullptr);
  const std::string log = Log();
  EXPECT_NE(log.find("PreScanFunction Start"), std::string::npos) << log;
  EXPECT_EQ(log.find("Prescan isn't done"), std::string::npos) << log;
}

// While a scan or its page-loaded step runs the prescan switch is withheld when front and back
// are set apart, and otherwise follows the host's rules: never offered where the host reads it
// off, so the scan cannot prescan behind the host's back.
TEST_F(TwainPanelTest, ThePrescanSwitchDuringAScanKeepsTheHostsRules) {
  ShowPanelOfKind(1);
  PelmoTagSetC& tags = Tags();
  DriverPrivateData& record = *Driver().pM;
  // This thread is the host's, not the scan's: it reads the host's values while a scan runs.
  const DWORD owner = Driver().m_dwOwnerThreadId;
  Driver().m_dwOwnerThreadId = GetCurrentThreadId() + 1;
  // Colour in every window: page-type detection can be switched on.
  ASSERT_EQ(Set(0x115, 3), 0);
  ASSERT_EQ(Set(0x102, 8), 0);
  struct Case {
    const char* what;
    bool scanning, pageLoaded, sidesAlike, pageType;
    bool available;
  };
  const Case cases[] = {
      {"no scan", false, false, false, false, true},
      {"scan, sides alike", true, false, true, false, true},
      {"scan, sides apart", true, false, false, false, false},
      {"page loaded, sides apart", false, true, false, false, false},
      {"page loaded, sides alike", false, true, true, false, true},
      {"scan with page-type detection", true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver().SetIgnoreAvailability(true);
    tags.DetectPageType.SetLong(0, c.pageType ? 1 : 0);
    Driver().SetIgnoreAvailability(false);
    ASSERT_EQ(tags.DetectPageType.UserGetLong(0), c.pageType ? 1 : 0);
    record.m_bSideSettingsEqual = c.sidesAlike ? 1 : 0;
    record.m_bInPageLoaded = c.pageLoaded;
    Driver().m_bScanning = c.scanning;
    SDKReadMemoC::StateChanged();
    EXPECT_EQ(tags.TagPreScan.IsAvailable(), c.available);
    Driver().m_bScanning = false;
    record.m_bInPageLoaded = false;
  }
  Driver().m_dwOwnerThreadId = owner;
  SDKReadMemoC::StateChanged();
}

// ---- The TWAIN front end's yield callback ----

TEST_F(TwainPanelTest, TheHostsCallbackEndsAPanelWait) {
  ShowPanelOfKind(1);
  ASSERT_EQ(Set(kTagTwainYieldProc, static_cast<int32_t>(m_host.YieldFunction())), 0);
  EXPECT_EQ(Get(kTagTwainYieldProc), static_cast<int32_t>(m_host.YieldFunction()));
  // The callback answers 0 twice, then 1; the first poll of the wait is the start key's alone.
  m_host.YieldAnswer(3, 1);
  EXPECT_EQ(Driver().PanelSeparation(nullptr, 2, 1), kWaitStop);
  EXPECT_EQ(m_host.YieldCalls(), 3);
}

TEST_F(TwainPanelTest, ACancelStopsTheWaitBeforeTheCallback) {
  ASSERT_EQ(Set(kTagTwainYieldProc, static_cast<int32_t>(m_host.YieldFunction())), 0);
  m_host.YieldAnswer(1, 0);
  Driver().m_bScanCancel = true;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(SDKDriverC::WaitLoopYieldProc(&Driver().PanelHost()), kWaitStop);
  Driver().m_bScanCancel = false;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(m_host.YieldCalls(), 0);
}

TEST_F(TwainPanelTest, OnlyARegisteredYieldCallbackIsTaken) {
  const uint32_t callback = m_host.YieldFunction();
  ASSERT_EQ(Set(kTagTwainYieldProc, static_cast<int32_t>(callback)), 0);
  const uint32_t otherKind = Keep(km::runtime::RegisterHostFunction(&OtherKindOfFunction, km::runtime::HostObjectKind::PaintCallback));
  for (uint32_t refused : {0x7FFF1234u, otherKind}) {
    EXPECT_EQ(Set(kTagTwainYieldProc, static_cast<int32_t>(refused)) >> 16, ZON_ERR_PARAM) << refused;
    EXPECT_EQ(Get(kTagTwainYieldProc), static_cast<int32_t>(callback)) << "the value is kept";
  }
  EXPECT_EQ(Set(kTagTwainYieldProc, 0), 0);
  // A handle the host dropped after the set is never called.
  const uint32_t dropped = km::runtime::RegisterHostFunction(&OtherKindOfFunction, km::runtime::HostObjectKind::YieldCallback);
  ASSERT_EQ(Set(kTagTwainYieldProc, static_cast<int32_t>(dropped)), 0);
  km::runtime::UnregisterHostObject(dropped);
  Driver().pM->m_bSeparationWaitEntered.store(false);
  SDKReadMemoC::StateChanged();
  EXPECT_NE(SDKDriverC::WaitLoopYieldProc(&Driver().PanelHost()), kWaitStop);
}

// ---- The other rows ----

TEST_F(TwainPanelTest, TheRowsChoicesAndTwainNumbers) {
  struct Case {
    const char* name;
    uint16_t tag;
    std::vector<int32_t> offered;
    int32_t value, twain;
  };
  const Case cases[] = {
      {"multistream: not on this model", kTagTwainMultistream, {0}, 0, 0},
      {"recognised angle", kTagRecognizedAngle, {0, 1, 2, 3, 4}, 1, 0},
      {"last page side", kTagLastPageSide, {0, 1}, 0, 0x18063},
      {"scanner connected", kTagScannerConnected, {0, 1}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Offered(c.tag), c.offered);
    EXPECT_EQ(Get(c.tag), c.value);
    EXPECT_FALSE(Tags().Member(TagMemberOf(*FindTagMemberInfoById(c.tag))).IsPublic());
  }
  EXPECT_FALSE(Tags().TwainMultistream.IsAvailable());
  EXPECT_EQ(Set(kTagTwainMultistream, 1), 0);
  EXPECT_EQ(Get(kTagTwainMultistream), 0);
  // A model that offers several streams: one, since a side may have two windows here.
  Driver().pM->m_bTwainMultistream = 1;
  SDKReadMemoC::StateChanged();
  EXPECT_EQ(Offered(kTagTwainMultistream), std::vector<int32_t>{1});
  EXPECT_EQ(Get(kTagTwainMultistream), 1);
  for (const Case& c : cases) EXPECT_EQ(Twain(c.tag), c.twain) << c.name;
}

}  // namespace
