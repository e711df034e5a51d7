/*
 * Exercises a byte buffer that keeps its data in memory up to a limit and moves all of it to a
 * spill file once a write goes past that limit. The tests write known patterns, move the offset
 * with SetPointer, read the bytes back and compare, often running the same steps once in memory
 * and once spilled. Reads and writes share one offset, so a test has to seek back before it can
 * read what it has just written. Failures are checked by their error code and by the offset or
 * size they leave behind. The fixture also compares the count of open handles before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "classlib/ErrorCodes.h"
#include "classlib/LargeBuffer.h"
#include "classlib/PrivateTemp.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"
#include "testsupport/Codes.h"

namespace {

using km::test::CodeOf;

using namespace km::classlib;
using Bytes = std::vector<BYTE>;

// The index is folded in above its low byte because i * 31 alone repeats every 256 bytes. With
// seed 1, byte 0 is 7 and byte 256 is 7 ^ 1 = 6, so data displaced by a whole 256-byte block still
// compares unequal.
Bytes Pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>((i * 31 + seed * 7) ^ (i >> 8));
  return b;
}


// Reads from the current offset and moves it on by count, so callers seek first and two calls in a
// row return consecutive pieces.
Bytes ReadBack(CLargeBuffer& b, DWORD count) {
  Bytes out(count);
  b.Read(out.data(), count);
  return out;
}

class LargeBufferTest : public km::test::TempRootTest {
 protected:
  // Buffers local to a test body are destroyed before this runs, so a higher count means that a
  // spill file handle outlived its buffer.
  void TearDown() override { EXPECT_EQ(km::platform::OpenHandleCount(), m_handlesBefore); }
  // Taken while the fixture is constructed, before the test body can open a spill file.
  size_t m_handlesBefore = km::platform::OpenHandleCount();
};

TEST_F(LargeBufferTest, SpillsOneBytePastTheLimit) {
  CLargeBuffer b;
  ASSERT_TRUE(b.HasSpillFile());
  const Bytes data = Pattern(0x100001);
  // Exactly 0x100000 bytes, the default limit, must still fit in memory; the single byte that
  // follows causes the spill.
  b.Write(data.data(), 0x100000);
  EXPECT_FALSE(b.IsSpilled());
  EXPECT_EQ(b.GetSize(), 0x100000u);
  b.Write(data.data() + 0x100000, 1);
  EXPECT_TRUE(b.IsSpilled());
  EXPECT_EQ(b.GetSize(), 0x100001u);
  EXPECT_EQ(b.GetPointer(), 0x100001u);
  // The file holds the whole content, including the bytes that were in memory before the spill,
  // and not just the byte that went over.
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(b.GetSpillFileName())).size(), 0x100001u);

  EXPECT_EQ(b.SetPointer(0, nullptr, FILE_BEGIN), 0u);
  EXPECT_EQ(ReadBack(b, 0x100001), data);
  EXPECT_EQ(b.GetPointer(), 0x100001u);
}

TEST_F(LargeBufferTest, ReadsBackInPiecesWithSmallLimit) {
  CLargeBuffer b;
  b.SetMemoryLimit(100);
  const Bytes data = Pattern(250, 3);
  b.Write(data.data(), 60);
  EXPECT_FALSE(b.IsSpilled());
  b.Write(data.data() + 60, 40);  // exactly the limit
  EXPECT_FALSE(b.IsSpilled());
  b.Write(data.data() + 100, 150);
  EXPECT_TRUE(b.IsSpilled());

  b.SetPointer(0, nullptr, FILE_BEGIN);
  EXPECT_EQ(ReadBack(b, 10), Bytes(data.begin(), data.begin() + 10));
  b.SetPointer(200, nullptr, FILE_BEGIN);
  EXPECT_EQ(ReadBack(b, 50), Bytes(data.begin() + 200, data.end()));
  // Overwriting spilled data in place.
  b.SetPointer(-50, nullptr, FILE_END);
  const Bytes patch = Pattern(5, 9);
  // The third argument sends the offset back to 0 after the write. The five bytes go to 200..204,
  // inside the 250 stored, so the size does not change.
  b.Write(patch.data(), 5, true);
  EXPECT_EQ(b.GetPointer(), 0u);
  EXPECT_EQ(b.GetSize(), 250u);
  b.SetPointer(200, nullptr, FILE_BEGIN);
  EXPECT_EQ(ReadBack(b, 5), patch);
}

TEST_F(LargeBufferTest, ReadErrorsLeaveTheOffset) {
  for (bool spilled : {false, true}) {
    CLargeBuffer b;
    b.SetMemoryLimit(spilled ? 10 : 1000);
    const Bytes data = Pattern(20);
    b.Write(data.data(), 20);
    ASSERT_EQ(b.IsSpilled(), spilled);
    b.SetPointer(15, nullptr, FILE_BEGIN);
    Bytes out(10);
    // Offset 15 plus 10 bytes is 25, past the 20 stored. The read fails as a whole and does not
    // move the offset, so the last five bytes can still be read.
    EXPECT_EQ(CodeOf([&] { b.Read(out.data(), 10); }), kErrRead);
    EXPECT_EQ(b.GetPointer(), 15u);
    EXPECT_EQ(ReadBack(b, 5), Bytes(data.begin() + 15, data.end()));
    // The offset is now at the end, where reading zero bytes still succeeds and returns the
    // caller's pointer.
    EXPECT_EQ(b.Read(out.data(), 0), out.data());
  }
}

TEST_F(LargeBufferTest, ReadingAGapIsAnError) {
  for (bool spilled : {false, true}) {
    CLargeBuffer b;
    b.SetMemoryLimit(spilled ? 64 : 0x100000);
    const Bytes data = Pattern(100);
    b.Write(data.data(), 10);
    b.SetPointer(50000, nullptr, FILE_BEGIN);  // well past the stored size
    // Leaves bytes 10..49999 unwritten. The size is still 50100, so a check against the size alone
    // would let a read of the gap through.
    b.Write(data.data(), 100);
    EXPECT_EQ(b.IsSpilled(), spilled);
    EXPECT_EQ(b.GetSize(), 50100u);

    Bytes out(100);
    b.SetPointer(5, nullptr, FILE_BEGIN);
    EXPECT_EQ(CodeOf([&] { b.Read(out.data(), 10); }), kErrRead);  // runs into the gap
    b.SetPointer(20000, nullptr, FILE_BEGIN);
    EXPECT_EQ(CodeOf([&] { b.Read(out.data(), 1); }), kErrRead);
    b.SetPointer(50000, nullptr, FILE_BEGIN);
    EXPECT_EQ(ReadBack(b, 100), data);
    // Filling the gap makes it readable.
    b.SetPointer(10, nullptr, FILE_BEGIN);
    // 49990 bytes starting at 10 end at 49999, which closes the gap exactly.
    const Bytes fill(49990, 0xEE);
    b.Write(fill.data(), static_cast<DWORD>(fill.size()));
    b.SetPointer(0, nullptr, FILE_BEGIN);
    EXPECT_EQ(ReadBack(b, 50100).size(), 50100u);
  }
}

TEST_F(LargeBufferTest, SeekErrors) {
  CLargeBuffer b;
  const Bytes data = Pattern(10);
  b.Write(data.data(), 10);
  // Eleven back from the end of ten bytes would be offset -1.
  EXPECT_EQ(CodeOf([&] { b.SetPointer(-11, nullptr, FILE_END); }), kErrSeek);
  EXPECT_EQ(CodeOf([&] { b.SetPointer(-1, nullptr, FILE_BEGIN); }), kErrSeek);
  EXPECT_EQ(CodeOf([&] { b.SetPointer(0, nullptr, 3); }), kErrSeek);
  // A non-zero high half asks for an offset of 4 GB or more, which is refused.
  LONG high = 1;
  EXPECT_EQ(CodeOf([&] { b.SetPointer(0, &high, FILE_BEGIN); }), kErrSeek);
  EXPECT_EQ(b.GetPointer(), 10u);
  EXPECT_EQ(b.SetPointer(-4, nullptr, FILE_CURRENT), 6u);
  EXPECT_EQ(b.SetPointer(100, nullptr, FILE_END), 110u);  // past the end is allowed

  // Spilled: the file follows the offset.
  b.SetMemoryLimit(10);
  b.SetPointer(0, nullptr, FILE_END);
  // Ten stored bytes plus five exceed the new limit of 10, so this write spills and leaves the
  // offset at 15; the seek by -20 below would then reach -5.
  b.Write(data.data(), 5);
  ASSERT_TRUE(b.IsSpilled());
  EXPECT_EQ(CodeOf([&] { b.SetPointer(-20, nullptr, FILE_CURRENT); }), kErrSeek);
  EXPECT_EQ(b.SetPointer(2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(ReadBack(b, 3), Bytes(data.begin() + 2, data.begin() + 5));
}

TEST_F(LargeBufferTest, WriteOfNothingOnlyMovesTheOffset) {
  CLargeBuffer b;
  const Bytes data = Pattern(8);
  b.Write(data.data(), 8);
  // A null pointer is accepted with a count of zero, and the rewind flag still takes effect.
  b.Write(nullptr, 0, true);
  EXPECT_EQ(b.GetPointer(), 0u);
  EXPECT_EQ(b.GetSize(), 8u);
  b.Write(nullptr, 0);
  EXPECT_EQ(b.GetPointer(), 0u);
}

TEST_F(LargeBufferTest, ClearAndResetStartOver) {
  CLargeBuffer b;
  b.SetMemoryLimit(16);
  const Bytes first = Pattern(40, 1), second = Pattern(40, 2);
  b.Write(first.data(), 40);
  ASSERT_TRUE(b.IsSpilled());

  b.Clear();
  EXPECT_EQ(b.GetPointer(), 0u);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_FALSE(b.IsSpilled());
  // Sixteen bytes only just fit the limit of 16, which shows that Clear returned the buffer to
  // memory.
  b.Write(second.data(), 16);
  EXPECT_FALSE(b.IsSpilled());  // memory again
  b.Write(second.data() + 16, 24);
  ASSERT_TRUE(b.IsSpilled());  // the second spill rewrites the file from its start
  b.SetPointer(0, nullptr, FILE_BEGIN);
  EXPECT_EQ(ReadBack(b, 40), second);

  b.Reset();
  EXPECT_EQ(b.GetPointer(), 40u);  // the offset stays
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_FALSE(b.IsSpilled());
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(b.GetSpillFileName())).size(), 0u);
  // Reset keeps the offset at 40, so without this seek the write would land there and leave a gap
  // before it.
  b.SetPointer(0, nullptr, FILE_BEGIN);
  b.Write(first.data(), 8);
  b.SetPointer(0, nullptr, FILE_BEGIN);
  EXPECT_EQ(ReadBack(b, 8), Bytes(first.begin(), first.begin() + 8));
}

// Reset leaves the spill file empty whatever came before it, also when that was another reset,
// a Clear that kept the file's bytes or work that stayed in memory; the next spill starts the
// file over from its first byte.
TEST_F(LargeBufferTest, ResetEmptiesTheSpillFileAfterAnyHistory) {
  // The second pattern is shorter than the first, so bytes left over from a 40-byte spill would
  // make the file longer than the expected 30.
  const Bytes spilled = Pattern(40, 1), again = Pattern(30, 2);
  Bytes block = Pattern(8, 3);
  struct Case {
    const char* name;
    std::function<void(CLargeBuffer&)> before;
  } cases[] = {
      {"fresh buffer", [](CLargeBuffer&) {}},
      {"spilled", [&](CLargeBuffer& b) { b.Write(spilled.data(), 40); }},
      {"spilled, moved inside the file",
       [&](CLargeBuffer& b) {
         b.Write(spilled.data(), 40);
         b.SetPointer(7, nullptr, FILE_BEGIN);
       }},
      {"spilled, then cleared",
       [&](CLargeBuffer& b) {
         b.Write(spilled.data(), 40);
         b.Clear();
       }},
      {"spilled, reset, written in memory",
       [&](CLargeBuffer& b) {
         b.Write(spilled.data(), 40);
         b.Reset();
         b.SetPointer(0, nullptr, FILE_BEGIN);
         b.Write(spilled.data(), 10);
       }},
      {"spilled, reset twice",
       [&](CLargeBuffer& b) {
         b.Write(spilled.data(), 40);
         b.Reset();
         b.Reset();
       }},
      {"a caller's block written past",
       [&](CLargeBuffer& b) {
         b.Attach(block.data(), 8);
         // The write ends at byte 12, under the limit of 16, so it is the end of the caller's
         // block that is crossed here and not the limit.
         b.SetPointer(8, nullptr, FILE_BEGIN);
         b.Write(spilled.data(), 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLargeBuffer b;
    b.SetMemoryLimit(16);
    c.before(b);
    b.Reset();
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_FALSE(b.IsSpilled());
    EXPECT_EQ(km::test::ReadHostFile(m_root.Host(b.GetSpillFileName())).size(), 0u);

    // Several of the histories leave the offset away from 0, and Reset does not move it.
    b.SetPointer(0, nullptr, FILE_BEGIN);
    b.Write(again.data(), 30);
    ASSERT_TRUE(b.IsSpilled());
    EXPECT_EQ(km::test::ReadHostFile(m_root.Host(b.GetSpillFileName())),
              std::string(again.begin(), again.end()));
    b.SetPointer(0, nullptr, FILE_BEGIN);
    EXPECT_EQ(ReadBack(b, 30), again);
  }
}

TEST_F(LargeBufferTest, AttachReadsACallersBlock) {
  Bytes block = Pattern(32);
  CLargeBuffer b;
  b.Attach(block.data(), 32);
  EXPECT_EQ(b.GetSize(), 32u);
  EXPECT_EQ(ReadBack(b, 32), block);
  b.SetPointer(4, nullptr, FILE_BEGIN);
  const BYTE x[2] = {1, 2};
  // Goes straight into the caller's memory, not into a copy.
  b.Write(x, 2);  // inside the block
  EXPECT_EQ(block[4], 1);

  // Writing past the caller's block takes its bytes to the file and lets go of the block.
  b.SetPointer(32, nullptr, FILE_BEGIN);
  // Only 34 bytes against the default limit of 0x100000: an attached block cannot grow, so passing
  // its end spills whatever the limit is.
  b.Write(x, 2);
  EXPECT_TRUE(b.IsSpilled());
  b.SetPointer(0, nullptr, FILE_BEGIN);
  Bytes expect = block;
  expect.push_back(1);
  expect.push_back(2);
  EXPECT_EQ(ReadBack(b, 34), expect);
  EXPECT_EQ(block.size(), 32u);
}

TEST_F(LargeBufferTest, LimitRaisedAfterTheFirstWriteStillSpills) {
  CLargeBuffer b;
  b.SetMemoryLimit(16);
  const Bytes data = Pattern(9000);
  b.Write(data.data(), 10);  // reserves for the small limit
  b.SetMemoryLimit(0x100000);
  // 9000 bytes are far below the raised limit, yet they spill: raising the limit does not enlarge
  // what the first write set aside.
  b.Write(data.data() + 10, 8990);
  EXPECT_TRUE(b.IsSpilled());
  b.SetPointer(0, nullptr, FILE_BEGIN);
  EXPECT_EQ(ReadBack(b, 9000), data);
}

TEST_F(LargeBufferTest, SpillToFileAtOnce) {
  CLargeBuffer b;
  const Bytes data = Pattern(50);
  b.Write(data.data(), 50);
  b.SpillToFile(0x100000);  // not past the limit: nothing
  EXPECT_FALSE(b.IsSpilled());
  // The argument is a size compared with the limit, not an amount to move; one past the limit
  // spills the 50 bytes held and keeps the offset.
  b.SpillToFile(0x100001);
  EXPECT_TRUE(b.IsSpilled());
  EXPECT_EQ(b.GetPointer(), 50u);
  b.Write(data.data(), 10);
  b.SetPointer(0, nullptr, FILE_BEGIN);
  Bytes expect = data;
  expect.insert(expect.end(), data.begin(), data.begin() + 10);
  EXPECT_EQ(ReadBack(b, 60), expect);
}

TEST_F(LargeBufferTest, SpillFileLivesInThePrivateFolderAndGoesAway) {
  std::string name;
  {
    CLargeBuffer b;
    ASSERT_TRUE(b.HasSpillFile());
    // Copied out because the name is needed after the buffer is gone, to see that destroying it
    // removed the file.
    name = b.GetSpillFileName();
    std::string folder;
    ASSERT_TRUE(GetPrivateTempFolder(folder));
    // rfind with position 0 tests for a prefix, so the file name has to begin with the folder.
    EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
    EXPECT_EQ(name.substr(folder.size(), 2), "CA");
    const auto perms = std::filesystem::status(m_root.Host(folder)).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  }
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host(name)));
}

TEST_F(LargeBufferTest, WithoutATemporaryFolderWritingPastTheLimitIsOutOfMemory) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPath(sizeof temp, temp), 0u);
  const std::string host = m_root.Host(temp);
  std::filesystem::remove_all(host);
  // A plain file in the folder's place keeps the folder from being used or made again. This has to
  // happen before the buffer is constructed, since HasSpillFile is already false right after that.
  km::test::WriteHostFile(host, "not a folder");

  CLargeBuffer b;
  EXPECT_FALSE(b.HasSpillFile());
  b.SetMemoryLimit(16);
  const Bytes data = Pattern(17);
  b.Write(data.data(), 16);
  // The 17th byte has nowhere to go. The write fails without changing size or offset, and an
  // explicit spill reports a different code, kErrSeek.
  EXPECT_EQ(CodeOf([&] { b.Write(data.data() + 16, 1); }), kErrNoMem);
  EXPECT_EQ(b.GetSize(), 16u);
  EXPECT_EQ(b.GetPointer(), 16u);
  EXPECT_EQ(CodeOf([&] { b.SpillToFile(17); }), kErrSeek);
  EXPECT_FALSE(b.IsSpilled());
}

}  // namespace
