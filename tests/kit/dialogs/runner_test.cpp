// The dialog runners: modal runs accepted, cancelled and failed with the tag values saved and put
// back, the handlers found by name, the model's templates, nesting, the control classes, and the
// modeless dialog with its host record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/msgbox.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "runtime/hostobjects.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::platform::Export;
using km::platform::ui::ModalScript;

// SETDIALOG and SETDIALOG_150 differ in their captions, and that is how a test sees which of the
// two was opened. The caption of EXTENDEDDIALOG is the name of the "Brightness" tag on purpose,
// because the modeless test expects it to be replaced by the tag's value.
constexpr char kRunnerTemplates[] = R"(
dialog SETDIALOG 0 0 160 60
  caption "Common settings"
  font 8 "MS Sans Serif"
  ltext "Brightness" 100 8 8 100 10
  defpushbutton "OK" 1 20 40 50 14
  pushbutton "Cancel" 2 90 40 50 14
end
dialog SETDIALOG_150 0 0 160 60
  caption "Model settings"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 20 40 50 14
  pushbutton "Cancel" 2 90 40 50 14
end
dialog ABOUTDIALOG 0 0 120 50
  caption "About"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 35 30 50 14
end
dialog EXTENDEDDIALOG 0 0 160 60
  caption "Brightness"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 20 40 50 14
  pushbutton "Cancel" 2 90 40 50 14
  pushbutton "Apply" 3 20 20 50 14
end
)";

// What the exported handlers saw.
struct Call {
  // The export name the handler was instantiated for, so a decorated and a plain handler of the
  // same dialog stay distinguishable.
  std::string what;
  SDKDriverBaseC* driver;
  // The dialog window for start and exit handlers; null for the exit-cancel handler of a modal
  // run.
  HWND window;
};
// The exported handlers are plain functions with no context argument, so they can only report
// through globals. The fixture clears them before each test, and tests that loop over cases clear
// the list again for every case.
std::vector<Call> g_calls;
// What an exit handler answers: 0 lets OK close the dialog, ZON_ERR_CANCEL keeps it open.
int32_t g_exitAnswer = 0;
// What the OnCancel check answers: 0 lets Cancel go on, 1 keeps the dialog open.
int32_t g_onCancelAnswer = 0;

// One function per name: a template argument of this type has to point to a named static array, as
// a string literal is not allowed there. Each instantiation can therefore be compared by address,
// which the handler lookup test does.
template <const char* What>
int32_t Record(SDKDriverBaseC* driver, HWND window) {
  g_calls.push_back({What, driver, window});
  // The two patterns pick out exit handlers without catching exit-cancel ones. "_SETDIALOG_exit@8"
  // contains "_exit@", but "_SETDIALOG_exitcancel@8" contains neither "_exit@" nor ends in
  // "_exit", so it falls through and answers 0.
  if (std::string(What).find("_exit@") != std::string::npos || std::string(What).ends_with("_exit"))
    return g_exitAnswer;
  // The search is case-sensitive: "SETDIALOG_OnCancel" matches, while the lower-case "exitcancel"
  // names do not.
  if (std::string(What).find("OnCancel") != std::string::npos) return g_onCancelAnswer;
  return 0;
}

constexpr char kPlainStart[] = "SETDIALOG_start";
// The stdcall decoration: a leading underscore, then "@" and the bytes of arguments, here 8 for
// two 4-byte arguments.
constexpr char kDecoratedStart[] = "_SETDIALOG_start@8";
constexpr char kDecoratedExit[] = "_SETDIALOG_exit@8";
constexpr char kPlainOnCancel[] = "SETDIALOG_OnCancel";
constexpr char kExitCancel[] = "_SETDIALOG_exitcancel@8";
constexpr char kModelExitCancel[] = "_SETDIALOG_150_exitcancel@8";
constexpr char kExtStart[] = "EXTENDEDDIALOG_start";
constexpr char kExtExitCancel[] = "EXTENDEDDIALOG_exitcancel";

// Drops the driver and window, so that a whole sequence of calls can be compared with a list of
// names, order and number included.
std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const Call& c : g_calls) names.push_back(c.what);
  return names;
}


class RunnerTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::TempRootTest::SetUp();
    // These globals outlive a test, so the answers and calls left by the one before must go before
    // any dialog is run.
    g_calls.clear();
    g_exitAnswer = 0;
    g_onCancelAnswer = 0;
    km::platform::ClearMessageBoxJournal();
    km::platform::ui::ResetInput();
    // A modal run does not return until its dialog ends. With this handler, a dialog that the
    // script leaves waiting is reported as a test failure.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  void TearDown() override {
    // The handler is global too; it is taken off here so that it does not stay in force for tests
    // outside this fixture.
    km::platform::ui::SetModalStallHandler(nullptr);
    km::test::TempRootTest::TearDown();
  }
};

// Every module of these tests exports the handlers it names.
std::vector<km::platform::ExportEntry> SettingsHandlers() {
  // Start and exit are exported only in the decorated form and OnCancel only in the plain one, so
  // runs with this list go through both ways of finding a handler. The model 150 entry is there
  // for exit-cancel alone.
  return {Export(kDecoratedStart, &Record<kDecoratedStart>), Export(kDecoratedExit, &Record<kDecoratedExit>),
          Export(kPlainOnCancel, &Record<kPlainOnCancel>), Export(kExitCancel, &Record<kExitCancel>),
          Export(kModelExitCancel, &Record<kModelExitCancel>)};
}

// The script has to be filled before SDKRunDialog is called, since that call returns only when the
// dialog is over. Everything that holds just while the dialog is open is therefore checked inside
// a script step.
TEST_F(RunnerTest, AnAcceptedDialogKeepsTheValuesTheControlsSet) {
  TestModule module("DLGA.DLL", SettingsHandlers(), kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  LongTag brightness(driver, 0x502, "Brightness", 5);
  HWND seen = nullptr;
  ModalScript script;
  script.Then([&](HWND dlg) {
    seen = dlg;
    EXPECT_EQ(driver.m_hwndDialog, dlg);
    EXPECT_EQ(driver.m_nDialogCount, 1);
    EXPECT_NE(driver.m_pControlClasses, nullptr);
    EXPECT_EQ(SDKGetDialogDriver(), &driver);
    brightness.value = 9;  // what a control bound to the tag does
  });
  script.Command(IDOK);

  // The flag asks for a special result on cancel only, so an accepted run still answers 0.
  EXPECT_EQ(driver.SDKRunDialog(nullptr, "SETDIALOG", SDK_DLG_CANCEL_RESULT), 0);
  EXPECT_EQ(brightness.value, 9);
  EXPECT_TRUE(brightness.saved.empty());  // the saved copy was dropped
  EXPECT_EQ(driver.m_nDialogCount, 0);
  EXPECT_EQ(driver.m_pControlClasses, nullptr);
  EXPECT_EQ(driver.m_hwndDialog, nullptr);
  // Unlike the window and the control classes, the flags of the run stay in the driver after it
  // ends.
  EXPECT_EQ(driver.m_dwDialogFlags, SDK_DLG_CANCEL_RESULT);
  // The decorated handlers were found; start and exit got the driver and the dialog window.
  ASSERT_EQ(CallNames(), (std::vector<std::string>{kDecoratedStart, kDecoratedExit}));
  EXPECT_EQ(g_calls[0].driver, &driver);
  EXPECT_EQ(g_calls[0].window, seen);
  EXPECT_EQ(g_calls[1].window, seen);
}

// One way of cancelling. The tag starts at 5 and is set to 9 while the dialog is open, so
// valueAfter is 5 when the value was put back and 9 when it was kept.
struct CancelCase {
  const char* label;
  uint32_t flags;
  int32_t result;
  int32_t valueAfter;
};

TEST_F(RunnerTest, ACancelledDialogPutsTheValuesBackAndAnswersAsTheFlagsAsk) {
  // Result and values are governed by separate flags. With flags 0 a cancel answers 0, the same as
  // an accepted run, so a caller that must tell them apart has to pass SDK_DLG_CANCEL_RESULT.
  // SDK_DLG_KEEP_VALUES leaves the 9 in place.
  const CancelCase cases[] = {
      {"flags 0", 0, 0, 5},
      {"cancel result", SDK_DLG_CANCEL_RESULT, ZON_ERR_CANCEL, 5},
      {"values kept", SDK_DLG_KEEP_VALUES | SDK_DLG_CANCEL_RESULT, ZON_ERR_CANCEL, 9},
  };
  TestModule module("DLGB.DLL", SettingsHandlers(), kRunnerTemplates);
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.label);
    g_calls.clear();
    // A new driver and tag for every case, because the case that keeps its values would otherwise
    // leave 9 behind.
    DialogDriverC driver(module.Handle());
    LongTag brightness(driver, 0x502, "Brightness", 5);
    ModalScript script;
    script.Then([&](HWND) { brightness.value = 9; }).Command(IDCANCEL);
    EXPECT_EQ(driver.SDKRunDialog(nullptr, "SETDIALOG", c.flags), c.result);
    EXPECT_EQ(brightness.value, c.valueAfter);
    // The saved copy goes in all three cases, also when the value is kept and the copy was not
    // used.
    EXPECT_TRUE(brightness.saved.empty());
    // The exit-cancel handler of the common template that was shown (no model template for -1).
    EXPECT_EQ(CallNames(), (std::vector<std::string>{kDecoratedStart, kPlainOnCancel, kExitCancel}));
    // The exit-cancel handler is called with a null window, so it must not rely on the dialog's
    // controls.
    EXPECT_EQ(g_calls.back().window, nullptr);
  }
}

TEST_F(RunnerTest, HandlersCanKeepTheDialogOpen) {
  TestModule module("DLGC.DLL", SettingsHandlers(), kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  LongTag brightness(driver, 0x502, "Brightness", 5);
  // Three attempts to close one dialog: OK is refused by the exit handler, Cancel by OnCancel
  // answering 1, and the last OK goes through because both answers are 0 again. The answers are
  // changed in steps between the commands, as the test itself is blocked in SDKRunDialog.
  ModalScript script;
  // The exit handler refuses the first OK, the cancel check the first Cancel.
  script.Then([](HWND) { g_exitAnswer = ZON_ERR_CANCEL; })
      .Command(IDOK)
      .Then([](HWND dlg) {
        EXPECT_TRUE(IsWindow(dlg));
        g_exitAnswer = 0;
        g_onCancelAnswer = 1;
      })
      .Command(IDCANCEL)
      .Then([](HWND dlg) {
        EXPECT_TRUE(IsWindow(dlg));
        g_onCancelAnswer = 0;
      })
      .Command(IDOK);
  EXPECT_EQ(driver.SDKRunDialog(nullptr, "SETDIALOG", 0), 0);
  // Start appears once, since a refusal keeps the same dialog instead of opening it again. The
  // exit-cancel handler is absent because the refused cancel stopped before reaching it and the
  // run finally ended with OK.
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{kDecoratedStart, kDecoratedExit, kPlainOnCancel, kDecoratedExit}));
}

TEST_F(RunnerTest, ThePlainHandlerIsPreferredToTheDecoratedOne) {
  TestModule both("DLGD.DLL",
                  {Export(kDecoratedStart, &Record<kDecoratedStart>), Export(kPlainStart, &Record<kPlainStart>)},
                  kRunnerTemplates);
  // The decorated handler is listed first in the module, so the plain one is not found merely by
  // its place in the list.
  EXPECT_EQ(SDKFindDialogHandler(both.Handle(), "SETDIALOG", "start"), &Record<kPlainStart>);
  // Start handlers alone are exported, so asking for the exit handler gives null and not some
  // other handler of the dialog.
  EXPECT_EQ(SDKFindDialogHandler(both.Handle(), "SETDIALOG", "exit"), nullptr);
  TestModule decoratedOnly("DLGE.DLL", {Export(kDecoratedStart, &Record<kDecoratedStart>)}, kRunnerTemplates);
  EXPECT_EQ(SDKFindDialogHandler(decoratedOnly.Handle(), "SETDIALOG", "start"), &Record<kDecoratedStart>);
  // An empty dialog name finds nothing, even in a module that exports handlers.
  EXPECT_EQ(SDKFindDialogHandler(decoratedOnly.Handle(), "", "start"), nullptr);

  DialogDriverC driver(both.Handle());
  ModalScript script;
  script.Command(IDOK);
  EXPECT_EQ(driver.SDKRunDialog(nullptr, "SETDIALOG", 0), 0);
  // With both forms exported, the run calls just the plain one; the decorated one is not called in
  // addition.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{kPlainStart}));
}

TEST_F(RunnerTest, TheModelTemplateComesFirstAndNamesTheExitCancelHandler) {
  TestModule module("DLGF.DLL", SettingsHandlers(), kRunnerTemplates);
  // Model 150 has a template of its own, SETDIALOG_150. For 151 there is none, so SETDIALOG is
  // shown. The exit-cancel handler follows the template that was really opened, not the model
  // number: 150 gives "_SETDIALOG_150_exitcancel@8", 151 gives "_SETDIALOG_exitcancel@8".
  struct {
    int32_t model;
    const char* caption;
    const char* exitCancel;
  } cases[] = {{150, "Model settings", kModelExitCancel}, {151, "Common settings", kExitCancel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    g_calls.clear();
    DialogDriverC driver(module.Handle());
    driver.m_nModel = c.model;
    std::string caption;
    ModalScript script;
    // The caption has to be copied while the dialog is open, as its window is gone once the run
    // returns.
    script.Then([&](HWND dlg) {
      char text[64] = "";
      GetWindowText(dlg, text, sizeof(text));
      caption = text;
    });
    script.Command(IDCANCEL);
    EXPECT_EQ(driver.SDKRunDialog(nullptr, "SETDIALOG", 0), 0);
    EXPECT_EQ(caption, c.caption);
    // Only the last call is compared, because a cancelled run ends with its exit-cancel handler.
    EXPECT_EQ(g_calls.back().what, c.exitCancel);
  }
}

TEST_F(RunnerTest, AMissingTemplateFailsWithTheDialogErrorBoxAndPutsTheValuesBack) {
  TestModule module("DLGG.DLL", {}, kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  LongTag brightness(driver, 0x502, "Brightness", 5);
  // A template that can't be found gives -1 even though the flags ask for the cancel result, so a
  // failure can be told from a cancel.
  EXPECT_EQ(driver.SDKRunDialog(nullptr, "NODIALOG", SDK_DLG_CANCEL_RESULT), -1);
  EXPECT_TRUE(brightness.saved.empty());
  // The journal was emptied in SetUp, so the single entry is the box this run put up.
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Dialog Error");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(driver.m_nDialogCount, 0);
}

// Both names open the same template, as template names are matched without regard to case. The key
// check compares the name exactly, so "aboutdialog" runs normally but does not switch on the tag
// info.
TEST_F(RunnerTest, ShiftAndControlHeldOverTheAboutDialogShowTheTagInfo) {
  TestModule module("DLGH.DLL", {}, kRunnerTemplates);
  const struct {
    const char* name;
    bool shown;
  } cases[] = {{"ABOUTDIALOG", true}, {"aboutdialog", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DialogDriverC driver(module.Handle());
    km::platform::ui::SetKeyDown(VK_SHIFT, true);
    km::platform::ui::SetKeyDown(VK_CONTROL, true);
    ModalScript script;
    script.Command(IDOK);
    EXPECT_EQ(driver.SDKRunDialog(nullptr, c.name, 0), 0);
    EXPECT_EQ(driver.m_bShowTagInfo, c.shown);
    // Lets go of both keys, so that the next case starts from a clean key state and presses them
    // afresh.
    km::platform::ui::ResetInput();
  }
  // Keys that are down but were not pressed since the last look do not count.
  DialogDriverC driver(module.Handle());
  km::platform::ui::SetKeyDown(VK_SHIFT, true);
  km::platform::ui::SetKeyDown(VK_CONTROL, true);
  // Reading a key clears its "pressed since the last call" bit and leaves the "is down" bit set.
  // Control still counts as freshly pressed, but the tag info needs both keys, so this one read of
  // Shift is enough to prevent it.
  GetAsyncKeyState(VK_SHIFT);
  ModalScript script;
  script.Command(IDOK);
  driver.SDKRunDialog(nullptr, "ABOUTDIALOG", 0);
  EXPECT_FALSE(driver.m_bShowTagInfo);
}

// The inner run uses the same driver, so it overwrites the window, the count and the control
// classes of the outer dialog and has to restore them when it ends. The outer dialog is still open
// at that moment and goes on using them.
TEST_F(RunnerTest, ADialogOpenedFromADialogLeavesTheOuterOneAsItWas) {
  TestModule module("DLGI.DLL", {}, kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  HWND outer = nullptr;
  ModalScript script;
  script.Then([&](HWND dlg) {
    outer = dlg;
    // The nested run blocks inside this step, so it needs a script of its own; the outer script's
    // OK is then left for the outer dialog.
    ModalScript inner;
    inner.Command(IDOK);
    EXPECT_EQ(driver.SDKRunDialog(dlg, "ABOUTDIALOG", 0), 0);
    EXPECT_EQ(driver.m_hwndDialog, outer);
    EXPECT_NE(driver.m_pControlClasses, nullptr);
    EXPECT_EQ(driver.m_nDialogCount, 1);
  });
  script.Command(IDOK);
  EXPECT_EQ(driver.SDKRunDialog(nullptr, "SETDIALOG", 0), 0);
  EXPECT_EQ(driver.m_pControlClasses, nullptr);
}

// ---- control classes ----

std::vector<std::string> g_classes;
// The number of the class whose registration fails; -1 equals no N, so every registration
// succeeds.
int g_failAt = -1;
// The throw comes before the entry is written, so a class that failed leaves no "+" in the list.
// The exception must be of type int32_t, because a handler for int32_t catches no other integer
// type.
template <int N>
void RegisterN() {
  if (N == g_failAt) throw ZON_ERR_NOMEM;
  g_classes.push_back("+" + std::to_string(N));
}
template <int N>
void UnregisterN() {
  g_classes.push_back("-" + std::to_string(N));
}

TEST(ControlClasses, RegisterInOrderUnregisterInReverseAndUndoAFailedRegistration) {
  // Each class writes "+N" and "-N", so one list shows both the order and the pairing of the
  // calls.
  const SDKControlClassEntry table[] = {{"SDKCheckBoxC", &RegisterN<0>, &UnregisterN<0>},
                                        {"SDKComboBoxC", &RegisterN<1>, &UnregisterN<1>},
                                        {"SDKEditC", &RegisterN<2>, &UnregisterN<2>}};
  g_classes.clear();
  g_failAt = -1;
  { SDKControlClassesC classes(table); }
  EXPECT_EQ(g_classes, (std::vector<std::string>{"+0", "+1", "+2", "-2", "-1", "-0"}));

  g_classes.clear();
  g_failAt = 2;
  // When a constructor throws, the destructor of that object does not run, so the "-1" and "-0"
  // expected below must come from the construction itself. Class 2 never got registered and must
  // not appear as "-2".
  EXPECT_THROW(SDKControlClassesC classes(table), int32_t);
  EXPECT_EQ(g_classes, (std::vector<std::string>{"+0", "+1", "-1", "-0"}));
}

// The order of the kit's classes decides which a failed registration undoes.
TEST(ControlClasses, TheKitsClassesInTheirOrderOfRegistration) {
  // The whole list is compared, so a class that is added, removed or moved fails the test and the
  // expected order has to be changed deliberately.
  std::vector<std::string> names;
  for (const SDKControlClassEntry& entry : SDKKitControlClasses()) names.push_back(entry.pszName);
  const std::vector<std::string> expected = {
      "SDKCheckBox",   "SDKComboBox",  "SDKEdit",        "SDKHScroll",       "SDKPreview",        "SDKUpdate",
      "SDKPushButton", "SDKPushDlg",   "SDKPushProperties", "SDKPushFunc",    "SDKRadio",          "SDKStatic",
      "SDKVScroll",    "SDKTimer",     "SDKPreviewButton", "SDKIcon",         "SDKAnimate",        "SDKHSlider",
      "SDKListBox",    "SDKHotLink",   "SDKCheckList",   "SDKOwnerDraw",     "SDKImageList",      "SDKDialogPanel",
      "SDKStaticPushFunc", "SDKCustomColor"};
  EXPECT_EQ(names, expected);
}

// ---- modeless ----

int32_t g_okAnswer = 0;
int32_t g_cancelAnswer = 0;
// Counts OK and cancel callbacks together; a test that needs to know which one came has to look at
// its effect.
int g_hostCallbacks = 0;
// The host's side of OK: 0 accepts and lets the dialog be destroyed, anything the test sets to
// refuse leaves the window open.
int32_t HostOk(SDKModelessHostRecord*) {
  ++g_hostCallbacks;
  return g_okAnswer;
}
int32_t HostCancel(SDKModelessHostRecord*) {
  ++g_hostCallbacks;
  return g_cancelAnswer;
}

// Adds the host's side to the runner tests: a record that carries the callbacks and receives the
// dialog's window. A modeless run returns while the dialog is open, so these tests need no script
// and drive the window by sending it messages.
class ModelessTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_okAnswer = g_cancelAnswer = 0;
    g_hostCallbacks = 0;
    // The record holds 32-bit handles and not function pointers, so the callbacks are registered
    // first and their handles stored.
    m_ok = km::runtime::RegisterHostFunction(&HostOk, km::runtime::HostObjectKind::DialogCallback);
    m_cancel = km::runtime::RegisterHostFunction(&HostCancel, km::runtime::HostObjectKind::DialogCallback);
    // Filled by position: the window, a zero, the flags, then the OK and cancel callbacks. The
    // flags 0x1000 turn up again in the driver's dialog flags.
    m_record = {nullptr, 0, 0x1000, m_ok, m_cancel};
  }
  void TearDown() override {
    // Registrations are global, so they are removed for each test; otherwise every test would add
    // two more.
    km::runtime::UnregisterHostObject(m_ok);
    km::runtime::UnregisterHostObject(m_cancel);
    RunnerTest::TearDown();
  }
  uint32_t m_ok = 0, m_cancel = 0;
  SDKModelessHostRecord m_record{};
};

std::vector<km::platform::ExportEntry> ExtendedHandlers() {
  return {Export(kExtStart, &Record<kExtStart>), Export(kExtExitCancel, &Record<kExtExitCancel>)};
}

TEST_F(ModelessTest, ADialogWhoseCancelIsRefusedStaysOpenWithTheValuesPutBack) {
  TestModule module("DLGJ.DLL", ExtendedHandlers(), kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  LongTag brightness(driver, 0x502, "Brightness", 5);
  LongTag window(driver, 0x69A, "Window", 2);
  // The window tag is known to the driver by this pointer as well, and its saved copy must be
  // dropped like that of any other tag.
  driver.m_pTagWindow = &window;

  EXPECT_EQ(driver.SDKRunModelessDialog(nullptr, "EXTENDEDDIALOG", &m_record, 0), 0);
  HWND dlg = m_record.hwndDialog;
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(IsWindowVisible(dlg));
  // The call passed 0 as flags; the 0x1000 comes from the host's record.
  EXPECT_EQ(driver.m_dwDialogFlags, 0x1000u);
  EXPECT_EQ(driver.m_hwndDialog, dlg);
  EXPECT_NE(driver.m_pModelessContext, nullptr);
  EXPECT_EQ(driver.m_nDialogCount, 1);
  // The caption names a tag: the dialog shows its value.
  char caption[64] = "";
  GetWindowText(dlg, caption, sizeof(caption));
  EXPECT_STREQ(caption, "value 5");
  EXPECT_EQ(CallNames(), (std::vector<std::string>{kExtStart}));

  brightness.value = 9;
  // The cancel is carried out up to the closing of the window: 9 goes back to 5, the saved copies
  // are dropped, the context is cleared and the exit-cancel handler is called. The host's refusal
  // only keeps the window, it does not bring the saved state back.
  g_cancelAnswer = ZON_ERR_CANCEL;
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(IsWindow(dlg));
  EXPECT_EQ(brightness.value, 5);
  EXPECT_TRUE(brightness.saved.empty());
  EXPECT_TRUE(window.saved.empty());
  EXPECT_EQ(driver.m_pModelessContext, nullptr);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{kExtStart, kExtExitCancel}));

  // A later cancel that the host accepts destroys the dialog; nothing is put back twice.
  g_cancelAnswer = 0;
  SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_EQ(m_record.hwndDialog, nullptr);
  EXPECT_EQ(driver.m_nDialogCount, 0);
  EXPECT_EQ(driver.m_pControlClasses, nullptr);
  EXPECT_EQ(driver.m_hwndDialog, nullptr);
  // The host was asked on both cancels, although the dialog's run had already ended with the
  // first.
  EXPECT_EQ(g_hostCallbacks, 2);
}

TEST_F(ModelessTest, AnOkRefusedByTheHostKeepsTheValuesAndTheWindow) {
  TestModule module("DLGK.DLL", ExtendedHandlers(), kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  LongTag brightness(driver, 0x502, "Brightness", 5);
  ASSERT_EQ(driver.SDKRunModelessDialog(nullptr, "EXTENDEDDIALOG", &m_record, 0), 0);
  HWND dlg = m_record.hwndDialog;
  ASSERT_TRUE(dlg);
  brightness.value = 9;
  // With OK the refusal also keeps just the window: the value stays 9 and its saved copy is gone,
  // so a later cancel would have nothing to put back.
  g_okAnswer = -1;
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(brightness.value, 9);
  EXPECT_TRUE(brightness.saved.empty());
  EXPECT_EQ(driver.m_pModelessContext, nullptr);
  // In a modeless dialog the exit-cancel handler is called on OK too.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{kExtStart, kExtExitCancel}));
  EXPECT_TRUE(IsWindow(dlg));
  // The host closes it: its end was handled already.
  DestroyWindow(dlg);
  // Still the start and one exit-cancel call: destroying the window does not announce the end a
  // second time.
  EXPECT_EQ(CallNames().size(), 2u);
}

TEST_F(ModelessTest, DestroyedByTheHostTheDialogKeepsTheValuesAndEndsOnce) {
  TestModule module("DLGL.DLL", ExtendedHandlers(), kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  LongTag brightness(driver, 0x502, "Brightness", 5);
  // Without a record there are no host callbacks and nowhere to return the window, so it is taken
  // from the driver.
  ASSERT_EQ(driver.SDKRunModelessDialog(nullptr, "EXTENDEDDIALOG", nullptr, 0), 0);
  HWND dlg = driver.m_hwndDialog;
  ASSERT_TRUE(dlg);
  brightness.value = 9;
  // No OK or Cancel is sent. Losing the window counts as an end that keeps the values, so the 9
  // stays, and the exit-cancel handler is still called once.
  DestroyWindow(dlg);
  EXPECT_EQ(brightness.value, 9);
  EXPECT_TRUE(brightness.saved.empty());
  EXPECT_EQ(driver.m_pModelessContext, nullptr);
  EXPECT_EQ(CallNames(), (std::vector<std::string>{kExtStart, kExtExitCancel}));
  driver.m_nDialogCount = 0;
}

int g_longStarts = 0;
// Only counts, because Record needs its name at compile time and the names here are built at run
// time.
int32_t CountLongStart(SDKDriverBaseC*, HWND) {
  ++g_longStarts;
  return 0;
}

// The modeless dialog's start handler is looked for only under a name that fits 100 characters
// with its decoration and terminator: a dialog name of 90 characters has one, of 91 none.
TEST_F(ModelessTest, AStartHandlerIsLookedForOnlyUnderANameThatFits) {
  // For 90 characters the name is 1 + 90 + 8 = 99 characters, 100 with the terminator, which just
  // fits. With 91 it needs 101.
  const std::string fits(90, 'W'), tooLong(91, 'W');
  const std::string fitsStart = "_" + fits + "_start@8", tooLongStart = "_" + tooLong + "_start@8";
  std::string templates;
  for (const std::string& name : {fits, tooLong})
    templates += "dialog " + name + " 0 0 120 40\n  caption \"x\"\n  font 8 \"MS Sans Serif\"\n  pushbutton \"Cancel\" 2 20 20 50 14\nend\n";
  // Both start handlers are exported, so a count of 0 for the long name comes from the lookup and
  // not from a missing export.
  TestModule module("DLGN.DLL", {Export(fitsStart.c_str(), &CountLongStart), Export(tooLongStart.c_str(), &CountLongStart)},
                    templates);
  DialogDriverC driver(module.Handle());
  for (const auto& [name, starts] : {std::pair{fits, 1}, std::pair{tooLong, 0}}) {
    SCOPED_TRACE(name.size());
    g_longStarts = 0;
    ASSERT_EQ(driver.SDKRunModelessDialog(nullptr, name.c_str(), &m_record, 0), 0);
    ASSERT_TRUE(m_record.hwndDialog);
    EXPECT_EQ(g_longStarts, starts);
    // The host's answer is 0 here, so the cancel is accepted and the record is free again for the
    // next name.
    SendMessage(m_record.hwndDialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(m_record.hwndDialog, nullptr);
  }
}

TEST_F(ModelessTest, AMissingTemplateLeavesTheRecordWithoutAWindow) {
  TestModule module("DLGM.DLL", {}, kRunnerTemplates);
  DialogDriverC driver(module.Handle());
  // A made-up value that is never used as a window; it shows that the run clears the field instead
  // of leaving an old handle in it.
  m_record.hwndDialog = reinterpret_cast<HWND>(0x1234);
  // Unlike the modal run, which answers -1, this one answers 0 for a missing template. The null
  // window in the record is what tells the host that nothing was opened.
  EXPECT_EQ(driver.SDKRunModelessDialog(nullptr, "NODIALOG", &m_record, 0), 0);
  EXPECT_EQ(m_record.hwndDialog, nullptr);
}

}  // namespace
