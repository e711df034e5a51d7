// The help object: the help file it finds by folder, name, language and system; the control a
// help request means (a label, a group box's member, a kit control's tag); the developer box;
// the help shown through WinHelp, the HTML Help module and the help program; and its set-up by the
// driver at opening and start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/SDKHelpC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/version.h"
#include "platform/ui/help.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "runtime/vn1.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::platform::ui::ModalScript;
using km::platform::ui::RecordedHelpRequests;

// Ends in a backslash because the tests append file names to it directly.
constexpr char kHelpFolder[] = "C:\\Windows\\zonvale\\help\\";

// The template mixes controls with and without a help number of their own. Control 101 has none
// and shares its name with the Brightness tag, so its context must come from the tag. Control 106
// has both a tag and the number 960. Label 100 has neither, and edit 105 lies inside the bounds of
// group box 104.
constexpr char kHelpDialogs[] = R"(
dialog HELPDLG 0 0 200 120
  caption "Help"
  font 8 "MS Sans Serif"
  ltext "Speed:" 100 8 8 40 10
  control 101 SDKStatic "Brightness" 50 8 40 10
  ltext "Mode:" 102 8 24 40 10 help 900
  edittext 103 50 22 40 12 help 901
  groupbox "Paper" 104 8 40 120 50 help 950
  edittext 105 16 54 40 12 help 951
  control 106 SDKStatic "Nameless" 100 8 40 10 help 960
  defpushbutton "OK" 1 140 100 50 14
end
)";

class HelpObjectTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // CreateDirectory makes one level at a time, so the parent folder has to come first.
    CreateDirectory("C:\\Windows\\zonvale", nullptr);
    CreateDirectory("C:\\Windows\\zonvale\\help", nullptr);
    km::platform::ClearMessageBoxJournal();
  }
  void TearDown() override {
    // Language, Windows version and message box policy are process-wide; left changed, they would
    // decide which help file a later test finds and how its boxes are answered.
    km::runtime::CurrentLanguage(1033);
    km::platform::SetWindowsVersion(km::platform::WindowsVersion{});
    km::platform::SetMessageBoxPolicy(nullptr);
  }
  // Only the file's presence matters to the search, so the content is a dummy word.
  void Place(const std::string& windowsPath) { km::test::WriteHostFile(m_root.Host(windowsPath), "help"); }

  km::testhost::TestHost m_host;  // the kit runtime (the current language)
};

TEST_F(HelpObjectTest, TheHelpFileIsFoundByLanguageAndSystem) {
  struct Case {
    const char* name;
    int32_t language;
    DWORD windowsMajor;
    std::vector<std::string> files;
    std::string found;  // empty: nothing
    uint32_t flags;
  };
  const std::string folder = kHelpFolder;
  // The suffix is the language number as four hex digits, so 0x0407 looks for KM310_0407. 1033
  // (0x0409) takes the name without a suffix. The plain file does not stand in for a missing
  // language file, and a .hlp file counts only when the Windows major version is below 6.
  const Case cases[] = {
      {"plain", 1033, 6, {"KM310.chm"}, folder + "KM310.chm", SDK_HELP_HTML},
      {"language", 0x0407, 6, {"KM310.chm", "KM310_0407.chm"}, folder + "KM310_0407.chm", SDK_HELP_HTML},
      {"no fall-back", 0x0407, 6, {"KM310.chm"}, "", SDK_HELP_PER_CONTROL},
      {"no WinHelp from 6 on", 1033, 6, {"KM310.hlp"}, "", SDK_HELP_PER_CONTROL},
      {"WinHelp before 6", 1033, 5, {"KM310.hlp"}, folder + "KM310.hlp", SDK_HELP_PER_CONTROL},
      {"WinHelp by language", 0x0407, 5, {"KM310.hlp", "KM310_0407.hlp"}, folder + "KM310_0407.hlp", SDK_HELP_PER_CONTROL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, since a file left by the case before could be found
    // instead.
    std::filesystem::remove_all(m_root.Host(folder));
    CreateDirectory("C:\\Windows\\zonvale\\help", nullptr);
    for (const std::string& file : c.files) Place(folder + file);
    km::runtime::CurrentLanguage(c.language);
    km::platform::WindowsVersion version;
    version.major = c.windowsMajor;
    // Language and version must both be set before HelpSetUp, because the search depends on them.
    km::platform::SetWindowsVersion(version);
    SDKHelpC help;
    EXPECT_FALSE(help.HelpSetUp("KM310", nullptr));  // not enabled: this model's table has no 14010
    // The path is null when nothing was found, and a std::string must not be built from null.
    EXPECT_EQ(help.GetHelpPath() ? std::string(help.GetHelpPath()) : std::string(), c.found);
    // The flags alone do not tell a found .hlp file from no file at all: both give
    // SDK_HELP_PER_CONTROL. The path makes the difference.
    EXPECT_EQ(help.GetFlags(), c.flags);
    EXPECT_FALSE(help.IsEnabled());
  }
}

TEST_F(HelpObjectTest, TheFolderAndNameCanBeGivenAndDeveloperModeSimulatesAFile) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zonvale Labs\\KM310", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  const char folder[] = "C:\\Program Files\\Help";
  // The size passed for a REG_SZ value includes the terminating zero, which sizeof of the array
  // counts. The folder is stored without a closing backslash, and the path expected below shows
  // that set-up adds one.
  RegSetValueEx(key, "HelpPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof(folder));
  RegCloseKey(key);
  CreateDirectory("C:\\Program Files", nullptr);
  CreateDirectory(folder, nullptr);
  Place("C:\\Program Files\\Help\\OTHER.chm");
  SDKHelpC help;
  // Help is switched on by hand because this model's default table does not do it; without this
  // the call below would answer false even with the file found.
  help.SetEnabled(true);
  EXPECT_TRUE(help.HelpSetUp("KM310", "OTHER"));
  EXPECT_STREQ(help.GetHelpPath(), "C:\\Program Files\\Help\\OTHER.chm");

  // Help enabled by the definitions with no help file to show: it is turned off.
  SDKHelpC missing;
  missing.SetEnabled(true);
  EXPECT_FALSE(missing.HelpSetUp("KM310", "NOSUCH"));
  EXPECT_FALSE(missing.IsEnabled());

  SDKHelpC nothing;
  EXPECT_FALSE(nothing.HelpSetUp("", nullptr));
  // With developer mode on, the same call that just failed succeeds without a file. The path stays
  // null, so enabled help does not imply a path.
  SDKIniWriteString("Scanner", "SDKHelp.DevMode", "1");
  EXPECT_TRUE(nothing.HelpSetUp("", nullptr));  // simulated
  EXPECT_TRUE(nothing.IsEnabled());
  EXPECT_EQ(nothing.GetHelpPath(), nullptr);
}

TEST_F(HelpObjectTest, EveryKitClassHasAnEntryOfItsOwn) {
  SDKHelpC help;
  EXPECT_GE(help.TableSize(), 26u);
  EXPECT_LE(help.TableSize(), 1023u);
  // The hash starts at 0 and takes each character as hash * 33 + character: 'S' gives 83, then 'D'
  // gives 83 * 33 + 68 = 2807, then 'K' gives 92706. Seven characters exceed 32 bits, so the
  // unsigned wrap-around is part of the result, and the remainder by the table size is taken only
  // at the end.
  EXPECT_EQ(SDKHelpC::ClassHash("SDKEdit", 1000), (((((((0u * 33 + 'S') * 33 + 'D') * 33 + 'K') * 33 + 'E') * 33 + 'd') * 33 + 'i') * 33 + 't') % 1000);
}

// ---- Help requests in a dialog ----

class HelpDialogTest : public HelpObjectTest {
 protected:
  // The ids are read in the body, when both tags have registered with the driver; read any
  // earlier, they would miss a tag.
  HelpDialogTest()
      : m_module("HELPDLG.DLL", {}, kHelpDialogs),
        m_driver(m_module.Handle()),
        m_brightness(m_driver, 0x502, "Brightness"),
        m_nameless(m_driver, 0, "Nameless") {
    m_driver.ReadIds();
  }
  void SetUp() override {
    HelpObjectTest::SetUp();
    // A dialog that waits with no script step left is reported as a test failure.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
    Place(std::string(kHelpFolder) + "HELPDLG.hlp");
  }
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    HelpObjectTest::TearDown();
  }
  // WinHelp's help: the file found, help enabled.
  void WinHelpOn() {
    // The version has to be below 6 before the set-up runs, or the .hlp file placed by SetUp would
    // not be considered.
    km::platform::WindowsVersion version;
    version.major = 5;
    km::platform::SetWindowsVersion(version);
    m_driver.m_Help.SetEnabled(true);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(m_driver.m_Help.HelpSetUp("HELPDLG", nullptr));
  }
  // Runs the dialog; each request is made in it and answers the context WinHelp was given (0 for
  // none).
  std::vector<unsigned long long> Requests(const std::vector<std::function<void(HWND)>>& requests) {
    std::vector<unsigned long long> contexts;
    ModalScript script;
    // The script is prepared before SDKRunDialog because that call does not return until the
    // dialog has ended; the steps run while it shows.
    script.Then([&](HWND dialog) {
      for (const auto& request : requests) {
        // The log keeps growing over the whole test, so a request counts as answered only if it
        // added an entry. Comparing sizes also keeps an older entry from being taken for this
        // request's answer.
        const size_t before = RecordedHelpRequests("winhelp.log").size();
        request(dialog);
        const auto after = RecordedHelpRequests("winhelp.log");
        contexts.push_back(after.size() > before ? after.back().data : 0);
      }
    });
    // Ends the dialog after the last request, so that SDKRunDialog returns.
    script.Command(IDOK);
    m_driver.SDKRunDialog(nullptr, "HELPDLG", 0);
    return contexts;
  }
  static POINT CentreOf(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static void ContextMenuAt(HWND dialog, POINT pt) {
    // The message names the dialog itself as the window clicked, so the control meant can only be
    // worked out from the point, which is in screen coordinates.
    SendMessage(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog), MAKELPARAM(pt.x, pt.y));
  }

  // The order of these members matters: the driver is built with the module's handle and the tags
  // register with the driver. Destruction runs in reverse, so the module outlives everything that
  // uses it.
  TestModule m_module;
  DialogDriverC m_driver;
  LongTag m_brightness;
  LongTag m_nameless;
};

TEST_F(HelpDialogTest, TheControlMeantGivesTheContext) {
  WinHelpOn();
  const auto contexts = Requests({
      [](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 100)); },  // a label: the control after it
      [](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 102)); },  // a label with its own id
      [](HWND d) { km::platform::ui::SendHelpFor(GetWindow(GetDlgItem(d, 101), GW_CHILD)); },  // a kit control's child
      [](HWND d) { ContextMenuAt(d, CentreOf(GetDlgItem(d, 105))); },     // a group box's member
      [](HWND d) {                                                        // the group box's empty space
        // Five pixels in from the lower right corner lies inside the box but clear of edit 105,
        // which sits at its upper left.
        RECT r;
        GetWindowRect(GetDlgItem(d, 104), &r);
        ContextMenuAt(d, POINT{r.right - 5, r.bottom - 5});
      },
      [](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 106)); },  // a tag without an id
  });
  // Label 100 passes the request on to control 101, whose tag gives 0x502; label 102 has its own
  // 900 and passes nothing on. The child window inside control 101 leads back to the same tag.
  // Edit 105 wins over the box around it, which answers 950 only for its empty part. The Nameless
  // tag has id 0, so the template's 960 is used.
  EXPECT_EQ(contexts, (std::vector<unsigned long long>{0x502, 900, 0x502, 951, 950, 960}));
  const auto requests = RecordedHelpRequests("winhelp.log");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().command, HELP_WM_HELP);  // outside developer mode, always
  EXPECT_EQ(requests.front().file, std::string(kHelpFolder) + "HELPDLG.hlp");
}

TEST_F(HelpDialogTest, NothingIsShownWhileHelpIsNotEnabled) {
  WinHelpOn();
  // The set-up succeeded and the help file is still known; the enabled state alone holds the
  // request back.
  m_driver.m_Help.SetEnabled(false);
  EXPECT_EQ(Requests({[](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 103)); }}),
            (std::vector<unsigned long long>{0}));
}

TEST_F(HelpDialogTest, DeveloperModeTellsWhatWasFoundFirst) {
  WinHelpOn();
  struct Case {
    const char* mode;
    int answer;
    UINT buttons;
    UINT command;  // 0: no help
  };
  // Mode 3 asks with Yes, No and Cancel, and the answer picks the help style. Modes 17 and 1 offer
  // only OK and Cancel, and the mode itself has settled the style.
  const Case cases[] = {
      {"3", IDYES, MB_YESNOCANCEL, HELP_CONTEXTMENU},
      {"3", IDNO, MB_YESNOCANCEL, HELP_WM_HELP},
      {"3", IDCANCEL, MB_YESNOCANCEL, 0},
      {"17", IDOK, MB_OKCANCEL, HELP_CONTEXTMENU},  // 0x11: the box, then the context-menu style
      {"1", IDOK, MB_OKCANCEL, HELP_WM_HELP},       // the request's own style
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.answer);
    // The set-up is not run again between cases, so the mode has to take effect from the ini value
    // as it stands when help is requested.
    SDKIniWriteString("Scanner", "SDKHelp.DevMode", c.mode);
    km::platform::ClearMessageBoxJournal();
    // The policy refers to this test's table, so it must not outlive the test; TearDown removes
    // it.
    km::platform::SetMessageBoxPolicy([&](const km::platform::MessageBoxRecord&) { return c.answer; });
    const size_t before = RecordedHelpRequests("winhelp.log").size();
    Requests({[](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 103)); }});
    const auto boxes = km::platform::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "SDKHelp");
    // The mask leaves only the button set, so icon or default-button bits do not disturb the
    // comparison.
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, c.buttons);
    EXPECT_NE(boxes[0].text.find("ControlID: 103"), std::string::npos);
    // The context is shown in hex and decimal: 0x385 is 3 * 256 + 8 * 16 + 5 = 901, the help
    // number of edit 103.
    EXPECT_NE(boxes[0].text.find("ContextID: 0x385 (901)"), std::string::npos);
    const auto requests = RecordedHelpRequests("winhelp.log");
    EXPECT_EQ(requests.size(), before + (c.command ? 1 : 0));
    if (c.command) {
      EXPECT_EQ(requests.back().command, c.command);
    }
  }
  // A control without a context in developer mode: a beep and nothing more.
  SDKIniWriteString("Scanner", "SDKHelp.DevMode", "1");
  const size_t beeps = km::platform::MessageBeepCount();
  km::platform::ClearMessageBoxJournal();
  // Control 1 is the OK button, which has no help number in the template and no tag.
  Requests({[](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 1)); }});
  EXPECT_EQ(km::platform::MessageBeepCount(), beeps + 1);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());
}

TEST_F(HelpDialogTest, ASimulatedHelpFileShowsTheBoxAndNoHelp) {
  SDKIniWriteString("Scanner", "SDKHelp.DevMode", "1");
  // SetUp placed this file; it has to go so that the set-up succeeds through developer mode alone.
  std::filesystem::remove(m_root.Host(std::string(kHelpFolder) + "HELPDLG.hlp"));
  ASSERT_TRUE(m_driver.m_Help.HelpSetUp("HELPDLG", nullptr));
  EXPECT_EQ(Requests({[](HWND d) { km::platform::ui::SendHelpFor(GetDlgItem(d, 103)); }}),
            (std::vector<unsigned long long>{0}));
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the text.
  EXPECT_EQ(boxes[0].text.rfind("Simulating help file\n", 0), 0u);
}

// ---- HTML help ----

TEST_F(HelpObjectTest, HtmlHelpGoesToTheHelpProgramElseToTheHtmlHelpModule) {
  SDKHelpC help;
  const std::string address = "C:\\Program Files\\Help\\KM310.chm::/PAGE.htm";
  CreateDirectory("C:\\Program Files", nullptr);
  CreateDirectory("C:\\Program Files\\Help", nullptr);
  Place("C:\\Program Files\\Help\\KM310.chm");
  // The help program is not in its folder yet, so the request goes to the HTML Help module and the
  // call answers 1.
  EXPECT_EQ(help.ShowHtmlHelp(nullptr, address.c_str(), HH_DISPLAY_TOPIC, 0), 1);
  const auto html = RecordedHelpRequests("hhctrl.log");
  ASSERT_EQ(html.size(), 1u);
  EXPECT_EQ(html[0].file, address);

  const std::string program = m_root.Host("C:\\Windows\\zonvale\\zonhelp.exe");
  std::filesystem::copy_file(KM_FAKE_ZONHELP, program, std::filesystem::copy_options::overwrite_existing);
  // With the program in place the same request answers 0.
  EXPECT_EQ(help.ShowHtmlHelp(nullptr, address.c_str(), HH_DISPLAY_TOPIC, 0), 0);
  // The program runs on its own; its arguments arrive once it has written them.
  const std::string args = m_root.Host("C:\\Windows\\zonvale\\zonhelp.args");
  // Waits at most 500 * 10 ms, five seconds, and goes on as soon as the file exists.
  for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(args);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The address is one argument, blanks and all.
  EXPECT_EQ(lines, (std::vector<std::string>{"mk:@MSITStore:" + address}));
  // Still the one entry from the first call: the module is not asked as well when the program
  // takes the request.
  EXPECT_EQ(RecordedHelpRequests("hhctrl.log").size(), 1u);
}

// ---- Set-up by the driver ----

// A model whose definition table enables help and names its file.
class HelpDriverC : public DialogDriverC {
 public:
  using DialogDriverC::DialogDriverC;
  const SDKDefValueEntry* GetDefaultValueTable() override {
    // The table is static because the caller gets a pointer to it that is used after this function
    // has returned. Entry 14010 switches help on and 14011 gives the file name without its
    // extension.
    static constexpr SDKDefValueEntry table[] = {SDKDefSection(150), SDKDefNumber(14010, 1), SDKDefText(14011, "MYHELP"),
                                                 SDKDefEnd()};
    return table;
  }
};

TEST_F(HelpObjectTest, TheDriverSetsItsHelpUpWhenItOpens) {
  Place(std::string(kHelpFolder) + "MYHELP.chm");
  HelpDriverC driver;
  // HelpSetUp is not called by the test; opening the driver has to do it from the table's values.
  driver.NewDriver();
  EXPECT_TRUE(driver.m_Help.IsEnabled());
  EXPECT_STREQ(driver.m_Help.GetHelpPath(), (std::string(kHelpFolder) + "MYHELP.chm").c_str());
  // Bit 1 is what enabling adds: the file search test finds a .chm with help off and gets
  // SDK_HELP_HTML alone.
  EXPECT_EQ(driver.m_Help.GetFlags(), 1u | SDK_HELP_HTML);
  // This model's table has neither value: help stays off.
  DialogDriverC plain;
  plain.NewDriver();
  EXPECT_FALSE(plain.m_Help.IsEnabled());
}

}  // namespace
