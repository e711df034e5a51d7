// The floating scan panel of a driver started through ZonMain, with the panel library's stand-in:
// the panel window made, shown and destroyed, the settings pushed to the panel's controls, the
// user's changes on the panel applied to every window and carried to the next page, the
// controls' labels, help and icons, and the panel's Start and device-change events.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devsim/StillImage.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/object/ScanThreadOwnerGuard.h"
#include "driver/ui/ScanPanelSinkC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/device/ScsiIoTypeSTI.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/devnotify.h"
#include "platform/interfaces/scanpanel.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "platform/ui/controls.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "platform/ui/lists.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/window.h"
#include "runtime/localisation.h"
#include "host_batch.h"
#include "settings_started_fixture.h"
#include "testsupport/MakerModules.h"
#include "testsupport/Snapshot.h"
#include "ui_dialogs_fixture.h"

namespace {

using km::driver::PanelControlData;
using km::driver::PanelControlRecord;
using km::driver::PanelListHeader;
using km::driver::kPanelListEntryChars;
using km::driver::RuvPanelC;

constexpr uint16_t kTagWindow = 0x69A, kTagWindowCountFront = 0x6AC, kTagWindowCountBack = 0x6AB;
constexpr uint16_t kTagPreScan = 0x70F;

class ScanPanelSinkTest : public lifetest::StartedDriverTest {
 protected:
  void SetUp() override {
    StartedDriverTest::SetUp();
    // The panel's labels as a library freshly loaded makes them, in this driver's language.
    km::driver::PanelLabelTable::Free();
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    StartOn(Usb());
    ASSERT_NE(Panel(), nullptr);
    ASSERT_NE(PanelWindow(), nullptr) << "the driver's start makes the panel";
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
  // The entry a list control of the panel shows.
  std::string SelectedText(int32_t id) {
    HWND list = GetDlgItem(PanelWindow(), id);
    char text[64] = "";
    const auto at = SendMessage(list, CB_GETCURSEL, 0, 0);
    if (at >= 0) SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return std::string(text);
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

// A driver of the host's opened and started on the connection a test configures.
class DriverPanelAddress : public lifetest::DriverLife {
 protected:
  // The address and simulated flag the scan panel library holds for the driver started on the
  // connection; it is not reached through Still Image.
  void ExpectAddress(const char* pszConnection, std::array<uint8_t, 3> address, uint32_t simulated) {
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    Option("Connection", pszConnection);
    lifetest::HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    ASSERT_EQ(instance.Start(), 0);
    RuvPanelC* panel = instance.Driver().pM->m_pRuvPanel;
    ASSERT_NE(panel, nullptr);
    km::ruvpanel::PanelScannerInfo info{};
    info.cbSize = sizeof(info);
    info.pDriver = &instance.Driver().PanelHost();
    ASSERT_EQ(panel->CallDll(nullptr, km::ruvpanel::kGetScannerInfo, 0, &info), 0);
    EXPECT_EQ((std::array<uint8_t, 3>{info.bColors[0], info.bColors[1], info.bColors[2]}), address);
    EXPECT_EQ(info.bSimulated, simulated);
    EXPECT_EQ(info.lValue, 0) << "not through Still Image";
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

TEST_F(ScanPanelSinkTest, TheRecordsCarryValueLabelAndAvailability) {
  ASSERT_EQ(Set(kTagPreScan, 1), 0);
  FreshPanel();
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  const PanelControlRecord prescan = PushedRecord(1015);
  EXPECT_EQ(prescan.cbSize, sizeof(PanelControlRecord));
  EXPECT_EQ(prescan.lValue, 1) << "checked: the tag holds the button's value";
  EXPECT_STREQ(prescan.pszLabel, "Prescan");
  EXPECT_EQ(prescan.bEnabled, Tags().TagPreScan.IsAvailable() ? 1 : 0);
  const int32_t automatic = Tags().BrightnessAutoFront.GetLong(0);
  EXPECT_EQ(PushedRecord(1009).lValue, automatic == 0 ? 1 : 0);
  EXPECT_EQ(PushedRecord(1010).lValue, automatic == 1 ? 1 : 0);
  EXPECT_STREQ(PushedRecord(1009).pszLabel, "Manual");
  EXPECT_STREQ(PushedRecord(1010).pszLabel, "Automatic");
  EXPECT_EQ(PushedRecord(1004).lValue, Tags().BrightnessEx.GetLong(0));
}

// A panel's kind decides which controls it may enable: none on kinds 2 and 8, all but page size
// and resolution on kind 4, each as its setting is available on kind 1.
TEST_F(ScanPanelSinkTest, ThePanelsKindDecidesWhichControlsItEnables) {
  const std::vector<int32_t> all = {1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015};
  struct Case {
    uint32_t kind;
    std::vector<int32_t> neverEnabled;
  };
  const Case cases[] = {{1, {}}, {2, all}, {4, {1007, 1008}}, {8, all}};
  const uint32_t keptFlags = Driver().pM->m_dwPanelFlags;
  std::map<int32_t, int32_t> available;  // by control, on kind 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Driver().DestroyScanPanel();
    Driver().pM->m_dwPanelFlags = c.kind;
    Driver().CreateScanPanel(0);
    ASSERT_EQ(Panel()->GetPanelKind(0), c.kind);
    ASSERT_EQ(Panel()->SendSettings(0, 0), 0);
    for (int32_t id : all) {
      SCOPED_TRACE(id);
      const int32_t enabled = PushedRecord(id).bEnabled;
      if (c.kind == 1) available[id] = enabled;
      const bool never = std::find(c.neverEnabled.begin(), c.neverEnabled.end(), id) != c.neverEnabled.end();
      EXPECT_EQ(enabled, never ? 0 : available[id]);
    }
  }
  EXPECT_NE(std::count_if(available.begin(), available.end(), [](const auto& a) { return a.second == 1; }), 0)
      << "some controls are enabled on kind 1";
  Driver().DestroyScanPanel();
  Driver().pM->m_dwPanelFlags = keptFlags;
  Driver().CreateScanPanel(0);
}

// A push of the setting a control already shows leaves the control alone; a push that differs,
// or one after the user moved the control, is shown.
TEST_F(ScanPanelSinkTest, APushOfTheShownSettingLeavesItsControlAlone) {
  FreshPanel();
  km::driver::PanelRangeRecord range{};
  range.cbSize = sizeof(range);
  range.lOne = 1;
  range.lFirst = 1;
  range.lLast = 20;
  auto push = [this, &range](int32_t value, int32_t enabled, const char* label = nullptr) {
    PanelControlRecord record{};
    record.cbSize = sizeof(record);
    record.lControlId = 1004;
    record.lValue = value;
    record.bEnabled = enabled;
    record.pszLabel = label;
    record.pSubRecord = &range;
    EXPECT_EQ(Panel()->CallDll(nullptr, 6, 0, &record), 0);
  };
  push(3, 1);
  HWND slider = GetDlgItem(PanelWindow(), 1004);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 3);
  // The control moved by something that is no push and no change of the user's.
  SendMessage(slider, SBM_SETPOS, 7, FALSE);
  push(3, 1, "Another");
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 7) << "the same setting again: the control is left alone";
  EXPECT_EQ(PushedRecord(1004).lValue, 3);
  EXPECT_STREQ(PushedRecord(1004).pszLabel, "Another") << "the record read back is the last one pushed";

  push(4, 1);
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 4) << "a new value is shown";
  push(4, 0);
  EXPECT_FALSE(IsWindowEnabled(slider)) << "a new availability is shown";
  range.lLast = 30;
  push(4, 0);
  int lowest = 0, highest = 0;
  GetScrollRange(slider, SB_CTL, &lowest, &highest);
  EXPECT_EQ(highest, 30) << "a new range is shown";

  // The user's move: the next push of the driver's setting puts the control back.
  SendMessage(PanelWindow(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 9), reinterpret_cast<LPARAM>(slider));
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 9);
  push(4, 0);
  EXPECT_EQ(GetScrollPos(slider, SB_CTL), 4);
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
  // From window 0 and from window 1 (the panel pushes either); each time a new value.
  for (int32_t selected : {0, 1}) {
    SCOPED_TRACE(selected);
    ASSERT_EQ(Set(kTagWindow, selected), 0);
    const int target = lowest + 3 + selected;
    SendMessage(PanelWindow(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, target), reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(Get(kTagWindow), selected) << "Window as it was";
    for (int32_t window : {-1, 0, 1, 2}) {
      SCOPED_TRACE(window);
      EXPECT_EQ(WindowValue(TagMember::BrightnessEx, window), target);
    }
  }
  ASSERT_EQ(Set(kTagWindow, 0), 0);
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

// This scanner has no automatic contrast while manual contrast is offered: the panel's Automatic
// contrast button leaves ContrastAuto at 0 and the panel shows Manual again.
TEST_F(ScanPanelSinkTest, AutomaticContrastOnThePanelIsRefusedWhileManualContrastIsOffered) {
  ASSERT_TRUE(Tags().ContrastManual.IsAvailable());
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  HWND automatic = GetDlgItem(PanelWindow(), 1014);
  ASSERT_NE(automatic, nullptr);
  SendMessage(automatic, BM_CLICK, 0, 0);
  EXPECT_EQ(Tags().ContrastAuto.GetLong(0), 0);
  EXPECT_EQ(SendMessage(automatic, BM_GETCHECK, 0, 0), 0) << "the panel shows the setting as it stands";
  EXPECT_EQ(SendMessage(GetDlgItem(PanelWindow(), 1013), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A list's record: its value (a text setting's: the number of its entry), with flags bits 0-1 the
// value's text and with bit 0x10 every choice's text and value, each only where the flags ask.
TEST_F(ScanPanelSinkTest, AListsRecordCarriesWhatItsFlagsAskFor) {
  PelmoTagSetC& tags = Tags();
  struct Case {
    const char* what;
    SDKTagBaseC& tag;
  };
  const Case cases[] = {
      {"scanning side", tags.ScanSide}, {"page size", tags.PageSizeEx}, {"resolution", tags.XResolution}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDKChoiceHolderC holder;
    c.tag.GetChoice(holder);
    ASSERT_NE(holder.Get(), nullptr);
    const int32_t count = holder.Get()->GetCount();
    ASSERT_GT(count, 1);
    const int32_t type = c.tag.GetType();
    const std::string valueText = c.tag.GetValueText(0, 0);
    std::vector<std::string> texts;
    std::vector<int32_t> values;
    int32_t value = type == ZON_TAGTYPE_LONG ? c.tag.GetLong(0)
                    : type == ZON_TAGTYPE_RATIONAL ? c.tag.GetRational(0).ToLong()
                                                   : -1;
    for (int32_t i = 0; i < count; ++i) {
      texts.emplace_back(c.tag.GetChoiceText(i, 0));
      values.push_back(type == ZON_TAGTYPE_LONG       ? static_cast<int32_t>(holder.Get()->GetLong(i))
                       : type == ZON_TAGTYPE_RATIONAL ? holder.Get()->GetRational(i).ToLong()
                                                      : i);
      if (type == ZON_TAGTYPE_ASCII && texts.back() == valueText) value = i;
    }
    ASSERT_GE(value, 0);
    for (uint32_t flags : {0u, 4u, 1u, 0x10u, 0x17u}) {
      SCOPED_TRACE(flags);
      PanelControlData data;
      ASSERT_EQ(RuvPanelC::MakeControlState(&c.tag, flags, 6, true, 1, data), 0);
      EXPECT_EQ(data.dwFlags, flags);
      EXPECT_EQ(data.lValue, value);
      EXPECT_EQ(data.bText, (flags & 3) != 0);
      if (data.bText) {
        EXPECT_EQ(data.text, valueText);
      }
      ASSERT_EQ(data.sub.empty(), (flags & 0x10) == 0);
      if (data.sub.empty()) continue;
      PanelListHeader header{};
      std::memcpy(&header, data.sub.data(), sizeof(header));
      ASSERT_EQ(header.dwCount, static_cast<uint32_t>(count));
      ASSERT_EQ(header.cbSize, data.sub.size());
      const uint8_t* entries = data.sub.data() + sizeof(header);
      for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries + i * kPanelListEntryChars)), texts[i]) << i;
        int32_t entryValue = 0;
        std::memcpy(&entryValue, entries + count * kPanelListEntryChars + i * sizeof(int32_t), sizeof(int32_t));
        EXPECT_EQ(entryValue, values[i]) << i;
      }
    }
  }
}

// The lists hold each choice's value: the panel shows the setting's entry and a chosen entry sets
// its value, which for the resolution and the scanning side is not the entry's place.
TEST_F(ScanPanelSinkTest, AListOnThePanelShowsAndSetsItsEntrysValue) {
  auto choose = [this](int32_t id, const char* text) {
    HWND list = GetDlgItem(PanelWindow(), id);
    const auto at = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << text;
    SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessage(PanelWindow(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  };
  // A push without value texts or choices still selects by the value.
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  EXPECT_EQ(SelectedText(1008), std::string(Tags().XResolution.GetValueText(0, 0)));
  EXPECT_EQ(SelectedText(1006), std::string(Tags().ScanSide.GetValueText(0, 0)));

  choose(1008, "300 dpi");
  EXPECT_EQ(Tags().XResolution.GetRational(0).ToLong(), 300);
  choose(1008, "150 dpi");
  EXPECT_EQ(Tags().XResolution.GetRational(0).ToLong(), 150);
  choose(1006, "Duplex");  // the scanner reads both sides
  EXPECT_EQ(Tags().ScanSide.GetLong(0), 2);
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

// What the panel shows after a scan and after the host changed settings: each control as its
// setting stands, whatever the panel was last shown.
TEST_F(ScanPanelSinkTest, ThePanelShowsTheSettingsAfterAScanAndAfterAChange) {
  ShowWindow(PanelWindow(), SW_SHOW);
  auto expectShown = [&] {
    EXPECT_EQ(GetScrollPos(GetDlgItem(PanelWindow(), 1004), SB_CTL), Tags().BrightnessEx.GetLong(0));
    EXPECT_EQ(GetScrollPos(GetDlgItem(PanelWindow(), 1011), SB_CTL), Tags().ContrastEx.GetLong(0));
    char value[32] = "";
    GetWindowText(GetDlgItem(PanelWindow(), 1012), value, sizeof(value));
    EXPECT_EQ(std::string(value), std::to_string(Tags().ContrastEx.GetLong(0)));
    EXPECT_EQ(SelectedText(1008), std::string(Tags().XResolution.GetValueText(0, 0)));
    EXPECT_EQ(SelectedText(1006), std::string(Tags().ScanSide.GetValueText(0, 0)));
  };
  int32_t startPageEnd = 0;
  EXPECT_FALSE(lifetest::ScanHostBatch(*m_instance, 1, &startPageEnd).empty()) << startPageEnd;
  expectShown();
  km::test::SaveSnapshot(PanelWindow(), "scan_panel_after_scan");

  // The host changes brightness, contrast and resolution; then the panel is pushed everything.
  const int32_t brightnessBefore = Tags().BrightnessEx.GetLong(0);
  const int32_t contrastBefore = Tags().ContrastEx.GetLong(0);
  const std::string resolutionBefore = Tags().XResolution.GetValueText(0, 0);
  ASSERT_EQ(Set(0x502, brightnessBefore == 100 ? 160 : 100), 0);
  ASSERT_EQ(Set(0x501, contrastBefore == 2 ? 6 : 2), 0);
  ASSERT_EQ(Set(0x11A, resolutionBefore == "150 dpi" ? 300 : 150), 0);
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 23), 0);
  EXPECT_NE(Tags().BrightnessEx.GetLong(0), brightnessBefore);
  EXPECT_NE(Tags().ContrastEx.GetLong(0), contrastBefore);
  EXPECT_NE(Tags().XResolution.GetValueText(0, 0), resolutionBefore);
  expectShown();
  km::test::SaveSnapshot(PanelWindow(), "scan_panel_after_change");
}

// The panel's window lives on the library's own thread. A pushed control new to the panel asks
// its caller for its label (event 22) on that thread, and a caller that calls the library back
// there must be answered: the push may not hold the library's lock while it waits for the
// thread. (Were it held, the push would never return.)
TEST_F(ScanPanelSinkTest, APushIsShownWhileTheLabelRequestCallsTheLibraryBack) {
  struct Caller {
    HWND (*pfnWindow)(int32_t) = nullptr;
    HWND window = nullptr;
    int32_t requests = 0;
  } caller;
  caller.pfnWindow = reinterpret_cast<HWND (*)(int32_t)>(GetProcAddress(Panel()->Library(), "GetWindowHandle"));
  auto setInfo = reinterpret_cast<int32_t (*)(const void*)>(GetProcAddress(Panel()->Library(), "SetScannerInfoW"));
  auto dropInfo = reinterpret_cast<int32_t (*)(void*)>(GetProcAddress(Panel()->Library(), "DeleteScannerInfo"));
  ASSERT_TRUE(caller.pfnWindow && setInfo && dropInfo);
  km::ruvpanel::PanelScannerInfo info{};
  info.cbSize = sizeof(info);
  info.pDriver = &caller;
  info.pfnCommand = [](void* pCaller, intptr_t, int32_t lCommand, intptr_t, void* pData) -> int32_t {
    auto& c = *static_cast<Caller*>(pCaller);
    if (lCommand != 22) return 0;
    ++c.requests;
    c.window = c.pfnWindow(1);
    lstrcpyn(static_cast<char*>(pData), "Asked", 256);
    return 0;
  };
  ASSERT_EQ(setInfo(&info), 1);
  FreshPanel();
  PanelControlRecord record{};
  record.cbSize = sizeof(record);
  record.lControlId = 1004;
  record.lValue = 3;
  record.bEnabled = 1;
  EXPECT_EQ(Panel()->CallDll(nullptr, 6, 0, &record), 0);
  const HWND fresh = caller.pfnWindow(1);
  dropInfo(&caller);
  Panel()->SendScannerInfo();
  EXPECT_EQ(caller.requests, 1);
  EXPECT_EQ(caller.window, fresh);
  char label[256] = "";
  GetWindowText(GetDlgItem(fresh, 1104), label, sizeof(label));
  EXPECT_STREQ(label, "Asked");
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
      {1006, 0, "Scanning Side (Alt+S)"}, {1000, 0, "Start"},  // the runtime's text of "Start~button"
      {1005, 0, "Brightness"},            {1003, -4433, ""},        {1016, -4433, ""},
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

// The labels of the controls that have no label of their own spelt out (event 22) reach the panel
// in the driver's language, as the first push of the process made them.
TEST_F(ScanPanelSinkTest, LabelsReachThePanelInTheDriversLanguage) {
  // The driver's start pushed its settings: the library as freshly loaded again.
  km::driver::PanelLabelTable::Free();
  EXPECT_STREQ(km::driver::PanelLabelTable::Text(5), "") << "no table before the first push";
  EXPECT_EQ(km::driver::PanelLabelTable::Text(8), nullptr);
  km::runtime::LoadLocalisationText(Driver().m_szModuleName, "[1031]\nPage Size\tPapierformat\nManual\tManuell\n"
                                             "Automatic\tAutomatisch\nDots per inch\tPunkte pro Zoll\n"
                                             "Paper source\tPapierquelle\n");
  km::runtime::CurrentLanguage(1031);
  FreshPanel();
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  struct Case {
    int32_t id;
    const char* label;
  };
  const Case cases[] = {{1007, "Papierformat"}, {1008, "Punkte pro Zoll"}, {1009, "Manuell"},
                        {1010, "Automatisch"},  {1013, "Manuell"},         {1014, "Automatisch"},
                        {1006, "Scanning Side (Alt+S)"}};  // spelt out by the driver, untranslated here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    char shown[256] = "";
    GetWindowText(GetDlgItem(PanelWindow(), c.id + 100), shown, sizeof shown);
    EXPECT_STREQ(shown, c.label) << "the panel's label";
  }
  EXPECT_STREQ(PushedRecord(1007).pszLabel, "Papierformat");
  EXPECT_STREQ(PushedRecord(1006).pszLabel, "Papierquelle") << "the record carries the table's label";

  // One table for the process: a later push in another language keeps it.
  km::runtime::CurrentLanguage(1033);
  FreshPanel();
  ASSERT_EQ(Driver().SendSettingsToPanel(0x50E, 0), 0);
  EXPECT_STREQ(PushedRecord(1007).pszLabel, "Papierformat");
  km::runtime::ForgetLocalisations();
  km::driver::PanelLabelTable::Free();
}

// ---- The panel's state ----

// The settings ask the panel library for its state (GetPanelState; 0 without a panel window), and
// the manual brightness's trace shows the one they read.
TEST_F(ScanPanelSinkTest, ThePanelStateIsTheLibrarysAndTheBrightnessTraceShowsIt) {
  ASSERT_EQ(Driver().SetPanelState(4, 0), 1);
  struct Case {
    bool panel;
    int32_t which;
    uint32_t state;
  };
  const Case cases[] = {{true, 0, 1}, {true, 2, 4}, {false, 0, 0}, {false, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    if (!c.panel && PanelWindow()) Driver().DestroyScanPanel();
    EXPECT_EQ(Driver().GetScanPanelState(c.which), c.state);
  }
  Driver().CreateScanPanel(0);
  ASSERT_NE(PanelWindow(), nullptr);

  const std::string before = Log();
  const int32_t value = Get(0x502) == 100 ? 101 : 100;
  ASSERT_EQ(Set(0x502, value), 0);
  EXPECT_EQ(Get(0x502), value);
  const std::string added = Log().substr(before.size());
  for (const std::string& line :
       {"BrightnessManual.SetLong(" + std::to_string(value) + "), Window 1",
        "BrightnessManual.SetLong(" + std::to_string(value) + ") END", std::string("state 00000001"),
        std::string("BrightnessAuto.SetLong(0), Window 1"), std::string("BrightnessAuto.SetLong(0) END"),
        std::string("BrightnessC::GetLong In, Window 1"), "BrightnessC::GetLong Out(" + std::to_string(value) + ")"})
    EXPECT_NE(added.find(line), std::string::npos) << line << "\n" << added;
}

// ---- Device-change notices ----

// A device-interface notice as the system sends it with WM_DEVICECHANGE: the class and the
// interface name; the record's size as given (0: the whole record).
std::vector<uint8_t> DeviceNotice(DWORD type, const GUID& guid, const std::string& name, DWORD size = 0) {
  std::vector<uint8_t> bytes(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + name.size() + 1, 0);
  DEV_BROADCAST_HDR head{size ? size : static_cast<DWORD>(bytes.size()), type, 0};
  std::memcpy(bytes.data(), &head, sizeof head);
  std::memcpy(bytes.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_classguid), &guid, sizeof guid);
  std::memcpy(bytes.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name), name.c_str(), name.size());
  return bytes;
}

// A value of the system's device tree under HKEY_LOCAL_MACHINE; a null value deletes the key.
void SetMachineValue(const std::string& key, const char* name, DWORD type, const void* value, DWORD size) {
  if (!name) {
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, key.c_str()), ERROR_SUCCESS) << key;
    RegDeleteKey(HKEY_LOCAL_MACHINE, key.c_str());
    return;
  }
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &hKey), ERROR_SUCCESS) << key;
  if (value) {
    EXPECT_EQ(RegSetValueEx(hKey, name, 0, type, static_cast<const BYTE*>(value), size), ERROR_SUCCESS);
  } else {
    EXPECT_EQ(RegDeleteValue(hKey, name), ERROR_SUCCESS);
  }
  RegCloseKey(hKey);
}

TEST_F(ScanPanelSinkTest, ADeviceNoticeMatchesOnlyThisScanner) {
  namespace dev = km::devsim;
  const uint32_t number = dev::AttachedScanners().front().number;
  const std::string ours = dev::DeviceInterfaceName(number);
  std::string interfaceKey = ours;
  std::replace(interfaceKey.begin(), interfaceKey.end(), '\\', '#');
  const std::string classKey = std::string("SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\") +
                               dev::kStillImageClassText + "\\" + interfaceKey;
  const std::string enumKey = "SYSTEM\\CurrentControlSet\\Enum\\" + dev::DeviceInstanceId(number);
  GUID otherClass = dev::kStillImageClass;
  otherClass.Data4[7] ^= 1;
  const DWORD four = 4;
  const std::string otherDriver = dev::DriverKeyName(number + 1);
  std::string lowerDriver = dev::DriverKeyName(number);
  for (char& c : lowerDriver) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ScsiIoTypeSTI* device = Driver().GetStiDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->IsOpen());

  struct Case {
    const char* name;
    std::vector<uint8_t> notice;
    std::function<void()> change;  // made before the notice is asked, undone after
    bool matches;
  };
  const std::string longName = ours + std::string(300, 'x');
  const Case cases[] = {
      {"this scanner", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours), nullptr, true},
      {"a device node", DeviceNotice(DBT_DEVTYP_DEVNODE, dev::kStillImageClass, ours), nullptr, false},
      {"a port", DeviceNotice(DBT_DEVTYP_PORT, dev::kStillImageClass, ours), nullptr, false},
      {"another scanner", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, dev::DeviceInterfaceName(number + 7)),
       nullptr, false},
      {"another class", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, otherClass, ours), nullptr, false},
      {"a name cut at 255 characters", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, longName),
       nullptr, false},
      {"a record too short for its name",
       DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours,
                    offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + 10),
       nullptr, false},
      {"no interface key", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(classKey, nullptr, 0, nullptr, 0); }, false},
      {"no instance value", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(classKey, "DeviceInstance", 0, nullptr, 0); }, false},
      {"an instance value that is no text", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(classKey, "DeviceInstance", REG_DWORD, &four, sizeof four); }, false},
      {"no instance key", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(enumKey, nullptr, 0, nullptr, 0); }, false},
      {"no driver value", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(enumKey, "Driver", 0, nullptr, 0); }, false},
      {"a driver value that is no text", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(enumKey, "Driver", REG_BINARY, otherDriver.c_str(), 4); }, false},
      {"another driver key", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(enumKey, "Driver", REG_SZ, otherDriver.c_str(), static_cast<DWORD>(otherDriver.size() + 1)); },
       false},
      {"the driver key in other case", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { SetMachineValue(enumKey, "Driver", REG_SZ, lowerDriver.c_str(), static_cast<DWORD>(lowerDriver.size() + 1)); },
       true},
      {"no still-image device open", DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, ours),
       [&] { device->Close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.change) c.change();
    EXPECT_EQ(Driver().DeviceNoticeMatchesScanner(c.notice.data()), c.matches);
    // Back as the device's installation and its opening leave them.
    ASSERT_TRUE(dev::InstallDeviceKeys(number));
    device->Open();
    ASSERT_TRUE(device->IsOpen());
  }
  EXPECT_FALSE(Driver().DeviceNoticeMatchesScanner(nullptr));
}

// The panel passes the system's device-change message on (event 33): the arrival or removal of
// this scanner is taken as a change of the device nodes is (the driver reconnects); another
// device's changes nothing.
TEST_F(ScanPanelSinkTest, ThePanelPassesOnTheDeviceChangesOfThisScanner) {
  namespace dev = km::devsim;
  const uint32_t number = dev::AttachedScanners().front().number;
  struct Case {
    const char* name;
    WPARAM event;
    std::vector<uint8_t> notice;
    const char* logged;  // the line the driver logs, or null for none
  };
  const Case cases[] = {
      {"this scanner arrived", DBT_DEVICEARRIVAL,
       DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, dev::DeviceInterfaceName(number)),
       "DBT_DEVICEARRIVAL"},
      {"this scanner went", DBT_DEVICEREMOVECOMPLETE,
       DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, dev::DeviceInterfaceName(number)),
       "DBT_DEVICEREMOVECOMPLETE"},
      {"another scanner arrived", DBT_DEVICEARRIVAL,
       DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, dev::DeviceInterfaceName(number + 3)), nullptr},
      {"the device nodes changed", DBT_DEVNODES_CHANGED, {}, "DBT_DEVNODES_CHANGED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Log();
    SendMessage(PanelWindow(), WM_DEVICECHANGE, c.event,
                c.notice.empty() ? 0 : reinterpret_cast<LPARAM>(c.notice.data()));
    const std::string added = Log().substr(before.size());
    if (c.logged) {
      EXPECT_NE(added.find(c.logged), std::string::npos) << added;
    } else {
      EXPECT_EQ(added.find("DBT_"), std::string::npos) << added;
    }
  }
}

// The scanner unplugged and plugged back while the driver is idle: the notice of its arrival
// reconnects the driver to it, and the next batch scans a page from it; the arrival of another
// device leaves the driver as it was.
TEST_F(ScanPanelSinkTest, TheArrivalOfThisScannerReconnectsItForTheNextBatch) {
  namespace dev = km::devsim;
  const uint32_t number = dev::AttachedScanners().front().number;
  auto notify = [&](WPARAM event, uint32_t device) {
    const std::vector<uint8_t> notice =
        DeviceNotice(DBT_DEVTYP_DEVICEINTERFACE, dev::kStillImageClass, dev::DeviceInterfaceName(device));
    const std::string before = Log();
    SendMessage(PanelWindow(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(notice.data()));
    return Log().substr(before.size());
  };

  dev::DetachAllScanners();
  EXPECT_NE(notify(DBT_DEVICEREMOVECOMPLETE, number).find("RestartDriver disconnect"), std::string::npos);
  // Plugged back: the same device, its state fresh.
  dev::ResetScanners();
  ASSERT_EQ(dev::AttachScanner(Usb()), number);
  const ScsiIoTypeSTI* gone = Driver().GetStiDevice();

  const std::string other = notify(DBT_DEVICEARRIVAL, number + 3);
  EXPECT_EQ(other.find("RestartDriver"), std::string::npos) << other;
  EXPECT_EQ(Driver().GetStiDevice(), gone);

  const size_t reconnectAt = Log().size();
  const std::string ours = notify(DBT_DEVICEARRIVAL, number);
  EXPECT_NE(ours.find("RestartDriver success"), std::string::npos) << ours;
  ScsiIoTypeSTI* device = Driver().GetStiDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsOpen());
  int32_t startPageEnd = 0;
  const auto sides = lifetest::ScanHostBatch(*m_instance, 1, &startPageEnd);
  ASSERT_EQ(sides.size(), 1u) << startPageEnd;
  EXPECT_FALSE(sides[0].bytes.empty());
  const std::vector<uint8_t> codes = OpCodes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), 0x28), codes.end()) << "the page read from the scanner";
  const std::string since = Log().substr(reconnectAt);
  EXPECT_EQ(since.find("occurred in VirtualScanner"), std::string::npos) << since;
}

// ---- What the panel library is told ----

// The scanner information the library keeps for the driver.
km::ruvpanel::PanelScannerInfo ScannerInfoOf(RuvPanelC& panel, void* pDriver) {
  km::ruvpanel::PanelScannerInfo info{};
  info.cbSize = sizeof(info);
  info.pDriver = pDriver;
  EXPECT_EQ(panel.CallDll(nullptr, km::ruvpanel::kGetScannerInfo, 0, &info), 0);
  return info;
}

// The device's address reaches the library with the scanner information the start sends: a
// Still Image scanner's, with its flag.
TEST_F(ScanPanelSinkTest, TheStartGivesThePanelTheDevicesAddress) {
  const km::ruvpanel::PanelScannerInfo info = ScannerInfoOf(*Panel(), &Driver().PanelHost());
  EXPECT_EQ(info.pDriver, &Driver().PanelHost());
  EXPECT_EQ(info.bColors[0], Driver().GetHostAdapter());
  EXPECT_EQ(info.bColors[1], Driver().GetDeviceIndex());
  EXPECT_EQ(info.bColors[2], Driver().GetLun());
  EXPECT_EQ(info.bSimulated, 0u);
  EXPECT_EQ(info.lValue, 1) << "reached through Still Image";
}

// The dialog notice names a window: the panel's when a dialog opens, the dialog's own when it
// closes, the settings dialog's when the panel goes.
TEST_F(ScanPanelSinkTest, TheDialogNoticeNamesItsWindow) {
  auto notice = [this] {
    km::ruvpanel::PanelDialogNotice n{sizeof(n), nullptr, 0, 0};
    EXPECT_EQ(Panel()->CallDll(nullptr, km::ruvpanel::kGetDialogNotice, 0, &n), 0);
    return n;
  };
  HWND dialog = CreateWindowEx(0, "STATIC", "dialog", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  HWND settings = CreateWindowEx(0, "STATIC", "settings", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  Driver().m_OpenDialogs.bPanelTakesDialogNotices = 1;
  Driver().m_OpenDialogs.hwndMainDialog = settings;
  const int32_t before = notice().lCount;
  Driver().RegisterDialog(dialog, 10);
  EXPECT_EQ(notice().hWindow, PanelWindow());
  Driver().UnregisterDialog(dialog, 10);
  EXPECT_EQ(notice().hWindow, dialog);
  Driver().DestroyScanPanel();
  EXPECT_EQ(notice().hWindow, settings);
  EXPECT_EQ(notice().lFlag, 0);
  EXPECT_EQ(notice().lCount, before + 3);
  Driver().m_OpenDialogs.hwndMainDialog = nullptr;
  DestroyWindow(dialog);
  DestroyWindow(settings);
}

// The simulated connection's address is all 0 with the simulated flag; an ASPI scanner's is its
// host adapter, target and logical unit. Each connection in a root of its own: the connection a
// start found is kept in the settings.
TEST_F(DriverPanelAddress, TheSimulatedConnectionsAddressIsAllZero) { ExpectAddress("None", {0, 0, 0}, 1); }

TEST_F(DriverPanelAddress, AnAspiScannersAddressIsItsHostAdapterTargetAndUnit) {
  Install("wnaspi32");
  km::devsim::AttachScanner(Scsi(2));
  ExpectAddress("SCSI 0-2:0", {0, 2, 0}, 0);
}

// ---- The panel window ----

TEST_F(ScanPanelSinkTest, AScanStackClosesThePanelAndMakesItAgain) {
  // A TWAIN front end's stack closes the panel of the last one and makes a new one.
  Twain(0x11A);
  ASSERT_NE(Driver().pM->m_bTwainMode, 0);
  HWND before = PanelWindow();
  ASSERT_NE(before, nullptr);
  Driver().pM->m_dwStackEndTick = GetTickCount() - 5000;
  int32_t answer = 0;
  m_instance->Send(ZON_DRV_STACK, 0, reinterpret_cast<uintptr_t>(&answer));
  HWND after = PanelWindow();
  EXPECT_FALSE(IsWindow(before)) << "the old panel is gone";
  ASSERT_NE(after, nullptr) << "a new panel";
  EXPECT_NE(after, before);
  const std::string log = Log();
  EXPECT_NE(log.find("DestroyScanPanel"), std::string::npos);
  EXPECT_NE(log.rfind("CreateScanPanel"), std::string::npos);
  EXPECT_GT(log.rfind("CreateScanPanel"), log.rfind("DestroyScanPanel"));
}

TEST_F(ScanPanelSinkTest, APanelDestroyedWhileItShowedComesBackShown) {
  for (bool shown : {true, false, true}) {
    SCOPED_TRACE(shown);
    ShowWindow(PanelWindow(), shown ? SW_SHOW : SW_HIDE);
    Driver().DestroyScanPanel();
    EXPECT_EQ(PanelWindow(), nullptr);
    EXPECT_EQ(Driver().pM->m_dwPanelVisibleTick != 0, shown);
    Driver().CreateScanPanel(0);
    ASSERT_NE(PanelWindow(), nullptr);
    EXPECT_EQ(IsWindowVisible(PanelWindow()) != FALSE, shown);
  }
  Driver().CreateScanPanel(0);
  HWND kept = PanelWindow();
  Driver().CreateScanPanel(0);
  EXPECT_EQ(PanelWindow(), kept) << "a panel that exists is kept";

  Driver().DestroyScanPanel();
  Driver().pM->m_bPanelCreateSuppressed = 1;
  Driver().CreateScanPanel(0);
  EXPECT_EQ(PanelWindow(), nullptr) << "creation suppressed";
  Driver().pM->m_bPanelCreateSuppressed = 0;
}

// Whether the panel window is there is read by the prescan setting: a read memo open across the
// panel's end and creation does not keep what it read before.
TEST_F(ScanPanelSinkTest, ThePrescanSettingFollowsThePanelWithinOneReadMemo) {
  PelmoTagSetC& tags = Tags();
  tags.PrescanMode.SetLong(0, 3);  // prescan always, while the panel is there
  ASSERT_EQ(tags.PrescanMode.GetLong(0), 3);
  SDKReadMemoC::Scope memo(&Driver());
  EXPECT_EQ(tags.TagPreScan.GetLong(0), 1) << "the start made the panel";
  Driver().DestroyScanPanel();
  EXPECT_EQ(tags.TagPreScan.GetLong(0), 0) << "no panel";
  Driver().CreateScanPanel(0);
  EXPECT_EQ(tags.TagPreScan.GetLong(0), 1) << "the panel again";
}

// Within one read memo (a request, a step of the scan thread) the records kept for a setting follow
// its stores; a store of a setting the panel does not show leaves every record as it was.
TEST_F(ScanPanelSinkTest, PushedRecordsFollowStoresWithinOneReadMemo) {
  PelmoTagSetC& tags = Tags();
  SDKReadMemoC::Scope memo(&Driver());
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  const std::vector<int32_t> all = PushedControls();
  std::map<int32_t, int32_t> before;
  for (int32_t id : all) before[id] = PushedRecord(id).lValue;

  tags.Member(TagMember::TagScannedPageCount).SetLong(0, 5);
  FreshPanel();
  ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
  ASSERT_EQ(PushedControls(), all);
  for (int32_t id : all) EXPECT_EQ(PushedRecord(id).lValue, before[id]) << "control " << id;

  struct Case {
    const char* what;
    int32_t control;
    void (*store)(PelmoTagSetC&);
    int32_t (*shown)(PelmoTagSetC&);
  };
  const Case cases[] = {
      {"scanning side", 1006, [](PelmoTagSetC& t) { t.ScanSide.SetLong(0, t.ScanSide.GetLong(0) == 2 ? 1 : 2); },
       [](PelmoTagSetC& t) { return t.ScanSide.GetLong(0); }},
      {"resolution", 1008,
       [](PelmoTagSetC& t) {
         t.XResolution.SetRational(0, SDKRatC(t.XResolution.GetRational(0).ToLong() == 150 ? 300 : 150, 1));
       },
       [](PelmoTagSetC& t) { return t.XResolution.GetRational(0).ToLong(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t lBefore = c.shown(tags);
    c.store(tags);
    ASSERT_NE(c.shown(tags), lBefore);
    ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
    EXPECT_EQ(PushedRecord(c.control).lValue, c.shown(tags));
  }
}

// A push sends the records it kept for a setting again only while they show the setting: each
// way contrast can change between two pushes is shown by the second one, whatever the first kept.
TEST_F(ScanPanelSinkTest, KeptRecordsFollowEveryWayTheirSettingChanges) {
  constexpr uint16_t kTagContrast = 0x501;
  // The panel window stays the same from push to push (a new one would make every record anew);
  // the record read back is the one the push sent last.
  auto shown = [this] {
    EXPECT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
    return PushedRecord(1011).lValue;
  };
  auto other = [](int32_t value) { return value == 2 ? 6 : 2; };
  auto send = [this](uint16_t code, uint16_t tag) { ASSERT_EQ(m_instance->Send(code, tag, 0), 0) << std::hex << code; };
  struct Case {
    const char* what;
    std::function<void()> prepare;  // before the first push
    std::function<void()> change;   // between the two
  };
  const Case cases[] = {
      {"the host's set", [] {}, [&] { ASSERT_EQ(Set(kTagContrast, other(Get(kTagContrast))), 0); }},
      {"the host's default",
       [&] {
         send(ZON_TAG_SET_DEFAULT, kTagContrast);
         ASSERT_EQ(Set(kTagContrast, other(Get(kTagContrast))), 0);
       },
       [&] { send(ZON_TAG_SET_DEFAULT, kTagContrast); }},
      // Of every setting: contrast shows the one it stands for.
      {"the host's restore",
       [&] {
         send(ZON_TAG_SAVE_VALUE, 0);
         ASSERT_EQ(Set(kTagContrast, other(Get(kTagContrast))), 0);
       },
       [&] { send(ZON_TAG_RESTORE_VALUE, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const int32_t before = shown();
    EXPECT_EQ(before, Tags().ContrastEx.GetLong(0));
    EXPECT_EQ(shown(), before) << "pushed again unchanged";
    c.change();
    ASSERT_NE(Tags().ContrastEx.GetLong(0), before);
    EXPECT_EQ(shown(), Tags().ContrastEx.GetLong(0));
  }

  // A batch's own change, in its values: pushed on its thread, never on the host's. This thread
  // acts as the batch's for a while.
  Driver().m_PageFlow.CreateTagVersions();
  Driver().m_dwOwnerThreadId = GetCurrentThreadId() + 1;
  Driver().m_bScanning = true;
  const int32_t host = Tags().ContrastEx.GetLong(0);
  EXPECT_EQ(shown(), host);
  {
    ScanThreadOwnerGuard asScanThread(Driver());
    EXPECT_EQ(shown(), host) << "the batch starts with the host's values";
    Tags().ContrastEx.SetLong(0, other(host));
    EXPECT_EQ(Tags().ContrastEx.GetLong(0), other(host));
    EXPECT_EQ(shown(), other(host));
  }
  EXPECT_EQ(Tags().ContrastEx.GetLong(0), host) << "the host's values stay";
  EXPECT_EQ(shown(), host);
  {
    ScanThreadOwnerGuard asScanThread(Driver());
    EXPECT_EQ(shown(), other(host));
  }
  Driver().m_bScanning = false;
  Driver().m_dwOwnerThreadId = 0;
  Driver().m_PageFlow.DeleteTagVersions();
}

// Pushes alternating between two states (as a batch's start and its end do), each in a read memo
// of its own: a push shows what changed while the other state was pushed, the records resting on
// what holds for one read memo only (the brightness in force, the prescan offered with the panel)
// included, whatever the pushes before kept.
TEST_F(ScanPanelSinkTest, PushesAlternatingBetweenStatesShowWhatChangedInBetween) {
  constexpr uint16_t kTagContrast = 0x501, kTagBrightness = 0x502;
  struct Case {
    const char* what;
    uint16_t tag;
    int32_t control;
    TagMember member;
  };
  const Case cases[] = {
      {"contrast", kTagContrast, 1011, TagMember::ContrastEx},
      {"brightness", kTagBrightness, 1004, TagMember::BrightnessEx},
  };
  std::atomic<bool>& loaded = Driver().pM->m_bInPageLoaded;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shown = [&](bool bLoaded) {
      loaded = bLoaded;
      SDKReadMemoC::Scope memo(&Driver());
      EXPECT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
      return PushedRecord(c.control).lValue;
    };
    const int32_t before = Tags().Member(c.member).GetLong(0);
    const int32_t after = before == 2 ? 6 : 2;
    for (bool bLoaded : {false, true, false, true}) EXPECT_EQ(shown(bLoaded), before) << bLoaded;
    ASSERT_EQ(Set(c.tag, after), 0);
    ASSERT_EQ(Tags().Member(c.member).GetLong(0), after);
    EXPECT_EQ(shown(false), after);
    EXPECT_EQ(shown(true), after);
    ASSERT_EQ(Set(c.tag, before), 0);
    EXPECT_EQ(shown(true), before);
    EXPECT_EQ(shown(false), before);
  }
  loaded = false;

  // The prescan is offered only with the panel: a panel made again is pushed what it offers.
  PelmoTagSetC& tags = Tags();
  tags.PrescanMode.SetLong(0, 3);
  ASSERT_EQ(tags.TagPreScan.GetLong(0), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      SDKReadMemoC::Scope memo(&Driver());
      ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
      EXPECT_EQ(PushedRecord(1015).lValue, 1);
    }
    Driver().DestroyScanPanel();
    Driver().CreateScanPanel(0);
    ASSERT_NE(PanelWindow(), nullptr);
  }
}

TEST_F(ScanPanelSinkTest, AShownPanelKeepsClearOfTheCursor) {
  // The screen is 1024 x 768; the panel's top left corner is put at (100, 100).
  RECT panel{};
  ASSERT_TRUE(GetWindowRect(PanelWindow(), &panel));
  const int height = panel.bottom - panel.top;
  struct Case {
    const char* name;
    POINT cursor;
    int32_t showType, reposition;
    bool twain, nearCursor;
    int top;  // the panel's top afterwards
  };
  const Case cases[] = {
      {"upper half, on the panel: below the cursor", {200, 300}, 8, 1, true, false, 300 + 64},
      {"lower half, on the panel: above it", {200, 500}, 1, 1, true, false, 500 - 64 - height},
      {"lower half, 60 pixels beside the panel", {100 + 280 + 60, 500}, 5, 1, false, true, 500 - 64 - height},
      {"farther than 64 pixels", {100 + 280 + 70, 300}, 8, 1, true, false, 100},
      {"no TWAIN host and no option", {200, 300}, 8, 1, false, false, 100},
      {"not asked to move", {200, 300}, 8, 0, true, false, 100},
      {"show type 2", {200, 300}, 2, 1, true, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowPos(PanelWindow(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetCursorPos(c.cursor.x, c.cursor.y);
    Driver().pM->m_bTwainMode = c.twain;
    Driver().pM->m_bPanelNearCursor = c.nearCursor;
    Driver().ShowScanPanel(c.showType, c.reposition);
    RECT after{};
    GetWindowRect(PanelWindow(), &after);
    EXPECT_EQ(after.left, 100);
    EXPECT_EQ(after.top, c.top);
    EXPECT_EQ(after.bottom - after.top, height);
  }
  Driver().pM->m_bTwainMode = 0;
  Driver().pM->m_bPanelNearCursor = 0;
}

TEST_F(ScanPanelSinkTest, ThePanelsSlidersHaveTheirIcons) {
  for (int32_t item : {1016, 1017, 1018, 1019}) {
    SCOPED_TRACE(item);
    HWND frame = GetDlgItem(PanelWindow(), item);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(GetWindow(frame, GW_CHILD), nullptr) << "the icon lies over its frame";
  }
}

// ---- Busy and unstarted ----

// A panel object that asks for a push while it pulls the panel's settings.
class PushWhilePulling : public km::driver::ScanPanelSinkC {
 public:
  using ScanPanelSinkC::ScanPanelSinkC;
  int32_t ReceiveSettings(PanelControlRecord*) override {
    answers.push_back(SendSettings(0, 0));
    return 0;
  }
  std::vector<int32_t> answers;
};

TEST_F(ScanPanelSinkTest, APushIsRefusedWhileThePanelIsReadOrTheDriverNotStarted) {
  ASSERT_EQ(Driver().SendSettingsToPanel(0x70F, 0), 0);
  {
    PushWhilePulling pulling(Driver(), &Driver().PanelHost(), "KM310.DLG");
    pulling.ReadAllSettings();
    ASSERT_FALSE(pulling.answers.empty());
    for (int32_t answer : pulling.answers) EXPECT_EQ(answer, -4539);
    EXPECT_EQ(pulling.SendSettings(0, 0), 0) << "after the pull";
    Driver().m_bStarted = false;
    EXPECT_EQ(pulling.SendSettings(0, 0), -4519);
    Driver().m_bStarted = true;
  }
}

// Settings the panel delivered are taken in whole by the panel read before a page: what the
// panel holds goes back into the settings, and the mark is cleared. Without the mark the panel
// is not asked.
TEST_F(ScanPanelSinkTest, ThePanelReadTakesInWhatThePanelHolds) {
  for (const bool bPending : {false, true}) {
    SCOPED_TRACE(bPending ? "settings delivered" : "nothing delivered");
    ASSERT_EQ(Set(kTagPreScan, 1), 0);
    ASSERT_EQ(Driver().SendSettingsToPanel(0, 0), 0);
    ASSERT_EQ(PushedRecord(1015).lValue, 1);
    // Changed while the panel is not told: it still holds the prescan on.
    const int32_t kept = Driver().ExchangePanelNotify(0);
    ASSERT_EQ(Set(kTagPreScan, 0), 0);
    Driver().ExchangePanelNotify(kept);
    ASSERT_EQ(PushedRecord(1015).lValue, 1);
    Driver().pM->m_bPanelSettingsPending.store(bPending);
    Driver().ScanReadPanel();
    EXPECT_EQ(Get(kTagPreScan), bPending ? 1 : 0);
    EXPECT_FALSE(Driver().pM->m_bPanelSettingsPending.load());
  }
}

// ---- Carrying settings to the next page ----

TEST_F(ScanPanelSinkTest, PanelSettingsAreCarriedBetweenTheHostsAndTheBatchsValues) {
  SDKTagBaseC& carried = Tags().ContrastManualBack;
  SDKTagBaseC& other = Tags().ContrastAuto;  // not one the panel carries outside a prescan
  Tags().ContrastBackEnabled.SetLong(0, 1);  // the back's own level is set only while it has one
  ASSERT_TRUE(carried.IsAvailable());
  Driver().m_PageFlow.CreateTagVersions();  // as a batch starts
  const DWORD scanThread = GetCurrentThreadId() + 1;
  Driver().m_dwOwnerThreadId = scanThread;
  Driver().m_bScanning = true;
  const int32_t before = carried.GetLong(0);
  const int32_t batch = before == 5 ? 6 : 5, host = before == 2 ? 3 : 2;  // contrast levels
  const int32_t otherBefore = other.GetLong(0);

  // Changed on the panel's thread (the host's values): the batch gets them.
  carried.SetLong(0, batch);
  other.SetLong(0, otherBefore == 0 ? 1 : 0);
  Driver().PutSettingToNextPage();
  {
    ScanThreadOwnerGuard asScanThread(Driver());
    EXPECT_EQ(carried.GetLong(0), batch) << "carried into the batch";
    EXPECT_EQ(other.GetLong(0), otherBefore) << "not carried";
    // Changed on the scan thread (the batch's values): the host's get them.
    carried.SetLong(0, host);
    Driver().PutSettingToNextPage();
  }
  EXPECT_EQ(carried.GetLong(0), host) << "carried back to the host's";
  EXPECT_EQ(Driver().m_dwOwnerThreadId.load(), scanThread) << "the scan thread owns the driver again";

  // No batch and no prescan: nothing is carried.
  Driver().m_bScanning = false;
  carried.SetLong(0, batch);
  Driver().PutSettingToNextPage();
  Driver().m_bScanning = true;
  {
    ScanThreadOwnerGuard asScanThread(Driver());
    EXPECT_EQ(carried.GetLong(0), host);
  }
  Driver().m_bScanning = false;
  Driver().m_dwOwnerThreadId = 0;
  Driver().m_PageFlow.DeleteTagVersions();
}

TEST_F(ScanPanelSinkTest, TheOwnerGuardChangesNothingWithoutAnOwner) {
  struct Case {
    DWORD owner;
    bool ownerInside;
  };
  const Case cases[] = {{0, false}, {GetCurrentThreadId() + 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    Driver().m_dwOwnerThreadId = c.owner;
    {
      ScanThreadOwnerGuard guard(Driver());
      EXPECT_EQ(Driver().IsOwnerThread(), c.ownerInside);
    }
    EXPECT_EQ(Driver().m_dwOwnerThreadId.load(), c.owner);
  }
  Driver().m_dwOwnerThreadId = 0;
}

// ---- Help ----

TEST_F(ScanPanelSinkTest, HelpShowsThePanelsOrThePrescansTopicElseTheContents) {
  if (km::driver::ModuleHelpDll().IsLoaded()) GTEST_SKIP() << "the maker's help library answers here";
  const std::string file = m_root.Host("C:\\Help\\PANEL.HLP");
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  km::test::WriteHostFile(file, "help");
  Panel()->SetHelpFile("C:\\Help\\PANEL.HLP");
  const size_t first = km::platform::ui::RecordedHelpRequests("winhelp.log").size();
  struct Case {
    intptr_t kind;
    UINT command;
    unsigned long long data;
  };
  const Case cases[] = {{1, HELP_CONTEXT, 301}, {2, HELP_CONTEXT, 302}, {3, HELP_FINDER, 0}};
  for (const Case& c : cases) EXPECT_EQ(Event(5, c.kind, nullptr), 0) << c.kind;
  const auto requests = km::platform::ui::RecordedHelpRequests("winhelp.log");
  ASSERT_EQ(requests.size(), first + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    EXPECT_EQ(requests[first + i].command, cases[i].command);
    EXPECT_EQ(requests[first + i].data, cases[i].data);
    EXPECT_EQ(requests[first + i].file, "C:\\Help\\PANEL.HLP");
  }
}

// ---- Start on the panel while the settings sheet is open ----

class ScanPanelDialogTest : public uitest::ModelDialogUiTest {};

TEST_F(ScanPanelDialogTest, StartOnThePanelEndsTheSettingsSheetAsOk) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  StartOnScanner(Usb());
  km::driver::RuvPanelC* panel = Driver().pM->m_pRuvPanel;
  ASSERT_NE(panel, nullptr);
  Driver().CreateScanPanel(0);
  ASSERT_NE(panel->GetWindowHandle(1), nullptr);
  auto pressStart = [panel](HWND) {
    HWND window = panel->GetWindowHandle(1);
    SendMessage(window, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1000)));
  };
  struct Case {
    bool follows;
    bool ok;
  };
  // A setting changed while the sheet shows is kept by OK and put back by Cancel.
  SDKTagBaseC& prescan = Driver().Tags().TagPreScan;
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.follows);
    Driver().pM->m_bPanelFollowsDialog = c.follows;
    prescan.SetLong(0, 0);
    km::platform::ui::ModalScript script;
    script.Then([&](HWND sheet) {
      prescan.SetLong(0, 1);
      pressStart(sheet);
    });
    // Without the panel's word the sheet stays open until it is cancelled.
    if (!c.ok) script.Command(IDCANCEL);
    EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), 0);
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(prescan.GetLong(0), c.ok ? 1 : 0) << "ended as OK";
  }
  Driver().pM->m_bPanelFollowsDialog = 0;
}

}  // namespace
