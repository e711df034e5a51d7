// The kit form of the settings file restore (TagRestoreFile) on the model's driver: for files
// with and without length entries it leaves every public setting, in every window, and the
// window selection exactly as the model's restore through a host's callback over the same file
// does (whose first pass checks every entry), and refuses what that refuses.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/profile.h"
#include "settings_file_fixture.h"

namespace {

using settingsfiletest::SettingsFileTest;

constexpr char kRestored[] = "C:\\data\\restored.ini";
constexpr char kDumped[] = "C:\\data\\dumped.ini";

// The entries of one section read as a host's callback reads a file.
int32_t ReadEntry(const char* pszSection, const char* pszKey, const char* pszDefault, char* pszBuffer, int32_t iSize,
                  const char* pszFile) {
  return static_cast<int32_t>(
      GetPrivateProfileString(pszSection, pszKey, pszDefault, pszBuffer, static_cast<DWORD>(iSize), pszFile));
}

struct Outcome {
  int32_t code = 0;
  std::string dump;
};

// The lines of two dumps that differ (empty when they are the same).
std::string Differences(const std::string& a, const std::string& b) {
  std::istringstream left(a);
  std::istringstream right(b);
  std::string differences;
  std::string l;
  std::string r;
  for (;;) {
    const bool bLeft = static_cast<bool>(std::getline(left, l));
    const bool bRight = static_cast<bool>(std::getline(right, r));
    if (!bLeft && !bRight) break;
    if (!bLeft) l = "(none)";
    if (!bRight) r = "(none)";
    if (l != r) differences += "  " + l + "  |  " + r + "\n";
  }
  return differences;
}

class SettingsRestoreFileTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    m_readEntry = km::runtime::RegisterHostFunction(&ReadEntry, km::runtime::HostObjectKind::Other);
  }
  void TearDown() override {
    km::runtime::UnregisterHostObject(m_readEntry);
    SettingsFileTest::TearDown();
  }
  uint32_t m_readEntry = 0;

  // Every public setting of every window as the driver saves them, and the window selection.
  std::string Dump(PelmoDriverC& driver) {
    std::remove(m_root.Host(kDumped).c_str());
    driver.TagSaveFile(km::test::Addr("Dump"), km::test::Addr(kDumped));
    std::ifstream in(m_root.Host(kDumped), std::ios::binary);
    std::string dump(std::istreambuf_iterator<char>(in), {});
    PelmoTagSetC& tags = driver.Tags();
    dump += "Window " + std::to_string(tags.Window.SDKTagLongC::GetLong(0));
    dump += " SubWindow " + std::to_string(tags.SubWindow.SDKTagLongC::GetLong(0));
    return dump;
  }

  // The file restored by one of the two forms from the settings saved before, which come back
  // afterwards; the window first stored as given when bWindow.
  template <class Restore>
  Outcome RestoreOnce(PelmoDriverC& driver, bool bWindow, int32_t lWindow, Restore restore) {
    driver.TagSaveValue(0);
    if (bWindow) driver.Tags().Window.SDKTagLongC::SetLong(0, lWindow);
    Outcome outcome;
    try {
      restore();
    } catch (int32_t code) {
      outcome.code = code;
    }
    outcome.dump = Dump(driver);
    driver.TagRestoreValue(0);
    return outcome;
  }
};

TEST_F(SettingsRestoreFileTest, TheKitFormLeavesWhatTheCheckAndTheRestoreLeave) {
  std::filesystem::create_directories(m_root.Host("C:\\data"));
  PelmoDriverC& driver = *OpenStarted();
  const std::string section = driver.GetSectionName();
  struct Case {
    const char* name;
    const char* entries;  // "key=value" lines, zero-separated
    bool bWindow;         // the window stored as lWindow before the restore
    int32_t lWindow;
    bool bRefused;        // the file is refused
    bool bChanges;        // settings change
  };
  static constexpr char kWindows[] =
      "XResolution(0)=200\0XResolution(1)=150\0XResolution(-1)=600\0YResolution(1)=150\0"
      "BrightnessManual(1)=40\0TagBlankSkip=1\0PageSize=A5 - 148 x 210 mm\0ImageWidthInch=23/4\0";
  const Case cases[] = {
      {"no section", "", false, 0, false, false},
      {"plain and per-window entries", kWindows, false, 0, false, true},
      {"per-window entries, another window selected", kWindows, true, 1, false, true},
      {"per-window entries, a window out of range selected", kWindows, true, 77, false, true},
      {"a length the setting cannot hold", "ScanType=7\0XResolution(1)=100\0XResolution(1).Length=99\0", false, 0, true, false},
      {"a length the entry holds", "ColorEmphasis(0).Length=1\0ColorEmphasis(0)=2\0TagBlankSkip=1\0", false, 0, false,
       true},
      {"entries of no setting", "Nothing(3)=1\0Window=2\0SubWindow=1\0", true, 2, false, false},
      {"a setting left with no value", "TransparentAndGroundColorRemoveEnable.Length=0\0TagBlankSkip=1\0", false, 0, false,
       true},
  };
  const std::string untouched = Dump(driver);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(m_root.Host(kRestored).c_str());
    if (*c.entries) {
      ASSERT_TRUE(WritePrivateProfileSection(section.c_str(), c.entries, kRestored));
    }
    const Outcome kit = RestoreOnce(driver, c.bWindow, c.lWindow, [&] {
      driver.TagRestoreFile(0, km::test::Addr(kRestored));
    });
    const Outcome passes = RestoreOnce(driver, c.bWindow, c.lWindow, [&] {
      driver.TagRestoreFileEx(m_readEntry, km::test::Addr(kRestored));
    });
    EXPECT_EQ(kit.code != 0, c.bRefused);
    EXPECT_EQ(kit.code, passes.code);
    EXPECT_EQ(Differences(kit.dump, passes.dump), "");
    if (c.bChanges) {
      EXPECT_NE(Differences(kit.dump, untouched), "");
    }
    if (c.bRefused) {
      EXPECT_EQ(Differences(kit.dump, untouched), "");
    }
    EXPECT_EQ(Differences(Dump(driver), untouched), "") << "the saved settings came back";
  }
}

}  // namespace
