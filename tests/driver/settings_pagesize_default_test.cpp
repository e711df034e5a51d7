// The DefaultPageSize setting: the one size setscan.ini names before the driver is configured,
// kept from the first answer; the registry's sizes afterwards; an empty text stands for Letter;
// the host information may withhold the setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/ProfileFunctions.h"
#include "kit/base/SDKTexts.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "settings_pagesize_fixture.h"
#include "testsupport/ShellLibraries.h"

namespace {

using km::test::kDefaultPageSizeTagId;
using km::test::PageSizeLanguage;
using km::test::PageSizeSettingTest;

// The setscan.ini files searched, in order.
enum DefaultPageSizeFile { kWindowsFolder, kCommonData, kUserData };

// The Windows folder's file is given by its bare name, which the profile functions look up in the
// Windows folder. For the other two the folders are created on the way, because writing a profile
// string does not create missing folders.
std::string DefaultPageSizeFilePath(DefaultPageSizeFile file) {
  if (file == kWindowsFolder) return "setscan.ini";
  char folder[MAX_PATH] = "";
  SHGetFolderPath(nullptr, (file == kCommonData ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA) | CSIDL_FLAG_CREATE, nullptr,
                  0, folder);
  // The result is not checked: the call fails when an earlier write has already made the folder,
  // and that is fine.
  CreateDirectory((std::string(folder) + "\\OPAL Drivers").c_str(), nullptr);
  return std::string(folder) + "\\OPAL Drivers\\setscan.ini";
}

// The section is the module's name, the one ReadSetScanIni is given in the tests below. A failed
// write ends just this helper and marks the test failed; the caller goes on.
void WriteDefaultPageSize(DefaultPageSizeFile file, const char* text) {
  char section[260] = "";
  SDKGetModuleName(section);
  ASSERT_TRUE(WritePrivateProfileString(section, "DefaultPageSize", text, DefaultPageSizeFilePath(file).c_str()));
}

class DefaultPageSizeTest : public PageSizeSettingTest {};

// The files are written in the order given. The description becomes part of the test's name, so it
// has to be unique and hold nothing but letters, digits and spaces.
struct StoredDefaultCase {
  const char* what;
  std::vector<std::pair<DefaultPageSizeFile, const char*>> files;
  // Both the one entry of the choice and the current text.
  const char* expected;
  // The shell libraries taken away while the driver looks for the application-data folders.
  std::vector<std::pair<const char*, km::test::ShellLibraryGone::Kind>> gone = {};
};

class DefaultPageSizeStoredTest : public PageSizeSettingTest, public testing::WithParamInterface<StoredDefaultCase> {};

TEST_P(DefaultPageSizeStoredTest, BeforeConfigurationTheLastFileThatNamesASizeDecides) {
  // In German the fallback is A4, as the case "none" shows, while the English tests get Letter.
  PageSizeLanguage language(1031);
  for (const auto& [file, text] : GetParam().files) WriteDefaultPageSize(file, text);
  // The libraries go away after the files are written, because WriteDefaultPageSize itself asks
  // the shell for the folders. The objects live to the end of the test, so the libraries are still
  // gone during Open and the reads.
  std::vector<std::unique_ptr<km::test::ShellLibraryGone>> gone;
  for (const auto& [library, kind] : GetParam().gone)
    gone.push_back(std::make_unique<km::test::ShellLibraryGone>(library, kind));
  Open();
  EXPECT_EQ(Choices(kDefaultPageSizeTagId), std::vector<std::string>{GetParam().expected});
  EXPECT_EQ(GetText(kDefaultPageSizeTagId), GetParam().expected);
}

// A later file overrides an earlier one: with Legal in the Windows folder and A5 in the common
// folder, A5 is the answer. "Cheque" is no standard size and comes back as it was written. In the
// last case the user's file cannot be found, so its Cheque is passed over and Legal decides.
INSTANTIATE_TEST_SUITE_P(
    Files, DefaultPageSizeStoredTest,
    testing::Values(StoredDefaultCase{"none", {}, "A4 - 210 x 297 mm"},
                    StoredDefaultCase{"windows", {{kWindowsFolder, "Legal - 8.5 x 14 in"}}, "Legal - 8.5 x 14 in"},
                    StoredDefaultCase{"common",
                                      {{kWindowsFolder, "Legal - 8.5 x 14 in"}, {kCommonData, "A5 - 148 x 210 mm"}},
                                      "A5 - 148 x 210 mm"},
                    StoredDefaultCase{"user",
                                      {{kWindowsFolder, "Legal - 8.5 x 14 in"},
                                       {kCommonData, "A5 - 148 x 210 mm"},
                                       {kUserData, "B5 (JIS) - 182 x 257 mm"}},
                                      "B5 (JIS) - 182 x 257 mm"},
                    StoredDefaultCase{"user only", {{kUserData, "Cheque"}}, "Cheque"},
                    // The folders through "shfolder.dll" when "shell32.dll" cannot give them; the
                    // Windows folder's file alone without either.
                    StoredDefaultCase{"user without shell32",
                                      {{kWindowsFolder, "Legal - 8.5 x 14 in"}, {kUserData, "Cheque"}},
                                      "Cheque",
                                      {{"shell32.dll", km::test::ShellLibraryGone::kMissing}}},
                    StoredDefaultCase{"user without shell32s lookups",
                                      {{kWindowsFolder, "Legal - 8.5 x 14 in"}, {kUserData, "Cheque"}},
                                      "Cheque",
                                      {{"shell32.dll", km::test::ShellLibraryGone::kWithoutLookups}}},
                    StoredDefaultCase{"user without either library",
                                      {{kWindowsFolder, "Legal - 8.5 x 14 in"}, {kUserData, "Cheque"}},
                                      "Legal - 8.5 x 14 in",
                                      {{"shell32.dll", km::test::ShellLibraryGone::kMissing},
                                       {"shfolder.dll", km::test::ShellLibraryGone::kWithoutLookups}}}),
    [](const testing::TestParamInfo<StoredDefaultCase>& info) {
      // Googletest accepts letters, digits and underscores in these names, so "user only" becomes
      // "user_only". An apostrophe would not pass, hence "shell32s" above.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST_F(DefaultPageSizeTest, TheStoredDefaultIsKeptFromTheFirstAnswer) {
  PageSizeLanguage language(1031);
  WriteDefaultPageSize(kUserData, "Legal - 8.5 x 14 in");
  Open();
  // The file changes after Open but before the test's first read, and Legal is still the answer:
  // the text was already taken while the driver opened.
  WriteDefaultPageSize(kUserData, "A5 - 148 x 210 mm");
  EXPECT_EQ(Choices(kDefaultPageSizeTagId), std::vector<std::string>{"Legal - 8.5 x 14 in"});
  // Once for the process: a driver opened afterwards answers the first driver's item.
  m_handle = OpenDriver();
  EXPECT_EQ(Choices(kDefaultPageSizeTagId), std::vector<std::string>{"Legal - 8.5 x 14 in"});
}

TEST_F(DefaultPageSizeTest, AnEmptyDefaultStoresLetter) {
  PageSizeLanguage language(1031);
  Open();
  // The set goes through to setscan.ini, where the read below finds it, and does not stay in the
  // driver alone.
  ASSERT_EQ(SetText(kDefaultPageSizeTagId, "B5 (JIS) - 182 x 257 mm"), 0);
  EXPECT_EQ(km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "DefaultPageSize", ""),
            "B5 (JIS) - 182 x 257 mm");
  // The empty text is replaced by Letter in the file too, even in German, where a missing entry
  // would give A4.
  ASSERT_EQ(SetText(kDefaultPageSizeTagId, ""), 0);
  EXPECT_EQ(km::driver::ReadSetScanIni(km::driver::ModuleSection().c_str(), "DefaultPageSize", ""),
            "Letter - 8.5 x 11 in");
}

// Once configured, the registry's sizes; a turned size only where the model offers turned sizes
// (not the KM-310).
TEST_F(DefaultPageSizeTest, OnceConfiguredTheRegistrysSizesAreOfferedTurnedOnesWhereTheModelHasThem) {
  PageSizeLanguage language(1031);
  for (const bool offered : {false, true}) {
    SCOPED_TRACE(offered);
    PelmoDriverC* driver = Open();
    PageSizeC& store = PageSize(driver);
    // The size and its turned twin.
    ASSERT_EQ(store.AddEntryPair("Slip", 0x00010004, 0x00010006, PageSizeEntryInfo{1, 1, 0}), ERROR_SUCCESS);
    // Whether turned sizes are offered has to be settled before the first Choices call, because
    // the list is built then and kept.
    driver->SettingsRecord()->m_bRotatedSizesOffered = offered ? 1 : 0;
    // Set by hand, this takes the driver past configuration, so the sizes come from the registry
    // and no longer from setscan.ini.
    driver->m_bDeviceInitialised = true;
    std::vector<std::string> names = Choices(kDefaultPageSizeTagId);
    // 11 standard sizes and "Slip" make 12; where turned sizes are offered, "Slip (Rotated)" makes
    // 13.
    ASSERT_EQ(names.size(), offered ? 13u : 12u);
    EXPECT_EQ(names.front(), "Legal - 8.5 x 14 in");
    // Index 10 is the last of the standard sizes, so the added ones follow it.
    EXPECT_EQ(names[10], "Scanner's Maximum");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Slip (Rotated)"), offered ? 1 : 0);
    ASSERT_EQ(SetText(kDefaultPageSizeTagId, "Slip"), 0);
    EXPECT_EQ(DefaultText(kDefaultPageSizeTagId), "Slip");
    // The list is kept: later registry changes are not seen.
    ASSERT_EQ(store.DeleteEntry("Slip"), ERROR_SUCCESS);
    // The deleted "Slip" still counts here, which shows that the choice is not read from the
    // registry again.
    EXPECT_EQ(Choices(kDefaultPageSizeTagId).size(), names.size());
  }
}

TEST_F(DefaultPageSizeTest, WithoutRegistrySizesTheDefinitionsThatFitAreOffered) {
  PageSizeLanguage language(1031);
  PelmoDriverC* driver = Open();
  // The tree is deleted after Open because its path comes from the open driver, and before the
  // first Choices call because that one fixes the list.
  ASSERT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, PageSize(driver).GetKeyPath()), ERROR_SUCCESS);
  driver->m_bDeviceInitialised = true;
  std::vector<std::string> names = Choices(kDefaultPageSizeTagId);
  // The same 11 sizes, with the same first and last, as the registry gives when nothing has been
  // added.
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), "Legal - 8.5 x 14 in");
  EXPECT_EQ(names.back(), "Scanner's Maximum");
}

TEST_F(DefaultPageSizeTest, TheHostInformationMayWithholdTheDefault) {
  PageSizeLanguage language(1031);
  // The host information is put in place before the driver opens.
  HostProfile({{"NoDefaultPageSize", "1"}});
  PelmoDriverC* driver = Open();
  SDKTagBaseC& tag = driver->Tags().Member(TagMember::DefaultPageSize);
  EXPECT_FALSE(tag.IsAvailable());
  // Withholding the setting does not empty it: the language's default still reads.
  EXPECT_EQ(GetText(kDefaultPageSizeTagId), "A4 - 210 x 297 mm");
}

}  // namespace
