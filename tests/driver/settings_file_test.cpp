// The host's settings file through ZonMain (ZON_TAG_SAVE_FILEEX, ZON_TAG_RESTORE_FILEEX) with the
// host's callbacks: nothing before the start, the default file of a TWAIN front end, the values
// the restore re-applies and those it leaves alone, refused files and failing callbacks, and the
// settings a restore brings back into line.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "driver/core/ProfileFunctions.h"
#include "classlib/ShellFolders.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "settings_file_fixture.h"
#include "testsupport/ShellLibraries.h"

namespace {

using settingsfiletest::Host;
using settingsfiletest::SettingsFileTest;

constexpr char kFile[] = "C:\\data\\settings.ini";

// A thrown code as the host receives it: the code in the high 16 bits.
int32_t CodeOfResult(int32_t result) { return result >> 16; }

// A per-window setting's stored value in one window (the Window setting back at 0 afterwards).
int32_t StoredIn(PelmoDriverC& driver, SDKTagLongC& tag, int32_t lWindow) {
  driver.SelectWindowValue(lWindow);
  const int32_t value = tag.SDKTagLongC::GetLong(0);
  driver.SelectWindowValue(0);
  return value;
}
void StoreIn(PelmoDriverC& driver, SDKTagLongC& tag, int32_t lWindow, int32_t lValue) {
  driver.SelectWindowValue(lWindow);
  tag.SDKTagLongC::SetLong(0, lValue);
  driver.SelectWindowValue(0);
}

TEST_F(SettingsFileTest, NothingIsSavedOrRestoredBeforeTheStart) {
  m_handle = OpenDriver();
  EXPECT_EQ(Save(kFile), 0);
  EXPECT_EQ(Restore(kFile), 0);
  EXPECT_EQ(Host().writeCalls, 0);
  EXPECT_EQ(Host().readCalls, 0);

  DriverOf(m_handle)->m_bStarted = true;
  ASSERT_EQ(Save(kFile), 0);
  const auto file = FileOf(kFile);
  EXPECT_EQ(file.count("TagBlankSkip"), 1u);
  EXPECT_EQ(file.count("Window"), 0u) << "not a public setting";
  EXPECT_EQ(Host().filesSeen, std::set<std::string>{kFile});
}

TEST_F(SettingsFileTest, ATwainFrontEndWithoutAFileUsesItsProgramsFileWhenTheOptionIsOn) {
  PelmoDriverC* driver = OpenStarted();
  char local[MAX_PATH] = "";
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local), 0);
  const std::string twain = std::string(local) + "\\Tarvex Imaging\\Twain";
  const struct {
    const char* option;
    const char* program;
    bool twainHost;
    const char* hostFile;
    std::string used;  // "" for a null file name
  } cases[] = {
      {"0", "C:\\Apps\\scan.exe", true, nullptr, ""},
      {"1", "C:\\Apps\\scan.exe", false, nullptr, ""},
      {"1", "C:\\Apps\\scan.exe", true, kFile, kFile},
      {"1", "C:\\Apps\\scan.exe", true, nullptr, twain + "\\scan.ini"},
      {"1", "C:\\Apps\\scanner", true, nullptr, twain + "\\scanner.ini"},
      {"1", "C:\\Apps\\my.scan.exe", true, nullptr, twain + "\\my.scan.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.program + (c.twainHost ? " twain" : ""));
    // (The driver linked into this test takes its settings section from the program's name.)
    km::platform::SetMainModule(c.program, nullptr);
    km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "TwainSettingFile", c.option);
    driver->pM->m_bTwainMode = c.twainHost ? 1 : 0;
    Host().Reset();
    ASSERT_EQ(Save(c.hostFile), 0);
    ASSERT_EQ(Restore(c.hostFile), 0);
    EXPECT_GT(Host().readCalls, 0);
    EXPECT_EQ(Host().filesSeen, std::set<std::string>{c.used});
  }
  EXPECT_TRUE(std::filesystem::is_directory(m_root.Host(twain)));
}

// The default file's folder comes from "SHFolder.dll": without the library, or without its
// lookup, there is no default file and the host's callback gets no file name.
TEST_F(SettingsFileTest, TheDefaultFileNeedsTheShellsFolderLibrary) {
  char local[MAX_PATH] = "";
  ASSERT_EQ(CallSHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local), S_OK);
  const std::string file = std::string(local) + "\\Tarvex Imaging\\Twain\\scan.ini";
  PelmoDriverC* driver = OpenStarted();
  km::platform::SetMainModule("C:\\Apps\\scan.exe", nullptr);
  km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "TwainSettingFile", "1");
  driver->pM->m_bTwainMode = 1;
  using km::test::ShellLibraryGone;
  const struct {
    const char* what;
    std::optional<ShellLibraryGone::Kind> gone;
    HRESULT status;
    std::string used;
  } cases[] = {
      {"the library", std::nullopt, S_OK, file},
      {"no lookup", ShellLibraryGone::kWithoutLookups, TYPE_E_DLLFUNCTIONNOTFOUND, ""},
      {"no library", ShellLibraryGone::kMissing, TYPE_E_CANTLOADLIBRARY, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ShellLibraryGone> gone;
    if (c.gone) gone.emplace("SHFolder.dll", *c.gone);
    char path[MAX_PATH] = "";
    EXPECT_EQ(CallSHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path), c.status);
    Host().Reset();
    ASSERT_EQ(Save(nullptr), 0);
    ASSERT_EQ(Restore(nullptr), 0);
    EXPECT_EQ(Host().filesSeen, std::set<std::string>{c.used});
  }
}

TEST_F(SettingsFileTest, AWindowsBrightnessIsSetInItsWindowAndTheWindowStays) {
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  ASSERT_EQ(Save(kFile), 0);
  ASSERT_NE(StoredIn(*driver, tags.BrightnessManual, 2), 40);
  Put(kFile, "BrightnessManual(2)", "40");
  ASSERT_EQ(HostSet(TAG_WINDOW, 1), 0);

  ASSERT_EQ(Restore(kFile), 0);
  EXPECT_EQ(driver->GetWindowValue(), 1);
  EXPECT_EQ(StoredIn(*driver, tags.BrightnessManual, 2), 40);
}

// Entries that hold no value of a setting (a number of values, an empty value) leave it as it
// was: the kit stores nothing for them, and nothing is re-applied either.
TEST_F(SettingsFileTest, EntriesWithoutAValueChangeNothing) {
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  tags.TagBlankSkip.SDKTagLongC::SetLong(0, 1);
  tags.NotSeparateButton.SDKTagLongC::SetLong(0, 0);
  StoreIn(*driver, tags.ContrastAuto, 1, 1);
  ASSERT_EQ(Save(kFile), 0);
  {
    std::lock_guard<std::mutex> hold(Host().lock);
    auto& file = Host().files[kFile];
    file["TagBlankSkip"] = "";
    file.erase("NotSeparateButton");
    file["NotSeparateButton.Length"] = "1";
    file["ContrastAuto(1)"] = "";
  }
  StoreIn(*driver, tags.ContrastAuto, 1, 0);

  ASSERT_EQ(Restore(kFile), 0);
  EXPECT_EQ(tags.TagBlankSkip.SDKTagLongC::GetLong(0), 1);
  EXPECT_EQ(tags.NotSeparateButton.SDKTagLongC::GetLong(0), 0);
  EXPECT_EQ(StoredIn(*driver, tags.ContrastAuto, 1), 0);
}

TEST_F(SettingsFileTest, ARestoredPresetNameDoesNotLoadThePreset) {
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  StoreIn(*driver, tags.BrightnessManual, 1, 80);
  ASSERT_EQ(tags.UserPreference.AddPreset("Office"), ERROR_SUCCESS);
  StoreIn(*driver, tags.BrightnessManual, 1, 30);
  ASSERT_EQ(Save(kFile), 0);
  Put(kFile, "UserPreference", "Office");

  ASSERT_EQ(Restore(kFile), 0);
  EXPECT_STREQ(tags.UserPreference.UserGetAscii(), "Office");
  EXPECT_EQ(StoredIn(*driver, tags.BrightnessManual, 1), 30);
  EXPECT_TRUE(tags.UserPreference.IsApplyOnSelect());
}

// A failing callback ends the request with its code; a file that claims more values than a
// setting holds is refused before any setting changes. Apply-on-select is on again either way.
TEST_F(SettingsFileTest, FailuresEndTheRequestAndARefusedFileChangesNothing) {
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  constexpr int32_t kHostCode = -4510;

  Host().failKey = "TagBlankSkip";
  Host().failCode = kHostCode;
  EXPECT_EQ(CodeOfResult(Save(kFile)), kHostCode);
  Host().failKey.clear();
  ASSERT_EQ(Save(kFile), 0);

  Host().failKey = "TagBlankSkip";
  EXPECT_EQ(CodeOfResult(Restore(kFile)), kHostCode);
  EXPECT_TRUE(tags.UserPreference.IsApplyOnSelect());
  Host().failKey.clear();

  const int32_t before = StoredIn(*driver, tags.BrightnessManual, 2);
  Put(kFile, "BrightnessManual(2)", std::to_string(before + 5));
  Put(kFile, "TagBlankSkip.Length", "50");
  EXPECT_EQ(CodeOfResult(Restore(kFile)), ZON_ERR_PARAM);
  EXPECT_EQ(StoredIn(*driver, tags.BrightnessManual, 2), before);
  EXPECT_TRUE(tags.UserPreference.IsApplyOnSelect());
}

TEST_F(SettingsFileTest, TheSkipMaskKeepsItsKeysFromTheHost) {
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  ASSERT_EQ(Save(kFile), 0);
  Put(kFile, "TagBlankSkip", "1");
  tags.TagBlankSkip.SDKTagLongC::SetLong(0, 0);
  driver->pM->m_dwRestoreSkipMask = 0x2 | 0x4;

  ASSERT_EQ(Restore(kFile), 0);
  const std::vector<std::string>& keys = Host().keysRead;
  for (const char* skipped : {"TagBlankSkip", "TagPreScan"})
    EXPECT_EQ(std::count(keys.begin(), keys.end(), skipped), 0) << skipped;
  EXPECT_NE(std::count(keys.begin(), keys.end(), "NotSeparateButton"), 0);
  EXPECT_EQ(tags.TagBlankSkip.SDKTagLongC::GetLong(0), 0);
}

// After the values, one window a side unless page-type detection is on or the driver keeps its
// counts, and no job separation for a TWAIN front end.
TEST_F(SettingsFileTest, ARestoreEndsWithOneWindowASideAndNoJobSeparationForTwain) {
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  driver->pM->m_bTwainMode = 1;
  tags.DetectJobSep.SDKTagLongC::SetLong(0, 1);
  ASSERT_EQ(Save(kFile), 0);
  ASSERT_EQ(FileOf(kFile)["DetectJobSep"], "1");
  const struct {
    LONG lKeepCounts;
    int32_t lCountAfter;
  } cases[] = {{0, 1}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lKeepCounts);
    driver->pM->m_lKeepWindowCounts = c.lKeepCounts;
    tags.WindowCountFront.SDKTagLongC::SetLong(0, 2);
    tags.DetectJobSep.SDKTagLongC::SetLong(0, 1);
    ASSERT_EQ(Restore(kFile), 0);
    EXPECT_EQ(tags.WindowCountFront.SDKTagLongC::GetLong(0), c.lCountAfter);
    EXPECT_EQ(tags.DetectJobSep.SDKTagLongC::GetLong(0), 0);
  }
}

// The kit's own settings file (ZON_TAG_SAVE_FILE, ZON_TAG_RESTORE_FILE: a section of a profile
// file the kit writes itself) goes through the model's save and restore as the host's callbacks
// do: the restore leaves the keys of the skip mask and brings the window counts back into line;
// before the start nothing is saved and the section stays as it was.
TEST_F(SettingsFileTest, TheKitsOwnFileGoesThroughTheModelsSaveAndRestore) {
  std::filesystem::create_directories(m_root.Host("C:\\data"));
  m_handle = OpenDriver();
  PelmoDriverC* driver = DriverOf(m_handle);
  PelmoTagSetC& tags = driver->Tags();
  auto saveKit = [&] { return ZonMain(m_handle, ZON_TAG_SAVE_FILE, km::test::Addr("Kit"), km::test::Addr(kFile)); };
  auto restoreKit = [&] {
    return ZonMain(m_handle, ZON_TAG_RESTORE_FILE, km::test::Addr("Kit"), km::test::Addr(kFile));
  };
  auto entry = [&](const char* key) {
    char value[64] = "";
    GetPrivateProfileString("Kit", key, "(none)", value, sizeof value, kFile);
    return std::string(value);
  };
  ASSERT_TRUE(WritePrivateProfileString("Kit", "Kept", "1", kFile));
  EXPECT_EQ(saveKit(), 0);  // not started: nothing saved, the section as it was
  EXPECT_EQ(entry("Kept"), "1");
  EXPECT_EQ(entry("TagBlankSkip"), "(none)");

  driver->m_pTagWindow = &tags.Member(TagMember::Window);
  tags.UserPreference.InitPresetKey();
  driver->m_bStarted = true;
  tags.TagBlankSkip.SDKTagLongC::SetLong(0, 1);
  ASSERT_EQ(saveKit(), 0);
  EXPECT_EQ(entry("Kept"), "(none)");  // the section is replaced whole
  EXPECT_EQ(entry("TagBlankSkip"), "1");

  driver->pM->m_lKeepWindowCounts = 0;
  driver->pM->m_dwRestoreSkipMask = 0x2;
  tags.WindowCountFront.SDKTagLongC::SetLong(0, 2);
  tags.TagBlankSkip.SDKTagLongC::SetLong(0, 0);
  ASSERT_EQ(restoreKit(), 0);
  EXPECT_EQ(tags.WindowCountFront.SDKTagLongC::GetLong(0), 1);
  EXPECT_EQ(tags.TagBlankSkip.SDKTagLongC::GetLong(0), 0);  // left by the skip mask
  driver->pM->m_dwRestoreSkipMask = 0;
  ASSERT_EQ(restoreKit(), 0);
  EXPECT_EQ(tags.TagBlankSkip.SDKTagLongC::GetLong(0), 1);
}

// The host's profile keeps the window counts (field 0x204) and, for a TWAIN front end,
// DetectJobSep (0x208) through a restore and a preset load; its flags of the settings-file save
// (0x228) leave no key of a restore unread.
TEST_F(SettingsFileTest, TheHostsProfileKeepsCountsAndJobSeparationButNoKeys) {
  HostProfile({{"DetectPageType", "1"}, {"DetectJobSep", "1"}, {"SaveFileFlags", "2"}});
  PelmoDriverC* driver = OpenStarted();
  PelmoTagSetC& tags = driver->Tags();
  driver->pM->m_bTwainMode = 1;
  tags.DetectJobSep.SDKTagLongC::SetLong(0, 1);
  ASSERT_EQ(Save(kFile), 0);
  Put(kFile, "TagBlankSkip", "1");
  tags.TagBlankSkip.SDKTagLongC::SetLong(0, 0);
  tags.WindowCountFront.SDKTagLongC::SetLong(0, 2);

  ASSERT_EQ(Restore(kFile), 0);
  EXPECT_EQ(tags.WindowCountFront.SDKTagLongC::GetLong(0), 2);
  EXPECT_EQ(tags.DetectJobSep.SDKTagLongC::GetLong(0), 1);
  const std::vector<std::string>& keys = Host().keysRead;
  EXPECT_NE(std::count(keys.begin(), keys.end(), "TagBlankSkip"), 0);
  EXPECT_EQ(tags.TagBlankSkip.SDKTagLongC::GetLong(0), 1);
  EXPECT_EQ(driver->pM->m_dwRestoreSkipMask, 0u);

  ASSERT_EQ(tags.UserPreference.AddPreset("Kept"), ERROR_SUCCESS);
  ASSERT_EQ(tags.UserPreference.ApplyPreset("Kept"), ERROR_SUCCESS);
  EXPECT_EQ(tags.WindowCountFront.SDKTagLongC::GetLong(0), 2);
  EXPECT_EQ(tags.DetectJobSep.SDKTagLongC::GetLong(0), 1);
}

}  // namespace
