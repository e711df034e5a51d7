// Ending the model's driver: a driver that was only opened, what a started driver gives back,
// the driver timer once its driver is gone, and the model's hold of the device lock at the end.
#include <atomic>
#include <thread>

#include "driver/object/DriverModule.h"
#include "object_life_fixture.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

using lifetest::DriverLife;
// The end's cases, as a suite of their own.
using DriverEnd = DriverLife;
using lifetest::HostInstance;
using lifetest::ModelMutexName;
using lifetest::MutexExists;

TEST_F(DriverEnd, EndOfAnOpenedDriverThatNeverStarted) {
  const int32_t before = km::driver::OpenInstanceCount();
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  EXPECT_EQ(km::driver::OpenInstanceCount(), before + 1);
  SDKDriverC& driver = instance.Driver();
  driver.EndDriver();
  EXPECT_EQ(km::driver::OpenInstanceCount(), before);
  EXPECT_EQ(driver.pM->m_pRuvPanel, nullptr);
  EXPECT_EQ(driver.m_hStiThread, nullptr);
  EXPECT_EQ(driver.pM->m_bDriverTerminated, 0);
  // The page buffers stay until the object goes.
  EXPECT_NE(driver.pM->m_pPageFrontImageBuffer, nullptr);
  EXPECT_EQ(instance.Close(), 0);
  EXPECT_EQ(km::driver::OpenInstanceCount(), before);

  const std::string log = Log();
  const size_t start = log.find("EndDriver Start");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_EQ(log.find("Post RUV_WM_QUITSTI", start), std::string::npos);  // no thread to end
  EXPECT_NE(log.find("EndDriver End", start), std::string::npos);
}

TEST_F(DriverEnd, EndGivesBackWhatTheStartTook) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  const std::string mutex = ModelMutexName(driver);
  driver.EndDriver();
  EXPECT_FALSE(MutexExists(mutex));
  EXPECT_EQ(driver.pM->m_hMutexModel, nullptr);
  EXPECT_EQ(driver.m_hStiThread, nullptr);
  EXPECT_EQ(driver.m_dwStiThreadId, 0u);
  EXPECT_EQ(driver.PollTimerId(), 0u);
  EXPECT_EQ(driver.m_lpregGeneral, nullptr);
  EXPECT_EQ(driver.pM->m_pRuvPanel, nullptr);
  EXPECT_EQ(driver.pM->m_hEndEvent, nullptr);
  EXPECT_EQ(instance.Close(), 0);

  const std::string log = Log();
  for (const char* line : {"EndDriver(99) : delete pM->m_pRuvPanel 0x", "EndDriver(143) : delete m_lpregGeneral 0x",
                           "StiThread end", "EndHookDriver end", "EndDriver End"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(DriverEnd, TheModelsDeviceHoldIsDroppedAtTheEnd) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  driver.RuvDeviceLock();
  EXPECT_EQ(driver.GetLockCount(), 1);
  EXPECT_EQ(driver.pM->m_bRuvDeviceLocked, 1);
  driver.EndDriver();
  EXPECT_EQ(driver.GetLockCount(), 0);
  EXPECT_EQ(driver.pM->m_bRuvDeviceLocked, 0);
}

// The panel's start lamp goes out with the driver: its panel record is read and sent back with
// the lamp off, between the end's first and last lines.
TEST_F(DriverEnd, StartLampGoesOutAtTheEnd) {
  UseStillImageScanner();
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  km::devsim::Km310& scanner = *km::devsim::AttachedScanners().front().target;
  driver.ExchangeScanValue(1);
  ASSERT_TRUE(scanner.StartLed());
  scanner.ClearCommandLog();
  driver.EndDriver();
  EXPECT_FALSE(scanner.StartLed());
  bool bPanelRead = false, bPanelSent = false;
  for (const std::vector<uint8_t>& cdb : scanner.CommandLog()) {
    if (cdb.size() > 2 && cdb[0] == 0x28 && cdb[2] == 0x84) bPanelRead = true;
    if (cdb.size() > 2 && cdb[0] == 0x2A && cdb[2] == 0x84) bPanelSent = bPanelRead;
  }
  EXPECT_TRUE(bPanelSent) << "the panel record read, then sent";
  EXPECT_EQ(instance.Close(), 0);
}

TEST_F(DriverEnd, EndIsBoundedWhenTheStillImageThreadIsBusy) {
  const std::string connection = UseStillImageScanner();
  Option("LockTimeout", "8000");
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();

  // Another user holds the scanner, so the driver's lock waits inside the still-image thread.
  km::test::TestPassthrough other;
  other.Init(0);
  other.Open(connection.c_str());
  other.LockDeviceThrow();
  // The start's own lock requests went through the thread before: wait for this request's line.
  const size_t logBefore = Log().size();
  std::atomic<int32_t> lockResult{1};
  std::thread requester([&] { lockResult = km::test::CodeOf([&] { driver.LockDeviceThrow(); }); });
  while (Log().find("StiThread process message 00008002", logBefore) == std::string::npos) Sleep(10);

  const DWORD started = GetTickCount();
  driver.EndDriver();
  EXPECT_LT(GetTickCount() - started, 7000u);  // the end's own wait, not the lock's time-out
  EXPECT_EQ(driver.m_hStiThread, nullptr);
  EXPECT_NE(Log().find("timeout: STI thread left running"), std::string::npos);

  // The thread finishes the lock on the I/O object left to it, answers, and ends on the quit.
  requester.join();
  EXPECT_EQ(lockResult.load(), ZON_ERR_LOCK);
  driver.UnlockDeviceThrow();  // pairs the failed lock
  const DWORD deadline = GetTickCount() + 10000;
  while (Log().find("StiThread end") == std::string::npos && GetTickCount() < deadline) Sleep(10);
  EXPECT_NE(Log().find("StiThread end"), std::string::npos);
  EXPECT_EQ(instance.Close(), 0);
  other.UnlockDeviceThrow();
  other.Close();
}

TEST_F(DriverEnd, TimerOfAnEndedDriverFindsNoDriver) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC* driver = &instance.Driver();
  const UINT_PTR timer = driver->PollTimerId();
  ASSERT_NE(timer, 0u);
  EXPECT_EQ(km::driver::DriverList::Module().FindByTimer(timer), driver);
  EXPECT_EQ(instance.Close(), 0);
  EXPECT_EQ(km::driver::DriverList::Module().FindByTimer(timer), nullptr);
}

TEST_F(DriverEnd, DriverTimerTicksOnTheHostThreadsMessageLoop) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  const UINT_PTR first = driver.PollTimerId();
  driver.StartDriverTimer(1, false);  // a running timer is restarted with the new period
  const UINT_PTR restarted = driver.PollTimerId();
  ASSERT_NE(restarted, 0u);

  // The tick arrives as WM_TIMER for the restarted timer when the host thread pumps its loop.
  bool bTicked = false;
  const DWORD deadline = GetTickCount() + 5000;
  MSG msg{};
  while (!bTicked && GetTickCount() < deadline) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.wParam == restarted) bTicked = true;
      DispatchMessage(&msg);
    }
    Sleep(1);
  }
  EXPECT_TRUE(bTicked);
  if (first != restarted) {
    EXPECT_EQ(km::driver::DriverList::Module().FindByTimer(first), nullptr);
  }
  driver.StopDriverTimer();
  EXPECT_EQ(driver.PollTimerId(), 0u);
}

}  // namespace
