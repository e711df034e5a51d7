/*
 * Checks how Windows path strings become host paths under a temporary root, and what the folder
 * functions write into a caller's buffer. The fixture supplies the root; a test puts the host
 * files it needs below it, then compares the mapped path with one built from the root's host path.
 * Matching of letter case depends on what is on disk, so those files must be written before the
 * mapping is asked for. Refusals come back as an empty result, with the reason in the last error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"

using km::platform::MapPath;

namespace {

class PathsTest : public km::test::TempRootTest {};

// A drive letter becomes an upper-case folder, and a path without a drive lands in C. Dots are
// resolved on the text: in D:\data\.\a\..\b the single dot goes, a is cancelled by the two dots,
// and D/data/b is left.
TEST_F(PathsTest, MapsWindowsPathsUnderTheRoot) {
  const std::string root = m_root.HostPath();
  struct Case {
    const char* windows;
    std::string host;
  } cases[] = {
      {"C:\\Windows\\setscan.ini", root + "/C/Windows/setscan.ini"},
      {"c:/Windows/x.ini", root + "/C/Windows/x.ini"},
      {"D:\\data\\.\\a\\..\\b", root + "/D/data/b"},
      {"\\Temp\\f", root + "/C/Temp/f"},
      {"rel\\f.txt", root + "/C/rel/f.txt"},
      {"C:\\a\\\\b\\", root + "/C/a/b"},
  };
  for (const auto& c : cases) {
    auto mapped = MapPath(c.windows);
    ASSERT_TRUE(mapped) << c.windows;
    EXPECT_EQ(*mapped, c.host) << c.windows;
  }
}

// Two dots are fine until they climb above the drive. In C:\a\..\..\x the first pair cancels a and
// the second has nothing left to cancel, so the path is refused.
TEST_F(PathsTest, RefusesPathsThatLeaveTheRoot) {
  struct Case {
    const char* windows;
    DWORD error;
  } cases[] = {
      {"C:\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {"..\\x", ERROR_ACCESS_DENIED},
      {"C:\\a\\..\\..\\x", ERROR_ACCESS_DENIED},
      {"\\\\server\\share\\x", ERROR_BAD_PATHNAME},
      {"C:\\a:b", ERROR_INVALID_NAME},
      {"", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    // Cleared so that the error left by the previous row cannot satisfy this one.
    SetLastError(0);
    EXPECT_FALSE(MapPath(c.windows)) << c.windows;
    EXPECT_EQ(GetLastError(), c.error) << c.windows;
  }
}

TEST_F(PathsTest, MatchesExistingNamesIgnoringCase) {
  km::test::WriteHostFile(m_root.HostPath() + "/C/Windows/SetScan.INI", "x");
  EXPECT_EQ(*MapPath("C:\\WINDOWS\\setscan.ini"), m_root.HostPath() + "/C/Windows/SetScan.INI");
}

// A name not there in the case written is matched in its folder's listing, whatever the folder
// is; a name found as written comes back with the stat of the entry itself.
TEST_F(PathsTest, NamesMatchedAsWrittenOrThroughTheirFolder) {
  const std::string c = m_root.HostPath() + "/C";
  km::test::WriteHostFile(c + "/d/Some.Txt", "x");
  km::test::WriteHostFile(c + "/file", "x");
  // The target is relative to the link's own folder, so linkdir leads to C/d, while dangling leads
  // nowhere.
  ASSERT_EQ(symlink("d", (c + "/linkdir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (c + "/dangling").c_str()), 0);
  struct Case {
    const char* windows;
    std::string host;
    int type;  // of the entry found as written; 0: not found as written
  } cases[] = {
      {"C:\\d\\Some.Txt", c + "/d/Some.Txt", S_IFREG},
      {"C:\\d\\SOME.TXT", c + "/d/Some.Txt", 0},
      {"C:\\D\\some.txt", c + "/d/Some.Txt", 0},
      {"C:\\d\\none.txt", c + "/d/none.txt", 0},
      {"C:\\linkdir\\some.txt", c + "/linkdir/Some.Txt", 0},
      {"C:\\linkdir", c + "/linkdir", S_IFLNK},
      {"C:\\file\\x", c + "/file/x", 0},
      {"C:\\dangling\\x", c + "/dangling/x", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.windows);
    struct stat entry;
    // Starts true so that a mapping that leaves it unset fails the rows whose type is 0.
    bool exact = true;
    auto mapped = MapPath(k.windows, entry, exact);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, k.host);
    EXPECT_EQ(*MapPath(k.windows), k.host);
    EXPECT_EQ(exact, k.type != 0);
    // The entry is uninitialised until a name is found as written, so it is read only then. For
    // C:\linkdir it must describe the link and not the folder behind it.
    if (exact) {
      EXPECT_EQ(static_cast<int>(entry.st_mode & S_IFMT), k.type);
    }
  }
}

TEST_F(PathsTest, KnownFoldersExistAndFollowTheBufferRules) {
  char buf[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), strlen("C:\\Windows"));
  EXPECT_STREQ(buf, "C:\\Windows");
  char small[4];
  // A buffer that is too small yields the size needed with the terminator, 11 here, while a
  // successful call yields the length without it, 10.
  EXPECT_EQ(GetWindowsDirectory(small, sizeof small), strlen("C:\\Windows") + 1);
  ASSERT_GT(GetTempPath(sizeof buf, buf), 0u);
  EXPECT_EQ(std::string(buf).back(), '\\');
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host(buf)));
  ASSERT_EQ(SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, buf), 0);
  EXPECT_STREQ(buf, "C:\\ProgramData");
  EXPECT_NE(SHGetFolderPath(nullptr, 0x7F, nullptr, 0, buf), 0);
}

TEST_F(PathsTest, CurrentDirectoryResolvesRelativePaths) {
  // Writing a file makes the folder exist, which SetCurrentDirectory requires.
  km::test::WriteHostFile(m_root.HostPath() + "/C/work/keep", "");
  EXPECT_TRUE(SetCurrentDirectory("C:\\work"));
  EXPECT_EQ(*MapPath("a.txt"), m_root.HostPath() + "/C/work/a.txt");
  char buf[MAX_PATH];
  GetCurrentDirectory(sizeof buf, buf);
  EXPECT_STREQ(buf, "C:\\work");
  EXPECT_FALSE(SetCurrentDirectory("C:\\missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  LPSTR part = nullptr;
  // The failed change above must have left C:\work in force. The sub folder need not exist, as the
  // two dots cancel it in the text, and part points at the last name inside buf.
  GetFullPathName("sub\\..\\b.txt", sizeof buf, buf, &part);
  EXPECT_STREQ(buf, "C:\\work\\b.txt");
  EXPECT_STREQ(part, "b.txt");
}

}  // namespace
