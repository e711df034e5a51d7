// The queue helpers between real threads: tag messages routed by the thread that puts them, and
// the end-of-scan drain while the model's filter thread still produces.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "driver/object/RuvMsgPointer.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "object_queues_fixture.h"
#include "platform/handles.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

constexpr int kMessages = 20;

using QueuesThreads = km::test::QueuesTest;

TEST_F(QueuesThreads, EachThreadsTagMessagesReachItsOwnQueue) {
  HANDLE filterReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread filter([&] {
    driver->m_dwCustomFilterThreadId = GetCurrentThreadId();
    SetEvent(filterReady);
    for (int i = 0; i < kMessages; ++i) EXPECT_TRUE(driver->PutTagMessage(new SDKMsgTagLongC(0x72B, i)));
  });
  WaitForSingleObject(filterReady, INFINITE);
  std::thread scan([&] {
    driver->ScanThreadStarted();
    for (int i = 0; i < kMessages; ++i) EXPECT_TRUE(driver->PutTagMessage(new SDKMsgTagLongC(0x100, i)));
    driver->ScanThreadFinished();
  });

  for (int i = 0; i < kMessages; ++i) {
    std::unique_ptr<SDKMsgC> msg(driver->TraceGetBuffer(&driver->QueueScan(), -1, nullptr, 0));
    auto* wrapper = dynamic_cast<RuvMsgPointerC*>(msg.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(static_cast<SDKMsgTagLongC*>(wrapper->GetMessage())->GetValue(), i);
  }
  for (int i = 0; i < kMessages; ++i) {
    std::unique_ptr<SDKMsgC> msg(driver->TraceGetBuffer(&driver->m_qExtInfo, -1, nullptr, 0));
    ASSERT_EQ(msg->GetType(), SDK_MSG_TAG_LONG);
    EXPECT_EQ(static_cast<SDKMsgTagLongC*>(msg.get())->GetValue(), i);
  }
  scan.join();
  filter.join();
  CloseHandle(filterReady);
  EXPECT_EQ(driver->m_dwScanThreadId.load(), 0u);
}

// The model's filter thread puts its last page into m_qExtra, whose producer waits until each
// data message is taken, then its error; the driver's end drains it and lets it finish.
DWORD FilterThreadBody(LPVOID pParam) {
  auto* driver = static_cast<km::test::QueuesDriver*>(pParam);
  auto* data = new SDKMsgDataC<0x1000>();
  data->SetSize(16);
  driver->PutBufferToQueue(&driver->QueueExtra(), data);
  driver->PutBufferToQueue(&driver->QueueExtra(), new SDKMsgErrorC(ZON_ERR_PAPERJAM));
  return 0;
}

TEST_F(QueuesThreads, TheEndOfScanWaitDrainsUntilTheFilterThreadHasEnded) {
  SetWriteLogMode(1);
  driver->m_hFilterThread = CreateThread(nullptr, 0, FilterThreadBody, driver.get(), 0, nullptr);
  ASSERT_NE(driver->m_hFilterThread, nullptr);
  driver->EndDriverScanWaitProc();
  EXPECT_EQ(driver->m_hFilterThread, nullptr);

  auto& extra = driver->QueueExtra();
  std::unique_ptr<SDKMsgC> error(extra.GetBuffer(-1, nullptr, 0));
  ASSERT_EQ(error->GetType(), SDK_MSG_ERROR);
  EXPECT_EQ(static_cast<SDKMsgErrorC*>(error.get())->GetCode(), ZON_ERR_PAPERJAM);
  std::unique_ptr<SDKMsgC> done(extra.GetBuffer(-1, nullptr, 0));
  EXPECT_EQ(done->GetType(), SDK_MSG_SCAN_DONE);
  EXPECT_TRUE(extra.IsEmpty());
  EXPECT_TRUE(Logged("Put SDKMsgErrorC and SDKMsgScanDoneC"));
}

}  // namespace
