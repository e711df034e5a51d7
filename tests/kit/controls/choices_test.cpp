// The combo box and list box controls: the filtered lists, the value selected and followed on
// every refresh without disturbing a focused box or an open list, writing the choice, typed
// values, tag-label entries, the list box's double-click function and the timer refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKComboBoxC.h"
#include "kit/controls/SDKListBoxC.h"
#include "platform/ui/controls.h"
#include "platform/msgbox.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/modal.h"
#include "testsupport/TempRoot.h"

namespace {

using ctltest::Child;
using ctltest::ClickAt;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::PumpInput;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using ctltest::Wrapper;

constexpr char kChoicePages[] = R"(
dialog CHOICEPAGE 0 0 220 150
  caption "Lists"
  font 8 "MS Sans Serif"
  control 400 SDKComboBox "%600%XResolution" 8 8 80 80 style 0x50010000
  control 401 SDKComboBox "Size%100" 100 8 80 80 style 0x50010000
  control 402 SDKComboBox "Mode,1" 8 28 80 80 style 0x50010000
  control 403 SDKComboBox "Mode" 100 28 80 80 style 0x50010000
  control 404 SDKListBox "%600%Resolution" 8 48 80 60 style 0x50010000
  control 405 SDKListBox "Preset,SDKLoadPreset" 100 48 80 60 style 0x50010000
  control 406 SDKListBox "Zero%0" 8 112 60 30 style 0x50010000
  defpushbutton "OK" 1 160 130 50 14
end
)";

// What the exported double-click function saw.
std::vector<std::string> g_pushes;
std::string* g_presetSeen = nullptr;
int32_t LoadPreset(SDKDriverBaseC*, HWND) {
  g_pushes.push_back(g_presetSeen ? *g_presetSeen : "");
  return 0;
}

class ChoiceControls : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    g_pushes.clear();
    g_presetSeen = &preset.text;
    xResolution.LongList({100, 150, 200, 300, 400, 600, 1200}, 300);
    size.LongList({75, 100, 150, 200, 300}, 100);
    mode.TextList({"Color", "Gray", "Line art"}, "Gray");
    resolution.LongList({100, 150, 200, 300, 400, 600}, 200);
    preset.TextList({"Office", "Photo", "Archive"}, "Office");
    zero.LongList({0, 50, 100, 150}, 50);
  }

  std::vector<std::string> ComboEntries(HWND dialog, int id) { return ctltest::ComboTexts(Child(dialog, id)); }
  std::vector<std::string> ListEntries(HWND dialog, int id) { return ctltest::ListTexts(Child(dialog, id)); }

  ControlModule module{"CTLCHOICES.DLL", kChoicePages, {km::platform::Export("_SDKLoadPreset@8", &LoadPreset)}};
  ControlDriverC driver{module.Handle()};
  SettingTag xResolution{driver, "XResolution", 0x11A};
  SettingTag size{driver, "Size"};
  SettingTag mode{driver, "Mode", 0x503};
  SettingTag resolution{driver, "Resolution"};
  SettingTag preset{driver, "Preset"};
  SettingTag zero{driver, "Zero"};
};

using Texts = std::vector<std::string>;

TEST_F(ChoiceControls, FiltersListTheFirstTheLastAndTheValuesThatFit) {
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    // Divisors of 600, the ends always; a filter makes the box editable.
    EXPECT_EQ(ComboEntries(dialog, 400), (Texts{"100", "150", "200", "300", "600", "1200"}));
    EXPECT_EQ(GetWindowLong(Child(dialog, 400), GWL_STYLE) & 3, CBS_DROPDOWN);
    EXPECT_EQ(TextOf(Child(dialog, 400)), "300");
    // Multiples of 100.
    EXPECT_EQ(ComboEntries(dialog, 401), (Texts{"75", "100", "200", "300"}));
    // Without a filter: every entry, a list without an edit field.
    EXPECT_EQ(ComboEntries(dialog, 403), (Texts{"Color", "Gray", "Line art"}));
    EXPECT_EQ(GetWindowLong(Child(dialog, 403), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessage(Child(dialog, 403), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(ListEntries(dialog, 404), (Texts{"100", "150", "200", "300", "600"}));
    EXPECT_EQ(SendMessage(Child(dialog, 404), LB_GETCURSEL, 0, 0), 2);
    // A value of 0 and a multiple of 0 list nothing by the filter: the ends only.
    EXPECT_EQ(ListEntries(dialog, 406), (Texts{"0", "150"}));
    // Param "1" on a list-only box: shown, never enabled.
    EXPECT_EQ(TextOf(Child(dialog, 402)), "Gray");
    EXPECT_FALSE(IsWindowEnabled(Child(dialog, 402)));
    EXPECT_TRUE(IsWindowEnabled(Child(dialog, 403)));
    ctltest::SaveSnapshot(dialog, "kit_choices");
  });
}

TEST_F(ChoiceControls, ChoosingWritesTheTagAndEveryBoxFollows) {
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    HWND combo = Child(dialog, 403);
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = GetCapture();
    ASSERT_NE(list, nullptr);
    const int row = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    ClickAt(dialog, list, 5, row * 2 + row / 2);
    EXPECT_EQ(mode.text, "Line art");
    EXPECT_EQ(TextOf(Child(dialog, 402)), "Line art");  // the other box of the tag followed
    // A change elsewhere is followed at the next refresh.
    xResolution.value = 600;
    resolution.value = 600;
    driver.UpdateControls(1);  // the focus is in the first box: only a full refresh reaches it
    EXPECT_EQ(TextOf(Child(dialog, 400)), "600");
    EXPECT_EQ(SendMessage(Child(dialog, 404), LB_GETCURSEL, 0, 0), 4);
    // Selecting in the list box writes too.
    SetFocus(Child(dialog, 404));
    km::platform::ui::InjectKeyPress(VK_HOME);
    PumpInput(dialog);
    EXPECT_EQ(resolution.value, 100);
  });
}

TEST_F(ChoiceControls, AnOpenListIsNotRebuiltUntilItCloses) {
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    HWND combo = Child(dialog, 403);
    SetFocus(combo);
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    mode.TextList({"Color", "Gray", "Line art", "Sepia"}, "Sepia");
    driver.UpdateControls(1);
    EXPECT_EQ(ComboEntries(dialog, 403), (Texts{"Color", "Gray", "Line art"}));
    km::platform::ui::InjectKeyPress(VK_ESCAPE);
    PumpInput(dialog);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(mode.text, "Gray");  // the close wrote the entry the box kept
    // Closed, it follows.
    mode.text = "Sepia";
    driver.UpdateControls(1);
    EXPECT_EQ(ComboEntries(dialog, 403), (Texts{"Color", "Gray", "Line art", "Sepia"}));
    EXPECT_EQ(TextOf(combo), "Sepia");
  });
}

TEST_F(ChoiceControls, ATypedValueIsWrittenWhenTheFocusLeavesAndAFocusedBoxKeepsItsText) {
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    HWND combo = Child(dialog, 400);
    SetFocus(combo);
    SendMessage(GetFocus(), EM_SETSEL, 0, -1);
    km::platform::ui::InjectText("250");
    PumpInput(dialog);
    EXPECT_EQ(xResolution.value, 300);  // not yet
    // A plain refresh leaves the box the user is in alone; a full one does not.
    driver.UpdateControls(0);
    EXPECT_EQ(TextOf(combo), "250");
    SetFocus(Child(dialog, 403));
    EXPECT_EQ(xResolution.value, 250);
    EXPECT_EQ(TextOf(combo), "250");  // not one of the list: shown as the box's text
  });
}

TEST_F(ChoiceControls, TagLabelEntriesWriteTheValueWithoutTheirLabel) {
  driver.m_bShowTagInfo = true;
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    EXPECT_EQ(ComboEntries(dialog, 403), (Texts{"[tag#1283] Color", "[tag#1283] Gray", "[tag#1283] Line art"}));
    EXPECT_EQ(ListEntries(dialog, 406), (Texts{"[tag<Zero>] 0", "[tag<Zero>] 150"}));
    HWND combo = Child(dialog, 403);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    SendMessage(Wrapper(dialog, 403), WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(mode.text, "Color");
  });
}

TEST_F(ChoiceControls, ADoubleClickRunsTheFunctionAfterTheSelectionWroteTheTag) {
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    HWND list = Child(dialog, 405);
    const int row = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    ClickAt(dialog, list, 5, row + row / 2);
    ClickAt(dialog, list, 5, row + row / 2);
    EXPECT_EQ(preset.text, "Photo");
    EXPECT_EQ(g_pushes, (std::vector<std::string>{"Photo"}));
  });
}

TEST_F(ChoiceControls, AListIsRebuiltOnlyWhenItsChoiceOrAvailabilityChanged) {
  RunPage(driver, "CHOICEPAGE", [&](HWND dialog) {
    HWND list = Child(dialog, 405);
    driver.UpdateControls(1);
    SendMessage(list, LB_SETITEMDATA, 0, 77);  // marks the present entries
    driver.UpdateControls(1);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 77);  // kept
    // The same count and the same sum of characters: the text list's only signature.
    preset.TextList({"Offide", "Photn", "Archive"}, "Archive");
    driver.UpdateControls(1);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 77);
    preset.available = false;
    driver.UpdateControls(1);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 0);  // rebuilt
    EXPECT_EQ(ListEntries(dialog, 405), (Texts{"Offide", "Photn", "Archive"}));
    EXPECT_FALSE(IsWindowEnabled(list));
    // While the controls are refreshed with the refreshing flag (as the timer does), a tag may keep
    // its list as it is; a plain refresh rebuilds it.
    preset.available = true;
    preset.canRefresh = false;
    preset.TextList({"One", "Two"}, "One");
    driver.UpdateControls(1);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    driver.m_bTimerRefresh = true;
    driver.UpdateControls(1);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    driver.m_bTimerRefresh = false;
    driver.UpdateControls(0);
    EXPECT_EQ(ListEntries(dialog, 405), (Texts{"One", "Two"}));
  });
}

}  // namespace
