// Presets: file names and escaping, save and load, delete, import, the list, the comparison of
// two preset files, unique names, and the presets backup around a dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PersistDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKPresetFiles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testsupport/TempRoot.h"

namespace {

using namespace persisttest;

std::string Value(const char* key, const std::string& file) {
  char buffer[2048];
  GetPrivateProfileString(SDK_PRESET_SECTION, key, "<none>", buffer, sizeof buffer, file.c_str());
  return buffer;
}

class PresetsTest : public km::test::TempRootTest {
 protected:
  // The tags are added in the initialiser list, so the whole set is registered by the time
  // StartTags runs in the body.
  PresetsTest()
      : dpi(driver.Add<RangeLong>("Dpi", 0x902, 50, 600, 50, 300)),
        id(driver.Add<AnyText>("ScannerID", 0x50A, "SN7")),
        select(driver.Add<AnyText>("ProfileNameSelect", 0, "")),
        newName(driver.Add<AnyText>("ProfileNewName", 0, "")),
        description(driver.Add<AnyText>("ProfileNewDescription", 0, "")),
        update(driver.Add<RangeLong>("ProfileDialogUpdate", 0, 0, 1, 1, 0)) {
    driver.StartTags();
  }

  std::string Folder() {
    char folder[MAX_PATH + 1];
    driver.GetPresetsFolder(folder, sizeof folder);
    return folder;
  }
  std::string FileOf(const char* name) {
    char file[MAX_PATH + 1];
    driver.GetPresetFileName(name, file, sizeof file);
    return file;
  }
  // ProfileSave takes only flags, so the name and the description reach it through their tags.
  // Leaving out the text clears a description that an earlier save or load left in the tag.
  int32_t Save(const char* name, const char* text = "") {
    newName.SetAscii(name);
    description.SetAscii(text);
    return driver.ProfileSave(0);
  }
  std::vector<std::string> Files() { return SDKListFolderFiles(Folder()); }

  // Must stay above the references: members are initialised in declaration order, and each
  // reference is bound to what driver.Add returns.
  PersistDriverC driver;
  RangeLong& dpi;
  AnyText& id;
  AnyText& select;
  AnyText& newName;
  AnyText& description;
  RangeLong& update;
};

TEST_F(PresetsTest, NamesAreEscapedIntoFileNamesThatStayInTheFolder) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"My.Preset: A/B", "My_Preset_ A_B"},
      {"a~`!@#$%^&*\\|\"':;?/.,<>z", "a______________________z"},
      {"[Default] x", "[Default] x"},
      {"..\\..\\up", "______up"},
  };
  for (const Case& c : cases) {
    char escaped[64];
    driver.EscapePresetName(c.name, escaped, sizeof escaped);
    EXPECT_STREQ(escaped, c.file) << c.name;
    EXPECT_EQ(FileOf(c.name), Folder() + "\\" + c.file + ".QPF") << c.name;
  }
  // The text before the extension is cut to 255 characters.
  const std::string longName(400, 'n');
  // The limit counts the folder as well as the name: the whole path is cut to 255 characters, and
  // the four of ".QPF" bring it to 259. The extension is added after the cut, so even an overlong
  // name keeps it.
  const std::string file = FileOf(longName.c_str());
  EXPECT_EQ(file.size(), 259u);
  EXPECT_EQ(file.substr(255), ".QPF");
  // An empty name gives an empty path, not the folder followed by a bare extension.
  EXPECT_EQ(FileOf(""), "");
}

TEST_F(PresetsTest, TheFolderIsNamedByTheScannerIdOrTheModelNumber) {
  char common[MAX_PATH + 1];
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common), 0);
  const std::string base = std::string(common) + (common[std::strlen(common) - 1] == '\\' ? "" : "\\") +
                           "OPAL Drivers\\Presets\\" + ModuleName() + "\\";
  // If the two spellings were equal, the folder checks below could not tell which of them the
  // driver puts in the path.
  ASSERT_NE(ModuleName(), driver.m_szModuleName);  // the spellings differ here
  EXPECT_EQ(Folder(), base + "SN7");
  driver.m_nModel = 42;
  // With no scanner ID the folder falls back to the model number set above.
  id.SetAscii("");
  EXPECT_EQ(Folder(), base + "Model 42");
  // A scanner's name never leads out of its folder.
  id.SetAscii("..");
  // A name made only of dots would be a step up the tree, so its dots are replaced too.
  EXPECT_EQ(Folder(), base + "__");
  id.SetAscii("a\\..\\b/c:d");
  // Inside a longer name the dots may stay: once the backslashes, the slash and the colon are
  // underscores, ".." is no longer a path component of its own.
  EXPECT_EQ(Folder(), base + "a_.._b_c_d");
}

TEST_F(PresetsTest, SaveAndLoadRoundTripTheValuesAndAMultiLineDescription) {
  dpi.SetLong(0, 450);
  ASSERT_EQ(Save("Scan A", "line one\r\nline two"), 0);
  const std::string file = FileOf("Scan A");
  EXPECT_EQ(Value("Dpi", file), "450");
  // A line break would end the value in the file, so the carriage return and the line feed are
  // stored as the bytes 1 and 2. Loading turns them back, as the check of the description tag
  // further down shows.
  EXPECT_EQ(Value("Preset Description", file), "line one\x01\x02line two");
  EXPECT_EQ(Value("Preset Driver", file), ModuleName());
  EXPECT_EQ(update.GetLong(0), 1);
  EXPECT_FALSE(driver.m_bFullAccess);

  // Both tags are moved away from the saved values, so the checks after the load pass only if the
  // load itself wrote them.
  dpi.SetLong(0, 100);
  description.SetAscii("");
  select.SetAscii("Scan A");
  ASSERT_EQ(driver.ProfileLoad(), 0);
  EXPECT_EQ(dpi.GetLong(0), 450);
  EXPECT_STREQ(description.GetAscii(), "line one\r\nline two");

  // The flags choose the parts: only the driver's name.
  dpi.SetLong(0, 200);
  newName.SetAscii("Scan A");
  ASSERT_EQ(driver.ProfileSave(2), 0);
  // The tag stands at 200 by now, so 450 in the file shows that this save left the values alone.
  EXPECT_EQ(Value("Dpi", file), "450");
}

TEST_F(PresetsTest, OperationsWithoutTheirTagsOrNameReturnTheirCodes) {
  EXPECT_EQ(Save(""), SDK_ERR_PRESET_NONAME);
  select.SetAscii("");
  EXPECT_EQ(driver.ProfileLoad(), SDK_ERR_PRESET_NONAME);
  EXPECT_EQ(driver.ProfileDeleteSelected(), SDK_ERR_PRESET_NONAME);

  // This driver has a value tag but none of the profile tags.
  PersistDriverC bare;
  bare.Add<RangeLong>("Dpi", 0x902, 50, 600, 50, 300);
  bare.StartTags();
  EXPECT_EQ(bare.ProfileSave(0), ZON_ERR_NOTAG);
  EXPECT_EQ(bare.ProfileLoad(), ZON_ERR_NOTAG);
  EXPECT_EQ(bare.ProfileDeleteSelected(), ZON_ERR_NOTAG);
  // The name travels as an integer holding a pointer to the text, the form in which ProfileDelete
  // and ProfileImport take it. A usable name does not help when the tags are absent.
  EXPECT_EQ(bare.ProfileDelete(reinterpret_cast<uintptr_t>("x")), ZON_ERR_NOTAG);
  // Unlike the calls above, this one answers 0 when the tags are absent.
  EXPECT_EQ(bare.ProfileSaveCurrent(0), 0);
}

TEST_F(PresetsTest, SaveCurrentSavesUnderTheSelectedNameAndKeepsTheSelection) {
  // Only the selection is filled in; the new-name tag is still empty, so the file name can only
  // have come from the selection.
  select.SetAscii("Chosen");
  dpi.SetLong(0, 550);
  ASSERT_EQ(driver.ProfileSaveCurrent(0), 0);
  EXPECT_EQ(Value("Dpi", FileOf("Chosen")), "550");
  EXPECT_STREQ(select.GetAscii(), "Chosen");
  EXPECT_EQ(driver.listRefreshes, 1);
}

TEST_F(PresetsTest, DeletingByHostMessageKeepsTheSelectionAndDeletingTheSelectedOneSelectsDefault) {
  ASSERT_EQ(Save("Old"), 0);
  ASSERT_EQ(Save("Keep"), 0);
  select.SetAscii("Keep");
  // The two saves left this at 1, so it is cleared to show that the delete sets it again.
  update.SetLong(0, 0);
  EXPECT_EQ(driver.ProfileDelete(reinterpret_cast<uintptr_t>("Old")), 0);
  EXPECT_FALSE(FileExists(FileOf("Old")));
  EXPECT_STREQ(select.GetAscii(), "Keep");
  EXPECT_EQ(update.GetLong(0), 1);

  EXPECT_EQ(driver.ProfileDeleteSelected(), 0);
  EXPECT_FALSE(FileExists(FileOf("Keep")));
  EXPECT_STREQ(select.GetAscii(), "[Default]");
  select.SetAscii("Never saved");
  // Deleting a preset that has no file counts as success.
  EXPECT_EQ(driver.ProfileDeleteSelected(), 0);
}

TEST_F(PresetsTest, UniqueNamesCountUpFromTwoAndDropAnEarlierCounter) {
  char name[64];
  driver.MakeUniqueProfileName("Scan", name, sizeof name);
  EXPECT_STREQ(name, "Scan");
  ASSERT_EQ(Save("Scan"), 0);
  driver.MakeUniqueProfileName("Scan", name, sizeof name);
  EXPECT_STREQ(name, "Scan[2]");
  ASSERT_EQ(Save("Scan[2]"), 0);
  // The counter at the end is taken off first, so the search runs over "Scan" again: "Scan[2]" is
  // taken and "Scan[3]" is free. Without that step the answer would be "Scan[2][2]".
  driver.MakeUniqueProfileName("Scan[2]", name, sizeof name);
  EXPECT_STREQ(name, "Scan[3]");
  // The space before the bracket belongs to the name and survives, so this series is counted apart
  // from "Scan[2]".
  ASSERT_EQ(Save("Scan [2]"), 0);
  driver.MakeUniqueProfileName("Scan [2]", name, sizeof name);
  EXPECT_STREQ(name, "Scan [3]");
}

// A file name keeps only so many characters of a name: for an existing name longer than that,
// the counter replaces the name's end instead of being cut off (which named the same file for
// ever).
TEST_F(PresetsTest, UniqueNameOfAnOverlongExistingNameFitsTheFileName) {
  const size_t room = driver.PresetNameRoom();
  // Keeps room - 3 below from wrapping around, as size_t is unsigned.
  ASSERT_GT(room, 10u);
  const std::string longName(room + 20, 'x');
  ASSERT_EQ(Save(longName.c_str()), 0);
  // The file on disk carries the cut name, so the full name is found only because the lookup cuts
  // it the same way as the save did.
  ASSERT_TRUE(driver.ProfileExists(longName.c_str()));

  // The buffer is larger than the room, so the length of the result is set by the file name and
  // not by the buffer.
  std::vector<char> name(room + 64);
  driver.MakeUniqueProfileName(longName.c_str(), name.data(), name.size());
  // The counter takes three characters, so three are given up at the end of the name and the
  // result fills the room exactly. Appended after the cut length, the counter would be lost and
  // the name would still exist.
  EXPECT_EQ(std::string(name.data()), std::string(room - 3, 'x') + "[2]");
  EXPECT_FALSE(driver.ProfileExists(name.data()));

  ASSERT_EQ(Save(name.data()), 0);
  driver.MakeUniqueProfileName(longName.c_str(), name.data(), name.size());
  EXPECT_EQ(std::string(name.data()), std::string(room - 3, 'x') + "[3]");
}

TEST_F(PresetsTest, ImportCopiesUnderItsOwnNameAndNeverOverwritesOrLeavesTheFolder) {
  ASSERT_EQ(Save("Existing", "mine"), 0);
  WriteTestFile("C:\\in\\Shared.QPF", "[Preset]\r\nDpi=600\r\n");
  WriteTestFile("C:\\in\\Existing.QPF", "[Preset]\r\nDpi=50\r\n");
  update.SetLong(0, 0);

  EXPECT_EQ(driver.ProfileImport(reinterpret_cast<uintptr_t>("C:\\in\\Shared.QPF")), 0);
  EXPECT_EQ(Value("Dpi", Folder() + "\\Shared.QPF"), "600");
  EXPECT_EQ(update.GetLong(0), 1);

  struct Case {
    const char* source;
  } refused[] = {{"C:\\in\\Existing.QPF"}, {"Shared.QPF"}, {"C:\\in\\.."}, {"C:\\in\\"}, {"C:\\in\\none.QPF"}};
  // In order: the target exists already, the path has no folder, the name is "..", the name is
  // empty, and the source file does not exist. They share one error code.
  for (const Case& c : refused) {
    EXPECT_EQ(driver.ProfileImport(reinterpret_cast<uintptr_t>(c.source)), SDK_ERR_PRESET_IMPORT) << c.source;
  }
  EXPECT_EQ(Value("Preset Description", FileOf("Existing")), "mine");
}

TEST_F(PresetsTest, TheListStartsWithDefaultAndHoldsEachOtherPresetOnce) {
  // The list is built from file names, so empty files will do. The default has a file of its own
  // here, yet must appear once and ahead of "A", although "[" sorts after "A" by character code.
  WriteTestFile(Folder() + "\\[Default].QPF", "");
  WriteTestFile(Folder() + "\\b.QPF", "");
  WriteTestFile(Folder() + "\\A.QPF", "");
  WriteTestFile(Folder() + "\\notes.txt", "");
  SDKAsciiChoiceItemC items[8];
  int32_t count = 0;
  ASSERT_EQ(driver.BuildProfileList(items, count, 8), 0);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(items[0].GetText(), "[Default]");
  EXPECT_STREQ(items[1].GetText(), "A");
  EXPECT_STREQ(items[2].GetText(), "b");

  // With room for two items the third preset is dropped and the count stays within the array.
  driver.BuildProfileList(items, count, 2);
  EXPECT_EQ(count, 2);
}

TEST_F(PresetsTest, AListWithRoomForDefaultAloneHoldsJustThat) {
  WriteTestFile(Folder() + "\\A.QPF", "");
  std::vector<SDKAsciiChoiceItemC> one(1);
  int32_t count = 0;
  ASSERT_EQ(driver.BuildProfileList(one.data(), count, 1), 0);
  EXPECT_EQ(count, 1);
  // No file for the default exists in this test; the entry is listed regardless.
  EXPECT_STREQ(one[0].GetText(), "[Default]");
}

TEST_F(PresetsTest, ComparisonLooksAtTheFirstFilesValuesOnly) {
  struct Case {
    const char* second;
    int32_t expected;
  } cases[] = {
      {"[Preset]\r\nDpi=300\r\nNote=Abc\r\n", 0},
      {"[Preset]\r\nDpi=300\r\nNote=ABC\r\nExtra=1\r\n", 0},
      {"[Preset]\r\nDpi=301\r\nNote=abc\r\n", 1},
      {"[Preset]\r\nNote=abc\r\n", 1},
      {"[Preset]\r\nDpi=300\r\nNote=abc\r\nPreset Description=other\r\nPreset Driver=X\r\n", 0},
  };
  WriteTestFile("C:\\cmp\\first.QPF",
            "[Preset]\r\nDpi=300\r\nNote=abc\r\nPreset Description=mine\r\nPreset Driver=KM\r\nProfileNameSelect=x\r\n");
  // Values are compared without regard to case, and a key found only in the second file is
  // ignored, while one missing from it counts as a difference. The description, the driver name
  // and ProfileNameSelect are skipped: the first file has all three, and the first case has none
  // of them but still gives 0.
  for (const Case& c : cases) {
    WriteTestFile("C:\\cmp\\second.QPF", c.second);
    EXPECT_EQ(driver.CompareProfileINIFiles("C:\\cmp\\first.QPF", "C:\\cmp\\second.QPF"), c.expected) << c.second;
  }
}

TEST_F(PresetsTest, TheDefaultPresetHoldsDefaultsAndTheValuesArePutBack) {
  dpi.SetLong(0, 450);
  ASSERT_EQ(driver.WriteDefaultPreset(true), 0);
  // The file gets the tag's default of 300 although the tag stood at 450 when the call was made.
  EXPECT_EQ(Value("Dpi", FileOf("[Default]")), "300");
  EXPECT_EQ(Value("Preset Description", FileOf("[Default]")), "Default settings.");
  EXPECT_EQ(dpi.GetLong(0), 450);
}

class PresetsBackupTest : public PresetsTest {
 protected:
  void SetUp() override {
    // Each preset gets its own name as description, so a test can tell an original file from a
    // changed one. The backup must be taken after these saves and before the changes below.
    for (const char* name : {"A", "B", "C"}) ASSERT_EQ(Save(name, name), 0);
    driver.BackupPresets();
    ASSERT_FALSE(driver.m_strPresetsBackup.empty());
    // The dialog deletes A, changes B and adds D.
    select.SetAscii("A");
    ASSERT_EQ(driver.ProfileDeleteSelected(), 0);
    ASSERT_EQ(Save("B", "changed"), 0);
    ASSERT_EQ(Save("D"), 0);
  }
  // Turns a braced list into a vector: a bare list cannot be an argument of EXPECT_EQ, as the
  // macro would split it at its commas.
  std::vector<std::string> Expected(std::vector<std::string> names) { return names; }
};

TEST_F(PresetsBackupTest, ACancelledDialogLeavesThePresetsAsTheyWere) {
  // Copied first, because a successful restore clears the member and the path is still needed to
  // check that the backup is gone.
  const std::string backup = driver.m_strPresetsBackup;
  driver.RestorePresets();
  EXPECT_EQ(Files(), Expected({"A.QPF", "B.QPF", "C.QPF"}));
  EXPECT_EQ(Value("Preset Description", FileOf("B")), "B");
  EXPECT_TRUE(driver.m_strPresetsBackup.empty());
  EXPECT_FALSE(FileExists(backup));
}

TEST_F(PresetsBackupTest, AnAcceptedDialogKeepsTheChangesAndDropsTheBackup) {
  const std::string backup = driver.m_strPresetsBackup;
  driver.DiscardPresetsBackup();
  EXPECT_EQ(Files(), Expected({"B.QPF", "C.QPF", "D.QPF"}));
  EXPECT_FALSE(FileExists(backup));
  driver.RestorePresets();  // nothing left to restore
  // With no backup recorded, the restore must leave the folder alone and not take the missing
  // backup for an empty set of presets.
  EXPECT_EQ(Files(), Expected({"B.QPF", "C.QPF", "D.QPF"}));
}

TEST_F(PresetsBackupTest, ARestoreThatFailsHalfwayKeepsTheBackupAndLosesNothing) {
  const std::string backup = driver.m_strPresetsBackup;
  // The read-only file cannot be overwritten, so the restore fails at B, after A has been put
  // back.
  ASSERT_TRUE(SetFileAttributes(FileOf("B").c_str(), FILE_ATTRIBUTE_READONLY));
  driver.RestorePresets();
  EXPECT_EQ(driver.m_strPresetsBackup, backup);
  EXPECT_EQ(SDKListFolderFiles(backup), Expected({"A.QPF", "B.QPF", "C.QPF"}));
  EXPECT_EQ(Value("Preset Description", backup + "\\B.QPF"), "B");
  EXPECT_TRUE(FileExists(FileOf("A")));
  EXPECT_TRUE(FileExists(FileOf("D")));  // nothing is removed before every preset is back

  // Once B can be written again, the same backup serves a second attempt, which also removes D.
  ASSERT_TRUE(SetFileAttributes(FileOf("B").c_str(), FILE_ATTRIBUTE_NORMAL));
  driver.RestorePresets();
  EXPECT_EQ(Files(), Expected({"A.QPF", "B.QPF", "C.QPF"}));
  EXPECT_EQ(Value("Preset Description", FileOf("B")), "B");
}

TEST_F(PresetsTest, FolderFilesAreDeletedOnlyForPlausibleFolders) {
  WriteTestFile("C:\\scratch\\folder\\x.QPF", "");
  WriteTestFile("C:\\scratch\\folder\\.keep", "");
  SDKDeleteFolderFiles("C:\\scratch\\folder\\");
  SDKDeleteFolderFiles("C:\\x");
  // Neither call above may touch the file: a path with a trailing backslash is refused, and only
  // the same folder without it is accepted below.
  EXPECT_TRUE(FileExists("C:\\scratch\\folder\\x.QPF"));
  SDKDeleteFolderFiles("C:\\scratch\\folder");
  EXPECT_FALSE(FileExists("C:\\scratch\\folder\\x.QPF"));
  // Names that begin with a dot are passed over.
  EXPECT_TRUE(FileExists("C:\\scratch\\folder\\.keep"));
}

}  // namespace
