/*
 * Checks a line logger that appends to Test.LOG and shifts older logs through Test0.LOG to
 * Test10.LOG. Each test writes lines through the logger and compares the resulting files byte for
 * byte on the host. One mode opens the file for each line and rotates by size at intervals; the
 * other keeps it open and rotates when it opens it. Numbered seed files make each shift visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "classlib/LogFile.h"
#include "platform/files.h"
#include "testsupport/TempRoot.h"

namespace {

using km::test::HostFileExists;
using km::test::ReadHostFile;
using km::test::WriteHostFile;

class LogFileTest : public km::test::TempRootTest {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateDirectory("C:\\Logs", nullptr)); }
  std::string Host(const std::string& name) { return m_root.Host("C:\\Logs\\" + name); }
  std::string Read(const std::string& name) { return ReadHostFile(Host(name)); }
  // The callback supplies a fixed stamp in place of a varying one, so a line takes its text plus
  // four bytes: "> " and the line end.
  void Line(CLogFile& log, const char* text, int mode) {
    log.WriteLine(
        "C:\\Logs\\", "Test", text, mode, [] { return std::string("> "); }, true);
  }
  // Old files Test0.LOG .. Test10.LOG holding their own numbers.
  void SeedOldFiles() {
    for (int n = 0; n <= 10; ++n)
      WriteHostFile(Host("Test" + std::to_string(n) + ".LOG"), std::to_string(n));
  }
  // Each file must hold the number of the one before it, so Test10.LOG holds "9" and its former
  // content "10" is gone. A second shift would break every comparison.
  void ExpectShiftedOnce(const std::string& newest) {
    EXPECT_EQ(Read("Test0.LOG"), newest);
    for (int n = 1; n <= 10; ++n)
      EXPECT_EQ(Read("Test" + std::to_string(n) + ".LOG"), std::to_string(n - 1)) << n;
  }
};

TEST_F(LogFileTest, LinesCarryTheStamp) {
  CLogFile log;
  Line(log, "first", CLogFile::kLinePerOpen);
  // A null text gives a bare line end without a stamp.
  Line(log, nullptr, CLogFile::kLinePerOpen);
  Line(log, "third", CLogFile::kLinePerOpen);
  EXPECT_EQ(Read("Test.LOG"), "> first\r\n\r\n> third\r\n");
}

TEST_F(LogFileTest, OffWritesNothing) {
  CLogFile log;
  Line(log, "x", CLogFile::kOff);
  EXPECT_FALSE(HostFileExists(Host("Test.LOG")));
}

TEST_F(LogFileTest, LinePerOpenRotatesAtTheSizeCheck) {
  CLogFile log(/*rotateBytes=*/20, /*checkInterval=*/2);
  SeedOldFiles();
  // Starts the sizes at zero. Rotating this empty file would shift the seeded files once too
  // often.
  WriteHostFile(Host("Test.LOG"), "");
  Line(log, "0123456789", CLogFile::kLinePerOpen);  // 14 bytes
  Line(log, "0123456789", CLogFile::kLinePerOpen);  // 28 bytes, no check yet
  const std::string full = Read("Test.LOG");
  EXPECT_EQ(full.size(), 28u);
  Line(log, "new", CLogFile::kLinePerOpen);  // third line: checked, rotated
  ExpectShiftedOnce(full);
  EXPECT_EQ(Read("Test.LOG"), "> new\r\n");

  // Below the limit at the next check: no rotation.
  Line(log, "a", CLogFile::kLinePerOpen);
  Line(log, "b", CLogFile::kLinePerOpen);
  Line(log, "c", CLogFile::kLinePerOpen);  // checked at 19 bytes: kept
  EXPECT_EQ(Read("Test.LOG"), "> new\r\n> a\r\n> b\r\n> c\r\n");
  EXPECT_EQ(Read("Test0.LOG"), full);
}

TEST_F(LogFileTest, LinePerOpenWithoutRotationCheckGrows) {
  // The first 12-byte line already exceeds the limit of 10, but an interval of 0 turns the size
  // check off. Without a stamp, five lines make 60 bytes.
  CLogFile log(10, 0);
  for (int i = 0; i < 5; ++i)
    log.WriteLine("C:\\Logs\\", "Test", "0123456789", CLogFile::kLinePerOpen, nullptr, false);
  EXPECT_EQ(Read("Test.LOG").size(), 60u);
  EXPECT_FALSE(HostFileExists(Host("Test0.LOG")));
}

TEST_F(LogFileTest, KeptOpenRotatesOnlyWhenFirstOpened) {
  // Neither the size limit nor the interval is reached here, so the rotation can only come from
  // opening the file.
  CLogFile log(1000000, 100);
  SeedOldFiles();
  WriteHostFile(Host("Test.LOG"), "previous run");
  Line(log, "one", CLogFile::kKeepOpen);
  Line(log, "two", CLogFile::kKeepOpen);
  ExpectShiftedOnce("previous run");
  // Read while the log is still open, so each line must reach the file without waiting for Close.
  EXPECT_EQ(Read("Test.LOG"), "> one\r\n> two\r\n");

  log.Close();
  Line(log, "three", CLogFile::kKeepOpen);  // opened again: rotated again
  EXPECT_EQ(Read("Test0.LOG"), "> one\r\n> two\r\n");
  EXPECT_EQ(Read("Test1.LOG"), "previous run");
  EXPECT_EQ(Read("Test.LOG"), "> three\r\n");
}

TEST_F(LogFileTest, UnwritableFolderLosesTheLine) {
  CLogFile log;
  // The folder does not exist; the call must return without throwing, and the line is dropped.
  log.WriteLine("C:\\Missing\\", "Test", "x", CLogFile::kLinePerOpen, nullptr, true);
  EXPECT_FALSE(HostFileExists(m_root.Host("C:\\Missing\\Test.LOG")));
}

}  // namespace
