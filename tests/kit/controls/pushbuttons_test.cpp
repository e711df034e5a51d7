// The push controls on a page: the push button that writes a value, the push-function button
// and the exported push functions, the timer that polls the scanner's panel on the test clock,
// the animation holder; and the page of these controls as PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/controls/SDKPushFunctions.h"
#include "kit/controls/SDKTimerC.h"
#include "kit/controls/ZonAnimateCtrl.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/msgbox.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"

namespace {

using ctltest::Child;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using ctltest::Wrapper;
using km::platform::Export;

enum : int {
  kPush300 = 100,
  kPush250,
  kDefaultFunc,
  kPlainFunc,
  kDecoratedFunc,
  kMissingFunc,
  kEnabledFunc,
  kLongFunc,
  kMoreDialog,
  kAreaDialog,
  kSheetButton,
  kTimer,
  kAnimation,
};

constexpr char kPushPage[] = R"(
dialog PUSHPAGE 0 0 230 150
  caption "Push controls"
  font 8 "MS Sans Serif"
  control 100 SDKPushButton "Resolution,300,&300 dpi" 8 8 60 14 style 0x50010000
  control 101 SDKPushButton "Resolution,250,&250 dpi" 74 8 60 14 style 0x50010000
  control 102 SDKPushFunc "SDKDefaultFunc,&Default" 8 28 60 14 style 0x50010000
  control 103 SDKPushFunc "PlainFunc,&Plain" 74 28 60 14 style 0x50010000
  control 104 SDKPushFunc "DecoratedFunc,De&corated" 140 28 60 14 style 0x50010000
  control 105 SDKPushFunc "MissingFunc,&Missing" 8 48 60 14 style 0x50010000
  control 106 SDKPushFunc "PlainFunc,&Enabled,Feature,1" 74 48 60 14 style 0x50010000
  control 107 SDKPushFunc "LongNameFuncxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx,&Long" 140 48 60 14 style 0x50010000
  control 108 SDKPushDlg "SUBDIALOG,&More...,0" 8 68 60 14 style 0x50010000
  control 109 SDKPushDlg "SUBDIALOG,&Area...,1" 74 68 60 14 style 0x50010000
  control 110 SDKPushProperties "PAGEA|PAGEB,&Sheet...,,Sheet of %s" 140 68 60 14 style 0x50010000
  control 111 SDKTimer "1000" -100 -100 10 10 style 0x40000000
  control 112 SDKAnimate "Ignored,Text" 8 90 32 32 style 0x50000000
  defpushbutton "OK" 1 100 128 50 14
  pushbutton "Cancel" 2 160 128 50 14
end
dialog SUBDIALOG 0 0 120 50
  caption "More"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 35 30 50 14
end
dialog PAGEA 0 0 120 50
  caption "First"
  font 8 "MS Sans Serif"
end
dialog PAGEB 0 0 120 50
  caption "Second"
  font 8 "MS Sans Serif"
end
)";

// What the module's push functions saw.
std::vector<std::string> g_pushed;
int32_t PlainFunc(SDKDriverBaseC*, HWND window) {
  g_pushed.push_back(GetDlgCtrlID(window) == kEnabledFunc ? "enabled" : "plain");
  return 0;
}
int32_t DecoratedFunc(SDKDriverBaseC*, HWND) {
  g_pushed.push_back("decorated");
  return 0;
}
int32_t LongNameFunc(SDKDriverBaseC*, HWND) {
  g_pushed.push_back("long");
  return 0;
}

const std::string kLongPushName = "LongNameFunc" + std::string(114, 'x');

// The page's start handler sees the buttons as their creation left them, before the page's
// refresh.
std::vector<BOOL> g_enabledAtStart;
int32_t PushPageStart(SDKDriverBaseC*, HWND dialog) {
  for (int id : {kPlainFunc, kDecoratedFunc, kMissingFunc, kLongFunc})
    g_enabledAtStart.push_back(IsWindowEnabled(GetDlgItem(dialog, id)));
  return 0;
}

std::vector<km::platform::ExportEntry> PushExports() {
  std::vector<km::platform::ExportEntry> exports{Export("PlainFunc", &PlainFunc),
                                                  Export("_DecoratedFunc@8", &DecoratedFunc),
                                                  Export(kLongPushName.c_str(), &LongNameFunc),
                                                  Export("PUSHPAGE_start", &PushPageStart)};
  for (const auto& e : SDKPushFunctionExports()) exports.push_back(e);
  return exports;
}

// A setting the defaults reach.
class DefaultedTag : public SettingTag {
 public:
  DefaultedTag(SDKDriverBaseC& driver, std::string name, uint16_t id, int32_t v, int32_t d)
      : SettingTag(driver, std::move(name), id), defaultValue(d) {
    AnyLong(v);
  }
  void SetDefault() override { value = defaultValue; }
  int32_t defaultValue;
};

// A driver whose panel reads are counted (and may fail).
class PanelDriverC : public ControlDriverC {
 public:
  using ControlDriverC::ControlDriverC;
  void ScanReadPanel() override {
    ++reads;
    readThreads.push_back(m_dwWorkingThreadId);
    if (failWith) throw failWith;
  }
  // The gamma and dither file readers: the ids of the tags handed over (0 for none), then the
  // owner.
  int32_t LoadGammaFile(SDKTagBaseC* pTable, SDKTagBaseC* pSize, uintptr_t hwndOwner) override {
    loads.push_back({IdOf(pTable), IdOf(pSize), static_cast<int32_t>(hwndOwner)});
    return 0;
  }
  int32_t LoadDitherFile(SDKTagBaseC* pPattern, SDKTagBaseC* pRows, SDKTagBaseC* pColumns, uintptr_t hwndOwner) override {
    loads.push_back({IdOf(pPattern), IdOf(pRows), IdOf(pColumns), static_cast<int32_t>(hwndOwner)});
    return 0;
  }
  static int32_t IdOf(SDKTagBaseC* pTag) { return pTag ? pTag->GetTagID() : 0; }
  int reads = 0;
  int32_t failWith = 0;
  std::vector<DWORD> readThreads;
  std::vector<std::vector<int32_t>> loads;
};

class PushControlsTest : public ctltest::ControlPageTest {
 protected:
  PushControlsTest()
      : m_module("PUSHES.DLL", kPushPage, PushExports()),
        m_driver(m_module.Handle()),
        m_resolution(m_driver, "Resolution", 0x11A),
        m_feature(m_driver, "Feature"),
        m_brightness(m_driver, "Brightness", 0x502, 40, 100),
        m_oldAffects(m_driver, "UseOldAffects", TAG_USEOLDAFFECTS, 1, 0),
        m_disableTimer(m_driver, "DisableTimer", SDK_TAG_DISABLE_TIMER, 0, 0) {
    m_resolution.LongList({150, 200, 300, 600}, 150);
    m_feature.AnyLong(1);
    m_driver.FixUpTagIDs();
    g_pushed.clear();
    g_enabledAtStart.clear();
  }
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    km::platform::SetTestClock({0, 1000, 0});
  }
  // A page step in which the clock moves on and the dialog handles the timers that came due.
  static void Tick(HWND dialog, uint64_t milliseconds) {
    km::platform::AdvanceTestClock(milliseconds);
    ctltest::PumpInput(dialog);
  }

  ControlModule m_module;
  PanelDriverC m_driver;
  SettingTag m_resolution;
  SettingTag m_feature;
  DefaultedTag m_brightness;
  DefaultedTag m_oldAffects;
  DefaultedTag m_disableTimer;
};

TEST_F(PushControlsTest, ThePageOfPushControls) {
  RunPage(m_driver, "PUSHPAGE", [&](HWND dialog) {
    ctltest::SaveSnapshot(dialog, "push_controls_page");
    EXPECT_EQ(TextOf(Child(dialog, kPush300)), "&300 dpi");
    EXPECT_EQ(TextOf(Child(dialog, kDefaultFunc)), "&Default");
    EXPECT_EQ(TextOf(Child(dialog, kMoreDialog)), "&More...");
    EXPECT_EQ(TextOf(Child(dialog, kSheetButton)), "&Sheet...");
    EXPECT_FALSE(IsWindowVisible(Wrapper(dialog, kAreaDialog)));  // conditional, and flag 0x2 is not set
    // The animation control holds its window with an empty frame list; its text binds nothing.
    HWND animation = Child(dialog, kAnimation);
    ASSERT_TRUE(animation);
    EXPECT_EQ(ctltest::ControlOf<SDKCustCtrlC>(Wrapper(dialog, kAnimation))->m_pTag, nullptr);
    char cls[64] = "";
    GetClassName(animation, cls, sizeof(cls));
    EXPECT_STREQ(cls, ZON_ANIMATE_CLASS);
    EXPECT_EQ(reinterpret_cast<const ZonAnimateState*>(GetWindowLongPtr(animation, GWLP_USERDATA))->lCount, 0);
  });
}

TEST_F(PushControlsTest, APushButtonWritesItsValueWhenTheTagTakesIt) {
  RunPage(m_driver, "PUSHPAGE", [&](HWND dialog) {
    EXPECT_TRUE(IsWindowEnabled(Wrapper(dialog, kPush300)));
    EXPECT_FALSE(IsWindowEnabled(Wrapper(dialog, kPush250)));  // not a value of the list
    SendMessage(Wrapper(dialog, kPush300), WM_COMMAND, MAKEWPARAM(kPush300, BN_CLICKED),
                reinterpret_cast<LPARAM>(Child(dialog, kPush300)));
    EXPECT_EQ(m_resolution.value, 300);
    m_resolution.available = false;
    m_driver.UpdateControls(0);
    EXPECT_FALSE(IsWindowEnabled(Wrapper(dialog, kPush300)));
  });
}

TEST_F(PushControlsTest, PushFunctionsAreFoundByTheirPlainThenTheirDecoratedName) {
  RunPage(m_driver, "PUSHPAGE", [&](HWND dialog) {
    // A function the module does not export leaves its button disabled until a refresh (a name
    // too long for the decorated form is not looked up).
    EXPECT_EQ(g_enabledAtStart, (std::vector<BOOL>{TRUE, TRUE, FALSE, FALSE}));
    EXPECT_TRUE(IsWindowEnabled(Wrapper(dialog, kMissingFunc)));  // the page's refresh
    for (int id : {kPlainFunc, kDecoratedFunc, kMissingFunc, kEnabledFunc})
      SendMessage(Wrapper(dialog, id), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    EXPECT_EQ(g_pushed, (std::vector<std::string>{"plain", "decorated", "enabled"}));
    // The enable tag shows, enables and hides the button.
    m_feature.available = false;
    m_driver.UpdateControls(0);
    EXPECT_FALSE(IsWindowEnabled(Wrapper(dialog, kEnabledFunc)));
    m_feature.settable = false;
    m_driver.UpdateControls(0);
    EXPECT_FALSE(IsWindowVisible(Wrapper(dialog, kEnabledFunc)));
    m_driver.m_bScanning = true;
    m_driver.UpdateControls(0);
    EXPECT_FALSE(IsWindowEnabled(Wrapper(dialog, kPlainFunc)));  // no enable tag: disabled during a scan
    m_driver.m_bScanning = false;
  });
}

TEST_F(PushControlsTest, TheDefaultFunctionKeepsUseOldAffects) {
  m_brightness.value = 40;
  m_oldAffects.value = 1;
  RunPage(m_driver, "PUSHPAGE", [&](HWND dialog) {
    SendMessage(Wrapper(dialog, kDefaultFunc), WM_COMMAND, MAKEWPARAM(kDefaultFunc, BN_CLICKED), 0);
  });
  EXPECT_EQ(m_brightness.value, 100);
  EXPECT_EQ(m_oldAffects.value, 1);
}

TEST_F(PushControlsTest, TableReadersHandTheirSettingsToTheFileReaders) {
  // Without its table setting a reader does nothing and answers 0.
  for (auto reader : {&SDKGammaRedReadFunc, &SDKGammaMonoReadFunc, &SDKDitherAReadFunc}) EXPECT_EQ(reader(&m_driver, nullptr), 0);
  EXPECT_EQ(m_driver.FindTag(0x568), nullptr);
  EXPECT_TRUE(m_driver.loads.empty());

  // With it, the file reader gets the table and whichever size settings the driver has.
  PanelDriverC driver(m_module.Handle());
  SettingTag red(driver, "GammaRedFront", 0x568), redLength(driver, "GammaRedLength", 0x558);
  SettingTag gray(driver, "GammaGrayFront", 0x56B);
  SettingTag patternA(driver, "DitherPatternA", 0x548), rowsA(driver, "DitherRowsA", 0x518);
  SettingTag patternB(driver, "DitherPatternB", 0x549), columnsB(driver, "DitherColumnsB", 0x539);
  driver.FixUpTagIDs();
  struct Case {
    int32_t (*reader)(SDKDriverBaseC*, HWND);
    std::vector<int32_t> handed;  // empty: not called
  };
  const Case cases[] = {
      {&SDKGammaRedReadFunc, {0x568, 0x558, 0x42}},
      {&SDKGammaMonoReadFunc, {0x56B, 0, 0x42}},
      {&SDKGammaGreenReadFunc, {}},
      {&SDKGammaBlueReadFunc, {}},
      {&SDKDitherAReadFunc, {0x548, 0x518, 0, 0x42}},
      {&SDKDitherBReadFunc, {0x549, 0, 0x539, 0x42}},
  };
  for (const Case& c : cases) {
    driver.loads.clear();
    EXPECT_EQ(c.reader(&driver, reinterpret_cast<HWND>(0x42)), 0);
    std::vector<std::vector<int32_t>> expected;
    if (!c.handed.empty()) expected.push_back(c.handed);
    EXPECT_EQ(driver.loads, expected);
  }

  // Each export stands under its name and ordinal.
  HMODULE module = m_module.Handle();
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "_SDKGammaRedReadFunc@8")),
            reinterpret_cast<void*>(&SDKGammaRedReadFunc));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(2))), reinterpret_cast<void*>(&SDKDefaultFunc));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(65))),
            reinterpret_cast<void*>(&SDKDitherBReadFunc));
}

TEST_F(PushControlsTest, TheTimerPollsThePanelEverySecondAndSlowsDownDuringAScan) {
  std::vector<int> reads;
  RunPage(m_driver, "PUSHPAGE", [&](HWND dialog) {
    auto at = [&](uint64_t ms) {
      Tick(dialog, ms);
      reads.push_back(m_driver.reads);
    };
    at(999);   // 0: not yet
    at(1);     // 1
    at(1000);  // 2
    m_driver.m_bScanning = true;
    at(1000);  // the slow period starts: no poll
    at(1000);  // 2: nothing a second later
    at(9000);  // a slow tick: still no poll
    m_driver.m_bScanning = false;
    at(10000);  // the first tick after the scan restores the period
    at(1000);   // 3
    m_disableTimer.value = 1;
    at(1000);   // DisableTimer: slow again
    at(10000);
    m_disableTimer.value = 0;
    at(10000);  // restoring tick
    at(1000);   // 4
  });
  EXPECT_EQ(reads, (std::vector<int>{0, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4}));
  // The panel was read on the dialog's thread, as the driver's working thread.
  for (DWORD thread : m_driver.readThreads) EXPECT_EQ(thread, GetCurrentThreadId());
  EXPECT_EQ(m_driver.m_dwWorkingThreadId, 0u);
}

TEST_F(PushControlsTest, TwoTimersShareOnePollAndOneErrorBox) {
  // A second timer on the page: both share whether a poll runs and whether its error box is open.
  ControlModule module("TWOTIMERS.DLL", R"(
dialog TIMERS 0 0 100 40
  caption "Timers"
  font 8 "MS Sans Serif"
  control 200 SDKTimer "1000" -100 -100 10 10 style 0x40000000
  control 201 SDKTimer "1000" -100 -100 10 10 style 0x40000000
  defpushbutton "OK" 1 30 20 40 14
end
)");
  PanelDriverC driver(module.Handle());
  driver.failWith = ZON_ERR_PAPERJAM;
  HWND page = nullptr;
  int boxes = 0;
  km::platform::SetMessageBoxPresenter([&](const km::platform::MessageBoxRecord&) {
    ++boxes;
    // While the box is open, the other timer's tick does nothing.
    const int before = driver.reads;
    Tick(page, 1000);
    EXPECT_EQ(driver.reads, before);
    return IDOK;
  });
  RunPage(driver, "TIMERS", [&](HWND dialog) {
    page = dialog;
    Tick(dialog, 1000);
  });
  km::platform::SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(driver.reads, 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(SDKControlsShared().bTimerBusy);
  EXPECT_FALSE(SDKControlsShared().bTimerErrorBoxOpen);
}

TEST_F(PushControlsTest, TheTimersOfTwoDriversShareOneErrorBox) {
  // A second driver's dialog opened over the first's: while the error box of its poll is open,
  // the first driver's timer does not poll either.
  ControlModule module("OTHERTIMER.DLL", R"(
dialog TIMER 0 0 100 40
  caption "Timer"
  font 8 "MS Sans Serif"
  control 200 SDKTimer "1000" -100 -100 10 10 style 0x40000000
  defpushbutton "OK" 1 30 20 40 14
end
)");
  PanelDriverC other(module.Handle());
  other.failWith = ZON_ERR_PAPERJAM;
  HWND page = nullptr;
  int boxes = 0;
  int readsWhileOpen = -1;
  km::platform::SetMessageBoxPresenter([&](const km::platform::MessageBoxRecord&) {
    ++boxes;
    const int before = m_driver.reads;
    Tick(page, 1000);
    readsWhileOpen = m_driver.reads - before;
    return IDOK;
  });
  RunPage(m_driver, "PUSHPAGE", [&](HWND) {
    RunPage(other, "TIMER", [&](HWND dialog) {
      page = dialog;
      Tick(dialog, 1000);
    });
  });
  km::platform::SetMessageBoxPresenter(nullptr);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(other.reads, 1);
  EXPECT_EQ(readsWhileOpen, 0);
  EXPECT_FALSE(SDKControlsShared().bTimerErrorBoxOpen);
}

}  // namespace
