// Plain dialogs under SDKDialogFunc and the push-dialog button: the caption's window scope and tag
// name, the icon, Enter on a kit push button, the handlers and their names' length, a minimum
// height; a nested dialog with the values kept or put back; the push-properties button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::platform::Export;
using km::platform::ui::ModalScript;

// Runs modal dialogs from this resource script through the driver and checks their captions,
// settings, nested dialogs and handler calls. A ModalScript holds the steps played to the open
// dialogs in order, so it is filled before SDKRunDialog, which returns once the dialog has ended.
// The exported handlers append their names to g_pushCalls and return values that a test sets
// through globals; SetUp resets both. The tags belong to the fixture, and their values show what a
// dialog kept, put back or changed while it was open.
constexpr char kPushTemplates[] = R"(
icon MAINICON 16 16
  palette "." 0000ff
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
  row "................"
end
dialog OUTER 0 0 200 80
  caption "Outer,1"
  font 8 "MS Sans Serif"
  control 100 SDKPushDlg "INNER,&Inner...,0" 8 8 60 14 style 0x50010000
  control 101 SDKPushDlg "INNER,&Area...,1" 8 26 60 14 style 0x50010000
  control 102 SDKPushDlg "INNER" 80 8 60 14 style 0x50010000
  control 103 SDKPushDlg "INNER,&Tagged,0,Feature,1" 80 26 60 14 style 0x50010000
  control 104 SDKPushProperties "PAGEA|PAGEB,&Sheet..." 8 44 60 14 style 0x50010000
  edittext 105 80 44 60 12
  defpushbutton "OK" 1 80 62 50 14
  pushbutton "Cancel" 2 140 62 50 14
end
dialog INNER 0 0 120 50
  caption "Inner,0"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 10 30 50 14
  pushbutton "Cancel" 2 64 30 50 14
end
dialog INNER_150 0 0 120 50
  caption "Inner of the model,0"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 10 30 50 14
  pushbutton "Cancel" 2 64 30 50 14
end
dialog SCOPED 0 0 120 50
  caption "Scoped"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 10 30 50 14
  pushbutton "Cancel" 2 64 30 50 14
end
dialog TAGGED 0 0 120 50
  caption "Feature"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 10 30 50 14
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

std::vector<std::string> g_pushCalls;
// Answer of the inner exit handler: 0 lets OK close the dialog, ZON_ERR_CANCEL keeps it open.
int32_t g_innerExit = 0;
// Answer of the inner OnCancel handler: 0 lets Cancel close the dialog, 1 keeps it open.
int32_t g_innerCancel = 0;

// A handler is given only the driver and the window, so its name is built in as a template
// argument, which makes a separate function for each export.
template <const char* What>
int32_t PushRecord(SDKDriverBaseC*, HWND) {
  g_pushCalls.emplace_back(What);
  const std::string what = What;
  // "_INNER_exit@8" matches the first test. The two names ending in "_exitcancel" match neither
  // this line nor the next, so they return 0.
  if (what.find("exit@") != std::string::npos || what.ends_with("_exit")) return g_innerExit;
  if (what.find("OnCancel") != std::string::npos) return g_innerCancel;
  return 0;
}

constexpr char kInnerStart[] = "INNER_start";
// Exported only in the decorated form, with a leading underscore and "@8", while INNER_start is
// plain; the recorded calls show that the driver finds both spellings.
constexpr char kInnerExit[] = "_INNER_exit@8";
constexpr char kInnerOnCancel[] = "INNER_OnCancel";
constexpr char kInnerExitCancel[] = "INNER_exitcancel";
constexpr char kInnerModelExitCancel[] = "INNER_150_exitcancel";
constexpr char kOuterStart[] = "OUTER_start";
// 95 characters and "_start": a name beyond the 99 a plain dialog's handler name holds.
const std::string kLongDialog(95, 'L');

class PushDialogsTest : public km::test::TempRootTest {
 protected:
  PushDialogsTest()
      : m_module("PUSHDLG.DLL",
                 {Export(kInnerStart, &PushRecord<kInnerStart>), Export(kInnerExit, &PushRecord<kInnerExit>),
                  Export(kInnerOnCancel, &PushRecord<kInnerOnCancel>),
                  Export(kInnerExitCancel, &PushRecord<kInnerExitCancel>),
                  Export(kInnerModelExitCancel, &PushRecord<kInnerModelExitCancel>), Export(kOuterStart, &PushRecord<kOuterStart>)},
                 kPushTemplates),
        m_driver(m_module.Handle()),
        m_window(m_driver, 0x69A, "Window", 2),
        m_subWindow(m_driver, 0x1743, "SubWindow", 3),
        m_brightness(m_driver, 0x502, "Brightness", 5),
        m_feature(m_driver, 0x700, "Feature", 7) {
    // The driver gets the addresses of the fixture's own tags, so a dialog that changes Window or
    // SubWindow changes the values the tests read.
    m_driver.m_pStdTags[StdTagWindow] = &m_window;
    m_driver.m_pStdTags[StdTagSubWindow] = &m_subWindow;
  }
  void SetUp() override {
    g_pushCalls.clear();
    g_innerExit = g_innerCancel = 0;
    km::platform::ClearMessageBoxJournal();
    km::platform::ui::ResetInput();
    // A script with too few steps would leave a modal dialog waiting; this reports it as a
    // failure.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  void TearDown() override { km::platform::ui::SetModalStallHandler(nullptr); }
  // Runs OUTER: the steps, then OK.
  int32_t RunOuter(uint32_t flags, std::function<void(HWND)> steps) {
    ModalScript script;
    script.Then(std::move(steps)).Command(IDOK);
    return m_driver.SDKRunDialog(nullptr, "OUTER", flags);
  }
  std::string Text(HWND hwnd) {
    char text[128] = "";
    GetWindowText(hwnd, text, sizeof(text));
    return text;
  }

  TestModule m_module;
  DialogDriverC m_driver;
  LongTag m_window, m_subWindow, m_brightness, m_feature;
};

TEST_F(PushDialogsTest, TheCaptionsEndSaysWhetherTheDialogEditsTheCommonSettings) {
  struct Case {
    const char* dialog;
    int button;
    std::string title;
    int32_t windowWhileOpen;
  };
  const Case cases[] = {
      {"OUTER", IDOK, "Outer", 0},       // ",1": Window saved and set to 0
      {"OUTER", IDCANCEL, "Outer", 0},
      {"SCOPED", IDOK, "Scoped", 0},     // no ending: the same
      {"INNER", IDOK, "Inner", 2},       // ",0": Window left alone
      {"TAGGED", IDOK, "value 7", 0},    // a caption naming a tag shows its value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    m_window.value = 2;
    m_subWindow.value = 3;
    std::string title;
    // Neither 0 nor 2 is -1, so a step that never ran cannot pass for either expected value.
    int32_t window = -1;
    ModalScript script;
    script.Then([&](HWND dialog) {
      title = Text(dialog);
      window = m_window.value;
      // Changed while the dialog is open to see whether closing undoes it: 3 comes back where
      // Window was saved, 9 stays for INNER.
      m_subWindow.value = 9;
    });
    script.Command(c.button);
    // The common settings are put back even with SDK_DLG_KEEP_VALUES, and for OUTER after OK as
    // well as after Cancel.
    m_driver.SDKRunDialog(nullptr, c.dialog, SDK_DLG_KEEP_VALUES);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(window, c.windowWhileOpen);
    EXPECT_EQ(m_window.value, 2);
    EXPECT_EQ(m_subWindow.value, c.windowWhileOpen == 0 ? 3 : 9);  // put back with Window
    // Nothing may stay on the tag's saved list, or a later restore would pick up a stale value.
    EXPECT_TRUE(m_window.saved.empty());
  }
}

TEST_F(PushDialogsTest, TheDialogShowsTheModulesIconAndCannotBeMadeLower) {
  RunOuter(0, [&](HWND dialog) {
    EXPECT_NE(SendMessage(dialog, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessage(dialog, WM_GETICON, ICON_SMALL, 0), 0);
    RECT r{};
    GetWindowRect(dialog, &r);
    MINMAXINFO info{};
    // Starting values that differ from both expected ones, so the checks show that the dialog
    // wrote them: no minimum width, and its present height as the minimum.
    info.ptMinTrackSize = POINT{50, 50};
    SendMessage(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 0);
    EXPECT_EQ(info.ptMinTrackSize.y, r.bottom - r.top);
  });
  EXPECT_EQ(g_pushCalls, (std::vector<std::string>{kOuterStart}));
}

TEST_F(PushDialogsTest, PushDialogButtonsFollowTheirTextAndTheFlags) {
  for (uint32_t flags : {0u, 0x2u}) {
    SCOPED_TRACE(flags);
    RunOuter(flags, [&](HWND dialog) {
      EXPECT_EQ(Text(GetDlgItem(dialog, 100)), "&Inner...");
      EXPECT_EQ(Text(GetDlgItem(dialog, 102)), "INNER");  // no label: the dialog's name
      // The conditional button shows only with flag 0x2, and stays as it was made.
      EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, 101)) != FALSE, flags == 0x2);
      // Flips the flag while the dialog is open and updates the controls: visibility must not
      // follow. The second flip puts the flag back before the dialog goes on to its OK.
      m_driver.m_dwDialogFlags ^= 0x2;
      m_driver.UpdateControls(1);
      EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, 101)) != FALSE, flags == 0x2);
      m_driver.m_dwDialogFlags ^= 0x2;
    });
  }
}

TEST_F(PushDialogsTest, ANestedDialogKeepsOrPutsBackTheValuesAndCallsItsHandlers) {
  // With model 150 the driver takes the template INNER_150 and the handler INNER_150_exitcancel,
  // though INNER_exitcancel is exported too. Start, exit and OnCancel have no model form here, so
  // the plain ones are called.
  m_driver.m_nModel = 150;
  struct Case {
    int button;
    int32_t brightness;
    std::vector<std::string> calls;
  };
  // The nested dialog changes Brightness from 5 to 8: OK keeps the 8, Cancel puts the 5 back.
  const Case cases[] = {
      {IDOK, 8, {kOuterStart, kInnerStart, kInnerExit}},
      {IDCANCEL, 5, {kOuterStart, kInnerStart, kInnerOnCancel, kInnerModelExitCancel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    g_pushCalls.clear();
    m_brightness.value = 5;
    std::string innerTitle;
    ModalScript script;
    script.Then([&](HWND outer) {
      // Posted, not sent: the push runs a nested modal dialog, and a send would hold this step
      // until that dialog had closed, so the next step could not run.
      PostMessage(GetDlgItem(outer, 100), WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0);
    });
    script.Then([&](HWND inner) {
      innerTitle = Text(inner);
      m_brightness.value = 8;
    });
    // The first command ends the inner dialog, the last one ends OUTER.
    script.Command(c.button).Command(IDOK);
    EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "OUTER", 0), 0);
    EXPECT_EQ(innerTitle, "Inner of the model");  // the model's template first
    EXPECT_EQ(m_brightness.value, c.brightness);
    EXPECT_TRUE(m_brightness.saved.empty());
    EXPECT_EQ(g_pushCalls, c.calls);
  }
}

// The first OK is refused by the exit handler and Cancel by OnCancel, so the same inner dialog
// gets all three commands. Once the exit answer is 0 the second OK closes it, and the last OK
// closes OUTER. The refused Cancel must not reach INNER_exitcancel, which is why that name is
// absent from the calls.
TEST_F(PushDialogsTest, HandlersCanKeepTheNestedDialogOpen) {
  g_innerExit = ZON_ERR_CANCEL;
  g_innerCancel = 1;
  ModalScript script;
  script.Then([&](HWND outer) { PostMessage(GetDlgItem(outer, 100), WM_COMMAND, MAKEWPARAM(100, BN_CLICKED), 0); })
      .Command(IDOK)
      .Command(IDCANCEL)
      .Then([&](HWND inner) {
        EXPECT_EQ(Text(inner), "Inner");
        g_innerExit = 0;
      })
      .Command(IDOK)
      .Command(IDOK);
  EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "OUTER", 0), 0);
  EXPECT_EQ(g_pushCalls, (std::vector<std::string>{kOuterStart, kInnerStart, kInnerExit, kInnerOnCancel, kInnerExit}));
}

TEST_F(PushDialogsTest, EnterOnAKitPushButtonPressesItAndTheDialogStays) {
  ModalScript script;
  script.Then([&](HWND outer) {
    // The focus goes to the child window inside the kit control, as that is the button that takes
    // the key.
    SetFocus(GetWindow(GetDlgItem(outer, 100), GW_CHILD));
    km::platform::ui::InjectKeyPress(VK_RETURN);
  });
  script.Then([&](HWND inner) { EXPECT_EQ(Text(inner), "Inner"); }).Command(IDOK);
  // Enter in a dialog normally presses the default button, here OUTER's OK. Finding OUTER again
  // after the inner dialog has closed shows that the key went to the push button alone.
  script.Then([&](HWND outer) { EXPECT_EQ(Text(outer), "Outer"); });  // still open
  script.Command(IDOK);
  EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "OUTER", 0), 0);
  EXPECT_EQ(g_pushCalls, (std::vector<std::string>{kOuterStart, kInnerStart, kInnerExit}));
}

// The name would be 95 + 6 = 101 characters. The dialog must still run and return 0; only its
// start handler is left out.
TEST_F(PushDialogsTest, AHandlerNameTooLongForItsBufferIsNotLookedUp) {
  const std::string resources = "dialog " + kLongDialog + " 0 0 100 40\n  caption \"Long\"\n  font 8 \"MS Sans Serif\"\n"
                                "  defpushbutton \"OK\" 1 10 20 50 14\nend\n";
  // Static so that the characters handed to Export outlive the module.
  static std::string longStart;
  longStart = kLongDialog + "_start";
  // A lambda turned into a plain function pointer cannot capture, so the counter is static. It is
  // set to 0 separately because the initializer runs only once, even if the test is repeated.
  static int calls = 0;
  calls = 0;
  TestModule module("LONGDLG.DLL", {Export(longStart.c_str(), +[](SDKDriverBaseC*, HWND) -> int32_t { return ++calls; })},
                    resources);
  DialogDriverC driver(module.Handle());
  ModalScript script;
  script.Command(IDOK);
  EXPECT_EQ(driver.SDKRunDialog(nullptr, kLongDialog.c_str(), 0), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(PushDialogsTest, APushPropertiesButtonOpensItsSheet) {
  std::string caption;
  ModalScript script;
  script.Then([&](HWND outer) {
    EXPECT_EQ(Text(GetDlgItem(outer, 104)), "&Sheet...");
    PostMessage(GetDlgItem(outer, 104), WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
  });
  script.Then([&](HWND sheet) {
    caption = Text(sheet);
    // This message is answered by a property sheet, so a result other than 0 shows that the button
    // opened a sheet and not a plain dialog.
    EXPECT_NE(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0), 0);
  });
  // The first OK closes the sheet, the second closes OUTER.
  script.Command(IDOK).Command(IDOK);
  EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "OUTER", 0), 0);
  EXPECT_EQ(caption, "Properties for ");  // the default format; this driver names no scanner
}

}  // namespace
