// The kit settings file: the search order user, common, Windows folder, and the sentinels.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include "kit/base/SDKBoundedNumbers.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTrace.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"

namespace {

// Reads and writes the kit's settings through real files placed under the temporary root. A read
// tries the user's file, then the common one, then the one in the Windows folder, and takes the
// caller's default only when none holds the key; a write goes to the user's file. Several cases
// put the same key into more than one file, so the value that comes back tells which file was
// used. The case on bounded numbers also restarts the process-wide trace and has to detach from it
// before it ends.
class IniFileTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    m_user = SDKIniUserPath();
    m_common = SDKIniCommonPath();
  }
  void Write(const std::string& windowsPath, const std::string& text) {
    km::test::WriteHostFile(m_root.Host(windowsPath), text);
  }
  std::string GetString(const char* key, const char* def = "default", DWORD size = 128) {
    char buffer[128] = "untouched";
    // The size told to the function may be smaller than the real buffer, which lets a case ask for
    // a shortened value.
    DWORD n = SDKIniGetString("Scanner", key, def, buffer, size);
    // The answer counts the characters stored without the terminator, for shortened values too.
    EXPECT_EQ(n, std::string(buffer).size()) << key;
    return buffer;
  }

  std::string m_user, m_common;
  const std::string m_windows = "C:\\Windows\\setscan.ini";
};

TEST_F(IniFileTest, PathsLieUnderOpalDriversAndAreBuiltOnce) {
  EXPECT_EQ(m_user, km::platform::FolderPath(km::platform::Folder::AppData) + "\\OPAL Drivers\\setscan.ini");
  EXPECT_EQ(m_common,
            km::platform::FolderPath(km::platform::Folder::CommonAppData) + "\\OPAL Drivers\\setscan.ini");
  // Compares the pointers and not the characters: the same address twice means the path was not
  // built anew.
  EXPECT_EQ(SDKIniUserPath(), SDKIniUserPath());
  EXPECT_EQ(std::string(SDKIniUserPath()), m_user);
}

TEST_F(IniFileTest, WithoutTheSpecialFolderTheFileLiesInTheWindowsFolder) {
  // The lambda takes the place of the system's folder lookup; its -1 is a failure, which sends the
  // path below the Windows folder.
  std::string path = SDKBuildIniPath(CSIDL_APPDATA, [](int, char*) { return -1; });
  EXPECT_EQ(path, "C:\\Windows\\zonvale\\OPAL Drivers\\setscan.ini");
  EXPECT_EQ(GetFileAttributes("C:\\Windows\\zonvale\\OPAL Drivers") & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A folder with a trailing backslash gets no second one.
  EXPECT_EQ(SDKBuildIniPath(CSIDL_APPDATA, [](int, char* out) {
              strcpy(out, "C:\\Data\\");
              return 0;
            }),
            "C:\\Data\\OPAL Drivers\\setscan.ini");
}

TEST_F(IniFileTest, SearchOrderUserCommonWindows) {
  // The values name their file. "Both" sits in the first two files and "Three" in the last two, so
  // each neighbouring pair in the search order is tested.
  Write(m_user, "[Scanner]\nBoth=user\nUserOnly=u\n");
  Write(m_common, "[Scanner]\nBoth=common\nCommonOnly=c\nThree=common\n");
  Write(m_windows, "[Scanner]\nThree=windows\nWindowsOnly=w\n");
  EXPECT_EQ(GetString("Both"), "user");
  EXPECT_EQ(GetString("UserOnly"), "u");
  EXPECT_EQ(GetString("CommonOnly"), "c");
  EXPECT_EQ(GetString("Three"), "common");
  EXPECT_EQ(GetString("WindowsOnly"), "w");
  EXPECT_EQ(GetString("Nowhere"), "default");
  // An empty default is a default too: it replaces the buffer's old content.
  EXPECT_EQ(GetString("Nowhere", ""), "");
}

TEST_F(IniFileTest, TheStringSentinelInAnyCaseCountsAsMissing) {
  // This text is the marker for a missing key, here in other letter case; a file that really holds
  // it is passed over.
  Write(m_user, "[Scanner]\nKey=err5435454142677\n");
  Write(m_common, "[Scanner]\nKey=from common\n");
  EXPECT_EQ(GetString("Key"), "from common");
}

TEST_F(IniFileTest, ASmallBufferStillRecognisesTheSentinel) {
  Write(m_common, "[Scanner]\nKey=common value\n");
  // Size 5 leaves four characters. The marker is longer than that, so a lookup reading the user's
  // file straight into this buffer would see it cut short, take it for a value and never reach the
  // common file.
  EXPECT_EQ(GetString("Key", "d", 5), "comm");
  Write(m_user, "[Scanner]\nKey=user value\n");
  EXPECT_EQ(GetString("Key", "d", 5), "user");
}

TEST_F(IniFileTest, IntegersEqualToTheSentinelsAreValues) {
  Write(m_user, "[Scanner]\nA=203\nB=175\nC=-2\n");
  // If 203 or 175 were mistaken for a missing key, the 1 from this file would come back instead.
  Write(m_common, "[Scanner]\nA=1\nB=1\nD=12\n");
  Write(m_windows, "[Scanner]\nE=99\n");
  EXPECT_EQ(SDKIniGetInt("Scanner", "A", 0), 203);
  EXPECT_EQ(SDKIniGetInt("Scanner", "B", 0), 175);
  EXPECT_EQ(SDKIniGetInt("Scanner", "C", 0), -2);
  EXPECT_EQ(SDKIniGetInt("Scanner", "D", 0), 12);
  EXPECT_EQ(SDKIniGetInt("Scanner", "E", 0), 99);
  EXPECT_EQ(SDKIniGetInt("Scanner", "F", 42), 42);
  // A default that equals one of the sentinels still comes back unchanged.
  EXPECT_EQ(SDKIniGetInt("Scanner", "F", 203), 203);
}

// A number of the kit's rows is read whole from the file that holds it: every 32-bit value, written
// signed or unsigned, is taken; one past 32 bits is out of range as the file writes it and traced
// so, never wrapped into range; a text holding more than its number is read as its leading one.
TEST_F(IniFileTest, BoundedNumbersAreReadWholeFromTheFileThatHoldsThem) {
  // Guards the captured text, which the trace's callback extends while the case clears and reads
  // it.
  std::mutex lock;
  std::string traced;
  const auto capture = [&](const char* text) {
    std::lock_guard<std::mutex> hold(lock);
    traced += text;
  };
  struct Case {
    const std::string* file;
    const char* text;
    int32_t value;
    const char* line;  // after "SDKHelp.DevMode (setscan.ini [Scanner]) = ", or null
  };
  // 4294967295 has the same 32 bits as -1 and is in range, so it gives -1 untraced. 4294967296 is
  // held at 4294967295 and gives -1 as well, where wrapping would give 0. -4294967297 is held at
  // -2147483648, where wrapping would give -1. "0x10" is read up to the x, hence 0.
  const Case cases[] = {
      {&m_user, "4294967295", -1, nullptr},
      {&m_user, "-2", -2, nullptr},
      {&m_user, "99999999999", -1, "99999999999 is outside -2147483648..4294967295: 4294967295 is taken"},
      {&m_common, "4294967296", -1, "4294967296 is outside -2147483648..4294967295: 4294967295 is taken"},
      {&m_windows, "-4294967297", INT32_MIN, "-4294967297 is outside -2147483648..4294967295: -2147483648 is taken"},
      {&m_user, "0x10", 0, "0x10 is not a plain whole number: 0 is taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The trace on for every category, its lines captured; the number in one file alone.
    SDKTrace().End();
    // Each round writes the three files anew, so the number of the row before cannot be found in
    // another file.
    for (const std::string* file : std::initializer_list<const std::string*>{&m_user, &m_common, &m_windows})
      Write(*file, std::string("[Scanner]\n") + (file == &m_user ? "SDKDebug=-1\n" : "") +
                       (file == c.file ? std::string("SDKHelp.DevMode=") + c.text + "\n" : ""));
    // Has to follow the writing of the files, since the setting that turns the trace on is in the
    // user's file.
    SDKTrace().Restart();
    SDKTrace().SetDebugOutput(capture);
    {
      std::lock_guard<std::mutex> hold(lock);
      // Drops lines traced before the read, so that only those of this number are searched.
      traced.clear();
    }
    EXPECT_EQ(SDKIniGetNumber("Scanner", "SDKHelp.DevMode"), c.value);
    std::lock_guard<std::mutex> hold(lock);
    const std::string named = "SDKHelp.DevMode (setscan.ini [Scanner]) = ";
    if (c.line) {
      EXPECT_NE(traced.find(named + c.line + "\r\n"), std::string::npos) << traced;
    } else {
      // For a value in range even the line's beginning must be absent, not just a complaint.
      EXPECT_EQ(traced.find(named), std::string::npos) << traced;
    }
  }
  SDKTrace().End();
  // The callback refers to locals of this case, so it must be detached before they go out of
  // scope.
  SDKTrace().SetDebugOutput(nullptr);
  // Removes the trace setting before the restart, which would otherwise turn the trace on again
  // for later cases.
  Write(m_user, "");
  SDKTrace().Restart();
}

TEST_F(IniFileTest, WritesGoToTheUserFileOnly) {
  // Holds the same key with another value, so the read below also shows that the freshly written
  // user's file comes first.
  Write(m_common, "[KM310]\nConnection=old\n");
  EXPECT_TRUE(SDKIniWriteString("KM310", "Connection", "Simulated Connection"));
  char buffer[64] = "";
  SDKIniGetString("KM310", "Connection", "", buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "Simulated Connection");
  EXPECT_NE(km::test::ReadHostFile(m_root.Host(m_user)).find("Connection=Simulated Connection"), std::string::npos);
  // The common file must stay as it was, character for character.
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(m_common)), "[KM310]\nConnection=old\n");
}

TEST_F(IniFileTest, CreateFolderAnswersWhetherItMadeOne) {
  EXPECT_TRUE(SDKCreateFolder("C:\\New"));
  // False means that no folder was made, here because it already exists; it does not mean the
  // folder is missing.
  EXPECT_FALSE(SDKCreateFolder("C:\\New"));
  EXPECT_TRUE(SDKIsVistaOrLater());
}

}  // namespace
