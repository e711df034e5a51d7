/*
 * Checks the byte buffer, the counter buffer built for per-element sums, and the rule for retrying
 * failed allocations. The buffer tests fill a buffer from text, change it, and compare a copy of
 * its bytes with the expected text. Much of the checking is about limits: where the kind of memory
 * changes, positions at and past the end, sizes beyond 32 bits, and who owns a block as it moves
 * between buffers. The file tests run on a temporary root, where the saved files are read back
 * from the host's side.
 */
#include "classlib/Buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/RetryRule.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "testsupport/TempRoot.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Contents(const CBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

// The length leaves out the terminating zero. A failed ASSERT returns only from this helper, so
// the calling test carries on with the failure recorded.
void Put(CBuffer& b, const char* text) {
  ASSERT_TRUE(b.Assign(text, static_cast<DWORD>(std::string(text).size())));
}

Bytes B(const char* text) { return Bytes(text, text + std::string(text).size()); }

TEST(RetryRule, CountFollowsPhysicalMemory) {
  // The values pin both flat ends: 64, 127 and 128 MB all give 12 attempts, while 3488 and 65536
  // MB both give 3.
  struct Case {
    uint64_t megabytes;
    int attempts;
  } cases[] = {{64, 12},  {127, 12}, {128, 12}, {448, 11},
               {2048, 6}, {2368, 5}, {3488, 3}, {65536, 3}};
  for (auto& c : cases) {
    EXPECT_EQ(RetryCountForMemory(c.megabytes), c.attempts) << c.megabytes;
    km::platform::SetTestPhysicalMemory(c.megabytes * 1024 * 1024);
    const RetryPolicy p = GetRetryPolicy();
    EXPECT_EQ(p.attempts, c.attempts) << c.megabytes;
    EXPECT_EQ(p.waitMs, 5000u);
  }
  // Withdraws the test value, so that later tests don't run with the last case's 65536 MB.
  km::platform::SetTestPhysicalMemory(std::nullopt);
}

TEST(RetryRule, TriesAgainUntilTheAttemptsAreSpent) {
  // Four attempts with no wait between them, so the test doesn't sleep.
  const RetryPolicy fast{4, 0};
  int calls = 0;
  int block = 0;
  auto succeedThird = [&]() -> int* { return ++calls == 3 ? &block : nullptr; };
  EXPECT_EQ(RetryAllocation(fast, succeedThird, "retry test\r\n"), &block);
  // Exactly 3 calls: the retries stop at the first block obtained, though a fourth attempt was
  // left.
  EXPECT_EQ(calls, 3);

  calls = 0;
  auto never = [&]() -> int* {
    ++calls;
    return nullptr;
  };
  EXPECT_EQ(RetryAllocation(fast, never, "retry test\r\n"), nullptr);
  EXPECT_EQ(calls, 4);
}

TEST(Buffer, HeapUpToOneMegabyteThenVirtualMemory) {
  CBuffer b;
  // The owner bytes count towards the 1 MB limit, so this is the largest size still on the heap;
  // one byte more moves the buffer to virtual memory.
  ASSERT_TRUE(b.SetSize(0x100000 - CBuffer::kOwnerBytes));
  EXPECT_EQ(b.GetKind(), CBuffer::kHeap);
  EXPECT_EQ(CBuffer::GetOwner(b.GetData()), &b);
  ASSERT_TRUE(b.SetSize(0x100000 - CBuffer::kOwnerBytes + 1));
  EXPECT_EQ(b.GetKind(), CBuffer::kVirtual);
  EXPECT_EQ(b.GetCapacity(), 0x100000 - CBuffer::kOwnerBytes + 1);
  EXPECT_EQ(CBuffer::GetOwner(b.GetData()), &b);
  b.Fill(0x5A);
  EXPECT_EQ(b.GetData()[b.GetSize() - 1], 0x5A);
  EXPECT_TRUE(b.SetSize(0));
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetKind(), CBuffer::kNone);
}

TEST(Buffer, ShrinkingKeepsTheBlock) {
  CBuffer b;
  ASSERT_TRUE(b.SetSize(100));
  for (DWORD i = 0; i < 100; ++i) b.GetData()[i] = static_cast<BYTE>(i);
  BYTE* block = b.GetData();
  ASSERT_TRUE(b.SetSize(10));
  EXPECT_EQ(b.GetData(), block);
  EXPECT_EQ(b.GetSize(), 10u);
  ASSERT_TRUE(b.SetSize(100));
  EXPECT_EQ(b.GetData(), block);
  // Growing back within the old capacity shows the earlier bytes again: byte 99 was neither
  // cleared nor lost while the size was 10.
  EXPECT_EQ(b.GetData()[99], 99);
  ASSERT_TRUE(b.SetSize(101));  // grows: a new block with the old bytes
  EXPECT_EQ(b.GetData()[50], 50);
}

TEST(Buffer, InsertRemoveAppend) {
  CBuffer b;
  Put(b, "abcdef");
  ASSERT_TRUE(b.Insert(3, "xy", 2));
  EXPECT_EQ(Contents(b), B("abcxydef"));
  // The text has 8 bytes by now, so position 9 lies past the end, while 8 is the end itself and is
  // accepted.
  EXPECT_FALSE(b.Insert(9, "z", 1));
  EXPECT_TRUE(b.Insert(8, "z", 1));  // at the end
  EXPECT_EQ(Contents(b), B("abcxydefz"));

  CBuffer ten;
  Put(ten, "0123456789");
  BYTE out[100] = {};
  // Asks for 100 bytes where only 2 follow position 8; the count is cut and the call still
  // succeeds.
  ASSERT_TRUE(ten.Remove(8, out, 100));
  EXPECT_EQ(Bytes(out, out + 2), B("89"));
  EXPECT_EQ(Contents(ten), B("01234567"));
  EXPECT_FALSE(ten.Remove(9, nullptr, 1));
  ASSERT_TRUE(ten.Delete(1, 3));
  EXPECT_EQ(Contents(ten), B("04567"));

  CBuffer ab;
  Put(ab, "ab");
  EXPECT_EQ(ten += ab, 7u);
  EXPECT_EQ(Contents(ten), B("04567ab"));
  ASSERT_TRUE(ten.Append(ten));  // from its own block
  EXPECT_EQ(Contents(ten), B("04567ab04567ab"));
  // The source lies in the buffer being changed. The bytes inserted must be the "ab" that stood at
  // offset 5 before the call, even though making room shifts them or moves the block.
  ASSERT_TRUE(ten.Insert(1, ten.GetData() + 5, 2));
  EXPECT_EQ(Contents(ten), B("0ab4567ab04567ab"));

  CBuffer copy;
  EXPECT_EQ(copy = ten, 16u);
  EXPECT_EQ(Contents(copy), Contents(ten));
}

TEST(Buffer, FailedGrowthKeepsTheContents) {
  CBuffer b;
  Put(b, "keep");
  // 4 + 0xFFFFFFFF would wrap to 3 in 32 bits. The refusal must come before any copying, because
  // the source holds only two bytes.
  EXPECT_FALSE(b.Append("x", 0xFFFFFFFFu));  // the size would pass 32 bits
  EXPECT_FALSE(b.Insert(0, "x", 0xFFFFFFFFu));
  EXPECT_EQ(Contents(b), B("keep"));
}

TEST(Buffer, DetachAttachTake) {
  CBuffer a;
  Put(a, "block");
  CBuffer::State s = a.Detach();
  EXPECT_EQ(a.GetData(), nullptr);
  // A detached block has no owner, which is what lets Attach accept it below; a block that still
  // has one is refused.
  EXPECT_EQ(CBuffer::GetOwner(s.pData), nullptr);

  CBuffer b;
  Put(b, "old");
  ASSERT_TRUE(b.Attach(s));
  EXPECT_EQ(CBuffer::GetOwner(b.GetData()), &b);
  EXPECT_EQ(Contents(b), B("block"));

  CBuffer c;
  EXPECT_FALSE(c.Attach(CBuffer::State{b.GetData(), 5, 5, CBuffer::kHeap}));  // still b's
  ASSERT_TRUE(c.Take(b));
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(CBuffer::GetOwner(c.GetData()), &c);
  EXPECT_EQ(Contents(c), B("block"));
}

TEST(Buffer, InvertComplementsEveryByte) {
  CBuffer b;
  // The length is passed explicitly because the data begins with a zero byte, where Put would
  // stop.
  b.Assign("\x00\xFF\x0F\xF0\x55", 5);
  b.Invert();
  EXPECT_EQ(Contents(b), (Bytes{0xFF, 0x00, 0xF0, 0x0F, 0xAA}));
  b.Zero();
  EXPECT_EQ(Contents(b), Bytes(5, 0));
}

TEST(UIntBuffer, CountersPerElement) {
  CUIntBuffer u;
  ASSERT_TRUE(u.SetCount(3));
  EXPECT_EQ(u.GetCount(), 3u);
  u.Fill(0xFFFFFFFFu);
  // Three times 0xFFFFFFFF is 0x2FFFFFFFD, of which the low 32 bits remain.
  EXPECT_EQ(u.Sum(), 0xFFFFFFFDu);  // wraps

  const BYTE bytes[5] = {1, 2, 3, 4, 5};
  u.SetFromBytes(bytes, 5);  // cut to 3
  u.AddBytes(bytes, 3);
  const DWORD more[3] = {10, 20, 0x100};
  u.Add(more, 3);
  // Each element is its byte twice plus the value from more: 1 + 1 + 10 = 12, and for the third 3
  // + 3 + 0x100 = 0x106.
  EXPECT_EQ(u.GetData()[0], 12u);
  EXPECT_EQ(u.GetData()[1], 24u);
  EXPECT_EQ(u.GetData()[2], 0x106u);

  BYTE low[3];
  // The count of 10 is cut to the 3 elements, so low isn't overrun. Only the low byte of each is
  // kept: 0x106 becomes 6.
  u.ToBytes(low, 10);
  EXPECT_EQ(Bytes(low, low + 3), (Bytes{12, 24, 6}));

  CUIntBuffer two;
  ASSERT_TRUE(two.SetCount(2));
  u.CopyTo(two);
  EXPECT_EQ(two.GetData()[1], 24u);
  two.Add(u);
  EXPECT_EQ(two.GetData()[0], 24u);
  DWORD values[3] = {};
  // two holds {24, 48} here, so only the first two elements of u are replaced and the third keeps
  // 0x106.
  u.Copy(two);
  u.CopyTo(values, 3);
  EXPECT_EQ(values[0], 24u);
  EXPECT_EQ(values[2], 0x106u);
}

class BufferFileTest : public km::test::TempRootTest {};

TEST_F(BufferFileTest, SaveAndLoad) {
  CBuffer b;
  Put(b, "page data");
  ASSERT_TRUE(b.SaveToFile("C:\\Out\\page.bin"));
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Out\\page.bin")), "page data");

  CBuffer other;
  Put(other, "other");
  EXPECT_FALSE(other.SaveToFile("C:\\Out\\page.bin"));  // exists: left alone
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Out\\page.bin")), "page data");

  CBuffer loaded;
  ASSERT_TRUE(loaded.LoadFromFile("C:\\Out\\page.bin"));
  EXPECT_EQ(Contents(loaded), B("page data"));
  EXPECT_FALSE(loaded.LoadFromFile("C:\\Out\\missing.bin"));

  CBuffer empty;
  // Saving an empty buffer reports failure and yet leaves an empty file behind; both halves are
  // checked.
  EXPECT_FALSE(empty.SaveToFile("C:\\Out\\empty.bin"));  // creates an empty file
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host("C:\\Out\\empty.bin")));
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Out\\empty.bin")), "");

  // No temporaries are left beside the files.
  WIN32_FIND_DATA fd;
  HANDLE find = FindFirstFile("C:\\Out\\*.TMP", &fd);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

}  // namespace
