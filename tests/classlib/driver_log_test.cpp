/*
 * Drives the driver log, the hardware-error log and the binary image dump under a test clock, then
 * reads the written files back and compares their text. The fixture fixes the clock and the time
 * base before a test and puts the log modes, thread label, clock and locale back afterwards. Those
 * settings are shared by the whole process, so one left behind would change the tests that follow.
 * Time moves only where a test advances it, which is why exact stamps can be expected.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "classlib/ShellFolders.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "testsupport/ShellLibraries.h"
#include "testsupport/TempRoot.h"

namespace {

using km::test::HostFileExists;
using km::test::ReadHostFile;

// 2024-02-29 13:45:30.250 UTC.
constexpr uint64_t kNoonish = km::platform::kFileTimeUnixEpoch + 17092143302500000ull;

// Builds the bracketed part of a log line: the label, then the calling thread's id as eight
// hexadecimal digits. It matches only lines written by the same thread that calls it.
std::string Tag(const char* label) {
  char tag[64];
  std::snprintf(tag, sizeof tag, "[%s:%08x]", label, static_cast<unsigned>(GetCurrentThreadId()));
  return tag;
}

class DriverLogTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // Local time one hour ahead of UTC; the time base is taken from this clock.
    km::platform::SetTestClock({kNoonish, 5000, 60});
    // The elapsed-time base is set while the elapsed mode is on; going back to mode 0 lets a test
    // start with wall-clock stamps.
    SetLogTimeMode(1);
    ResetLogTime();
    SetLogTimeMode(0);
    ASSERT_TRUE(GetPrivateTempFolder(m_folder));
  }
  void TearDown() override {
    CloseDriverLog();
    SetWriteLogMode(0);
    SetLogTimeMode(0);
    SetWriteImage(0);
    ClearThreadLogName();
    km::platform::ClearTestClock();
    km::platform::ResetLocaleSettings();
  }
  std::string LogHost() { return m_root.Host(m_folder + "Pelmo_Driver.LOG"); }
  // Reads the file without closing the log first, so a line must already be in the file when the
  // write returns.
  std::string Log() { return ReadHostFile(LogHost()); }

  std::string m_folder;
};

// Both calls return 0 here just as they do after a successful write, so only the absence of the
// file shows that nothing was logged.
TEST_F(DriverLogTest, OffTouchesNoFile) {
  EXPECT_EQ(WriteLog("nothing"), 0);
  EXPECT_EQ(LogPrintf("nothing %d", 1), 0);
  EXPECT_FALSE(HostFileExists(LogHost()));
}

TEST_F(DriverLogTest, WallClockStampWithThreadLabel) {
  SetWriteLogMode(1);
  SetThreadLogName("SCAN    ");
  // 13:45:30.250 UTC is 14:45:30.250 local time, and 1250 ms more gives the expected 14:45:31.500.
  // Labels are padded to eight characters, and a thread without one is logged as "unknown ".
  km::platform::AdvanceTestClock(1250);
  EXPECT_EQ(WriteLog("NewDriver Start"), 0);
  ClearThreadLogName();
  EXPECT_EQ(LogPrintf("EndDriver(%d) : delete %s 0x%08x", 91, "pM->m_lpExtendedTags", 0x1234u), 0);
  EXPECT_EQ(Log(), "2024/02/29 14:45:31.500  " + Tag("SCAN    ") + "  NewDriver Start\r\n" +
                       "2024/02/29 14:45:31.500  " + Tag("unknown ") +
                       "  EndDriver(91) : delete pM->m_lpExtendedTags 0x00001234\r\n");
}

TEST_F(DriverLogTest, ElapsedTimeStamp) {
  SetWriteLogMode(2);
  SetLogTimeMode(1);
  SetThreadLogName("FILTER  ");
  // The base was taken in SetUp, so 61007 ms later the stamp reads 61.007, right-aligned in twelve
  // characters. After the reset the count restarts, and 42 ms gives 0.042.
  km::platform::AdvanceTestClock(61007);
  WriteLog("later");
  ResetLogTime();  // each page start
  km::platform::AdvanceTestClock(42);
  WriteLog("page");
  EXPECT_EQ(Log(), "      61.007  " + Tag("FILTER  ") + "  later\r\n" + "       0.042  " +
                       Tag("FILTER  ") + "  page\r\n");
}

TEST_F(DriverLogTest, LogPrintfCutsLongOutput) {
  SetWriteLogMode(1);
  LogPrintf("%s", std::string(2000, 'x').c_str());
  const std::string log = Log();
  // The tag holds no "  x", so the first match is the start of the message. Of its 2000 characters
  // 1023 are kept, and the line end is still added after the cut.
  const size_t text = log.find("  x");
  ASSERT_NE(text, std::string::npos);
  EXPECT_EQ(log.substr(text + 2), std::string(1023, 'x') + "\r\n");
}

TEST_F(DriverLogTest, LogFolderIsPrivate) {
  SetWriteLogMode(1);
  WriteLog("x");
  ASSERT_TRUE(HostFileExists(LogHost()));
  char temp[MAX_PATH];
  GetTempPath(sizeof temp, temp);
  // A backward search from position 0 can match only at the very start, so this tests that the
  // folder's path begins with the temporary path. The next check requires it to be a folder below
  // that one.
  EXPECT_EQ(m_folder.rfind(temp, 0), 0u);
  EXPECT_NE(m_folder, std::string(temp));
  EXPECT_FALSE(HostFileExists(m_root.Host(std::string(temp) + "Pelmo_Driver.LOG")));
}

TEST_F(DriverLogTest, HardwareErrorLogIsNeverRotated) {
  // The driver log is not switched on here; the error log is written all the same. The clock
  // stands still, so the 150 lines are identical and the file size alone shows that none was
  // dropped.
  for (int i = 0; i < 150; ++i) WriteErrorLog("KM310", "Scanner hardware problem: %03X", 0x1A);
  const std::string path =
      m_root.Host("C:\\Users\\user\\AppData\\Local\\Tarvex Imaging\\Driver\\KM310.LOG");
  const std::string log = ReadHostFile(path);
  const std::string line = "2/29/2024  2:45:30 PM  Scanner hardware problem: 01A\r\n";
  ASSERT_EQ(log.size(), 150 * line.size());
  EXPECT_EQ(log.substr(0, line.size()), line);
  EXPECT_FALSE(HostFileExists(
      m_root.Host("C:\\Users\\user\\AppData\\Local\\Tarvex Imaging\\Driver\\KM3100.LOG")));
}

// The hardware-error log's folder is the local application data that "SHFolder.dll" gives; without
// the library, or without its lookup (each with its status), the line goes to the driver's
// temporary folder instead.
TEST_F(DriverLogTest, HardwareErrorLogFolderComesFromTheShellsFolderLibrary) {
  using km::test::ShellLibraryGone;
  const std::string appData = m_root.Host("C:\\Users\\user\\AppData\\Local\\Tarvex Imaging\\Driver\\KM310.LOG");
  const std::string temporary = m_root.Host(m_folder + "KM310.LOG");
  const struct {
    const char* what;
    std::optional<ShellLibraryGone::Kind> gone;
    HRESULT status;
    // Must stay a reference: the last check of the loop compares addresses to tell which of the
    // two paths the case expects. With a copy the addresses would never match.
    const std::string& file;
  } cases[] = {
      {"the library", std::nullopt, S_OK, appData},
      {"no lookup", ShellLibraryGone::kWithoutLookups, TYPE_E_DLLFUNCTIONNOTFOUND, temporary},
      {"no library", ShellLibraryGone::kMissing, TYPE_E_CANTLOADLIBRARY, temporary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop, so the object is destroyed before the next case starts.
    std::optional<ShellLibraryGone> gone;
    if (c.gone) gone.emplace("SHFolder.dll", *c.gone);
    char folder[MAX_PATH] = "";
    EXPECT_EQ(CallSHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder), c.status);
    // The log appends, so a file from the previous case would add a second line or appear in the
    // folder that should be empty.
    for (const std::string& file : {appData, temporary}) std::filesystem::remove(file);
    EXPECT_EQ(WriteErrorLog("KM310", "Scanner hardware problem: %03X", 0x1A), 0);
    EXPECT_EQ(ReadHostFile(c.file), "2/29/2024  2:45:30 PM  Scanner hardware problem: 01A\r\n");
    EXPECT_FALSE(HostFileExists(&c.file == &appData ? temporary : appData));
  }
}

// The hardware-error log's stamp: the date in the user's short form, the time in the system
// locale's own form whatever the user made of it.
TEST_F(DriverLogTest, HardwareErrorLogStampsTheDateAsTheUserAndTheTimeAsTheSystemWriteThem) {
  // The languages are set apart to show which one governs each half of the stamp. A German user
  // changes only the date, a German system only the time, and the user's own time format has no
  // effect.
  struct Case {
    const char* what;
    LANGID user, system;
    const char *shortDate, *timeFormat;  // the user's own forms; empty: the language's
    const char* stamp;
  } cases[] = {
      {"English (United States)", 1033, 1033, "", "", "2/29/2024  2:45:30 PM  "},
      {"a German user", 1031, 1033, "", "", "29.02.2024  2:45:30 PM  "},
      {"a German system", 1033, 1031, "", "", "2/29/2024  14:45:30  "},
      {"the user's own forms", 1033, 1033, "yyyy-MM-dd", "HH 'h' mm", "2024-02-29  2:45:30 PM  "},
  };
  const std::string path = m_root.Host("C:\\Users\\user\\AppData\\Local\\Tarvex Imaging\\Driver\\KM310.LOG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    km::platform::LocaleSettings settings;
    settings.userLanguage = c.user;
    settings.systemLanguage = c.system;
    settings.shortDateFormat = c.shortDate;
    settings.timeFormat = c.timeFormat;
    ASSERT_TRUE(km::platform::SetLocaleSettings(settings));
    std::remove(path.c_str());
    WriteErrorLog("KM310", "Scanner hardware problem: %03X", 0x1A);
    EXPECT_EQ(ReadHostFile(path), std::string(c.stamp) + "Scanner hardware problem: 01A\r\n");
  }
}

TEST_F(DriverLogTest, BinaryImageDumpAppendsUntilClosed) {
  SetWriteLogMode(1);
  // The driver log is on but image writing is not, so not even a log line about the dump may
  // appear.
  WriteBinaryImageIfEnabled("abc", 3, false, false);  // off
  EXPECT_FALSE(HostFileExists(LogHost()));

  SetWriteImage(1);
  WriteBinaryImageIfEnabled("abc", 3, false, false);
  // The third argument closes the file after writing. Until then calls append, so "abc" and "de"
  // end up in one file as "abcde".
  WriteBinaryImageIfEnabled("de", 2, true, false);
  const std::string log = Log();
  const std::string saveTo = "WriteBinaryImage save to ";
  const size_t at = log.find(saveTo);
  ASSERT_NE(at, std::string::npos);
  // The file's name is not returned, so it is cut out of the log line, from the end of the fixed
  // text to the line end.
  const std::string name =
      log.substr(at + saveTo.size(), log.find("\r\n", at) - at - saveTo.size());
  EXPECT_EQ(name.rfind(m_folder + "Img", 0), 0u) << name;
  EXPECT_NE(log.find("WriteBinaryImage close " + name), std::string::npos);
  EXPECT_EQ(ReadHostFile(m_root.Host(name)), "abcde");

  WriteBinaryImage("\xFF\xD8", 2, true, true);  // a new file, for JPEG data
  const std::string after = Log();
  const std::string closing = "WriteBinaryImage close ";
  // The log already holds the closing line of the first file, so the search runs backwards to find
  // the newest one.
  const size_t last = after.rfind(closing);
  const std::string jpeg =
      after.substr(last + closing.size(), after.find("\r\n", last) - last - closing.size());
  EXPECT_NE(jpeg, name);
  EXPECT_EQ(jpeg.substr(jpeg.size() - 4), ".jpg");
  EXPECT_EQ(ReadHostFile(m_root.Host(jpeg)), "\xFF\xD8");
}

}  // namespace
