// The model's queue helpers: the message-pointer message's ownership, the trace texts of messages,
// queues and pointer records, the abort of the scan queue, and the routing of tag messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver/object/MessageTrace.h"
#include "driver/object/PointerRecords.h"
#include "driver/object/RuvMsgPointer.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "driver/core/ModelDefinition.h"
#include "object_queues_fixture.h"
#include "platform/threads.h"
#include "support/TransportTest.h"
#include "testsupport/MakerModules.h"
#include "settings_scanarea_fixture.h"

namespace {

using km::test::CodeOf;
using km::test::CountedMsg;
using km::test::QueuesTest;

// ---- The message-pointer message ----

TEST(RuvMsgPointer, OwnsItsMessageAndClonesIt) {
  // Both messages report to this one counter, so its value tells how many carried messages have
  // been destroyed: 1 after the original wrapper goes, 2 after the clone goes.
  int deaths = 0;
  auto* wrapper = new RuvMsgPointerC(new CountedMsg(deaths));
  EXPECT_EQ(wrapper->GetType(), SDK_MSG_TAG_LONG);
  EXPECT_EQ(wrapper->GetTag(), TAG_RV_DRIVER_MSGPTR);

  // Clone has to copy the carried message as well as the wrapper. If both wrappers held the same
  // pointer, deleting the two of them would free one message twice.
  std::unique_ptr<SDKMsgC> clone(wrapper->Clone());
  auto* copy = dynamic_cast<RuvMsgPointerC*>(clone.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetMessage(), nullptr);
  EXPECT_NE(copy->GetMessage(), wrapper->GetMessage());

  // The original goes first, while the clone is still alive. A count of 1 at this point proves
  // that the clone's message is a separate object.
  delete wrapper;
  EXPECT_EQ(deaths, 1);
  clone.reset();
  EXPECT_EQ(deaths, 2);
}

TEST(RuvMsgPointer, DetachedOrEmptyWrapperDeletesNothing) {
  int deaths = 0;
  // The unique_ptr keeps ownership throughout, so the wrapper must let go of the message in
  // Detach. Otherwise deleting the wrapper would free it and the unique_ptr would free it again.
  auto message = std::make_unique<CountedMsg>(deaths);
  auto* wrapper = new RuvMsgPointerC(message.get());
  EXPECT_EQ(wrapper->Detach(), message.get());
  delete wrapper;
  EXPECT_EQ(deaths, 0);

  // A wrapper around null is a valid state: cloning it gives another empty wrapper, and neither
  // destructor has anything to free.
  RuvMsgPointerC empty(nullptr);
  std::unique_ptr<SDKMsgC> clone(empty.Clone());
  EXPECT_EQ(static_cast<RuvMsgPointerC*>(clone.get())->GetMessage(), nullptr);
}

// An own suite name is needed because GoogleTest wants one fixture class per suite, and the
// RuvMsgPointer suite above uses plain TEST.
class RuvMsgPointerLog : public QueuesTest {};

TEST_F(RuvMsgPointerLog, DeletingTheCarriedMessageIsLoggedOnlyWhenThereIsOne) {
  SetWriteLogMode(1);
  delete new RuvMsgPointerC(nullptr);
  EXPECT_TRUE(LogLines().empty());
  delete new RuvMsgPointerC(new SDKMsgScanDoneC);
  auto lines = LogLines();
  // An ASSERT rather than an EXPECT, because the checks below index lines[0].
  ASSERT_EQ(lines.size(), 1u);
  // The address as every delete line writes it: its low 32 bits, eight digits.
  EXPECT_EQ(lines[0].rfind("Sdk_Ruv_Define(2019) : delete pMsg 0x", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].size(), std::string("Sdk_Ruv_Define(2019) : delete pMsg 0x").size() + 8) << lines[0];
}

// ---- Texts ----

TEST(HexExcerpt, WholeUpToTwentyBytesElseBothEnds) {
  // Apart from the first byte, each byte holds its own index, so the expected text shows directly
  // which ones were kept. Of 21 bytes the first ten (00 to 09, the first shown as AB) and the last
  // ten (0B to 14) appear, and only 0A is dropped. The leading 0xAB shows that the digits are
  // upper case.
  uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<uint8_t>(i == 0 ? 0xAB : i);
  struct Case {
    uint32_t size;
    const char* expected;
  } cases[] = {
      {0, ""},
      {3, "AB 01 02 "},
      {20, "AB 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 "},
      {21, "AB 01 02 03 04 05 06 07 08 09 ... 0B 0C 0D 0E 0F 10 11 12 13 14 "},
  };
  for (const auto& c : cases) EXPECT_EQ(HexExcerpt(bytes, c.size), c.expected) << c.size;
}

TEST_F(QueuesTest, DescribesEveryMessageKind) {
  // Only 0x100 gets a name here. A tag without one, such as 0x7AB, is named by its upper-case hex
  // digits, followed by the lower-case value in parentheses.
  driver->names[0x100] = "ImageWidth";
  auto data = std::make_unique<SDKMsgDataC<0x1000>>();
  // The text must report the size set here, 21, and not the message's capacity of 0x1000.
  data->SetSize(21);
  // Longer than the trace shows: of these 200 characters the expected text keeps the first 127,
  // with the closing quote and parenthesis still in place.
  std::string longText(200, 'x');
  struct Case {
    std::unique_ptr<SDKMsgC> msg;
    std::string expected;
  };
  Case cases[] = {
      {std::make_unique<SDKMsgWindowStartC>(1), "SDKMsgWindowStartC(bStarted = TRUE)"},
      {std::make_unique<SDKMsgWindowStartC>(0), "SDKMsgWindowStartC(bStarted = FALSE)"},
      {std::make_unique<SDKMsgWindowDoneC>(), "SDKMsgWindowDoneC"},
      {std::make_unique<SDKMsgTagLongC>(0x100, 1700), "SDKMsgTagLongC(ImageWidth(0x100), 1700)"},
      {std::make_unique<SDKMsgTagLongC>(0x7AB, -2), "SDKMsgTagLongC(7AB(0x7ab), -2)"},
      {std::move(data), "SDKMsgDataC(Size = 21)"},
      {std::make_unique<SDKMsgErrorC>(-4999), "SDKMsgErrorC(-4999(-4999))"},
      {std::make_unique<SDKMsgScanDoneC>(), "SDKMsgScanDoneC"},
      {std::make_unique<SDKMsgTagAsciiC>(0x100, "Batch 1"), "SDKMsgTagAsciiC(ImageWidth(0x100), \"Batch 1\")"},
      {std::make_unique<SDKMsgTagAsciiC>(0x100, longText.c_str()),
       "SDKMsgTagAsciiC(ImageWidth(0x100), \"" + std::string(127, 'x') + "\")"},
      {std::make_unique<SDKMsgTagRatC>(0x11A, 300, 1), "SDKMsgTagRatC(11A(0x11a), 300/1)"},
      {std::make_unique<SDKMsgBardataReadyC>(), "SDKMsgBardataReadyC"},
      {std::make_unique<SDKMsgNextPageC>(), "SDKMsgNextPageC"},
      {std::make_unique<SDKMsgEndorserDataStartC>(), "Unknown"},
      {std::make_unique<RuvMsgPointerC>(new SDKMsgScanDoneC), "RuvMsgPointerC(SDKMsgScanDoneC)"},
      {std::make_unique<RuvMsgPointerC>(nullptr), "RuvMsgPointerC((null))"},
  };
  for (const auto& c : cases) EXPECT_EQ(driver->DescribeMessage(c.msg.get()), c.expected);
  EXPECT_EQ(driver->DescribeMessage(nullptr), "(null)");
}

TEST_F(QueuesTest, NamesTagsAndErrorsThroughTheLogLibrary) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  // The driver is made again once the module is in place, and no name is entered by hand in this
  // test, so ImageWidth and ZON_ERR_CANCEL must come from the module.
  driver = MakeDriver();
  SDKMsgErrorC error(ZON_ERR_CANCEL);
  SDKMsgTagLongC width(0x100, 5);
  EXPECT_EQ(driver->DescribeMessage(&error), "SDKMsgErrorC(ZON_ERR_CANCEL(-4526))");
  EXPECT_EQ(driver->DescribeMessage(&width), "SDKMsgTagLongC(ImageWidth(0x100), 5)");
}

TEST_F(QueuesTest, NamesTheDriversQueues) {
  // A queue that is none of the driver's members. Queues are told apart by address, so this one
  // gets the fallback name. The names end in a dot because the trace appends the call to them, as
  // in "pM->m_qExtInfo.PutBuffer(".
  SDKQueueC other;
  EXPECT_STREQ(driver->QueueTraceName(&driver->QueueScan()), "pM->m_qScan.");
  EXPECT_STREQ(driver->QueueTraceName(&driver->QueueDriver()), "pM->m_qDriver.");
  EXPECT_STREQ(driver->QueueTraceName(&driver->QueueExtra()), "pM->m_qExtra.");
  EXPECT_STREQ(driver->QueueTraceName(&driver->m_PageFlow.NextPageQueue()), "pM->m_qNextPage.");
  EXPECT_STREQ(driver->QueueTraceName(&driver->m_qExtInfo), "pM->m_qExtInfo.");
  EXPECT_STREQ(driver->QueueTraceName(&other), "Unknown.");
  EXPECT_STREQ(driver->QueueTraceName(nullptr), "(null)");
}

TEST_F(QueuesTest, TracesPutsAndGetsWithTheDataExcerpt) {
  SetWriteLogMode(1);
  auto* data = new SDKMsgDataC<0x1000>();
  for (uint32_t i = 0; i < 21; ++i) data->GetPtr()[i] = static_cast<uint8_t>(i);
  data->SetSize(21);
  driver->PutBufferToQueue(&driver->m_qExtInfo, data);
  // The arguments reappear in the trace line: -1 in decimal, the null pointer and the 64 as eight
  // hex digits (00000040). The message returned belongs to the caller, hence the unique_ptr.
  std::unique_ptr<SDKMsgC> taken(driver->TraceGetBuffer(&driver->m_qExtInfo, -1, nullptr, 64));
  EXPECT_EQ(taken.get(), data);

  // The limit is logged as a signed number, so 0xFFFFFFFF appears as -1. A put into this queue is
  // traced with the limits before it, where the count is still 0, and a "done" line after it.
  driver->QueueExtra().SetMaxBytes(0xFFFFFFFFu);
  driver->PutBufferToQueue(&driver->QueueExtra(), new SDKMsgScanDoneC);

  const std::string excerpt = " : 00 01 02 03 04 05 06 07 08 09 ... 0B 0C 0D 0E 0F 10 11 12 13 14 ";
  std::vector<std::string> expected = {
      "pM->m_qExtInfo.PutBuffer(new SDKMsgDataC(Size = 21))" + excerpt,
      "pM->m_qExtInfo.GetBuffer(-1, 00000000, 00000040) return SDKMsgDataC(Size = 21)" + excerpt,
      "m_qExtra.m_maxBytes: m_dwCount=0, m_dwMaxCount=-1",
      "pM->m_qExtra.PutBuffer(new SDKMsgScanDoneC)",
      "PutBuffer done",
  };
  // Comparing the whole list also checks the order and that no further line is written.
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(QueuesTest, NothingIsTracedWhileTheLogIsOff) {
  driver->PutBufferToQueue(&driver->m_qExtInfo, new SDKMsgScanDoneC);
  delete driver->TraceGetBuffer(&driver->m_qExtInfo, -1, nullptr, 64);
  driver->TraceImageGeometry("PageStart");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(QueuesTest, DumpsEachPointerRecordFieldByField) {
  SetWriteLogMode(1);
  ForwardTagsRecord forward;
  forward.lImageWidth = 1700;
  forward.lTrueComp = -1;
  forward.ratImageWidthPercentage = {1, 2};
  AddonParamRecord addon;
  std::strcpy(addon.stAddString, "No. 0001");
  addon.lScannerOffsetX = 16;
  DeskewParamRecord deskew;
  deskew.slantVector.y = -3;
  for (void* record : {static_cast<void*>(&forward), static_cast<void*>(&addon), static_cast<void*>(&deskew)}) {
    driver->PutBufferToQueue(&driver->m_qExtInfo, new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, record));
  }
  // The first integer of a record tells its kind. 7 matches none of the three records above, so a
  // single line naming the kind is expected instead of a field dump.
  int32_t unknown[2] = {7, 0};
  driver->PutBufferToQueue(&driver->m_qExtInfo, new SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, unknown));

  auto lines = LogLines();
  auto count = [&](const char* prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  // One line per dumped field, so a field added to or removed from a dump changes these counts.
  EXPECT_EQ(count("lpForwardTags->"), 52);
  EXPECT_EQ(count("lpAddonParam->"), 17);
  EXPECT_EQ(count("lpDeskewParam->"), 10);
  for (const char* line : {"lpForwardTags->lImageWidth = 1700 (0x000006a4)", "lpForwardTags->lTrueComp = -1 (0xffffffff)",
                           "lpForwardTags->ratImageWidthPercentage = 1/2",
                           "lpForwardTags->ratImageLengthPercentage = 0/1", "lpAddonParam->stAddString = No. 0001",
                           "lpAddonParam->lScannerOffsetX = 16 (0x00000010)",
                           "lpDeskewParam->slantVector.y = -3 (0xfffffffd)", "Pointer record of unknown kind 7"}) {
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), line) != lines.end()) << line;
  }
  // The first and last lines of the forward tags are in the record's order.
  auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("lpForward", 0) == 0; });
  EXPECT_EQ(*first, "lpForwardTags->lImageWidth = 1700 (0x000006a4)");
  // With 52 lines written in one run, the last is 51 after the first.
  EXPECT_EQ(*(first + 51), "lpForwardTags->lTrueComp = -1 (0xffffffff)");
}

TEST_F(QueuesTest, TracesTheImageGeometry) {
  // Letter paper at 200 dpi.
  driver->m_nModel = km::driver::kModelSection;
  driver->InitStandardTags();
  km::test::PrepareScanArea(*driver);
  driver->FindTagByName("XResolution")->SetRational(0, SDKRatC(200));
  SetWriteLogMode(1);
  Set("ImageWidth", 1700);
  Set("YPosition", 12);
  driver->TraceImageGeometry("ScanPageStart");
  // Width and Y position are the values set above. Length and X position are read back from their
  // tags, so the expected line follows whatever the scan area setup gave them.
  EXPECT_TRUE(Logged("ScanPageStart -> ImageWidth = 1700 : ImageLength = " +
                     std::to_string(driver->FindTagByName("ImageLength")->GetLong(0)) +
                     " : XPosition = " + std::to_string(driver->FindTagByName("XPosition")->GetLong(0)) +
                     " : YPosition = 12"));
  driver->m_pStdTags[StdTagPageSize] = nullptr;
}

// ---- The abort of the scan thread ----

TEST_F(QueuesTest, AScanQueuePutAfterTheConsumerOrTheDriverEndedIsRefused) {
  // The middle case sets both flags: the ended filter thread is checked first and decides the
  // text.
  struct Case {
    uint8_t filterEnded;
    uint8_t driverTerminated;
    const char* text;
  } cases[] = {
      {1, 0, "Filter thread is terminated unexpectedly.  Abort scan thread."},
      {1, 1, "Filter thread is terminated unexpectedly.  Abort scan thread."},
      {0, 1, "Driver is terminated.  Abort scan thread."},
  };
  SetWriteLogMode(1);
  for (const auto& c : cases) {
    // A new driver for each case, so that a flag set by the previous one cannot cause the refusal.
    driver = MakeDriver();
    driver->m_bFilterThreadEnded = c.filterEnded;
    driver->pM->m_bDriverTerminated = c.driverTerminated;
    // On the stack on purpose: the refused put must neither keep nor delete the message.
    SDKMsgScanDoneC message;
    EXPECT_EQ(CodeOf([&] { driver->PutBufferToQueue(&driver->QueueScan(), &message); }), ZON_ERR_CANCEL);
    EXPECT_TRUE(driver->QueueScan().IsEmpty());
    auto lines = LogLines();
    // The reason is the last line but one, as one more line is logged after it.
    EXPECT_EQ(lines.end()[-2], c.text);
    // Other queues still take messages.
    driver->PutBufferToQueue(&driver->m_qExtInfo, new SDKMsgScanDoneC);
    EXPECT_FALSE(driver->m_qExtInfo.IsEmpty());
  }
}

// ---- Routing of tag messages by thread ----

TEST_F(QueuesTest, TagMessagesGoToTheCallingThreadsQueue) {
  // The test plays every role on one thread by writing its own id into the driver's thread id
  // fields, and clears each id afterwards so that the next step is not routed by it.
  const DWORD self = GetCurrentThreadId();

  // The host thread: nothing is queued, the message stays the caller's.
  SDKMsgTagLongC host(0x100, 1);
  EXPECT_FALSE(driver->PutTagMessage(&host));
  EXPECT_TRUE(driver->QueueScan().IsEmpty());
  EXPECT_TRUE(driver->m_qExtInfo.IsEmpty());

  // The model's filter thread: the message itself into m_qExtInfo.
  driver->m_dwCustomFilterThreadId = self;
  // Allocated on the heap because a successful put hands the message over. The same pointer must
  // come out again, which shows it was queued without a wrapper or a copy.
  auto* filtered = new SDKMsgTagLongC(0x100, 2);
  EXPECT_TRUE(driver->PutTagMessage(filtered));
  std::unique_ptr<SDKMsgC> got(driver->m_qExtInfo.GetBuffer(-1, nullptr, 0));
  EXPECT_EQ(got.get(), filtered);
  driver->m_dwCustomFilterThreadId = 0;

  // The scan thread: wrapped, into the scan queue.
  driver->m_dwScanThreadId = self;
  auto* scanned = new SDKMsgTagLongC(0x100, 3);
  EXPECT_TRUE(driver->PutTagMessage(scanned));
  got.reset(driver->QueueScan().GetBuffer(-1, nullptr, 0));
  auto* wrapper = dynamic_cast<RuvMsgPointerC*>(got.get());
  ASSERT_NE(wrapper, nullptr);
  // The wrapper owns the message now, so releasing got frees both.
  EXPECT_EQ(wrapper->GetMessage(), scanned);

  // A refused put leaves the message with the caller.
  driver->m_bFilterThreadEnded = 1;
  int deaths = 0;
  CountedMsg kept(deaths);
  // The scan thread's path wraps the message before the put. On refusal the wrapper has to detach
  // it first, or destroying the wrapper would delete this stack object and raise deaths to 1.
  EXPECT_EQ(CodeOf([&] { driver->PutTagMessage(&kept); }), ZON_ERR_CANCEL);
  EXPECT_EQ(deaths, 0);
  driver->m_dwScanThreadId = 0;
}

}  // namespace
