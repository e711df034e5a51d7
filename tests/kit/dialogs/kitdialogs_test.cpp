// The driver's dialogs as the host asks for them: the settings dialog's result and window
// selection, the More, About, area, extended and WIA dialogs, and the configure dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/ui/modal.h"
#include "runtime/hostobjects.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::platform::ui::ModalScript;

// Builds the resource text of one small dialog. Each has buttons 1 and 2, so a script can end it
// with IDOK or IDCANCEL, and the text ends in a newline so that several can be joined.
std::string Dialog(const char* name, const char* caption) {
  return std::string("dialog ") + name + " 0 0 160 60\n  caption \"" + caption +
         "\"\n  font 8 \"MS Sans Serif\"\n  defpushbutton \"OK\" 1 20 40 50 14\n"
         "  pushbutton \"Cancel\" 2 90 40 50 14\nend\n";
}

// The captions differ from one template to the next, which is how the tests tell which dialog was
// run.
const std::string kTemplates = Dialog("SETDIALOG", "Settings") + Dialog("MOREDIALOG", "More") +
                               Dialog("ABOUTDIALOG", "About") + Dialog("AREADIALOG", "Area") +
                               Dialog("EXTENDEDDIALOG", "Extended") + Dialog("WIADIALOG", "Wia") +
                               Dialog("CONFIGUREDIALOG", "Configure") + Dialog("PRESETS", "Presets");

// Records the caption of the dialog shown and the driver's state while it shows.
struct Seen {
  std::string caption;
  // -1 means that no script step has run; the driver's own values in these tests are 0 or 1.
  int32_t inDialog = -1;
  int32_t presetMode = -1;
  int32_t window = -1;
  uint32_t flags = 0;
};

class KitDialogsTest : public km::test::TempRootTest {
 protected:
  KitDialogsTest() : m_module("KITDLG.DLL", {}, kTemplates), m_driver(m_module.Handle()) {
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  // The handler is process-wide, so it is taken away with the fixture.
  ~KitDialogsTest() override { km::platform::ui::SetModalStallHandler(nullptr); }

  // A script step that notes what the dialog shows, then the button that ends it.
  void Answer(ModalScript& script, int button, LongTag* window = nullptr) {
    // The state is read inside the dialog because the driver resets it before its call returns.
    // The step runs later than this function, so it keeps the fixture pointer and the window tag,
    // and both must live until the dialog ends.
    script.Then([this, window](HWND dlg) {
      char text[64] = "";
      GetWindowText(dlg, text, sizeof(text));
      m_seen.caption = text;
      m_seen.inDialog = m_driver.m_bInDialog;
      m_seen.presetMode = m_driver.m_bPresetMode;
      m_seen.flags = m_driver.m_dwDialogFlags;
      // Without a window tag the field keeps its earlier value, so only tests that pass one may
      // check it.
      if (window) m_seen.window = window->value;
    });
    script.Command(button);
  }

  TestModule m_module;
  DialogDriverC m_driver;
  Seen m_seen;
};

TEST_F(KitDialogsTest, TheSettingsDialogAnswersACancelOnlyWhenTheFlagsAskForIt) {
  const struct {
    uint32_t flags;
    int button;
    int32_t result;
  } cases[] = {{0, IDOK, 0}, {0, IDCANCEL, 0}, {SDK_DLG_CANCEL_RESULT, IDCANCEL, ZON_ERR_CANCEL},
               {SDK_DLG_CANCEL_RESULT, IDOK, 0}};
  // OK gives 0 whatever the flags are. Cancel gives ZON_ERR_CANCEL only when the caller passed
  // SDK_DLG_CANCEL_RESULT; with flags 0 the cancel is swallowed and the caller sees 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " button " << c.button);
    ModalScript script;
    Answer(script, c.button);
    EXPECT_EQ(m_driver.SetDialog(0, c.flags), c.result);
    EXPECT_EQ(m_seen.caption, "Settings");  // a plain modal dialog, never a sheet
    EXPECT_EQ(m_seen.inDialog, 1);
    EXPECT_EQ(m_driver.m_bInDialog, 0);
    // The flag is set inside the dialog even in the rows that passed 0. The driver adds it for its
    // own run, and the caller's flags only decide whether the result is handed on.
    EXPECT_EQ(m_seen.flags & SDK_DLG_CANCEL_RESULT, SDK_DLG_CANCEL_RESULT);
  }
}

TEST_F(KitDialogsTest, TheSettingsAndMoreDialogsShowWindowZeroAndPutTheSelectionBack) {
  LongTag window(m_driver, 0x69A, "Window", 3);
  // The driver reaches the selection through this pointer; registering the tag is not enough, so
  // the test sets it.
  m_driver.m_pTagWindow = &window;
  for (int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    ModalScript script;
    Answer(script, button, &window);
    m_driver.SetDialog(0, 0);
    // The selection goes from 3 to 0 while the dialog shows and back to 3 after it, for OK as well
    // as Cancel.
    EXPECT_EQ(m_seen.window, 0);
    EXPECT_EQ(window.value, 3);

    ModalScript more;
    Answer(more, button, &window);
    m_driver.MoreDialog(0);
    EXPECT_EQ(m_seen.caption, "More");
    EXPECT_EQ(m_seen.window, 0);
    EXPECT_EQ(window.value, 3);
  }
}

// m_pTagWindow is left unset here, so the run must cope without a selection to change.
TEST_F(KitDialogsTest, ADriverWithoutAWindowTagRunsTheDialogsAsTheyAre) {
  ModalScript script;
  Answer(script, IDOK);
  EXPECT_EQ(m_driver.SetDialog(0, 0), 0);
  EXPECT_EQ(m_seen.caption, "Settings");
}

// A model that names its own settings dialog in preset-management mode.
class PresetDriverC : public DialogDriverC {
 public:
  using DialogDriverC::DialogDriverC;
  // Called by the driver before it runs a dialog. The preset flag is added with |=, so flags
  // already set by the caller survive, and a sheet value of 0 asks for a plain dialog.
  void GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags) override {
    SDKCopyText(pszName, "PRESETS", SDK_DIALOG_NAME_SIZE);
    *pbSheet = 0;
    *pdwFlags |= SDK_DLG_PRESET_MODE;
    // Keeps the kinds in the order asked, which shows below that SetDialog asks for kind 0 and
    // MoreDialog for kind 1.
    kinds.push_back(iKind);
  }
  std::vector<int32_t> kinds;
};

TEST_F(KitDialogsTest, ThePresetModeLastsAsLongAsTheDialog) {
  PresetDriverC driver(m_module.Handle());
  Seen seen;
  ModalScript script;
  script.Then([&](HWND) { seen.presetMode = driver.m_bPresetMode; }).Command(IDOK);
  EXPECT_EQ(driver.SetDialog(0, 0), 0);
  EXPECT_EQ(seen.presetMode, 1);
  // The mode is 1 only while the dialog shows; it has to fall back to 0 after Cancel as well as
  // after OK.
  EXPECT_EQ(driver.m_bPresetMode, 0);

  ModalScript more;
  more.Then([&](HWND) { seen.presetMode = driver.m_bPresetMode; }).Command(IDCANCEL);
  driver.MoreDialog(0);
  EXPECT_EQ(seen.presetMode, 1);
  EXPECT_EQ(driver.m_bPresetMode, 0);
  EXPECT_EQ(driver.kinds, (std::vector<int32_t>{0, 1}));
}

TEST_F(KitDialogsTest, AboutAndAreaRunTheirOwnTemplates) {
  ModalScript about;
  Answer(about, IDOK);
  m_driver.AboutDialog(0);
  EXPECT_EQ(m_seen.caption, "About");
  // Unlike the settings and area dialogs, About does not mark the driver as being in a dialog.
  EXPECT_EQ(m_seen.inDialog, 0);

  LongTag brightness(m_driver, 0x502, "Brightness", 5);
  ModalScript area;
  // This step runs before the one Answer adds, so the value has already changed from 5 to 7 when
  // the dialog is cancelled.
  area.Then([&](HWND) { brightness.value = 7; });
  Answer(area, IDCANCEL);
  m_driver.AreaDialog(0, SDK_DLG_KEEP_VALUES);
  EXPECT_EQ(m_seen.caption, "Area");
  EXPECT_EQ(m_seen.inDialog, 1);
  // The flags arrive exactly as passed; SDK_DLG_CANCEL_RESULT is not added as it is for the
  // settings dialog.
  EXPECT_EQ(m_seen.flags, SDK_DLG_KEEP_VALUES);
  EXPECT_EQ(brightness.value, 7);  // the area dialog was asked to keep the values
}

TEST_F(KitDialogsTest, TheExtendedAndWiaDialogsAreModelessWithTheHostRecord) {
  SDKModelessHostRecord record{nullptr, 0, 0, 0, 0};
  // The driver takes a 32-bit handle for the record, not its address, so the record has to be
  // registered first.
  const uint32_t handle = km::runtime::RegisterHostObject(&record, km::runtime::HostObjectKind::Record);
  for (const auto& [run, caption] :
       {std::pair{&SDKDriverBaseC::ExtendedDialog, "Extended"}, std::pair{&SDKDriverBaseC::WiaDialog, "Wia"}}) {
    // The call returns 0 while the dialog is still open, so no modal script is needed and the
    // window is found through the record.
    EXPECT_EQ((m_driver.*run)(0, handle), 0);
    ASSERT_TRUE(record.hwndDialog);
    char text[64] = "";
    GetWindowText(record.hwndDialog, text, sizeof(text));
    EXPECT_STREQ(text, caption);
    SendMessage(record.hwndDialog, WM_COMMAND, IDCANCEL, 0);
    // Closing the dialog clears the window in the record, which tells the host that it has gone
    // and lets the next round reuse the record.
    EXPECT_EQ(record.hwndDialog, nullptr);
  }
  // A record the host did not register is refused.
  EXPECT_THROW(m_driver.ExtendedDialog(0, handle + 1000), int32_t);
  // The record is a local variable, so its handle must be withdrawn before the test returns.
  km::runtime::UnregisterHostObject(handle);
}

TEST_F(KitDialogsTest, TheConfigureDialogStoresTheConnectionAgainWhateverItsOutcome) {
  LongTag config(m_driver, 0x601, "Config_1", 4);
  // The driver looks this tag up in its standard slot, so the slot is filled by hand.
  m_driver.m_pStdTags[StdTagConfig_1] = &config;
  for (int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button);
    config.textsSet.clear();
    ModalScript script;
    script.Then([&](HWND) { config.value = 6; });
    Answer(script, button);
    m_driver.ConfigureDialog(0);
    EXPECT_EQ(m_seen.caption, "Configure");
    EXPECT_EQ(m_seen.flags, SDK_DLG_KEEP_VALUES);
    EXPECT_TRUE(config.saved.empty());
    EXPECT_EQ(config.value, 6);  // no value was put back
    // The text set is the one GetValueText makes from the value at the end, 6 and not the original
    // 4, and it is set once in each round. The list is cleared at the top of the loop so that
    // rounds do not add up.
    EXPECT_EQ(config.textsSet, (std::vector<std::string>{"value 6"}));
  }
}

TEST_F(KitDialogsTest, TheKitNamesItsOwnDialogs) {
  char name[SDKDriverBaseC::SDK_DIALOG_NAME_SIZE] = "";
  // Starts at 7 so that the 0 expected below proves the function wrote it. The flags start at
  // 0x805 for the opposite reason: they must come back untouched.
  uint8_t sheet = 7;
  uint32_t flags = 0x805;
  // Kind 9 stands for a number without a dialog of its own; it gets the same name as kind 2.
  const std::pair<int32_t, const char*> cases[] = {{0, "SETDIALOG"}, {1, "MOREDIALOG"}, {2, "EXTENDEDDIALOG"},
                                                   {9, "EXTENDEDDIALOG"}};
  for (const auto& [kind, expected] : cases) {
    m_driver.GetDialogName(kind, name, &sheet, &flags);
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(flags, 0x805u);
  }
  m_driver.ClearFirstShowFlag();
  EXPECT_FALSE(m_driver.m_bFirstShow);
}

}  // namespace
