/*
 * Exercises the Win32 file calls of the platform layer on real host files under a root that
 * belongs to the test. Files are mostly prepared and checked directly on the host, while the calls
 * under test use drive paths, so a fault shared by the layer's reading and writing cannot hide
 * itself. Many tests are tables of cases, and in several the rows build on each other, so their
 * order matters. Where the last error matters, it is often preset to a value no row expects, which
 * exposes a call that fails to set it.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"

namespace {

// Every test works in C:\t under its own root.
class FilesTest : public km::test::TempRootTest {
 protected:
  // A failed assertion in SetUp makes gtest skip the test body, so no test runs without its
  // folder.
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\t", nullptr)); }

  static std::string P(const std::string& name) { return "C:\\t\\" + name; }
  // Gives the host path behind a drive path, for looking at a file without going through the calls
  // under test.
  std::string HostOf(const std::string& name) const { return m_root.Host(P(name)); }
  void Put(const std::string& name, const std::string& bytes) const {
    km::test::WriteHostFile(HostOf(name), bytes);
  }
  std::string Get(const std::string& name) const { return km::test::ReadHostFile(HostOf(name)); }
  bool Exists(const std::string& name) const { return km::test::HostFileExists(HostOf(name)); }

  // The default share of 0 makes the open exclusive: a second open that asks for read or write
  // access fails until this handle is closed.
  static HANDLE Open(const std::string& name, DWORD access, DWORD share = 0,
                     DWORD disposition = OPEN_EXISTING, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFile(P(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
  }
};

// Reads from the handle's current position, not from the start, and keeps zero bytes because it
// appends by count. A failed read ends the loop just as the end of the file does.
std::string ReadAll(HANDLE h) {
  std::string out;
  char buf[7];  // odd size: several reads per file
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  return out;
}

// A short write counts as a failure too.
bool WriteText(HANDLE h, const std::string& text) {
  DWORD n = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
         n == text.size();
}

TEST_F(FilesTest, WritesAndReadsBack) {
  // Compared again after both handles are closed, to show that neither stays in the handle table.
  const size_t handlesBefore = km::platform::OpenHandleCount();
  HANDLE h = Open("a.bin", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteText(h, std::string("hello\0world", 11)));
  EXPECT_TRUE(FlushFileBuffers(h));
  char c;
  // A value other than 0, so the check below proves that the failed read reset the count.
  DWORD n = 99;
  EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(CloseHandle(h));

  // The other spelling must find the file created as a.bin, since names match without regard to
  // case.
  h = Open("A.BIN", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  EXPECT_EQ(ReadAll(h), std::string("hello\0world", 11));
  EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(WriteText(h, "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(km::platform::OpenHandleCount(), handlesBefore);

  // Nothing was opened since the close, so the old handle value cannot have come to name another
  // file.
  EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, DispositionsOnExistingAndMissingFiles) {
  // exists says whether a file holding "old" is put there first. error is the last error even
  // after a successful open: CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file and still
  // report ERROR_ALREADY_EXISTS.
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    const char* contentAfter;  // null: no file
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each row gets a name of its own, d0, d1 and so on, so no row meets a file left by another.
    const std::string name = "d" + std::to_string(i++);
    if (c.exists) Put(name, "old");
    // A success must set the last error as well; if it did not, 12345 would remain and the
    // comparison would fail.
    SetLastError(12345);
    HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << name;
    EXPECT_EQ(GetLastError(), c.error) << name;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(Exists(name), c.contentAfter != nullptr) << name;
    if (c.contentAfter) {
      EXPECT_EQ(Get(name), c.contentAfter) << name;
    }
  }
}

TEST_F(FilesTest, OpenErrors) {
  Put("ro", "x");
  ASSERT_TRUE(SetFileAttributes(P("ro").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectory(P("dir").c_str(), nullptr));
  // A missing folder and a missing file give different errors. CREATE_ALWAYS is refused on the
  // read-only file even with read access, because it would empty it. Dispositions 0 and 6 lie just
  // outside the valid range of 1 to 5.
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"C:\\t\\nofolder\\f", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"C:\\t\\nofolder\\f", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\t\\missing", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"C:\\..\\..\\etc\\passwd", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\t\\dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\t\\ro", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\t\\ro", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"C:\\t\\ro", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {"C:\\t\\ro", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    HANDLE h = CreateFile(c.name, c.access, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name << " disposition " << c.disposition;
  }
  // The refused CREATE_ALWAYS must not have emptied the file before failing.
  EXPECT_EQ(Get("ro"), "x");
  HANDLE h = Open("ro", GENERIC_READ);  // reading a read-only file is fine
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(FilesTest, ShareModesBetweenHandles) {
  Put("s", "data");
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
  constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
  // Two opens fit together when each one's access is allowed by the other's share mode. With W/SR
  // then R/SR, the first allows the reading, but the second does not allow the writing already
  // under way, so it fails; adding SW to the second share, as in the next row, lets it pass.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, 0, R, SR, false},       // first shares nothing
      {R, SR, W, SR | SW, false}, // second writes, first shares only reading
      {W, SR, R, SR, false},      // first writes, second does not share writing
      {W, SR, R, SR | SW, true},
      {RW, SR | SW, RW, SR | SW, true},
      {0, 0, RW, 0, true},        // an attribute-only handle takes no share
      {R, SR | SW | SD, 0, 0, true},
  };
  for (const auto& c : cases) {
    HANDLE a = Open("s", c.access1, c.share1);
    // The first open must succeed in every row, which holds because the row before closed both of
    // its handles.
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = Open("S", c.access2, c.share2);  // another spelling of the same file
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second)
        << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(b);
    }
    CloseHandle(a);
  }
  // Once the first handle is gone the file opens exclusively again.
  HANDLE a = Open("s", RW, 0);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  CloseHandle(a);
  a = Open("s", RW, 0);
  EXPECT_NE(a, INVALID_HANDLE_VALUE);
  CloseHandle(a);
}

TEST_F(FilesTest, DeleteOnCloseRemovesTheFileAtTheLastClose) {
  HANDLE h = Open("tmp", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteText(h, "scratch"));
  EXPECT_TRUE(Exists("tmp"));

  // A second opener must share deleting; this one does and keeps the file alive.
  EXPECT_EQ(Open("tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE reader = Open("tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE dup = nullptr;
  // The duplicate belongs to the same open as h, so closing h alone does not end the open that
  // carries the delete flag.
  ASSERT_TRUE(DuplicateHandle(nullptr, h, nullptr, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));

  CloseHandle(h);
  EXPECT_TRUE(Exists("tmp"));
  // Now the deleting open is finished, but reader still holds the file. It stays present and
  // readable until that handle closes too.
  CloseHandle(dup);
  EXPECT_TRUE(Exists("tmp"));
  EXPECT_EQ(ReadAll(reader), "scratch");
  CloseHandle(reader);
  EXPECT_FALSE(Exists("tmp"));
}

TEST_F(FilesTest, SetFilePointerMovesAndRefusesBadTargets) {
  Put("seek", "0123456789");
  HANDLE h = Open("seek", GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The rows share one file pointer and run in order over 10 bytes: 0 to 4, to 6, then 10 - 3 = 7.
  // Going back 8 from 7 would give -1 and is refused, and the last row reaches 10 + 20 = 30.
  struct Case {
    LONG distance;
    DWORD method;
    DWORD result;
    DWORD error;
  } cases[] = {
      {4, FILE_BEGIN, 4, NO_ERROR},
      {2, FILE_CURRENT, 6, NO_ERROR},
      {-3, FILE_END, 7, NO_ERROR},
      {-8, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {0, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {0, FILE_CURRENT, 7, NO_ERROR},  // the failures left the pointer where it was
      {20, FILE_END, 30, NO_ERROR},  // past the end is allowed
  };
  for (const auto& c : cases) {
    // A success must set NO_ERROR, since the returned low half alone cannot always be told from
    // the failure value.
    SetLastError(12345);
    EXPECT_EQ(SetFilePointer(h, c.distance, nullptr, c.method), c.result) << c.distance;
    EXPECT_EQ(GetLastError(), c.error) << c.distance;
  }
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 30u);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);  // seeking does not grow the file
  // One byte written at offset 30 makes the size 31: the 10 digits, a gap of 20 zero bytes, and
  // the mark.
  EXPECT_TRUE(WriteText(h, "!"));
  EXPECT_EQ(GetFileSize(h, nullptr), 31u);
  EXPECT_EQ(Get("seek"), std::string("0123456789") + std::string(20, '\0') + "!");

  // Without a high part a target beyond 32 bits fails and the pointer stays.
  ASSERT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_BEGIN), 0x7FFFFFFFu);
  // Twice 0x7FFFFFFF is 0xFFFFFFFE, which can still be returned. One more would be 0xFFFFFFFF, the
  // same number as INVALID_SET_FILE_POINTER, and is refused.
  EXPECT_EQ(SetFilePointer(h, 0x7FFFFFFF, nullptr, FILE_CURRENT), 0xFFFFFFFEu);
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  LONG high = 0;
  // With a high part, the distance is 64 bits wide and the upper half of the new position comes
  // back in high. Moving by 0 just asks for the position, which the refusal above left alone.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 0xFFFFFFFEu);
  EXPECT_EQ(high, 0);
  high = 1;
  EXPECT_EQ(SetFilePointer(h, 2, &high, FILE_BEGIN), 2u);  // 4 GiB + 2
  EXPECT_EQ(high, 1);
  // The two halves form one signed number, so -2 needs -1 as its upper half. From 4 GiB + 2 this
  // lands on exactly 4 GiB: low half 0, high half 1.
  high = -1;
  EXPECT_EQ(SetFilePointer(h, -2, &high, FILE_CURRENT), 0u);  // back by 2
  EXPECT_EQ(high, 1);
  CloseHandle(h);
}

TEST_F(FilesTest, SizesAndEndOfFileBeyondFourGiB) {
  HANDLE h = Open("big", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER to, now;
  // 5 GiB + 3 is 0x140000003, so the size must come back as high half 1 and low half 0x40000003.
  to.QuadPart = (5LL << 30) + 3;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, to.QuadPart);
  // The file ends where the pointer stands, so the pointer has to be moved first, both to grow the
  // file here and to cut it to 4 bytes below.
  ASSERT_TRUE(SetEndOfFile(h));  // sparse on the host
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), 0x40000003u);
  EXPECT_EQ(high, 1u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, to.QuadPart);

  to.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &high), 4u);
  EXPECT_EQ(high, 0u);
  // The pointer is still at 4, so going back 5 would end at -1.
  to.QuadPart = -5;
  EXPECT_FALSE(SetFilePointerEx(h, to, nullptr, FILE_CURRENT));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  CloseHandle(h);
}

TEST_F(FilesTest, FileTimes) {
  // 2001-02-03 04:05:06.7 UTC in 100 ns units since 1601.
  const int64_t unixNanos = 981173106700000000LL;
  FILETIME ft = km::platform::FileTimeFromUnixNanos(unixNanos);
  EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
            126256467067000000ULL);
  EXPECT_EQ(km::platform::UnixNanosFromFileTime(ft), unixNanos);

  HANDLE h = Open("t", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME zero{0, 0};
  // Only the write time is given: a null pointer leaves the creation time alone, as the zero value
  // does for the access time.
  ASSERT_TRUE(SetFileTime(h, nullptr, &zero, &ft));  // zero: access time unchanged
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
  EXPECT_EQ(written.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, ft.dwHighDateTime);
  // One step of the high half is about seven minutes, so comparing the high halves alone is enough
  // to tell 2001 from the present.
  EXPECT_GT(accessed.dwHighDateTime, ft.dwHighDateTime);  // still "now"
  CloseHandle(h);

  h = Open("t", GENERIC_READ);
  // Changing times needs write access, which this handle was not opened with.
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &ft));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

TEST_F(FilesTest, LockRangesBetweenHandlesAndProcesses) {
  Put("lock", std::string(100, 'x'));
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE a = Open("lock", GENERIC_READ | GENERIC_WRITE, kShareAll);
  HANDLE b = Open("lock", GENERIC_READ | GENERIC_WRITE, kShareAll);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFile(a, 10, 0, 10, 0));  // bytes 10..19
  // Against the lock on bytes 10 to 19, the first row asks for 15 to 24 and the second for 0 to
  // 10, which touches byte 10. The last two take 20 to 24 and 0 to 9, fitting exactly on either
  // side, and keep those locks for the steps below.
  struct Case {
    HANDLE h;
    DWORD offset, length;
    bool locks;
  } cases[] = {
      {b, 15, 10, false},
      {b, 0, 11, false},
      {a, 19, 1, false},  // the same handle may not lock a byte twice either
      {b, 20, 5, true},
      {b, 0, 10, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LockFile(c.h, c.offset, 0, c.length, 0) != FALSE, c.locks) << c.offset;
    if (!c.locks) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    }
  }

  // Another process sees the lock too.
  auto childLocks = [this](DWORD offset) {
    // The child opens the file itself, because a descriptor inherited from the parent would share
    // the parent's locks and meet no conflict.
    pid_t pid = fork();
    if (pid == 0) {
      int fd = ::open(HostOf("lock").c_str(), O_RDWR);
      // Zeroing the structure matters: F_OFD_SETLK demands an l_pid of 0.
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = offset;
      fl.l_len = 1;
      // _exit ends the child without running the test program's exit handlers or flushing its
      // buffered output a second time. The child's lock ends with it.
      _exit(fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal counts as one that got no lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // Byte 12 lies in the range held by a, while byte 50 is beyond all the ranges locked so far,
  // which end at 24.
  EXPECT_FALSE(childLocks(12));
  EXPECT_TRUE(childLocks(50));

  EXPECT_FALSE(UnlockFile(a, 10, 0, 5, 0));  // only the exact range unlocks
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_FALSE(UnlockFile(b, 10, 0, 10, 0));  // nor by another handle
  EXPECT_TRUE(UnlockFile(a, 10, 0, 10, 0));
  EXPECT_TRUE(childLocks(12));
  EXPECT_TRUE(LockFile(a, 10, 0, 10, 0));
  CloseHandle(b);  // its locks go with it
  // b held bytes 20 to 24 until it was closed, so this succeeds only if the close released them.
  EXPECT_TRUE(LockFile(a, 20, 0, 5, 0));
  CloseHandle(a);
  EXPECT_TRUE(childLocks(12));
}

TEST_F(FilesTest, AttributesAndReadOnly) {
  Put("f", "x");
  EXPECT_EQ(GetFileAttributes(P("f").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributes("C:\\t"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributes(P("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing folder on the way gives another error than a missing last name.
  EXPECT_EQ(GetFileAttributes("C:\\t\\no\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  ASSERT_TRUE(SetFileAttributes(P("f").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes(P("F").c_str()), FILE_ATTRIBUTE_READONLY);
  // The read-only attribute protects against deletion; it has to be cleared before the file can
  // go.
  EXPECT_FALSE(DeleteFile(P("f").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributes(P("f").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFile(P("f").c_str()));
  EXPECT_FALSE(Exists("f"));
}

TEST_F(FilesTest, DeleteMoveAndCopy) {
  Put("a", "A");
  Put("b", "B");
  // This handle does not share deleting or writing, so b can be neither deleted, moved nor
  // overwritten until the "close" step.
  HANDLE open = Open("b", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  // Run in order; each step sees the files the steps before it left.
  struct Step {
    const char* what;
    // P is static, so the calls can use it without capturing the fixture; the close step alone
    // captures something, the open handle.
    std::function<BOOL()> call;
    // Moving onto an existing file reports ERROR_ALREADY_EXISTS, while a copy told to fail reports
    // ERROR_FILE_EXISTS.
    DWORD error;  // ERROR_SUCCESS: the call succeeds
  } steps[] = {
      {"delete missing", [] { return DeleteFile(P("zz").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"delete in missing folder", [] { return DeleteFile("C:\\t\\no\\zz"); },
       ERROR_PATH_NOT_FOUND},
      {"delete folder", [] { return DeleteFile("C:\\t"); }, ERROR_ACCESS_DENIED},
      {"delete open", [] { return DeleteFile(P("b").c_str()); }, ERROR_SHARING_VIOLATION},
      {"move missing", [] { return MoveFile(P("zz").c_str(), P("y").c_str()); },
       ERROR_FILE_NOT_FOUND},
      {"move", [] { return MoveFile(P("a").c_str(), P("c").c_str()); }, ERROR_SUCCESS},
      {"move onto existing", [] { return MoveFileEx(P("c").c_str(), P("b").c_str(), 0); },
       ERROR_ALREADY_EXISTS},
      {"move open file", [] { return MoveFileEx(P("b").c_str(), P("d").c_str(), 0); },
       ERROR_SHARING_VIOLATION},
      {"move into missing folder", [] { return MoveFile(P("c").c_str(), "C:\\t\\no\\c"); },
       ERROR_PATH_NOT_FOUND},
      {"copy missing", [] { return CopyFile(P("zz").c_str(), P("y").c_str(), FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"copy, fail if exists", [] { return CopyFile(P("c").c_str(), P("b").c_str(), TRUE); },
       ERROR_FILE_EXISTS},
      {"copy onto open file", [] { return CopyFile(P("c").c_str(), P("b").c_str(), FALSE); },
       ERROR_SHARING_VIOLATION},
      {"close", [&] { return CloseHandle(open); }, ERROR_SUCCESS},
      {"copy onto existing", [] { return CopyFile(P("c").c_str(), P("b").c_str(), FALSE); },
       ERROR_SUCCESS},
      {"copy new", [] { return CopyFile(P("c").c_str(), P("e").c_str(), TRUE); }, ERROR_SUCCESS},
      {"move, replacing", [] {
         return MoveFileEx(P("e").c_str(), P("b").c_str(), MOVEFILE_REPLACE_EXISTING);
       }, ERROR_SUCCESS},
      {"rename, case only", [] { return MoveFile(P("c").c_str(), P("C").c_str()); },
       ERROR_SUCCESS},
  };
  // The successful steps take a to c, copy c over b once it is closed, copy c to e, move e over b,
  // and respell c as C. What remains is b and C, both holding "A".
  for (const auto& step : steps) {
    SetLastError(12345);
    BOOL ok = step.call();
    EXPECT_EQ(ok != FALSE, step.error == ERROR_SUCCESS) << step.what;
    // The last error is compared after failures only; a successful step need not reset the 12345.
    if (!ok) {
      EXPECT_EQ(GetLastError(), step.error) << step.what;
    }
  }
  EXPECT_FALSE(Exists("a"));
  EXPECT_FALSE(Exists("e"));
  EXPECT_EQ(Get("b"), "A");
  // Read by its exact host name, because a drive path matches either spelling and could not show
  // that the case really changed.
  EXPECT_EQ(km::test::ReadHostFile(m_root.HostPath() + "/C/t/C"), "A");
  EXPECT_FALSE(km::test::HostFileExists(m_root.HostPath() + "/C/t/c"));
}

TEST_F(FilesTest, CopyKeepsReadOnlyAndRefusesReadOnlyTargets) {
  Put("src", "S");
  Put("dst", "D");
  ASSERT_TRUE(SetFileAttributes(P("src").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CopyFile(P("src").c_str(), P("copy").c_str(), TRUE));
  EXPECT_EQ(GetFileAttributes(P("copy").c_str()), FILE_ATTRIBUTE_READONLY);
  // The copy took over the read-only attribute, so it now refuses to be overwritten by a copy or
  // replaced by a move, and keeps its "S".
  EXPECT_FALSE(CopyFile(P("dst").c_str(), P("copy").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileEx(P("dst").c_str(), P("copy").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get("copy"), "S");
}

TEST_F(FilesTest, Folders) {
  // No step creates the folder full, so this helper has to make it along with the file; the
  // "remove not empty" step relies on it.
  Put("full\\f", "x");
  struct Step {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  } steps[] = {
      {"create", [] { return CreateDirectory(P("sub").c_str(), nullptr); }, ERROR_SUCCESS},
      {"create again", [] { return CreateDirectory(P("SUB").c_str(), nullptr); },
       ERROR_ALREADY_EXISTS},
      {"create over a file", [] { return CreateDirectory(P("full\\f").c_str(), nullptr); },
       ERROR_ALREADY_EXISTS},
      {"create in missing folder", [] { return CreateDirectory(P("no\\sub").c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"remove not empty", [] { return RemoveDirectory(P("full").c_str()); }, ERROR_DIR_NOT_EMPTY},
      {"remove a file", [] { return RemoveDirectory(P("full\\f").c_str()); }, ERROR_DIRECTORY},
      {"remove missing", [] { return RemoveDirectory(P("none").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"remove", [] { return RemoveDirectory(P("Sub").c_str()); }, ERROR_SUCCESS},
      {"leave the root", [] { return CreateDirectory("C:\\..\\x", nullptr); },
       ERROR_ACCESS_DENIED},
  };
  // The order counts: sub is made by the first step, found again as SUB by the second, and removed
  // as Sub, so nothing is left to find on the host.
  for (const auto& step : steps) {
    SetLastError(12345);
    BOOL ok = step.call();
    EXPECT_EQ(ok != FALSE, step.error == ERROR_SUCCESS) << step.what;
    if (!ok) {
      EXPECT_EQ(GetLastError(), step.error) << step.what;
    }
  }
  EXPECT_FALSE(Exists("sub"));
}

// Returns the names in the order the search gives them and sets error to the reason it ended:
// ERROR_NO_MORE_FILES after a full listing, or FindFirstFile's own error with no names.
std::vector<std::string> FindAll(const std::string& pattern, DWORD& error) {
  std::vector<std::string> names;
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return names;
  }
  // The first match is already in fd when the search opens, so it is stored before the next one is
  // asked for.
  do names.push_back(fd.cFileName);
  while (FindNextFile(h, &fd));
  // Taken before FindClose, which could change the last error.
  error = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(FilesTest, FindWithWildcards) {
  for (const char* name : {"a.txt", "B.TXT", "ab.txt", "c.dat", "readme"}) Put(name, "12345");
  ASSERT_TRUE(CreateDirectory(P("sub").c_str(), nullptr));
  using Names = std::vector<std::string>;
  // Names are compared in order, so the table also fixes the sorting, which ignores case: ab.txt
  // comes before B.TXT. The pattern *.* also matches names without a dot, such as readme. A lone ?
  // finds nothing, since no name here is one character long.
  struct Case {
    const char* pattern;
    Names names;
    DWORD error;  // after the last name, or of FindFirstFile
  } cases[] = {
      {"C:\\t\\*", {"a.txt", "ab.txt", "B.TXT", "c.dat", "readme", "sub"}, ERROR_NO_MORE_FILES},
      {"C:\\t\\*.*", {"a.txt", "ab.txt", "B.TXT", "c.dat", "readme", "sub"}, ERROR_NO_MORE_FILES},
      {"C:\\t\\*.TXT", {"a.txt", "ab.txt", "B.TXT"}, ERROR_NO_MORE_FILES},
      {"C:\\t\\?.txt", {"a.txt", "B.TXT"}, ERROR_NO_MORE_FILES},
      {"C:/t/A*", {"a.txt", "ab.txt"}, ERROR_NO_MORE_FILES},
      {"C:\\t\\*e*", {"readme"}, ERROR_NO_MORE_FILES},
      {"C:\\t\\README", {"readme"}, ERROR_NO_MORE_FILES},
      {"C:\\t\\*.bmp", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\t\\?", {}, ERROR_FILE_NOT_FOUND},
      {"C:\\t\\none\\*", {}, ERROR_PATH_NOT_FOUND},
      {"C:\\..\\*", {}, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(FindAll(c.pattern, error), c.names) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }

  WIN32_FIND_DATA fd;
  // Only the folder sub begins with s, so the first match is the folder.
  HANDLE h = FindFirstFile("C:\\t\\s*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  h = FindFirstFile("C:\\t\\c.dat", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(fd.nFileSizeHigh, 0u);
  EXPECT_TRUE(FindClose(h));
  // The first close ended the search, so the same handle is now refused.
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FilesTest, TempFileNames) {
  char name[MAX_PATH];
  // Passing 0 lets the call choose the number itself and create the file, which keeps the name
  // taken.
  UINT unique = GetTempFileName("C:\\t", "Image", 0, name);
  ASSERT_NE(unique, 0u);
  char expected[MAX_PATH];
  // Three letters of the prefix are used, followed by the number in hexadecimal without padding:
  // 0x1A2B would give Ima1A2B.TMP.
  snprintf(expected, sizeof expected, "C:\\t\\Ima%X.TMP", unique);
  EXPECT_STREQ(name, expected);
  EXPECT_EQ(GetFileAttributes(name), FILE_ATTRIBUTE_NORMAL);  // created, empty
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(name)), "");

  char second[MAX_PATH];
  // A trailing backslash on the folder is accepted. The first file still exists, so the second
  // name must differ.
  ASSERT_NE(GetTempFileName("C:\\t\\", "Image", 0, second), 0u);
  EXPECT_STRNE(name, second);

  EXPECT_EQ(GetTempFileName("C:\\t", "ab", 0x1A2B, name), 0x1A2Bu);  // named, not created
  EXPECT_STREQ(name, "C:\\t\\ab1A2B.TMP");
  EXPECT_EQ(GetFileAttributes(name), INVALID_FILE_ATTRIBUTES);

  // A missing folder is reported as ERROR_DIRECTORY here, not as ERROR_PATH_NOT_FOUND as by the
  // other calls.
  EXPECT_EQ(GetTempFileName("C:\\t\\none", "x", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// A scratch root (one its host removes) writes its files without syncing them: what is written is
// what is read back, whole, as under a root that stays.
TEST_F(FilesTest, AScratchRootWritesAndCopiesWholeFiles) {
  // Sets the same folder as root again, now marked as scratch, so Put and Get still reach the same
  // files.
  km::platform::SetRoot(m_root.HostPath(), true);
  ASSERT_TRUE(km::platform::RootIsScratch());
  Put("keep.ini", "old content");
  ASSERT_TRUE(km::platform::WriteFileAtomically(P("keep.ini"), "new"));
  EXPECT_EQ(Get("keep.ini"), "new");
  ASSERT_TRUE(CopyFile(P("keep.ini").c_str(), P("copy").c_str(), TRUE));
  EXPECT_EQ(Get("copy"), "new");
  DWORD error = 0;
  EXPECT_EQ(FindAll("C:\\t\\*", error), (std::vector<std::string>{"copy", "keep.ini"}))
      << "no temporaries left behind";
  // Without the second argument the root is no longer scratch, so the mark does not outlast this
  // test.
  km::platform::SetRoot(m_root.HostPath());
  EXPECT_FALSE(km::platform::RootIsScratch());
}

TEST_F(FilesTest, WriteFileAtomicallyReplacesWholeFiles) {
  Put("keep.ini", "old content");
  ASSERT_TRUE(km::platform::WriteFileAtomically(P("keep.ini"), "new"));
  EXPECT_EQ(Get("keep.ini"), "new");
  // The content is passed with its length, so a zero byte inside must survive the round trip.
  ASSERT_TRUE(km::platform::WriteFileAtomically(P("fresh"), std::string("a\0b", 3)));
  std::string back;
  ASSERT_TRUE(km::platform::ReadWholeFile(P("FRESH"), back));
  EXPECT_EQ(back, std::string("a\0b", 3));

  DWORD error = 0;
  // Listing the whole folder would reveal any helper file the replacement left behind.
  EXPECT_EQ(FindAll("C:\\t\\*", error), (std::vector<std::string>{"fresh", "keep.ini"}))
      << "no temporaries left behind";

  EXPECT_FALSE(km::platform::WriteFileAtomically("C:\\t\\no\\f", "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(SetFileAttributes(P("keep.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only target is refused and keeps its content; the check below reads it on the host to
  // prove that.
  EXPECT_FALSE(km::platform::WriteFileAtomically(P("keep.ini"), "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get("keep.ini"), "new");
  EXPECT_FALSE(km::platform::ReadWholeFile(P("none"), back));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
