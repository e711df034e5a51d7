/*
 * Exercises CFile on files below a temporary root: opening, reading, writing, cutting, locking and
 * the calls that also work on a closed object. A CFile keeps its name after closing, and size,
 * read and last write time then open the file just for the call, while writing, locking and range
 * removal need it open. Test contents are placed or checked from the host side, apart from the
 * class itself.
 */
#include "classlib/File.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/handles.h"
#include "testsupport/TempRoot.h"

namespace {

using km::test::ReadHostFile;
using km::test::WriteHostFile;

class FileTest : public km::test::TempRootTest {
 protected:
  // The count is first taken when the fixture is constructed. The CFile objects of a test body are
  // gone by now, so a handle that neither Close nor a destructor released makes the test fail.
  void TearDown() override { EXPECT_EQ(km::platform::OpenHandleCount(), m_handlesBefore); }
  size_t m_handlesBefore = km::platform::OpenHandleCount();
};

TEST_F(FileTest, WritesReadsAndCreatesTheFolder) {
  CFile file;
  ASSERT_NE(file.Open("C:\\New\\data.bin"), nullptr);  // C:\New does not exist yet
  EXPECT_EQ(file.Write("hello world", 11), 11u);
  EXPECT_EQ(file.GetPosition(), 11u);
  EXPECT_EQ(file.GetSize(), 11u);
  EXPECT_EQ(file.Seek(6, FILE_BEGIN), 6u);
  // Zeroed because Read adds no terminator. Sixteen bytes are asked for, but from position 6 only
  // five of the eleven remain.
  char buf[16] = {};
  EXPECT_EQ(file.Read(buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "world");
  // SetEndOfFile cuts at the current position, so this seek decides that "hello" is kept.
  EXPECT_EQ(file.Seek(5, FILE_BEGIN), 5u);
  EXPECT_TRUE(file.SetEndOfFile());
  EXPECT_TRUE(file.Flush());
  file.Close();
  EXPECT_EQ(ReadHostFile(m_root.Host("C:\\New\\data.bin")), "hello");

  // Closed but named: size and read open the file for the call.
  EXPECT_EQ(file.GetSize(), 5u);
  char again[8] = {};
  EXPECT_EQ(file.Read(again, 3), 3u);
  EXPECT_STREQ(again, "hel");
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, MissingFileGivesZeroes) {
  CFile file("C:\\nothing\\here.txt");
  EXPECT_EQ(file.GetSize(), 0u);
  char buf[4];
  EXPECT_EQ(file.Read(buf, 4), 0u);
  EXPECT_EQ(file.GetLastWriteTime(), nullptr);
  EXPECT_EQ(file.Write("x", 1), 0u);  // closed
  EXPECT_FALSE(file.LockRange(0, 1));

  // The default disposition creates a missing file, so it is replaced before Open. The failure
  // also shows that the calls above did not create the file.
  file.m_dwDesiredAccess = GENERIC_READ;
  file.m_dwCreationDisposition = OPEN_EXISTING;
  EXPECT_EQ(file.Open(nullptr), nullptr);
  CFile unnamed;
  EXPECT_EQ(unnamed.Open(nullptr), nullptr);
  EXPECT_EQ(unnamed.GetLastWriteTime(), nullptr);
}

TEST_F(FileTest, CloseRestoresTheDefaultParameters) {
  WriteHostFile(m_root.Host("C:\\f.txt"), "abc");
  CFile file;
  file.m_dwDesiredAccess = GENERIC_READ;
  file.m_dwCreationDisposition = OPEN_EXISTING;
  file.m_dwShareMode = 0;
  ASSERT_NE(file.Open("C:\\f.txt"), nullptr);
  EXPECT_EQ(file.Open("C:\\f.txt"), nullptr);  // already open
  EXPECT_EQ(file.Write("x", 1), 0u);           // read only
  // Close puts access, sharing, disposition and flags back to their defaults and keeps only the
  // name. A caller who wants read-only access again must set the fields before each Open.
  file.Close();
  EXPECT_EQ(file.m_dwDesiredAccess, GENERIC_READ | GENERIC_WRITE);
  EXPECT_EQ(file.m_dwShareMode, FILE_SHARE_READ);
  EXPECT_EQ(file.m_dwCreationDisposition, static_cast<DWORD>(OPEN_ALWAYS));
  EXPECT_EQ(file.m_dwFlagsAndAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_STREQ(file.GetFileName(), "C:\\f.txt");
}

TEST_F(FileTest, RemoveRangeCutsBytesOut) {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += static_cast<char>('a' + i % 26);
  WriteHostFile(m_root.Host("C:\\r.bin"), bytes);
  struct Case {
    DWORD position, count, end;
    std::string result;
  } cases[] = {
      {10, 5, 25, bytes.substr(0, 10) + bytes.substr(15)},
      {0, 30, 0, ""},
      {25, 100, 25, bytes.substr(0, 25)},  // cut to the end
      {40, 5, 30, bytes},                  // past the end: nothing
  };
  // The returned value equals the file's new length: removing 5 of 30 bytes at 10 gives 25. The
  // file is rewritten for each case because the removal changes it on disk.
  for (const auto& c : cases) {
    WriteHostFile(m_root.Host("C:\\r.bin"), bytes);
    CFile file;
    ASSERT_NE(file.Open("C:\\r.bin"), nullptr);
    EXPECT_EQ(file.RemoveRange(c.position, c.count, FILE_BEGIN), c.end) << c.position;
    file.Close();
    EXPECT_EQ(ReadHostFile(m_root.Host("C:\\r.bin")), c.result) << c.position;
  }
  // Having a name is not enough here: unlike GetSize and Read, RemoveRange does not open the file
  // and reports failure with all bits set.
  CFile closed("C:\\r.bin");
  EXPECT_EQ(closed.RemoveRange(0, 1, FILE_BEGIN), 0xFFFFFFFFu);
}

TEST_F(FileTest, GetFolder) {
  struct Case {
    const char* name;
    const char* folder;
  } cases[] = {
      {"C:\\Temp\\file.txt", "C:\\Temp"},
      {"file.txt", ""},
      {"\\file.txt", ""},
      {"C:\\a\\b\\c", "C:\\a\\b"},
  };
  // The folder is the text before the last backslash, without that backslash. A bare name and a
  // file directly under a leading backslash both give an empty string.
  for (const auto& c : cases) {
    CFile file(c.name);
    char out[MAX_PATH];
    EXPECT_STREQ(file.GetFolder(out, sizeof out), c.folder) << c.name;
  }
  CFile file("C:\\Temp\\file.txt");
  // Four characters leave room for three and the terminator, so the folder is cut to "C:\".
  char tiny[4];
  EXPECT_STREQ(file.GetFolder(tiny, sizeof tiny), "C:\\");
}

TEST_F(FileTest, LastWriteTimeInUtcFields) {
  CFile file("C:\\t.bin");
  ASSERT_NE(file.Open(nullptr), nullptr);
  // 2024-02-29 13:45:30.250 UTC, a Thursday.
  const FILETIME ft = km::platform::FileTimeFromUnixNanos(1709214330250000000ll);
  // The time is set through the open handle, and GetLastWriteTime must return it unshifted by any
  // local offset. Weekdays count from Sunday as 0, so Thursday is 4.
  ASSERT_TRUE(SetFileTime(file.GetHandle(), nullptr, nullptr, &ft));
  const SYSTEMTIME* st = file.GetLastWriteTime();
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->wYear, 2024);
  EXPECT_EQ(st->wMonth, 2);
  EXPECT_EQ(st->wDay, 29);
  EXPECT_EQ(st->wDayOfWeek, 4);
  EXPECT_EQ(st->wHour, 13);
  EXPECT_EQ(st->wMinute, 45);
  EXPECT_EQ(st->wSecond, 30);
  EXPECT_EQ(st->wMilliseconds, 250);
  file.Close();

  const SYSTEMTIME* closed = file.GetLastWriteTime();  // through a temporary object
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(closed->wDay, 29);
}

TEST_F(FileTest, LockRangeExcludesOtherHandles) {
  CFile a("C:\\l.bin"), b("C:\\l.bin");
  // Both objects open for writing, so each must share write access; with the default, read sharing
  // only, the second Open would be refused.
  b.m_dwShareMode = a.m_dwShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
  ASSERT_NE(a.Open(nullptr), nullptr);
  ASSERT_NE(b.Open(nullptr), nullptr);
  EXPECT_EQ(a.Write("0123456789", 10), 10u);
  EXPECT_TRUE(a.LockRange(0, 4));
  // Bytes 2 to 5 overlap the locked bytes 0 to 3, so the lock is refused until the first handle
  // releases its range.
  EXPECT_FALSE(b.LockRange(2, 4));
  EXPECT_TRUE(a.UnlockRange(0, 4));
  EXPECT_TRUE(b.LockRange(2, 4));
  EXPECT_TRUE(b.UnlockRange(2, 4));
}

}  // namespace
