// The user-preset buttons and the dialog that names a preset, through the module's exports on
// the model's driver opened through ZonMain: the name trimmed, refused or asked about, the new
// preset shown as selected, deleting the selected one, and the focus when the buttons have
// nothing left to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/settings/UserPreference.h"
#include "kit/base/ZonCodes.h"
#include "platform/registry.h"
#include "settings_dialogs_fixture.h"

namespace {

// Runs the add and delete exports against a scripted dialog, then compares the stored presets, the
// selection, the message boxes and the focus. OpenWithPresets has to come first, because the other
// helpers reach the driver through m_handle. A test puts the replies for the coming boxes in
// m_answers before it pushes a button. Boxes() hands back what was shown since its last call, so
// the same question can be expected twice in one test.
class PreferenceDialogTest : public km::test::ModelDialogsTest {
 protected:
  PelmoDriverC* OpenWithPresets() {
    PelmoDriverC* driver = Open();
    driver->Tags().UserPreference.InitPresetKey();  // as the start does
    return driver;
  }
  UserPreferenceDrvC& Preference() { return DriverOf(m_handle)->Tags().UserPreference; }
  std::vector<std::string> Presets() {
    SDKChoiceHolderC holder;
    Preference().GetChoice(holder);
    std::vector<std::string> names;
    // Entry 0 of the choice list is the empty name, so the count starts at 1: a list of "" and
    // "Scan A" gives just "Scan A".
    for (int32_t i = 1; i < holder->GetCount(); ++i) names.emplace_back(holder->GetAscii(i));
    return names;
  }
  std::string Selected() { return Preference().GetAscii(); }
  // The dialog through the add button: the name typed, then OK; when the dialog stays open,
  // Cancel. Whether it stayed open.
  bool SaveAs(const std::string& typed, const std::string& png = "") {
    bool bStayedOpen = false;
    km::platform::ui::ModalScript script;
    script.Then([&](HWND dialog) {
      EXPECT_EQ(ItemText(dialog, km::driver::kPreferenceNameItem), "") << "the start empties the name";
      SetDlgItemText(dialog, km::driver::kPreferenceNameItem, typed.c_str());
      if (!png.empty()) {
        EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, png));
      }
    });
    script.Command(IDOK);
    // This step is reached only if OK left the dialog open, which makes the flag the sign of a
    // refused name or a No.
    script.Then([&](HWND dialog) {
      bStayedOpen = true;
      // Posted rather than sent, so the step returns before the dialog handles Cancel.
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Push("SDKAddPreference", DriverOf(m_handle), PushButton()), 0);
    return bStayedOpen;
  }
};

TEST_F(PreferenceDialogTest, TheTrimmedNameIsSavedAndSelected) {
  OpenWithPresets();
  EXPECT_FALSE(SaveAs("  Scan A  ", ::testing::TempDir() + "km310_preference_dialog.png"));
  EXPECT_EQ(Presets(), std::vector<std::string>{"Scan A"});
  EXPECT_EQ(Selected(), "Scan A");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(GetFocus(), After()) << "further presets may be added";
}

TEST_F(PreferenceDialogTest, TheSameNameInAnotherCaseIsAskedAbout) {
  OpenWithPresets();
  ASSERT_FALSE(SaveAs("Scan A"));
  // With the selection emptied here, the last check shows that overwriting selects the preset
  // again.
  Preference().ClearSelection();
  // A box is recorded as caption, bar, text. The question quotes the name as typed, not the stored
  // "Scan A".
  const std::string question = "Save User Preference|The 'scan a' setting already exists.\n\nDo you want to overwrite it?";

  m_answers = {IDNO};
  EXPECT_TRUE(SaveAs("scan a")) << "No keeps the dialog open";
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_EQ(Presets(), std::vector<std::string>{"Scan A"});

  m_answers = {IDYES};
  EXPECT_FALSE(SaveAs("scan a"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  // Still one preset, now in the new spelling: the overwrite replaces the old name instead of
  // adding a second entry.
  EXPECT_EQ(Presets(), std::vector<std::string>{"scan a"});
  EXPECT_EQ(Selected(), "scan a");
}

TEST_F(PreferenceDialogTest, ANameThatCannotBeAKeyIsRefused) {
  PelmoDriverC* driver = OpenWithPresets();
  // The backslash separates registry keys, and the three blanks are trimmed to an empty name.
  for (const char* typed : {"a\\b", "   "}) {
    SCOPED_TRACE(typed);
    EXPECT_TRUE(SaveAs(typed));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Save User Preference|Invalid name."});
  }
  EXPECT_TRUE(Presets().empty());
  // The handler's answer that keeps the dialog open.
  km::platform::ui::ModalScript script;
  // The exit handler is called directly to see its return code, which SaveAs can only infer from
  // the dialog staying open.
  script.Then([driver](HWND dialog) {
    SetDlgItemText(dialog, km::driver::kPreferenceNameItem, "a\\b");
    EXPECT_EQ(km::driver::PREFERENCEDIALOG_exit(driver, dialog), ZON_ERR_CANCEL);
  });
  script.Command(IDCANCEL);
  Push("SDKAddPreference", driver, PushButton());
  Boxes();
}

TEST_F(PreferenceDialogTest, TheHundredthPresetEndsTheAddButtonsTurn) {
  PelmoDriverC* driver = OpenWithPresets();
  // 99 presets stored already.
  for (int i = 0; i < 99; ++i) {
    // The keys "Preset 0" to "Preset 98" are made behind the preference's back, so BuildPresetList
    // must read them in before the count is right.
    HKEY key = nullptr;
    const std::string path = Preference().GetKeyPath() + "\\Preset " + std::to_string(i);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
    RegCloseKey(key);
  }
  Preference().BuildPresetList();
  ASSERT_TRUE(driver->Tags().AddUserPreferenceEnabled.IsAvailable());
  // This is the 100th preset: the add switch goes off and the focus moves on from the button.
  EXPECT_FALSE(SaveAs("The last"));
  EXPECT_EQ(Presets().size(), 100u);
  EXPECT_FALSE(driver->Tags().AddUserPreferenceEnabled.IsAvailable());
  EXPECT_EQ(GetFocus(), After());
}

TEST_F(PreferenceDialogTest, DeletingTheSelectedPresetAsksFirst) {
  PelmoDriverC* driver = OpenWithPresets();
  ASSERT_FALSE(SaveAs("Scan A"));
  const HWND button = PushButton();
  const std::string question = "Confirm User Preference Deletion|Are you sure you want to delete 'Scan A'?";

  m_answers = {IDNO};
  EXPECT_EQ(Push("SDKDeletePreference", driver, button), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_EQ(Presets(), std::vector<std::string>{"Scan A"});
  EXPECT_EQ(Selected(), "Scan A");
  EXPECT_EQ(GetFocus(), Before());

  // The first push left the focus on Before(), so it is put back on the button for the second.
  SetFocus(button);
  m_answers = {IDYES};
  EXPECT_EQ(Push("SDKDeletePreference", driver, button), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_TRUE(Presets().empty());
  EXPECT_EQ(Selected(), "");

  // Nothing stored, or nothing selected: nothing to ask.
  EXPECT_EQ(Push("SDKDeletePreference", driver, button), 0);
  ASSERT_FALSE(SaveAs("Scan B"));
  // "Scan B" is stored but not selected, the second way to have nothing to delete; the empty box
  // list covers both pushes.
  Preference().ClearSelection();
  EXPECT_EQ(Push("SDKDeletePreference", driver, button), 0);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
