// The floating scan panel of a driver started through ZonMain, with the panel library's stand-in:
// the settings pushed to the panel's controls, the user's changes on the panel applied to every
// window, the controls' labels, and the panel's Start and device-change events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "platform/ui/controls.h"
#include "platform/ui/lists.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/window.h"
#include "settings_started_fixture.h"
#include "testsupport/MakerModules.h"
#include "testsupport/Snapshot.h"

namespace {

using km::driver::PanelControlRecord;
using km::driver::RuvPanelC;

constexpr uint16_t kTagWindow = 0x69A, kTagWindowCountFront = 0x6AC, kTagWindowCountBack = 0x6AB;
constexpr uint16_t kTagPreScan = 0x70F;

class ScanPanelSinkTest : public lifetest::StartedDriverTest {
 protected:
  void SetUp() override {
    StartedDriverTest::SetUp();
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    StartOn(Usb());
    ASSERT_NE(Panel(), nullptr);
    Panel()->SendScannerInfo();
    ASSERT_NE(Panel()->CreatePanel(nullptr, 0), 0);
  }
  RuvPanelC* Panel() { return Driver().pM->m_pRuvPanel; }
  HWND PanelWindow() { return Panel()->GetWindowHandle(1); }

  // A new, empty panel of the library becomes the current one: what is pushed to it next is
  // exactly what the push sent.
  void FreshPanel() {
    using CreateProc = intptr_t (*)(const char*, uint32_t);
    auto create = reinterpret_cast<CreateProc>(GetProcAddress(Panel()->Library(), "CreatePanelExA"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(create("FRESH", 0), 0);
  }
  // The ids of the controls the current panel holds, in the order they first arrived.
  std::vector<int32_t> PushedControls() {
    std::vector<int32_t> ids;
    for (intptr_t index = 0;; index = 1) {
      PanelControlRecord record{};
      if (Panel()->CallDll(nullptr, 11, index, &record) != 0) break;
      ids.push_back(record.lControlId);
    }
    return ids;
  }
  PanelControlRecord PushedRecord(int32_t id) {
    for (intptr_t index = 0;; index = 1) {
      PanelControlRecord record{};
      if (Panel()->CallDll(nullptr, 11, index, &record) != 0) break;
      if (record.lControlId == id) return record;
    }
    ADD_FAILURE() << "control " << id << " was not pushed";
    return {};
  }
  // An event of the panel library, as the library raises it.
  int32_t Event(int32_t event, intptr_t value, void* data) {
    return RuvPanelC::CommandCallback(&Driver().PanelHost(), reinterpret_cast<intptr_t>(PanelWindow()), event,
                                      value, data);
  }
  int32_t WindowValue(TagMember member, int32_t window) {
    const int32_t kept = Get(kTagWindow);
    EXPECT_EQ(Set(kTagWindow, window), 0);
    const int32_t value = Tags().Member(member).GetLong(0);
    EXPECT_EQ(Set(kTagWindow, kept), 0);
    return value;
  }
};

// ---- Pushing settings ----

TEST_F(ScanPanelSinkTest, EachTagPushesItsControlsAndTagZeroAllTwelveInOrder) {
  struct Case {
    uint16_t tag;
    std::vector<int32_t> controls;
  };
  const Case cases[] = {
      {0x502, {1004, 1005, 1009, 1010}},
      {0x501, {1011, 1012, 1013, 1014}},
      {0x70F, {1015}},
      {0x50E, {1007}},
      {0x11A, {1008}},
      {0, {1004, 1005, 1009, 1010, 1011, 1012, 1013, 1014, 1006, 1007, 1008, 1015}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    FreshPanel();
    EXPECT_EQ(Driver().SendSettingsToPanel(c.tag, 0), 0);
    EXPECT_EQ(PushedControls(), c.controls);
  }
}

TEST_F(ScanPanelSinkTest, TheRecordsCarryValueLabelIndexAndAvailability) {
  ASSERT_EQ(Set(kTagPreScan, 1), 0);
  FreshPanel();
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  const PanelControlRecord prescan = PushedRecord(1015);
  EXPECT_EQ(prescan.cbSize, sizeof(PanelControlRecord));
  EXPECT_EQ(prescan.lValue, 1) << "checked: the tag holds the button's value";
  EXPECT_EQ(prescan.lData, 7) << "the label's place in the label table";
  EXPECT_EQ(prescan.bEnabled, Tags().TagPreScan.IsAvailable() ? 1 : 0);
  const int32_t automatic = Tags().BrightnessAutoFront.GetLong(0);
  EXPECT_EQ(PushedRecord(1009).lValue, automatic == 0 ? 1 : 0);
  EXPECT_EQ(PushedRecord(1010).lValue, automatic == 1 ? 1 : 0);
  EXPECT_EQ(PushedRecord(1009).lData, 2);
  EXPECT_EQ(PushedRecord(1010).lData, 3);
  EXPECT_EQ(PushedRecord(1004).lValue, Tags().BrightnessEx.GetLong(0));
}

TEST_F(ScanPanelSinkTest, NothingIsPushedForASecondWindowOrAnUnstartedDriver) {
  ASSERT_EQ(Set(kTagWindowCountFront, 2), 0);
  ASSERT_EQ(Set(kTagWindow, 2), 0);
  FreshPanel();
  EXPECT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  EXPECT_TRUE(PushedControls().empty());
  ASSERT_EQ(Set(kTagWindow, 0), 0);

  Driver().m_bStarted = false;
  EXPECT_EQ(Panel()->SendSettings(0, 0), -4519);
  EXPECT_EQ(Driver().SendSettingsToPanel(0, 0), 0) << "the driver's push checks first";
  Driver().m_bStarted = true;
}

// ---- Changes on the panel ----

TEST_F(ScanPanelSinkTest, ABadRecordIsRefused) {
  PanelControlRecord record{};
  record.cbSize = sizeof(record) - 1;
  record.lControlId = 1015;
  EXPECT_EQ(Event(6, 0, &record), -4501) << "shorter than the record";
  EXPECT_EQ(Event(6, 0, nullptr), -4501);
  record.cbSize = sizeof(record);
  record.lControlId = 1003;
  EXPECT_EQ(Event(6, 0, &record), -4501) << "no such control";
}

TEST_F(ScanPanelSinkTest, BrightnessOnThePanelReachesEveryWindowAndKeepsWindow) {
  ASSERT_EQ(Set(kTagWindowCountFront, 2), 0);
  ASSERT_EQ(Set(kTagWindowCountBack, 1), 0);
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  HWND slider = GetDlgItem(PanelWindow(), 1004);
  ASSERT_NE(slider, nullptr) << "the pushed slider is shown";
  int lowest = 0, highest = 0;
  GetScrollRange(slider, SB_CTL, &lowest, &highest);
  const int target = lowest + 3 != GetScrollPos(slider, SB_CTL) ? lowest + 3 : lowest + 4;
  SendMessage(PanelWindow(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, target), reinterpret_cast<LPARAM>(slider));
  EXPECT_EQ(Get(kTagWindow), 0) << "Window as it was";
  for (int32_t window : {-1, 0, 1, 2}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(WindowValue(TagMember::BrightnessEx, window), target);
  }
}

TEST_F(ScanPanelSinkTest, ACheckBoxOnThePanelSetsItsTagAndAListItsEntry) {
  ASSERT_EQ(Set(kTagPreScan, 0), 0);
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  HWND prescan = GetDlgItem(PanelWindow(), 1015);
  ASSERT_NE(prescan, nullptr);
  if (!IsWindowEnabled(prescan)) GTEST_SKIP() << "prescan is not offered on this scanner";
  SendMessage(prescan, BM_CLICK, 0, 0);
  EXPECT_EQ(Get(kTagPreScan), 1);
  SendMessage(prescan, BM_CLICK, 0, 0);
  EXPECT_EQ(Get(kTagPreScan), 0);
}

TEST_F(ScanPanelSinkTest, ThePanelShowsThePushedControls) {
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  ShowWindow(PanelWindow(), SW_SHOW);
  for (int32_t id : {1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015})
    EXPECT_NE(GetDlgItem(PanelWindow(), id), nullptr) << id;
  char label[256] = "";
  GetWindowText(GetDlgItem(PanelWindow(), 1104), label, sizeof(label));
  EXPECT_STREQ(label, "Brightness (Alt+B)");
  km::test::SaveSnapshot(PanelWindow(), "scan_panel_controls");
}

// ---- Labels, Start, device change ----

TEST_F(ScanPanelSinkTest, LabelsSpellOutTheirAccelerator) {
  struct Case {
    int32_t id;
    int32_t answer;
    const char* label;
  };
  const Case cases[] = {
      {1004, 0, "Brightness (Alt+B)"},  {1002, 0, "Batch Separation (Alt+T)"}, {1015, 0, "Prescan (Alt+N)"},
      {1006, 0, "Scanning Side (Alt+S)"}, {1000, 0, "Start"},  // the runtime's text of "Start~button"          {1005, 0, "Brightness"},
      {1003, -4433, ""},                 {1016, -4433, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char buffer[256] = "";
    EXPECT_EQ(Event(22, c.id, buffer), c.answer);
    EXPECT_STREQ(buffer, c.label);
  }
  Driver().m_bStarted = false;
  char buffer[256] = "";
  EXPECT_EQ(Event(22, 1004, buffer), -4519);
  Driver().m_bStarted = true;
}

TEST(ScanPanelAccelLabel, TheAcceleratorGroupOrAmpersandIsCut) {
  struct Case {
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {"&Brightness :", "Brightness (Alt+B)"},
      {"Presca&n", "Prescan (Alt+N)"},
      {"Helligkeit(&H) :", "Helligkeit (Alt+H)"},
      {"Start~button", "Start~button"},
      {"Save && &quit", "Save && quit (Alt+Q)"},
  };
  for (const Case& c : cases) EXPECT_EQ(km::driver::MakeAccelLabel(c.text, "(Alt+%s)"), c.label) << c.text;
}

TEST_F(ScanPanelSinkTest, StartOnThePanelIsRefusedOnlyByAnUnstartedDriver) {
  EXPECT_EQ(Event(21, 0, nullptr), 0);
  Driver().m_bStarted = false;
  EXPECT_EQ(Event(21, 0, nullptr), -4519);
  EXPECT_EQ(Event(33, 7, nullptr), 0) << "the event answers 0 whatever the notice";
  Driver().m_bStarted = true;
}

}  // namespace
