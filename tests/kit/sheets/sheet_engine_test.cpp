// The property-sheet engine: pages from the module's templates (the variant first), the
// handlers called by name at their moments, the caption, OK and Cancel with the tag values, the
// Default and Copy buttons, the page a sheet opens on, modeless sheets and the host's request.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../support/TraceCapture.h"
#include "SheetTestDriver.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/help.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "runtime/hostobjects.h"
#include "runtime/localisation.h"
#include "testhost/TestHost.h"

namespace {

using namespace sheettest;
using km::platform::ui::ModalScript;

// PAGEB_2 is the form of PAGEB for model 2, and PAGEC carries a topic after the comma in its
// caption. The label in PAGEA is its only control, which lets the localisation test read it as the
// first child.
constexpr char kPages[] = R"(
dialog PAGEA 0 0 180 80
  caption "First"
  font 8 "MS Sans Serif"
  ltext "Resolution" 100 8 8 80 10
end
dialog PAGEB 0 0 180 80
  caption "Second"
  font 8 "MS Sans Serif"
end
dialog PAGEB_2 0 0 180 80
  caption "Second of the variant"
  font 8 "MS Sans Serif"
end
dialog PAGEC 0 0 180 80
  caption "Area,TAB_AREA_TOPIC"
  font 8 "MS Sans Serif"
end
)";

// Plain names and names of the form _NAME@8 are mixed so that the lookup has to find both. PAGEB
// has no killactive handler, and PAGEB_2 has neither activate nor killactive, so those moments
// leave no entry in Calls.
const std::vector<std::string> kHandlers = {
    "PAGEA_start",     "_PAGEA_exit@8",     "PAGEA_activate",     "PAGEA_killactive", "PAGEA_exitcancel",
    "PAGEB_start",     "PAGEB_exit",        "PAGEB_activate",     "PAGEB_exitcancel", "_PAGEB_2_start@8",
    "PAGEB_2_exit",    "PAGEC_start",       "PAGEC_activate",     "PAGEC_exit",       "OnSDKDialogOpen",
    "_OnSDKDialogClose@8", "OnSDKDialogCancel",
};

int32_t CurrentTab(HWND sheet) {
  return static_cast<int32_t>(
      SendMessage(reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0)), TCM_GETCURSEL, 0, 0));
}

// Collects direct children only, in sibling order starting from the first child.
std::vector<std::string> ChildTexts(HWND parent) {
  std::vector<std::string> texts;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) texts.push_back(TextOf(c));
  return texts;
}

class SheetEngineTest : public SheetTest {
 protected:
  // The module is declared before the driver and the settings, so it is registered first and
  // unregistered last; the driver's module handle is valid for as long as the driver lives.
  SheetEngineTest()
      : m_module("ENGINE.DLL", kHandlers, kPages),
        m_brightness(m_driver, "Brightness", 0x502, 4),
        m_scanner(m_driver, "ScannerID", TAG_SCANNERID, 2),
        m_connection(m_driver, "Config_1", 0x600, 2) {
    // Runs after the three settings have registered themselves with the driver, so that it covers
    // them all.
    m_driver.FixUpTagIDs();
    m_brightness.value = 5;
    m_brightness.defaultValue = 100;
    m_scanner.text = "KM-310";
    // The connection setting is entered in the standard table by hand; its text decides which
    // device name the caption shows.
    m_driver.m_pStdTags[StdTagConfig_1] = &m_connection;
  }

  // Shows one sheet from start to end. The steps and the closing button are queued before
  // RunPropertySheet, because that call comes back only when the sheet has closed. The steps run
  // in the open sheet, so what they capture by reference can be checked after Run returns.
  int32_t Run(const char* pages, uint32_t flags, std::function<void(HWND)> steps, int button = IDOK,
              const char* caption = "Properties for %s") {
    ModalScript script;
    script.Then(std::move(steps)).Command(button);
    return m_driver.RunPropertySheet(nullptr, caption, pages, flags, 0, nullptr);
  }

  SheetModule m_module;
  SheetDriverC m_driver;
  Setting m_brightness;
  Setting m_scanner;
  Setting m_connection;
};

TEST_F(SheetEngineTest, PagesComeFromTheListAndTheVariantTemplateFirst) {
  struct Case {
    const char* pages;
    int32_t model;
    std::vector<std::string> tabs;
    size_t boxes;
  };
  // Each row gives the page list, the model, the expected tab titles and the number of message
  // boxes. With model 2, PAGEB becomes PAGEB_2, while PAGEA, which has no such variant, keeps its
  // own template. A missing template costs one box, and the pages around it still appear.
  const Case cases[] = {
      {"PAGEA|PAGEB", -1, {"First", "Second"}, 0},
      {"PAGEA||PAGEB", -1, {"First"}, 0},  // counting stops at the first empty name
      {"PAGEA|PAGEB", 2, {"First", "Second of the variant"}, 0},
      {"PAGEA|NOPAGE|PAGEC", -1, {"First", "Area"}, 1},  // a title before the comma
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    // The journal adds up over sheets, so it is emptied for each case to make the box count exact.
    km::platform::ClearMessageBoxJournal();
    m_driver.m_nModel = c.model;
    std::vector<std::string> tabs;
    EXPECT_EQ(Run(c.pages, 0,
                  [&](HWND sheet) {
                    const int count = static_cast<int>(SendMessage(
                        reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0)), TCM_GETITEMCOUNT, 0, 0));
                    for (int i = 0; i < count; ++i) tabs.push_back(TabText(sheet, i));
                  }),
              0);
    EXPECT_EQ(tabs, c.tabs);
    const auto boxes = km::platform::MessageBoxJournal();
    // Fatal on a mismatch, because the checks below read the first box.
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(boxes[0].text, "Dialog resource not found, crash likely to follow.");
      EXPECT_EQ(boxes[0].caption, "VNKIT Error");
    }
  }
}

TEST_F(SheetEngineTest, HandlersAreCalledByTheirPagesTemplateNamesAtTheirMoments) {
  // Selects the variant template for PAGEB, so its handlers are looked up under PAGEB_2 as well.
  m_driver.m_nModel = 2;
  kittest::TraceCaptureC trace;
  EXPECT_EQ(Run("PAGEA|PAGEB", 0,
                [&](HWND sheet) {
                  // A page is made when it is first shown.
                  SendMessage(sheet, PSM_SETCURSEL, 1, 0);
                  // Going back activates PAGEA again but does not start it a second time.
                  SendMessage(sheet, PSM_SETCURSEL, 0, 0);
                }),
            0);
  // The order is part of what is tested. PAGEA gets activate and killactive on each visit but
  // start only once; PAGEB_2 shows just start and exit, as it exports nothing else that fits. The
  // two exit handlers are called without a window, hence the missing suffix, while the sheet's
  // open and close handlers do get one.
  const std::vector<std::string> expected{
      "OnSDKDialogOpen(window)", "PAGEA_start(window)",  "PAGEA_activate(window)", "PAGEA_killactive(window)",
      "_PAGEB_2_start@8(window)", "PAGEA_activate(window)",  // the variant page's handlers
      "_PAGEA_exit@8",           "PAGEB_2_exit",         "_OnSDKDialogClose@8(window)",
      "PAGEA_killactive(window)"};  // the page shown lets go before the pages apply
  EXPECT_EQ(Calls(), expected);
  // Each call is traced with the name its handler was found under.
  std::vector<std::string> traced;
  // Only handler calls are picked from the trace. The name starts after the 8 characters of
  // "Calling " and ends at the next space, so "Calling PAGEA_start when ..." gives PAGEA_start.
  for (const std::string& line : trace.Take())
    if (line.rfind("Calling ", 0) == 0 && line.find(" when m_bDriverStarted is false") != std::string::npos)
      traced.push_back(line.substr(8, line.find(' ', 8) - 8));
  EXPECT_EQ(traced, (std::vector<std::string>{"OnSDKDialogOpen", "PAGEA_start", "PAGEA_activate", "PAGEA_killactive",
                                              "_PAGEB_2_start@8", "PAGEA_activate", "_PAGEA_exit@8", "PAGEB_2_exit",
                                              "_OnSDKDialogClose@8", "PAGEA_killactive"}));
}

TEST_F(SheetEngineTest, TheCaptionNamesTheScanner) {
  struct Case {
    const char* format;
    const char* connection;
    std::string caption;
  };
  // Both %s and %1 take the device name. An empty connection text gives the scanner's text, the
  // text "No Devices Found" gives the scanner's text with a simulated mark, and another connection
  // text replaces it. A %d is not a mark and stays as written.
  const Case cases[] = {
      {"Properties for %s", "", "Properties for KM-310"},
      {"Properties for %1", "No Devices Found", "Properties for KM-310 <Simulated>"},
      {"Properties for %1", "KM-310 on USB", "Properties for KM-310 on USB"},
      {"Settings (%d)", "", "Settings (%d)"},
      {"No mark", "", "No mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    m_connection.text = c.connection;
    std::string caption;
    EXPECT_EQ(Run("PAGEA", 0, [&](HWND sheet) { caption = TextOf(sheet); }, IDOK, c.format), 0);
    EXPECT_EQ(caption, c.caption);
  }
  // At most 127 characters.
  std::string caption;
  // The format is 200 characters long and has no mark, so the cut to 127 comes from the length
  // alone.
  const std::string longFormat(200, 'x');
  Run("PAGEA", 0, [&](HWND sheet) { caption = TextOf(sheet); }, IDOK, longFormat.c_str());
  EXPECT_EQ(caption, std::string(127, 'x'));
}

TEST_F(SheetEngineTest, OkKeepsTheValuesAndCancelPutsThemBackAsTheFlagsSay) {
  struct Case {
    int button;
    uint32_t flags;
    int32_t result;
    int32_t value;  // after the sheet, set to 8 while it ran
  };
  // The settings start at 5 and are changed to 8 while the sheet is open. OK leaves 8 and a plain
  // Cancel brings back 5. The cancel-result flag changes only what the call returns, while the
  // keep-values flag leaves 8 even on Cancel.
  const Case cases[] = {
      {IDOK, 0, 0, 8},
      {IDCANCEL, 0, 0, 5},
      {IDCANCEL, SDK_DLG_CANCEL_RESULT, ZON_ERR_CANCEL, 5},
      {IDCANCEL, SDK_DLG_KEEP_VALUES, 0, 8},  // nothing saved, nothing restored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << std::hex << c.flags);
    Reset();
    m_brightness.value = 5;
    // No save stack here gets 99 deep, so the value shows whether the step ran at all.
    size_t savedWhileOpen = 99;
    EXPECT_EQ(Run("PAGEA|PAGEB", c.flags,
                  [&](HWND) {
                    savedWhileOpen = m_brightness.saved();
                    m_brightness.value = 8;
                  },
                  c.button),
              c.result);
    EXPECT_EQ(m_brightness.value, c.value);
    // One level is saved per sheet, not per page: two pages are listed, yet the depth is 1, or 0
    // when the values are to be kept.
    EXPECT_EQ(savedWhileOpen, (c.flags & SDK_DLG_KEEP_VALUES) ? 0u : 1u);
    // The saved level must be gone on each way out, by restore or by flush; a leftover would be
    // restored by a later cancel.
    EXPECT_EQ(m_brightness.saved(), 0u);
    EXPECT_EQ(m_driver.m_nDialogCount, 0);
    EXPECT_EQ(m_driver.m_pControlClasses, nullptr);
    if (c.button == IDCANCEL) {
      // Every page's exit-cancel handler, visited or not, then the sheet's.
      const std::vector<std::string> cancel{"PAGEA_exitcancel", "PAGEB_exitcancel", "OnSDKDialogCancel(window)"};
      // Guards the iterator arithmetic below, which needs at least three recorded calls.
      ASSERT_GE(Calls().size(), cancel.size());
      EXPECT_EQ(std::vector<std::string>(Calls().end() - 3, Calls().end()), cancel);
    }
  }
}

// A driver with the preset-name tag: a cancelled sheet that put the settings back calls the
// tag's cancel operation with 0; OK, or a sheet that keeps the values, does not.
class SheetPresetCancelTest : public SheetEngineTest {
 protected:
  // The base class fixed up the ids before m_preset existed. This body runs after the member is
  // built and registered, so the call is repeated to take the new tag in.
  SheetPresetCancelTest() { m_driver.FixUpTagIDs(); }
  Setting m_preset{m_driver, "ProfileNameSelect", 0x7F0, 2};
};

TEST_F(SheetPresetCancelTest, ACancelledSheetCancelsThePresetSelection) {
  struct Case {
    int button;
    uint32_t flags;
    std::vector<int32_t> cancels;
  };
  const Case cases[] = {
      {IDOK, 0, {}},
      {IDCANCEL, 0, {0}},
      {IDCANCEL, SDK_DLG_CANCEL_RESULT, {0}},
      {IDCANCEL, SDK_DLG_KEEP_VALUES, {}},  // nothing was put back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << std::hex << c.flags);
    m_driver.profileCancels.clear();
    m_brightness.value = 5;
    // The -1 is replaced by the count seen inside the sheet, which must be 0: the cancel operation
    // belongs to the closing and not to the opening.
    int32_t cancelsWhileOpen = -1;
    Run("PAGEA", c.flags,
        [&](HWND) {
          cancelsWhileOpen = static_cast<int32_t>(m_driver.profileCancels.size());
          m_brightness.value = 8;
        },
        c.button);
    EXPECT_EQ(cancelsWhileOpen, 0);
    EXPECT_EQ(m_driver.profileCancels, c.cancels);
  }
}

TEST_F(SheetEngineTest, WithoutThePresetNameTagACancelCallsNoPresetOperation) {
  // The same plain Cancel that yields one call in the suite above, here on a driver that lacks the
  // tag.
  Run("PAGEA", 0, [](HWND) {}, IDCANCEL);
  EXPECT_TRUE(m_driver.profileCancels.empty());
}

TEST_F(SheetEngineTest, ARefusingHandlerKeepsTheSheetOpenUntilShiftIsHeld) {
  // The refusal is tried at both levels, the page's exit handler and the sheet's close handler.
  for (const char* refusing : {"_PAGEA_exit@8", "_OnSDKDialogClose@8"}) {
    SCOPED_TRACE(refusing);
    Reset();
    // A non-zero answer means refusal. It stays set for both OK presses, so the second one
    // succeeds only because Shift is down.
    Answers()[refusing] = ZON_ERR_CANCEL;
    ModalScript script;
    script.Command(IDOK)
        .Then([](HWND sheet) {
          EXPECT_TRUE(IsWindowVisible(sheet));
          km::platform::ui::SetKeyDown(VK_SHIFT, true);
        })
        .Command(IDOK);
    EXPECT_EQ(m_driver.RunPropertySheet(nullptr, "x", "PAGEA", 0, 0, nullptr), 0);
    // The key state outlives the sheet, so it is released before the next round, whose first OK
    // must be refused.
    km::platform::ui::SetKeyDown(VK_SHIFT, false);
    // One call for each OK. When the close handler is the one refusing, the page's exit handler
    // has already run and runs again on the second press.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "_PAGEA_exit@8"), 2);
  }
  // A refusing exit-cancel handler keeps the sheet open on Cancel and on the close box (which the
  // sheet then also takes as a Cancel).
  Reset();
  Answers()["PAGEA_exitcancel"] = 1;
  ModalScript script;
  // The first Cancel and the close box are both refused; the answers are then cleared so that the
  // last Cancel can close the sheet.
  script.Command(IDCANCEL)
      .Then([](HWND sheet) { SendMessage(sheet, WM_SYSCOMMAND, SC_CLOSE, 0); })
      .Then([](HWND sheet) {
        EXPECT_TRUE(IsWindowVisible(sheet));
        Answers().clear();
      })
      .Command(IDCANCEL);
  EXPECT_EQ(m_driver.RunPropertySheet(nullptr, "x", "PAGEA", SDK_DLG_CANCEL_RESULT, 0, nullptr), ZON_ERR_CANCEL);
  // One call for the first Cancel, two for the close box, which counts as a Cancel too, and one
  // for the last Cancel: 1 + 2 + 1 = 4.
  EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "PAGEA_exitcancel"), 4);
}

TEST_F(SheetEngineTest, ASheetOpensOnThePageLastAcceptedOrOnTheSecondWithItsFlag) {
  // Accepted on the third page, so index 2 is what the next sheet should open on.
  Run("PAGEA|PAGEB|PAGEC", 0, [](HWND sheet) { SendMessage(sheet, PSM_SETCURSEL, 2, 0); });
  int32_t opened = -1;
  // Accepting without moving keeps the remembered page at 2, so the 1 seen next is due to the flag
  // alone.
  Run("PAGEA|PAGEB|PAGEC", 0, [&](HWND sheet) { opened = CurrentTab(sheet); });
  EXPECT_EQ(opened, 2);
  // This sheet is accepted as well, which makes 1 the remembered page for the two runs that
  // follow.
  Run("PAGEA|PAGEB|PAGEC", SDK_DLG_SECOND_PAGE, [&](HWND sheet) { opened = CurrentTab(sheet); });
  EXPECT_EQ(opened, 1);
  // A cancelled sheet leaves the page to come as it was.
  Run("PAGEA|PAGEB|PAGEC", 0, [](HWND sheet) { SendMessage(sheet, PSM_SETCURSEL, 0, 0); }, IDCANCEL);
  Run("PAGEA|PAGEB|PAGEC", 0, [&](HWND sheet) { opened = CurrentTab(sheet); });
  EXPECT_EQ(opened, 1);
}

// The page a sheet last closed on with OK is the module's: another driver instance's sheet opens
// on it too.
TEST_F(SheetEngineTest, AnotherDriversSheetOpensOnThePageLastAccepted) {
  Run("PAGEA|PAGEB|PAGEC", 0, [](HWND sheet) { SendMessage(sheet, PSM_SETCURSEL, 2, 0); });
  // A fresh driver that has shown no sheet yet; it finds the same templates because the module
  // handle is static in SheetDriverC.
  SheetDriverC other;
  int32_t opened = -1;
  ModalScript script;
  script.Then([&](HWND sheet) { opened = CurrentTab(sheet); }).Command(IDOK);
  EXPECT_EQ(other.RunPropertySheet(nullptr, "Other", "PAGEA|PAGEB|PAGEC", 0, 0, nullptr), 0);
  // Had the page been kept in the driver, this would be 0.
  EXPECT_EQ(opened, 2);
}

TEST_F(SheetEngineTest, DefaultAndCopyButtonsFollowTheFlags) {
  struct Case {
    uint32_t flags;
    bool hasDefault;
    bool hasCopy;
    std::vector<int32_t> order;
  };
  // The flags are independent. Default is there unless SDK_DLG_NO_DEFAULT takes it away, and Copy
  // only when asked for. In the expected order, 6 goes with Default, 7 with Copy and 12321 with
  // the apply flag, while 8466, 1 and 2 appear in each case.
  const Case cases[] = {
      {0, true, false, {6, 8466, 1, 2}},
      {SDK_DLG_NO_DEFAULT, false, false, {8466, 1, 2}},
      {SDK_DLG_NO_DEFAULT | SDK_DLG_COPY, false, true, {7, 8466, 1, 2}},
      {SDK_DLG_COPY | SDK_DLG_APPLY, true, true, {6, 7, 8466, 1, 2, 12321}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    // Reset to null for each case; afterwards they are only compared with null, as the windows
    // went with the sheet.
    HWND defaultButton = nullptr, copyButton = nullptr;
    std::string defaultText, copyText;
    std::vector<int32_t> order;
    Run("PAGEA", c.flags, [&](HWND sheet) {
      defaultButton = GetDlgItem(sheet, SDK_SHEET_DEFAULT);
      copyButton = GetDlgItem(sheet, SDK_SHEET_COPY);
      if (defaultButton) defaultText = TextOf(defaultButton);
      if (copyButton) copyText = TextOf(copyButton);
      // The list ends with a 0 entry. It is read while the sheet is open and has its buttons.
      for (const int32_t* id = m_driver.GetSheetButtonIds(); *id; ++id) order.push_back(*id);
      if (defaultButton) {
        EXPECT_EQ(GetWindowContextHelpId(defaultButton), 0x100104u);
      }
      if (copyButton) {
        EXPECT_EQ(GetWindowContextHelpId(copyButton), 0x100105u);
      }
    });
    EXPECT_EQ(defaultButton != nullptr, c.hasDefault);
    EXPECT_EQ(copyButton != nullptr, c.hasCopy);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(defaultText, c.hasDefault ? "Default" : "");
    EXPECT_EQ(copyText, c.hasCopy ? "Copy" : "");
  }
}

TEST_F(SheetEngineTest, DefaultResetsEveryTagTwiceAndCopyTellsTheModelWhichPage) {
  Run("PAGEA|PAGEC", SDK_DLG_COPY, [&](HWND sheet) {
    // Moves to the second page first, so that Copy has to name PAGEC, the page shown, and not the
    // first one.
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);
    SendMessage(sheet, WM_COMMAND, SDK_SHEET_DEFAULT, 0);
    SendMessage(sheet, WM_COMMAND, SDK_SHEET_COPY, 0);
  });
  // One press of Default leads to two SetDefault calls on the tag.
  EXPECT_EQ(m_brightness.defaults, 2);
  EXPECT_EQ(m_brightness.value, 100);  // kept: the sheet was accepted
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Copy PAGEC"), Calls().end());
}

TEST_F(SheetEngineTest, AnActivateHandlerThatClearsTheFirstShowFlagDisablesDefaultOnItsPage) {
  // The handler clears the flag on the driver while the page is being activated, and the sheet
  // turns Default off for that page.
  Actions()["PAGEB_activate"] = [](SDKDriverBaseC* driver, HWND) { driver->ClearFirstShowFlag(); };
  std::array<BOOL, 3> enabled{};
  Run("PAGEA|PAGEB", 0, [&](HWND sheet) {
    HWND button = GetDlgItem(sheet, SDK_SHEET_DEFAULT);
    enabled[0] = IsWindowEnabled(button);
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);
    enabled[1] = IsWindowEnabled(button);
    SendMessage(sheet, PSM_SETCURSEL, 0, 0);
    // Back on PAGEA, whose handler leaves the flag alone, the button is enabled again: the state
    // is worked out anew at each activation.
    enabled[2] = IsWindowEnabled(button);
  });
  EXPECT_EQ(enabled, (std::array<BOOL, 3>{TRUE, FALSE, TRUE}));
}

// Host callbacks are plain functions without captures, so their counters and the answer live in
// globals, and the test clears the counters for each case.
int g_okCalls = 0, g_cancelCalls = 0;
int32_t g_okAnswer = 0;
// The comma counts the call first and then gives the answer, 0 unless a test changes it.
int32_t HostOk(SDKModelessHostRecord*) { return ++g_okCalls, g_okAnswer; }
int32_t HostCancel(SDKModelessHostRecord*) { return ++g_cancelCalls, 0; }

TEST_F(SheetEngineTest, AModelessSheetTellsItsHostAndClosesOnOkWhenTheRecordAsks) {
  // The record holds callbacks as 32-bit values, so each function is registered and the record
  // gets the number that comes back.
  const uint32_t ok = km::runtime::RegisterHostFunction(&HostOk, km::runtime::HostObjectKind::DialogCallback);
  const uint32_t cancel = km::runtime::RegisterHostFunction(&HostCancel, km::runtime::HostObjectKind::DialogCallback);
  struct Case {
    int button;
    uint32_t closeOnOk;
    bool closed;
    int32_t value;
  };
  // With closeOnOk 1, OK keeps 9 and closes. With 0 it keeps 9 but leaves the sheet open. Cancel
  // closes in either setting and puts back 5.
  const Case cases[] = {{IDOK, 1, true, 9}, {IDOK, 0, false, 9}, {IDCANCEL, 0, true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << c.closeOnOk);
    g_okCalls = g_cancelCalls = 0;
    m_brightness.value = 5;
    SDKModelessHostRecord record{nullptr, c.closeOnOk, 0, ok, cancel};
    // This call returns while the sheet is still open, so no script is needed and the test sends
    // the button messages itself.
    EXPECT_EQ(m_driver.SDKRunModelessDialog(nullptr, "PAGEA|PAGEB,Extended", &record, SDK_DLG_PROPERTY_SHEET), 0);
    // The window arrives through the record, which the engine also clears when the sheet goes
    // away.
    HWND sheet = record.hwndDialog;
    ASSERT_TRUE(IsWindow(sheet));
    EXPECT_EQ(m_driver.m_nDialogCount, 1);
    m_brightness.value = 9;
    SendMessage(sheet, WM_COMMAND, c.button, 0);
    // Right after the message the window is either gone or still there; the test needs no message
    // loop in between.
    EXPECT_EQ(IsWindow(sheet) == FALSE, c.closed);
    EXPECT_EQ(g_okCalls, c.button == IDOK ? 1 : 0);
    EXPECT_EQ(g_cancelCalls, c.button == IDCANCEL ? 1 : 0);
    EXPECT_EQ(m_brightness.value, c.value);
    // OK drops the saved level even when the sheet stays open, so the values accepted so far are
    // final.
    EXPECT_EQ(m_brightness.saved(), 0u);
    if (!c.closed) {
      EXPECT_EQ(record.hwndDialog, sheet);
      // The earlier OK already made 9 final, so this Cancel closes the sheet without going back to
      // 5.
      SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);  // nothing left to put back
      EXPECT_EQ(m_brightness.value, 9);
      EXPECT_FALSE(IsWindow(sheet));
    }
    EXPECT_EQ(record.hwndDialog, nullptr);
    EXPECT_EQ(m_driver.m_nDialogCount, 0);
  }
  // The record's numbers refer to registered objects, which are released only after the last sheet
  // has closed.
  km::runtime::UnregisterHostObject(ok);
  km::runtime::UnregisterHostObject(cancel);
}

TEST_F(SheetEngineTest, TheSheetsTextsAreLocalised) {
  // Each line holds a source text, a tab and its translation, filed under the driver's module
  // name. The byte \xf6 stands for one accented letter in an 8-bit character set; the escape ends
  // there because the next letter, s, is not a hex digit.
  km::runtime::LoadLocalisationText(
      m_driver.m_szModuleName,
      "First\tErste\nResolution\tAufl\xf6sung\nCancel\tAbbrechen\nDefault\tStandard\nCopy\tKopieren\n");
  std::string tab, label, cancel, defaultText, copyText;
  Run("PAGEA|PAGEB", SDK_DLG_COPY, [&](HWND sheet) {
    tab = TabText(sheet, 0);
    // The label is a child of the page and not of the sheet, so the page's window is fetched
    // first.
    HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    label = ChildTexts(page).at(0);
    cancel = TextOf(GetDlgItem(sheet, IDCANCEL));
    defaultText = TextOf(GetDlgItem(sheet, SDK_SHEET_DEFAULT));
    copyText = TextOf(GetDlgItem(sheet, SDK_SHEET_COPY));
  });
  // Forgotten as soon as the sheet has closed, so that other tests see the untranslated texts.
  km::runtime::ForgetLocalisations();
  EXPECT_EQ(tab, "Erste");
  EXPECT_EQ(label, "Aufl\xf6sung");
  EXPECT_EQ(cancel, "Abbrechen");
  // The kit's own buttons are translated by their texts like the sheet's.
  EXPECT_EQ(defaultText, "Standard");
  EXPECT_EQ(copyText, "Kopieren");
}

// ---- The host's request ----

class SheetZonMainTest : public SheetTest {
 protected:
  // The module has to exist before SetUp, because the driver that ZonMain creates there takes its
  // module handle from it.
  SheetZonMainTest() : m_module("KM310.DLL", kHandlers, kPages) {}
  // Only the creating message is sent, not the starting one: the settings dialog is requested from
  // a driver that has been opened but not started.
  void SetUp() override {
    SheetTest::SetUp();
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(m_record.data())), 0);
    m_handle = m_record[2];
  }
  void TearDown() override {
    // The driver is closed while the module and the host are still there; both are members and go
    // after TearDown.
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    SheetTest::TearDown();
  }

  SheetModule m_module;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
};

TEST_F(SheetZonMainTest, TheSettingsDialogIsTheModelsSheet) {
  // One string carries both parts: the page list up to the comma and the caption format after it.
  SheetDriverC::s_strSheet = "PAGEA|PAGEB,Properties for %s";
  for (int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    std::string caption, second;
    ModalScript script;
    script.Then([&](HWND sheet) {
      caption = TextOf(sheet);
      second = TabText(sheet, 1);
    });
    script.Command(button);
    // The host asks to be told of a cancel (flag 0x4).
    const int32_t result = ZonMain(m_handle, ZON_DRV_SET_DIALOG, 0, SDK_DLG_CANCEL_RESULT);
    EXPECT_EQ(result, button == IDOK ? 0 : ZON_ERR_CANCEL);
    // The driver made by CreateDriver has no scanner or connection setting registered, so %s
    // becomes empty and the blank before it stays.
    EXPECT_EQ(caption, "Properties for ");
    EXPECT_EQ(second, "Second");
  }
}

}  // namespace
