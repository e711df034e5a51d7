// The preset dialogs: a new preset and its overwrite question, deleting and importing presets
// through the exported push functions, the dialog-state queries, and the presets folder kept or
// put back around a settings dialog in preset-management mode.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogExports.h"
#include "kit/persist/SDKPresetFiles.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/ui/snapshot.h"
#include "runtime/hostobjects.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using dlgtest::TextTag;
using km::platform::MessageBoxRecord;
using km::platform::ui::ModalScript;

// PROFILE_NEW is the new preset dialog, PRESETS the settings dialog, and PPG_PRESETS a page for
// the extended sheet, which is why it has no buttons of its own.
constexpr char kPresetTemplates[] = R"(
dialog PROFILE_NEW 0 0 190 70
  caption "New Preset"
  font 8 "MS Sans Serif"
  ltext "Name:" -1 8 9 50 10
  edittext 101 62 7 120 12
  ltext "Description:" -1 8 27 50 10
  edittext 102 62 25 120 12
  defpushbutton "OK" 1 74 48 50 14
  pushbutton "Cancel" 2 132 48 50 14
end
dialog PRESETS 0 0 160 60
  caption "Presets"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 20 40 50 14
  pushbutton "Cancel" 2 90 40 50 14
end
dialog PPG_PRESETS 0 0 150 60
  caption "Presets"
  font 8 "MS Sans Serif"
end
)";

// Joins the kit's two export tables into one list, so that the test module offers the handlers by
// name as a driver's module would.
std::vector<km::platform::ExportEntry> KitExports() {
  std::vector<km::platform::ExportEntry> exports;
  for (auto table : {SDKPresetDialogExports(), SDKNetworkDialogExports()})
    exports.insert(exports.end(), table.begin(), table.end());
  return exports;
}

using Handler = int32_t (*)(SDKDriverBaseC*, HWND);

// A driver with the preset tags, whose settings dialog manages presets and whose extended
// dialog is a preset-management sheet.
class PresetSheetDriverC : public DialogDriverC {
 public:
  explicit PresetSheetDriverC(HMODULE module) : DialogDriverC(module) { SDKCopyText(m_szModuleName, "KM310", 260); }
  void GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags) override {
    // Kind 2, the extended dialog, is run as a sheet and the others as plain dialogs. All of them
    // add the preset flag, so each run is in preset-management mode.
    SDKCopyText(pszName, iKind == 2 ? "PPG_PRESETS,Presets" : "PRESETS", SDK_DIALOG_NAME_SIZE);
    *pbSheet = iKind == 2;
    *pdwFlags |= SDK_DLG_PRESET_MODE;
  }

  // The tags register themselves with this driver as they are built, which works because the base
  // class is complete by then.
  TextTag select{*this, "ProfileNameSelect", "[Default]"};
  TextTag newName{*this, "ProfileNewName"};
  TextTag description{*this, "ProfileNewDescription"};
  LongTag dpi{*this, 0x902, "Dpi", 300};
};

class PresetDialogsTest : public km::test::TempRootTest {
 protected:
  PresetDialogsTest() : m_module("PRESETS.DLL", KitExports(), kPresetTemplates), m_driver(m_module.Handle()) {
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
    km::platform::ClearMessageBoxJournal();
  }
  ~PresetDialogsTest() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    // The policy is process-wide; left in place it would answer another test's boxes.
    km::platform::SetMessageBoxPolicy(nullptr);
  }

  Handler Exported(const char* name) {
    // The names carry the 32-bit stdcall decoration: @8 stands for eight bytes of arguments, here
    // two pointers of four bytes. An unknown name gives a null pointer, so calling the result
    // would crash.
    return reinterpret_cast<Handler>(GetProcAddress(m_module.Handle(), name));
  }
  std::string Folder() {
    char folder[MAX_PATH + 1];
    m_driver.GetPresetsFolder(folder, sizeof folder);
    return folder;
  }
  std::string FileOf(const char* name) {
    char file[MAX_PATH + 1];
    m_driver.GetPresetFileName(name, file, sizeof file);
    return file;
  }
  // A preset saved outside any dialog, with its description as a mark.
  void Save(const char* name, const char* mark) {
    // The new name and the description stay changed after the save. Tests that depend on the
    // selection set it after calling this.
    m_driver.newName.text = name;
    m_driver.description.text = mark;
    ASSERT_EQ(m_driver.ProfileSave(0), 0);
  }
  std::string MarkOf(const char* name) {
    char text[256];
    GetPrivateProfileString(SDK_PRESET_SECTION, SDK_PRESET_DESCRIPTION_KEY, "<none>", text, sizeof text,
                            FileOf(name).c_str());
    return text;
  }
  std::vector<std::string> Presets() { return SDKListFolderFiles(Folder()); }
  static std::string Bytes(const std::string& file) {
    std::string bytes;
    // A file that cannot be read gives an empty string.
    return km::platform::ReadWholeFile(file, bytes) ? bytes : std::string();
  }
  static void Answer(int answer) {
    // The answer is captured by value because the policy stays in force after this function
    // returns.
    km::platform::SetMessageBoxPolicy([answer](const MessageBoxRecord&) { return answer; });
  }
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : km::platform::MessageBoxJournal()) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }

  TestModule m_module;
  PresetSheetDriverC m_driver;
};

constexpr char kOverwrite[] = "OPAL Driver Presets: Do you want to overwrite this preset with the current settings?";
constexpr char kNoDefault[] = "OPAL Driver Presets: The [Default] preset cannot be overwritten.";

// Each row runs the exported handler once. A refused name leaves the dialog open, the stored
// preset unchanged and the selection on Office; a saved one closes the dialog and becomes the
// selection. The row "[default]" is in lower case to show that the default name is recognised
// whatever its case.
TEST_F(PresetDialogsTest, TheNewPresetDialogAsksBeforeItOverwritesAndKeepsItselfOpenWhenRefused) {
  struct Case {
    const char* what;
    const char* name;
    int answer;
    std::vector<std::string> boxes;
    bool saved;  // the dialog closed and the preset holds the current settings
  } cases[] = {
      {"a new name", "Letters", IDYES, {}, true},
      {"an existing name, Yes", "Office", IDYES, {kOverwrite}, true},
      {"an existing name, No", "Office", IDNO, {kOverwrite}, false},
      {"the default preset", "[default]", IDYES, {kNoDefault}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row starts the same way: no Letters, and an Office marked "old". The result is ignored
    // because Letters exists only after the row that saved it.
    DeleteFile(FileOf("Letters").c_str());
    Save("Office", "old");
    m_driver.select.text = "Office";
    km::platform::ClearMessageBoxJournal();
    Answer(c.answer);

    std::string offered;
    bool openAfterOk = false;
    ModalScript script;
    // The first step reads the name the dialog offers before the second one overwrites it.
    script.Then([&](HWND) { offered = m_driver.newName.text; })
        .Then([&](HWND) {
          m_driver.newName.text = c.name;
          m_driver.description.text = "new";
        })
        .Command(IDOK);
    // After a refusal the dialog is still waiting, so the script first notes that and then cancels
    // it; without the cancel it would never end.
    if (!c.saved) script.Then([&](HWND dlg) { openAfterOk = IsWindow(dlg); }).Command(IDCANCEL);
    // The handler answers 0 for a saved preset and for a cancelled dialog alike, so the outcome
    // has to be read from the files and tags.
    EXPECT_EQ(Exported("_SDKProfileNewFunc@8")(&m_driver, nullptr), 0);

    EXPECT_EQ(offered, "Office");
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(openAfterOk, !c.saved);
    EXPECT_EQ(MarkOf(c.name), c.saved ? "new" : std::string(c.name) == "Office" ? "old" : "<none>");
    EXPECT_EQ(m_driver.select.text, c.saved ? c.name : "Office");
  }
}

TEST_F(PresetDialogsTest, TheDefaultPresetIsNeverOfferedAsTheNewName) {
  m_driver.select.text = "[Default]";
  // The old text must not show up in the dialog: with the default preset selected, the field is
  // emptied and not just left alone.
  m_driver.newName.text = "left over";
  std::string offered = "<not shown>";
  ModalScript script;
  script.Then([&](HWND dlg) {
    offered = m_driver.newName.text;
    ASSERT_TRUE(km::platform::ui::SaveWindowPng(dlg, ::testing::TempDir() + "profile_new.png"));
  });
  script.Command(IDCANCEL);
  // Stands for a dialog that is already running, whose flags the nested dialog must put back.
  m_driver.m_dwDialogFlags = 0x40;
  EXPECT_EQ(m_driver.ProfileNewDialog(nullptr), 0);
  EXPECT_EQ(offered, "");
  EXPECT_EQ(m_driver.select.text, "[Default]");
  EXPECT_EQ(m_driver.m_dwDialogFlags, 0x40u);  // the outer run's flags are back
}

TEST_F(PresetDialogsTest, MissingPresetTagsAreRefused) {
  DialogDriverC bare(m_module.Handle());
  EXPECT_THROW(bare.ProfileNewDialog(nullptr), int32_t);
  EXPECT_THROW(bare.ConfirmProfileOverwrite(nullptr), int32_t);
  // EXPECT_THROW checks only the type of what is thrown, so the call is repeated to look at the
  // code itself.
  try {
    bare.ProfileNewDialog(nullptr);
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_NOTAG);
  }
}

TEST_F(PresetDialogsTest, DeletingAsksFirstAndMovesTheFocusOn) {
  // Next is created after Delete under the same parent, so it is the window that follows the
  // button when the focus moves on.
  HWND parent = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND button = CreateWindowEx(0, "BUTTON", "Delete", WS_CHILD, 0, 0, 50, 14, parent, nullptr, nullptr, nullptr);
  HWND next = CreateWindowEx(0, "BUTTON", "Next", WS_CHILD, 0, 20, 50, 14, parent, nullptr, nullptr, nullptr);
  // No comes first and must leave preset and selection alone; Yes removes the file and moves the
  // selection to [Default]. Office is saved again in each round, so neither depends on the other.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    Save("Office", "old");
    m_driver.select.text = "Office";
    km::platform::ClearMessageBoxJournal();
    Answer(answer);
    EXPECT_EQ(Exported("_SDKProfileDeleteFunc@8")(&m_driver, button), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"OPAL Driver Presets: Do you want to delete this preset?"});
    EXPECT_EQ(MarkOf("Office"), answer == IDYES ? "<none>" : "old");
    EXPECT_EQ(m_driver.select.text, answer == IDYES ? "[Default]" : "Office");
  }
  // Checked once after the loop, so it shows the focus after the confirmed deletion.
  EXPECT_EQ(GetFocus(), next);
  // A deletion that fails is thrown to the dialog engine.
  m_driver.select.text = "";
  EXPECT_THROW(m_driver.ConfirmProfileDelete(nullptr), int32_t);
  DestroyWindow(parent);
}

TEST_F(PresetDialogsTest, ImportingSeveralFilesTriesEveryOneAndReportsAFailureAfterwards) {
  const std::string source = "C:\\Incoming";
  ASSERT_TRUE(CreateDirectory(source.c_str(), nullptr));
  for (const char* name : {"a.QPF", "b.QPF", "c.QPF"}) {
    ASSERT_TRUE(WritePrivateProfileString(SDK_PRESET_SECTION, "Dpi", name, (source + "\\" + name).c_str()));
  }
  // Only b clashes with an existing preset. It is the middle file, so c arriving shows that the
  // import went on after the failure.
  Save("b", "already here");  // the second file's name is taken
  // The file names typed below have no folder, so they are looked up in the current directory.
  ASSERT_TRUE(SetCurrentDirectory(source.c_str()));

  ModalScript script;
  script.Then([](HWND dlg) {
    // Several names go into the one field, each in its own quotes and separated by blanks.
    SetDlgItemText(dlg, IDC_OFN_FILENAME, "\"a.QPF\" \"b.QPF\" \"c.QPF\"");
    ASSERT_TRUE(km::platform::ui::SaveWindowPng(dlg, ::testing::TempDir() + "preset_import.png"));
  });
  script.Command(IDOK);
  try {
    Exported("_SDKProfileImportFunc@8")(&m_driver, nullptr);
    // Reached only if the handler returned normally, which would mean the failure was swallowed.
    ADD_FAILURE() << "the failed import was not reported";
  } catch (int32_t code) {
    EXPECT_EQ(code, SDK_ERR_PRESET_IMPORT);
  }
  EXPECT_EQ(Presets(), (std::vector<std::string>{"a.QPF", "b.QPF", "c.QPF"}));
  // The existing b kept its description, so a failed import does not overwrite the preset.
  EXPECT_EQ(MarkOf("b"), "already here");

  // One file by its full path; a cancel imports nothing.
  ModalScript one;
  one.Then([&](HWND dlg) { SetDlgItemText(dlg, IDC_OFN_FILENAME, "C:\\Incoming\\a.QPF"); }).Command(IDOK);
  // The preset is removed first, because an existing one would refuse the import and its presence
  // would prove nothing.
  DeleteFile((Folder() + "\\a.QPF").c_str());
  EXPECT_EQ(m_driver.ProfileImportDialog(nullptr), 0);
  ModalScript cancel;
  cancel.Command(IDCANCEL);
  // With c deleted, a cancelled dialog that still imported it would show up in the list below.
  DeleteFile((Folder() + "\\c.QPF").c_str());
  EXPECT_EQ(m_driver.ProfileImportDialog(nullptr), 0);
  EXPECT_EQ(Presets(), (std::vector<std::string>{"a.QPF", "b.QPF"}));
}

// 0x51 is 0x40 + 0x10 + 0x01, so it sets the bits of all three queries. The first row shows that
// flags 1 and 10 also need an open settings dialog while flag 40 does not. In the last two rows
// the flags are 0 and the format mask decides: limit 0x100 shares a bit with mask 0x101 and gives
// false, limit 0x200 shares none and gives true.
TEST_F(PresetDialogsTest, TheDialogStateQueries) {
  LongTag modeLimit(m_driver, 0x14FB, "ModeLimit", 0);
  struct Case {
    int32_t inDialog;
    uint32_t flags;
    uint32_t formatMask;
    int32_t limit;
    bool flag1, flag10, flag40;
  } cases[] = {
      {0, 0x51, 0, 0, false, false, true},   // no settings dialog
      {1, 0x00, 0, 0, false, false, false},
      {1, 0x51, 0, 0, true, true, true},
      {0, 0x00, 0x101, 0x100, false, false, false},  // ModeLimit takes a format away
      {0, 0x00, 0x101, 0x200, false, false, true},
  };
  for (const Case& c : cases) {
    m_driver.m_bInDialog = c.inDialog;
    m_driver.m_dwDialogFlags = c.flags;
    m_driver.m_dwImageFormatMask = c.formatMask;
    // Rows without a format mask run with an empty slot, so they also cover a driver that has no
    // such tag.
    m_driver.m_pStdTags[StdTagModeLimit] = c.formatMask ? &modeLimit : nullptr;
    modeLimit.value = c.limit;
    EXPECT_EQ(m_driver.IsDialogFlag1(), c.flag1);
    EXPECT_EQ(m_driver.IsDialogFlag10(), c.flag10);
    EXPECT_EQ(m_driver.IsDialogFlag40(), c.flag40);
  }
  m_driver.m_bInDialog = 0;
  // The tag is a local variable and the driver outlives it, so the slot must not keep pointing to
  // it.
  m_driver.m_pStdTags[StdTagModeLimit] = nullptr;
}

// Presets changed while a preset-management dialog runs: "Office" deleted, "Added" saved.
class PresetModeTest : public PresetDialogsTest {
 protected:
  PresetModeTest() {
    Save("Office", "old");
    Save("Home", "home");
    // Set last, so that both saves are done when Home becomes the selected preset.
    m_driver.select.text = "Home";
  }
  // The order matters. Office must be selected for the deletion, and the deletion and the save
  // both use the preset tags, so Home is selected again afterwards. The resolution changes last:
  // Added is stored with 300, and only a later save of Home can store 600.
  void ChangePresets() {
    m_driver.select.text = "Office";
    EXPECT_EQ(m_driver.ProfileDeleteSelected(), 0);
    Save("Added", "added");
    m_driver.select.text = "Home";
    m_driver.dpi.value = 600;
  }
  static bool TempHoldsBackups() {
    char temp[MAX_PATH + 1];
    GetTempPath(sizeof temp, temp);
    WIN32_FIND_DATA found;
    // The backup is recognised by its name prefix in the temporary folder, whose path from
    // GetTempPath already ends in a backslash.
    HANDLE search = FindFirstFile((std::string(temp) + "ZONPRETMP*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }
};

// The backup exists only while the dialog runs. Cancelling undoes everything ChangePresets did:
// Added disappears, Office returns with its old description, and the resolution goes from 600 back
// to 300.
TEST_F(PresetModeTest, ACancelledSettingsDialogPutsThePresetsFolderBack) {
  bool backedUp = false;
  ModalScript script;
  script.Then([&](HWND) {
    backedUp = TempHoldsBackups();
    ChangePresets();
  });
  script.Command(IDCANCEL);
  EXPECT_EQ(m_driver.SetDialog(0, SDK_DLG_CANCEL_RESULT), ZON_ERR_CANCEL);
  EXPECT_TRUE(backedUp);
  EXPECT_EQ(Presets(), (std::vector<std::string>{"Home.QPF", "Office.QPF"}));
  EXPECT_EQ(MarkOf("Office"), "old");
  EXPECT_EQ(m_driver.dpi.value, 300);
  EXPECT_FALSE(TempHoldsBackups());
  EXPECT_EQ(m_driver.m_bPresetMode, 0);
}

TEST_F(PresetModeTest, AnAcceptedSettingsDialogKeepsTheChangesAndSavesTheSelectedPreset) {
  // Read before the dialog, while Home still holds the settings it was saved with.
  const std::string before = Bytes(FileOf("Home"));
  ModalScript script;
  script.Then([&](HWND) { ChangePresets(); });
  script.Command(IDOK);
  EXPECT_EQ(m_driver.SetDialog(0, 0), 0);
  // Office stays deleted and Added stays saved: on OK the backup is dropped and not copied back.
  EXPECT_EQ(Presets(), (std::vector<std::string>{"Added.QPF", "Home.QPF"}));
  // Home was saved at 300 and the dialog changed the value to 600, so saving the selected preset
  // must alter the file.
  EXPECT_NE(Bytes(FileOf("Home")), before);  // it holds the current settings now
  EXPECT_EQ(m_driver.select.text, "Home");
  EXPECT_FALSE(TempHoldsBackups());
  EXPECT_EQ(m_driver.m_bPresetMode, 0);
}

TEST_F(PresetModeTest, TheExtendedSheetEndsThePresetModeWhenItIsAppliedOrCancelled) {
  // Cancel has to come first: it puts Home and Office back, so the OK round finds the same
  // presets. The other way round, Office would already be gone and its deletion would fail.
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    SDKModelessHostRecord record{nullptr, 0, 0, 0, 0};
    const uint32_t handle = km::runtime::RegisterHostObject(&record, km::runtime::HostObjectKind::Record);
    EXPECT_EQ(m_driver.ExtendedDialog(0, handle), 0);
    ASSERT_TRUE(IsWindow(record.hwndDialog));
    // The sheet is modeless, so the mode and the backup must outlast the call that opened it and
    // end only with the button.
    EXPECT_EQ(m_driver.m_bPresetMode, 1);
    EXPECT_TRUE(TempHoldsBackups());
    ChangePresets();
    // SendMessage returns after the button has been handled, so the checks below see the finished
    // state.
    SendMessage(record.hwndDialog, WM_COMMAND, button, 0);
    const std::vector<std::string> expected =
        button == IDOK ? std::vector<std::string>{"Added.QPF", "Home.QPF"}
                       : std::vector<std::string>{"Home.QPF", "Office.QPF"};
    EXPECT_EQ(Presets(), expected);
    EXPECT_FALSE(TempHoldsBackups());
    EXPECT_EQ(m_driver.m_bPresetMode, 0);
    // Each round registers a new local record, so its handle is withdrawn before that record goes
    // out of scope.
    km::runtime::UnregisterHostObject(handle);
  }
}

}  // namespace
