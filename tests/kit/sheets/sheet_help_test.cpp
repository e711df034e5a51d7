// Help in property sheets (the Help button and the pages' topics, the caption's help button, help
// per control) and the kit's push buttons on a sheet-item panel, which act when pressed down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetTestDriver.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/help.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "platform/version.h"
#include "testsupport/Snapshot.h"

namespace {

using namespace sheettest;
using km::platform::ui::ModalScript;
using km::platform::ui::RecordedHelpRequests;

// Runs property sheets under a script and checks which help they ask for and which functions their
// panel buttons call. HelpOn picks the Windows version and the help file, Run opens the sheet
// modally, carries out the test's steps while it is up and closes it with OK, and the test then
// reads the recorded requests. The templates hold the expected answers: a topic after the comma in
// a caption, a help number on control 100, and a function or dialog name before the comma in a
// button's text.
constexpr char kHelpSheets[] = R"(
dialog PAGEA 0 0 230 80
  caption "First,FIRST_TOPIC"
  font 8 "MS Sans Serif"
  edittext 100 8 8 60 12 help 700
end
dialog PAGEB 0 0 230 80
  caption "Second"
  font 8 "MS Sans Serif"
end
dialog PANEL_BUTTONS 0 0 200 24
  style 0x40000040
  font 8 "MS Sans Serif"
  control 300 SDKPushFunc "PanelFunc,&Run" 6 4 50 14 style 0x50010000
  control 301 SDKPushDlg "SUBDIALOG,&More..." 60 4 50 14 style 0x50010000
end
dialog SUBDIALOG 0 0 100 40
  caption "More"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 25 20 50 14
end
)";

class SheetHelpTest : public SheetTest {
 protected:
  // The driver has to count as started, since it queues no sheet items before that.
  SheetHelpTest() : m_module("HELPSHEET.DLL", {"PanelFunc", "SUBDIALOG_start"}, kHelpSheets) {
    m_driver.m_bStarted = true;
  }
  void SetUp() override {
    SheetTest::SetUp();
    // CreateDirectory makes only the last part of a path, so the parent comes first.
    CreateDirectory("C:\\Windows\\zonvale", nullptr);
    CreateDirectory("C:\\Windows\\zonvale\\help", nullptr);
  }
  void TearDown() override {
    // The version set by HelpOn outlives the fixture, so it goes back to the default before the
    // next test.
    km::platform::SetWindowsVersion(km::platform::WindowsVersion{});
    SheetTest::TearDown();
  }
  // Help enabled with a help file: HTML Help, or WinHelp's per control.
  void HelpOn(bool html) {
    // Version 6 is paired with SHEETS.chm and version 5 with SHEETS.hlp. Both are in place before
    // HelpSetUp, which is given the name without its extension.
    km::platform::WindowsVersion version;
    version.major = html ? 6 : 5;
    km::platform::SetWindowsVersion(version);
    const std::string file = std::string("C:\\Windows\\zonvale\\help\\SHEETS.") + (html ? "chm" : "hlp");
    km::test::WriteHostFile(m_root.Host(file), "help");
    m_driver.m_Help.SetEnabled(true);
    // A failed assertion here returns from HelpOn only; the calling test goes on.
    ASSERT_TRUE(m_driver.m_Help.HelpSetUp("SHEETS", nullptr));
  }
  int32_t Run(uint32_t flags, std::function<void(HWND)> steps) {
    ModalScript script;
    // The steps run while RunPropertySheet is still in its modal loop, so a lambda may capture the
    // test's locals by reference.
    script.Then(std::move(steps)).Command(IDOK);
    return m_driver.RunPropertySheet(nullptr, "Help", "PAGEA|PAGEB", flags, 0, nullptr);
  }
  static HWND Page(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

  SheetModule m_module;
  SheetDriverC m_driver;
};

TEST_F(SheetHelpTest, TheHelpButtonShowsThePagesHtmlTopic) {
  HelpOn(true);
  std::vector<int32_t> order;
  Run(SDK_DLG_HELP, [&](HWND sheet) {
    // The list of identifiers ends with a zero.
    for (const int32_t* id = m_driver.GetSheetButtonIds(); *id; ++id) order.push_back(*id);
    HWND help = GetDlgItem(sheet, SDK_SHEET_HELP);
    ASSERT_TRUE(help);
    EXPECT_TRUE(IsWindowEnabled(help));  // the page has help
    EXPECT_EQ(GetWindowLong(sheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP, 0);  // HTML Help: no caption button
    km::test::SaveSnapshot(sheet, "sheet_with_help");
    SendMessage(sheet, WM_COMMAND, SDK_SHEET_HELP, 0);
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);
    SendMessage(sheet, WM_COMMAND, SDK_SHEET_HELP, 0);
    // F1 on a page asks for its topic too.
    km::platform::ui::SendHelpFor(Page(sheet));
  });
  // 1 and 2 are IDOK and IDCANCEL; 9 is the entry that is gone in the WinHelp test.
  EXPECT_EQ(order, (std::vector<int32_t>{6, 8466, 1, 2, 9}));
  const auto requests = RecordedHelpRequests("hhctrl.log");
  const std::string file = "C:\\Windows\\zonvale\\help\\SHEETS.chm";
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].file, file + "::/FIRST_TOPIC.htm");
  EXPECT_EQ(requests[1].file, file + "::/PAGEB.htm");  // a caption without a topic: the template's name
  EXPECT_EQ(requests[2].file, file + "::/PAGEB.htm");
  EXPECT_EQ(requests[0].command, HH_DISPLAY_TOPIC);
}

TEST_F(SheetHelpTest, ShiftAndControlOverHelpShowTheTopicsOnTheTabs) {
  HelpOn(true);
  std::vector<std::string> tabs;
  Run(SDK_DLG_HELP, [&](HWND sheet) {
    // The keys are down only around the command and released before the script's OK reaches the
    // sheet.
    km::platform::ui::SetKeyDown(VK_SHIFT, true);
    km::platform::ui::SetKeyDown(VK_CONTROL, true);
    SendMessage(sheet, WM_COMMAND, SDK_SHEET_HELP, 0);
    km::platform::ui::SetKeyDown(VK_SHIFT, false);
    km::platform::ui::SetKeyDown(VK_CONTROL, false);
    tabs = {TabText(sheet, 0), TabText(sheet, 1)};
  });
  EXPECT_EQ(tabs, (std::vector<std::string>{"FIRST_TOPIC", "PAGEB"}));
  // With both keys held the command only relabels the tabs; no topic is requested.
  EXPECT_TRUE(RecordedHelpRequests("hhctrl.log").empty());
}

TEST_F(SheetHelpTest, WinHelpGivesHelpPerControlAndACaptionButton) {
  HelpOn(false);
  std::vector<int32_t> order;
  Run(SDK_DLG_HELP, [&](HWND sheet) {
    for (const int32_t* id = m_driver.GetSheetButtonIds(); *id; ++id) order.push_back(*id);
    EXPECT_NE(GetWindowLong(sheet, GWL_EXSTYLE) & WS_EX_CONTEXTHELP, 0);
    EXPECT_EQ(GetDlgItem(sheet, SDK_SHEET_HELP), nullptr);
    km::test::SaveSnapshot(sheet, "sheet_with_caption_help");
    km::platform::ui::SendHelpFor(GetDlgItem(Page(sheet), 100));
  });
  EXPECT_EQ(order, (std::vector<int32_t>{6, 8466, 1, 2}));  // no Help button without HTML Help
  const auto requests = RecordedHelpRequests("winhelp.log");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, HELP_WM_HELP);
  // 700 is the help number that PAGEA's template gives to edit control 100.
  EXPECT_EQ(requests[0].data, 700u);
}

TEST_F(SheetHelpTest, ButtonsOnAPanelActWhenPressedDown) {
  // The empty tag ties the panel to no setting, and 11 is the first identifier of the top side.
  ASSERT_EQ(m_driver.AddSheetItemSpec(",top,PANEL_BUTTONS"), 11);
  ModalScript script;
  script.Then([&](HWND sheet) {
    HWND panel = GetDlgItem(sheet, 11);
    SendMessage(GetDlgItem(panel, 300), BM_SETSTATE, TRUE, 0);
    SendMessage(GetDlgItem(panel, 300), BM_SETSTATE, FALSE, 0);  // released: nothing more
    // Posted, not sent: this button opens a modal dialog, and a sent message would not return
    // until that dialog closed, so the script could not reach the OK that closes it.
    PostMessage(GetDlgItem(panel, 301), BM_SETSTATE, TRUE, 0);
  });
  script.Command(IDOK);  // the dialog the panel's push-dialog button opened
  // This second OK closes the sheet itself.
  script.Command(IDOK);
  EXPECT_EQ(m_driver.RunPropertySheet(nullptr, "Panel", "PAGEA", 0, 0, nullptr), 0);
  // One PanelFunc entry for a press and a release shows that only the press acts.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PanelFunc(window)", "SUBDIALOG_start(window)"}));
}

}  // namespace
