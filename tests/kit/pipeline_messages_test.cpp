// Pipeline messages: types, clones, ownership of texts and shared blocks, released data
// messages, and the list of 32-bit values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "platform/memory.h"
#include "platform/timeapi.h"
#include "testsupport/Sanitizers.h"

namespace {

// Clone() hands back a base pointer that the caller owns, and the unique_ptr takes it over here.
// The static_cast is unchecked, so T has to be the message's real class or a base of it, such as
// SDKMsgDataBaseC for an SDKMsgDataC<0x1000>.
template <class T>
std::unique_ptr<T> CloneOf(const SDKMsgC& msg) {
  return std::unique_ptr<T>(static_cast<T*>(msg.Clone()));
}

TEST(PipelineMessages, TypeCodesAndNames) {
  struct Case {
    std::unique_ptr<SDKMsgC> msg;
    int32_t type;
    const char* name;
  };
  // Rows follow the type numbers 0 to 11 without a gap, so 12 and -1 after the loop are the first
  // values outside either end.
  Case cases[] = {
      {std::make_unique<SDKMsgWindowStartC>(1), 0, "SDK_MSG_WINDOW_START"},
      {std::make_unique<SDKMsgWindowDoneC>(), 1, "SDK_MSG_WINDOW_DONE"},
      {std::make_unique<SDKMsgTagLongC>(0x101, 5), 2, "SDK_MSG_TAG_LONG"},
      {std::make_unique<SDKMsgDataC<0x1000>>(), 3, "SDK_MSG_DATA"},
      {std::make_unique<SDKMsgErrorC>(ZON_ERR_PAPERJAM), 4, "SDK_MSG_ERROR"},
      {std::make_unique<SDKMsgScanDoneC>(), 5, "SDK_MSG_SCAN_DONE"},
      {std::make_unique<SDKMsgTagAsciiC>(0x10E, "x"), 6, "SDK_MSG_TAG_ASCII"},
      {std::make_unique<SDKMsgTagRatC>(0x11A, 300, 1), 7, "SDK_MSG_TAG_RAT"},
      {std::make_unique<SDKMsgBardataReadyC>(), 8, "SDK_MSG_BARDATAREADY"},
      {std::make_unique<SDKMsgNextPageC>(), 9, "SDK_MSG_NEXTPAGE"},
      {std::make_unique<SDKMsgEndorserDataStartC>(), 10, "SDK_MSG_ENDORSER_DATA_START"},
      {std::make_unique<SDKMsgEndorserDataReadyC>(), 11, "SDK_MSG_ENDORSER_DATA_READY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.msg->GetType(), c.type) << c.name;
    std::unique_ptr<SDKMsgC> clone(c.msg->Clone());
    EXPECT_EQ(clone->GetType(), c.type) << c.name;
    std::string text = SDKMsgTypeName(c.type);
    // rfind from position 0 matches only at the very start of the text. The comma makes the name
    // whole: without it "SDK_MSG_DATA" would also accept a longer name beginning that way.
    EXPECT_EQ(text.rfind(std::string(c.name) + ",", 0), 0u) << text;
    EXPECT_NE(text.find("// " + std::to_string(c.type)), std::string::npos) << text;
  }
  EXPECT_STREQ(SDKMsgTypeName(12), "unknown message type");
  EXPECT_STREQ(SDKMsgTypeName(-1), "unknown message type");
}

TEST(PipelineMessages, ClonesCarryTheFields) {
  SDKMsgWindowStartC start(7);
  EXPECT_EQ(CloneOf<SDKMsgWindowStartC>(start)->GetWindow(), 7);

  SDKMsgTagRatC rat(0x11A, 600, 2);
  auto ratClone = CloneOf<SDKMsgTagRatC>(rat);
  EXPECT_EQ(ratClone->GetTag(), 0x11A);
  // The fraction is kept as given: 600/2 isn't reduced to 300/1.
  EXPECT_EQ(ratClone->GetNumerator(), 600);
  EXPECT_EQ(ratClone->GetDenominator(), 2);

  SDKMsgErrorC batchSep(ZON_ERR_BATCHSEP);
  auto sepClone = CloneOf<SDKMsgErrorC>(batchSep);
  EXPECT_EQ(sepClone->GetCode(), ZON_ERR_BATCHSEP);
  EXPECT_FALSE(sepClone->GetSimulateNopage());
}

TEST(PipelineMessages, LongTagKeepsAPointerWhole) {
  // A real address is used because, on a 64-bit build, one cut to 32 bits would come back
  // different.
  int64_t record = 0;
  SDKMsgTagLongC pointerTag(0x86D, static_cast<void*>(&record));
  EXPECT_EQ(pointerTag.GetPointer(), &record);
  EXPECT_EQ(CloneOf<SDKMsgTagLongC>(pointerTag)->GetPointer(), &record);
  pointerTag.ClearValue();
  EXPECT_EQ(pointerTag.GetPointer(), nullptr);

  SDKMsgTagLongC negative(0x101, -5);
  EXPECT_EQ(negative.GetValue(), -5);
  EXPECT_EQ(CloneOf<SDKMsgTagLongC>(negative)->GetValue(), -5);
}

TEST(PipelineMessages, TextCloneIsIndependent) {
  auto original = std::make_unique<SDKMsgTagAsciiC>(0x10E, "Front side");
  auto clone = CloneOf<SDKMsgTagAsciiC>(*original);
  EXPECT_NE(clone->GetText(), original->GetText());
  // The original goes first, so a clone that merely borrowed its text would read freed memory in
  // the next check.
  original.reset();
  EXPECT_STREQ(clone->GetText(), "Front side");
  // A null text reads back as an empty string. The temporary message lives until the comparison
  // ends, so its pointer is still good there.
  EXPECT_STREQ(SDKMsgTagAsciiC(1, nullptr).GetText(), "");
}

TEST(PipelineMessages, NoPageRecordsItsTickAndTheCloneANewOne) {
  // The clock has to be set before the messages are built, since the no-page error takes its tick
  // while it is constructed.
  km::platform::SetTestClock({0, 5000, 0});
  SDKMsgErrorC nopage(ZON_ERR_NOPAGE, true);
  SDKMsgErrorC other(ZON_ERR_PAPERJAM);
  km::platform::AdvanceTestClock(30);
  auto clone = CloneOf<SDKMsgErrorC>(nopage);
  km::platform::ClearTestClock();
  EXPECT_EQ(nopage.GetTickCount(), 5000u);
  EXPECT_TRUE(nopage.GetSimulateNopage());
  // Built on the same clock, but an error other than no-page leaves its tick at 0.
  EXPECT_EQ(other.GetTickCount(), 0u);
  // The clone reads the clock again instead of copying the tick: 5000 + 30 = 5030. The simulate
  // flag, however, is copied.
  EXPECT_EQ(clone->GetTickCount(), 5030u);
  EXPECT_TRUE(clone->GetSimulateNopage());
}

TEST(PipelineMessages, InlineCapacities) {
  EXPECT_EQ(SDKMsgDataC<0x1000>().GetSize(), 0x1000u);
  EXPECT_EQ(SDKMsgDataC<0x2000>().GetSize(), 0x2000u);
  EXPECT_EQ(SDKMsgDataC<0x10000>().GetSize(), 0x10000u);
  EXPECT_EQ(SDKMsgDataC<0x1000E>().GetSize(), 0x1000Eu);
  // On the heap, because a 1 MB object could overrun a thread's stack.
  auto big = std::make_unique<SDKMsgDataC<0x100000>>();
  EXPECT_EQ(big->GetSize(), 0x100000u);
  big->GetPtr()[0x100000 - 1] = 0xAB;  // the last byte of the capacity is writable

  SDKMsgDataC<0x1000> msg(3);
  EXPECT_EQ(msg.GetValue(), 3);
  std::memset(msg.GetPtr(), 0x5A, 10);
  msg.SetSize(10);
  auto clone = CloneOf<SDKMsgDataBaseC>(msg);
  EXPECT_EQ(clone->GetSize(), 10u);
  EXPECT_EQ(clone->GetValue(), 3);
  EXPECT_NE(clone->GetPtr(), msg.GetPtr());
  EXPECT_EQ(std::memcmp(clone->GetPtr(), msg.GetPtr(), 10), 0);

  // One byte over the 0x1000 capacity. The refusal has to leave the earlier size of 10 in place,
  // which the next line checks.
  EXPECT_THROW(msg.SetSize(0x1001), int32_t);
  EXPECT_EQ(msg.GetSize(), 10u);
}

// A message with a large buffer gives its memory back to the recycled blocks when deleted
// (through the base class too, and when its constructor refuses its arguments), and the next one
// of its size takes it again; smaller messages use the general allocator.
TEST(PipelineMessages, LargeMessagesReuseTheirMemory) {
  using Big = SDKMsgDataC<0x100000>;
  // Empties the cache first, so that the byte counts below come from this test's messages alone.
  km::platform::TrimMemoryCaches();
  auto* first = new Big;
  void* where = first;
  // The static type is only the base here, yet the full sizeof(Big) has to reach the cache, which
  // takes a virtual destructor.
  delete static_cast<SDKMsgC*>(first);
  EXPECT_EQ(km::platform::RecycledBlockBytes(), sizeof(Big));
  auto again = std::make_unique<Big>(7);
  EXPECT_EQ(static_cast<void*>(again.get()), where);
  EXPECT_EQ(again->GetValue(), 7);
  EXPECT_EQ(again->GetSize(), 0x100000u);
  // Taking the block for reuse removes it from the cache, so nothing is counted while the message
  // lives.
  EXPECT_EQ(km::platform::RecycledBlockBytes(), 0u);

  SharedBuffer* block = SharedBuffer::Create(16);
  ASSERT_NE(block, nullptr);
  // 8 + 100 is past the 16-byte block, so the constructor throws after the memory was obtained.
  // std::nothrow covers only the allocation, so the code still comes out. The message in "again"
  // keeps the first block, which makes this a second one.
  EXPECT_THROW(new (std::nothrow) Big(0, block, 8, 100), int32_t);
  EXPECT_EQ(km::platform::RecycledBlockBytes(), sizeof(Big)) << "the refused message's memory is back";
  EXPECT_EQ(block->RefCount(), 1);
  block->Release();

  // A 64 KB message bypasses the cache: the count stays at the one large block from above.
  delete new SDKMsgDataC<0x10000>;
  EXPECT_EQ(km::platform::RecycledBlockBytes(), sizeof(Big));
  km::platform::TrimMemoryCaches();
}

#if KM_TEST_ASAN
// The memory of a deleted large message is kept for reuse, poisoned: a use is still reported.
TEST(PipelineMessagesDeathTest, UseOfADeletedLargeMessageIsReported) {
  auto* msg = new SDKMsgDataC<0x100000>;
  // The pointer is fetched while the message is alive, and volatile keeps the compiler from
  // dropping a write whose result nobody reads.
  volatile uint8_t* data = msg->GetPtr();
  delete msg;
  EXPECT_DEATH(data[0x80000] = 1, "use-after-poison");
}
#endif

TEST(PipelineMessages, SharedBlockIsCountedAndOutlivesOneMessage) {
  SharedBuffer* block = SharedBuffer::Create(100);
  ASSERT_NE(block, nullptr);
  // Each byte holds its own index, so a value read through a message shows the block offset it
  // came from.
  for (int i = 0; i < 100; ++i) block->Data()[i] = static_cast<uint8_t>(i);

  auto first = std::make_unique<SDKMsgDataC<0x1000>>(0, block, 40, 20);
  auto second = CloneOf<SDKMsgDataBaseC>(*first);
  // One reference each for the creator, the first message and its clone: cloning shares the block
  // rather than copying it.
  EXPECT_EQ(block->RefCount(), 3);
  block->Release();  // the creator's reference
  EXPECT_EQ(first->GetPtr(), block->Data() + 40);
  EXPECT_EQ(first->GetSize(), 20u);
  // Capacity runs from the message's offset to the end of the block: 100 - 40 = 60, whatever the
  // size in use.
  EXPECT_EQ(first->GetCapacity(), 60u);

  first.reset();
  EXPECT_EQ(block->RefCount(), 1);
  EXPECT_EQ(second->GetPtr()[0], 40);  // still alive for the other message
  EXPECT_EQ(second->GetPtr()[19], 59);
}

TEST(PipelineMessages, SharedBlockRangeIsChecked) {
  SharedBuffer* block = SharedBuffer::Create(100);
  ASSERT_NE(block, nullptr);
  struct Case {
    int32_t offset;
    // In order: before the block, past its end even with no bytes, 90 + 11 = 101 and 0 + 101, each
    // one byte too many.
    uint32_t size;
  } bad[] = {{-1, 1}, {101, 0}, {90, 11}, {0, 101}};
  for (const Case& c : bad) {
    EXPECT_THROW((SDKMsgDataC<0x1000>(0, block, c.offset, c.size)), int32_t) << c.offset << "+" << c.size;
  }
  EXPECT_EQ(block->RefCount(), 1);  // a refused message takes no reference
  // An empty range exactly at the end is allowed, and it takes a reference like a filled one.
  SDKMsgDataC<0x1000> edge(0, block, 100, 0);
  EXPECT_EQ(block->RefCount(), 2);
  block->Release();
}

TEST(PipelineMessages, ReleasedDataIsAnErrorNotAUse) {
  SharedBuffer* block = SharedBuffer::Create(16);
  ASSERT_NE(block, nullptr);
  SDKMsgDataC<0x1000> msg(0, block, 0, 16);
  block->Release();
  EXPECT_EQ(block->RefCount(), 1);

  // This drops the last reference, so "block" must not be touched from here on.
  EXPECT_EQ(msg.Release(), 0);
  EXPECT_TRUE(msg.IsReleased());
  EXPECT_EQ(msg.GetOffset(), -1);
  EXPECT_EQ(msg.GetSharedBuffer(), nullptr);  // the block went with the last reference

  EXPECT_EQ(msg.Release(), ZON_ERR_SOFTWARE);
  int32_t code = 0;
  // Caught by hand because EXPECT_THROW checks only the type, and the value of the code matters
  // here.
  try {
    msg.GetPtr();
  } catch (int32_t c) {
    code = c;
  }
  EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  // The unique_ptr would free the clone if Clone() failed to throw.
  EXPECT_THROW(std::unique_ptr<SDKMsgC>(msg.Clone()), int32_t);
  EXPECT_THROW(msg.SetSize(1), int32_t);
}

}  // namespace
