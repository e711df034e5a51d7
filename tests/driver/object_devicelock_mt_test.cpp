// The model's hold of the device lock and the device lock routed through a still-image thread:
// the device's real lock count, a still-image thread serving RUV_WM_LOCKDEVICE, callers on other
// threads, failures from the device, and an answer that comes after its waiter gave up.
#include "driver/object/DeviceLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>


#include "driver/core/DriverPrivateData.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/SDKDevC.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

constexpr UINT kQuitSti = 0x8003;

// The id that thread messages reach a thread by.
DWORD QueueThreadId() { return GetCurrentThreadId(); }

// A device whose physical lock and unlock are the driver's, over the kit's lock count.
class RoutedDevice : public SDKDevC {
 public:
  DeviceLockC* pLock = nullptr;
  void Lock() override { pLock->DoLockDeviceThrow(); }
  void Unlock() override { pLock->DoUnlockDeviceThrow(); }
};

// The driver side: its flags, the device, and the Still Image device's lock and unlock, which
// record the thread they ran on and may fail on request.
class FakeDriver : public DeviceLockHostC {
 public:
  FakeDriver() : lock(*this, data) { device.pLock = &lock; }

  bool IsDriverStarted() const override { return started; }
  bool IsDeviceReady() const override { return ready; }
  DWORD StiThreadId() const override { return stiThreadId; }
  int32_t DeviceLockCount() const override { return device.GetLockCount(); }
  void LockDeviceThrow() override { device.LockDeviceThrow(); }
  void UnlockDeviceThrow() override { device.UnlockDeviceThrow(); }
  void LockStiDevice() override {
    lockThread = std::this_thread::get_id();
    ++stiLocks;
    if (int32_t code = lockFailure.load()) throw code;
  }
  void UnlockStiDevice() override {
    unlockThread = std::this_thread::get_id();
    ++stiUnlocks;
  }
  const void* StiDevice() const override { return stiDevice.load(); }
  const void* LockedStiDevice() const override { return lockedDevice.load(); }

  bool started = true;
  bool ready = true;
  std::atomic<DWORD> stiThreadId{0};
  std::atomic<int32_t> lockFailure{0};
  std::atomic<std::thread::id> lockThread;
  std::atomic<std::thread::id> unlockThread;
  std::atomic<int> stiLocks{0};
  std::atomic<int> stiUnlocks{0};
  // The device a lock goes to, and what the still-image thread reports locked after a lock.
  std::atomic<const void*> stiDevice{nullptr};
  std::atomic<const void*> lockedDevice{nullptr};
  DriverPrivateData data;
  RoutedDevice device;
  DeviceLockC lock;
};

// A still-image thread: serves RUV_WM_LOCKDEVICE until told to quit, optionally holding its
// answers back or dropping them; requests still queued when it ends are discarded.
class StiThread {
 public:
  enum class Mode { Answer, Discard };

  StiThread(DeviceLockHostC& host, Mode mode = Mode::Answer) : m_Host(host), m_Mode(mode) {
    std::future<DWORD> id = m_Ready.get_future();
    m_Thread = std::thread([this] { Run(); });
    m_dwId = id.get();
  }
  ~StiThread() { Stop(); }

  DWORD Id() const { return m_dwId; }
  std::thread::id ThreadId() const { return m_ThreadId; }

  void HoldAnswers() {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_bHeld = true;
  }
  void ReleaseAnswers() {
    std::lock_guard<std::mutex> hold(m_Lock);
    m_bHeld = false;
    m_Changed.notify_all();
  }
  // Waits until this many requests have been taken from the queue.
  void WaitTaken(int count) {
    std::unique_lock<std::mutex> hold(m_Lock);
    m_Changed.wait(hold, [&] { return m_iTaken >= count; });
  }
  void WaitAnswered(int count) {
    std::unique_lock<std::mutex> hold(m_Lock);
    m_Changed.wait(hold, [&] { return m_iAnswered >= count; });
  }
  void Stop() {
    if (!m_Thread.joinable()) return;
    ReleaseAnswers();
    PostThreadMessage(m_dwId, kQuitSti, 0, 0);
    m_Thread.join();
  }

 private:
  void Run() {
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    m_ThreadId = std::this_thread::get_id();
    m_Ready.set_value(QueueThreadId());
    while (GetMessage(&msg, nullptr, 0, 0) > 0 && msg.message != kQuitSti) {
      if (msg.message != RUV_WM_LOCKDEVICE) continue;
      {
        std::unique_lock<std::mutex> hold(m_Lock);
        ++m_iTaken;
        m_Changed.notify_all();
        m_Changed.wait(hold, [&] { return !m_bHeld; });
      }
      if (m_Mode == Mode::Answer) {
        DeviceLockC::AnswerLockRequest(msg.lParam, m_Host);
      } else {
        DeviceLockC::DiscardLockRequest(msg.lParam);
      }
      std::lock_guard<std::mutex> hold(m_Lock);
      ++m_iAnswered;
      m_Changed.notify_all();
    }
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == RUV_WM_LOCKDEVICE) DeviceLockC::DiscardLockRequest(msg.lParam);
    }
  }

  DeviceLockHostC& m_Host;
  Mode m_Mode;
  std::promise<DWORD> m_Ready;
  std::thread m_Thread;
  DWORD m_dwId = 0;
  std::thread::id m_ThreadId;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_bHeld = false;
  int m_iTaken = 0;
  int m_iAnswered = 0;
};

// ---- Without a still-image thread ----

TEST(DeviceLockDirect, HoldIsTakenOnceAndDroppedOnceOnTheCallingThread) {
  FakeDriver driver;
  driver.lock.RuvDeviceLock();
  driver.lock.RuvDeviceLock();
  EXPECT_EQ(driver.device.GetLockCount(), 1);
  EXPECT_EQ(driver.stiLocks, 1);
  EXPECT_EQ(driver.lockThread.load(), std::this_thread::get_id());
  EXPECT_TRUE(driver.data.m_bRuvDeviceLocked);
  EXPECT_FALSE(driver.data.m_bLockedViaStiThread);

  driver.lock.RuvDeviceUnlock();
  driver.lock.RuvDeviceUnlock();
  EXPECT_EQ(driver.device.GetLockCount(), 0);
  EXPECT_EQ(driver.stiUnlocks, 1);
  EXPECT_FALSE(driver.data.m_bRuvDeviceLocked);
}

TEST(DeviceLockDirect, UnlockWithoutHoldChangesNothing) {
  FakeDriver driver;
  driver.device.LockDeviceThrow();  // someone else's count
  driver.lock.RuvDeviceUnlock();
  EXPECT_EQ(driver.device.GetLockCount(), 1);
  EXPECT_EQ(driver.stiUnlocks, 0);
  driver.device.UnlockDeviceThrow();
}

TEST(DeviceLockDirect, NothingHappensUntilStartedAndReady) {
  struct Case {
    bool started, ready;
  };
  for (Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "started " << c.started << " ready " << c.ready);
    FakeDriver driver;
    driver.started = c.started;
    driver.ready = c.ready;
    driver.lock.RuvDeviceLock();
    EXPECT_EQ(driver.device.GetLockCount(), 0);
    EXPECT_FALSE(driver.data.m_bRuvDeviceLocked);
    driver.data.m_bRuvDeviceLocked = 1;  // a hold left from before must stay too
    driver.lock.RuvDeviceUnlock();
    EXPECT_TRUE(driver.data.m_bRuvDeviceLocked);
    EXPECT_EQ(driver.stiLocks + driver.stiUnlocks, 0);
  }
}

TEST(DeviceLockDirect, FailedLockKeepsHoldSoTheUnlockLowersTheCount) {
  FakeDriver driver;
  driver.lockFailure = ZON_ERR_DEVICEBUSY;
  EXPECT_EQ(CodeOf([&] { driver.lock.RuvDeviceLock(); }), ZON_ERR_DEVICEBUSY);
  EXPECT_TRUE(driver.data.m_bRuvDeviceLocked);
  EXPECT_EQ(driver.device.GetLockCount(), 1);

  driver.lock.RuvDeviceUnlock();
  EXPECT_EQ(driver.device.GetLockCount(), 0);
  EXPECT_FALSE(driver.data.m_bRuvDeviceLocked);
}

TEST(DeviceLockDirect, FirstDirectLockClearsTheThreadMark) {
  FakeDriver driver;
  driver.data.m_bLockedViaStiThread = 1;
  driver.lock.RuvDeviceLock();
  EXPECT_FALSE(driver.data.m_bLockedViaStiThread);
  driver.lock.RuvDeviceUnlock();
}

// ---- Through the still-image thread ----

TEST(DeviceLockThread, LockAndUnlockFromOtherThreadsRunOnTheStillImageThread) {
  FakeDriver driver;
  StiThread sti(driver);
  driver.stiThreadId = sti.Id();

  std::thread host([&] { driver.lock.RuvDeviceLock(); });
  host.join();
  EXPECT_EQ(driver.lockThread.load(), sti.ThreadId());
  EXPECT_EQ(driver.device.GetLockCount(), 1);
  EXPECT_TRUE(driver.data.m_bLockedViaStiThread);

  // A nested count still asks the device, and does not disturb the mark.
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 2);
  driver.device.UnlockDeviceThrow();
  EXPECT_EQ(driver.stiUnlocks, 0);
  EXPECT_TRUE(driver.data.m_bLockedViaStiThread);

  std::thread scan([&] { driver.lock.RuvDeviceUnlock(); });
  scan.join();
  EXPECT_EQ(driver.unlockThread.load(), sti.ThreadId());
  EXPECT_EQ(driver.stiUnlocks, 1);
  EXPECT_EQ(driver.device.GetLockCount(), 0);
  EXPECT_FALSE(driver.data.m_bLockedViaStiThread);
  EXPECT_FALSE(driver.data.m_bRuvDeviceLocked);
}

// A nested count of a device that the still-image thread reported locked is not sent to it (the
// device's lock would do nothing); anything that may have unlocked or changed the device since
// sends the next lock again.
TEST(DeviceLockThread, NestedLockOfALockedDeviceIsNotSentUntilSomethingChanged) {
  int device = 0, other = 0;
  struct Case {
    const char* what;
    std::function<void(FakeDriver&, StiThread&)> between;  // after the outer lock
    bool asked;                                             // the nested lock reaches the thread
  };
  const Case cases[] = {
      {"nothing", [](FakeDriver&, StiThread&) {}, false},
      {"the thread reported nothing locked", nullptr, true},
      {"another device", [&](FakeDriver& d, StiThread&) { d.stiDevice = &other; }, true},
      {"no device known", [](FakeDriver& d, StiThread&) { d.stiDevice = nullptr; }, true},
      {"a nested count came and went",
       [](FakeDriver& d, StiThread&) {
         d.device.LockDeviceThrow();
         d.device.UnlockDeviceThrow();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDriver driver;
    StiThread sti(driver);
    driver.stiThreadId = sti.Id();
    driver.stiDevice = &device;
    driver.lockedDevice = c.between ? &device : nullptr;
    driver.device.LockDeviceThrow();
    ASSERT_EQ(driver.stiLocks, 1);
    if (c.between) c.between(driver, sti);
    driver.device.LockDeviceThrow();
    EXPECT_EQ(driver.stiLocks, c.asked ? 2 : 1);
    driver.device.UnlockDeviceThrow();
    driver.device.UnlockDeviceThrow();
    EXPECT_EQ(driver.device.GetLockCount(), 0);
    EXPECT_EQ(driver.stiUnlocks, 1);
    EXPECT_FALSE(driver.data.m_bLockedViaStiThread);
  }
}

TEST(DeviceLockThread, LockAfterTheDeviceMayHaveBeenUnlockedIsSentAgain) {
  int device = 0;
  FakeDriver driver;
  StiThread sti(driver);
  driver.stiThreadId = sti.Id();
  driver.stiDevice = &device;
  driver.lockedDevice = &device;

  // The count fell to 0: the device was unlocked, and the next lock asks.
  driver.device.LockDeviceThrow();
  driver.device.UnlockDeviceThrow();
  EXPECT_EQ(driver.stiUnlocks, 1);
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 2);
  driver.device.UnlockDeviceThrow();

  // A lock that failed leaves nothing known locked: the next one asks even under the count.
  driver.lockFailure = ZON_ERR_LOCK;
  EXPECT_EQ(CodeOf([&] { driver.device.LockDeviceThrow(); }), ZON_ERR_LOCK);
  EXPECT_EQ(driver.stiLocks, 3);
  driver.lockFailure = 0;
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 4);
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 4);

  // Another still-image thread (the first one quit and a new one runs) is asked.
  StiThread next(driver);
  driver.stiThreadId = next.Id();
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 5);
  EXPECT_EQ(driver.lockThread.load(), next.ThreadId());

  // Without a thread the lock goes directly, and what the thread held is forgotten.
  driver.stiThreadId = 0;
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 6);
  driver.stiThreadId = next.Id();
  driver.device.LockDeviceThrow();
  EXPECT_EQ(driver.stiLocks, 7);

  while (driver.device.GetLockCount() > 0) driver.device.UnlockDeviceThrow();
}

TEST(DeviceLockThread, UnlockRunsDirectlyOnceTheThreadIsGone) {
  FakeDriver driver;
  {
    StiThread sti(driver);
    driver.stiThreadId = sti.Id();
    driver.lock.RuvDeviceLock();
    EXPECT_TRUE(driver.data.m_bLockedViaStiThread);
  }
  driver.stiThreadId = 0;
  driver.lock.RuvDeviceUnlock();
  EXPECT_EQ(driver.unlockThread.load(), std::this_thread::get_id());
  EXPECT_EQ(driver.device.GetLockCount(), 0);
}

TEST(DeviceLockThread, DeviceFailureTravelsBackAsTheRequestResult) {
  FakeDriver driver;
  StiThread sti(driver);
  driver.stiThreadId = sti.Id();
  driver.lockFailure = ZON_ERR_LOCK;
  EXPECT_EQ(CodeOf([&] { driver.lock.RuvDeviceLock(); }), ZON_ERR_LOCK);
  EXPECT_FALSE(driver.data.m_bLockedViaStiThread);
  EXPECT_EQ(driver.device.GetLockCount(), 1);
  driver.lock.RuvDeviceUnlock();  // directly: the lock never took through the thread
  EXPECT_EQ(driver.unlockThread.load(), std::this_thread::get_id());
  EXPECT_EQ(driver.device.GetLockCount(), 0);
}

TEST(DeviceLockThread, TimedOutWaiterLeavesTheLateAnswerSafe) {
  FakeDriver driver;
  StiThread sti(driver);
  driver.stiThreadId = sti.Id();
  driver.lock.SetAnswerTimeout(20);
  sti.HoldAnswers();

  EXPECT_EQ(CodeOf([&] { driver.lock.RuvDeviceLock(); }), ZON_ERR_LOCK);
  EXPECT_FALSE(driver.data.m_bLockedViaStiThread);
  EXPECT_EQ(driver.stiLocks, 0);

  // The thread answers after the waiter left: the request is still alive for it.
  sti.WaitTaken(1);
  sti.ReleaseAnswers();
  sti.WaitAnswered(1);
  EXPECT_EQ(driver.stiLocks, 1);

  driver.lock.RuvDeviceUnlock();
  EXPECT_EQ(driver.device.GetLockCount(), 0);
  EXPECT_FALSE(driver.data.m_bRuvDeviceLocked);
}

TEST(DeviceLockThread, UnlockTimeOutKeepsTheHold) {
  FakeDriver driver;
  StiThread sti(driver);
  driver.stiThreadId = sti.Id();
  driver.lock.RuvDeviceLock();
  driver.lock.SetAnswerTimeout(20);
  sti.HoldAnswers();

  EXPECT_EQ(CodeOf([&] { driver.lock.RuvDeviceUnlock(); }), ZON_ERR_LOCK);
  EXPECT_TRUE(driver.data.m_bRuvDeviceLocked);
  EXPECT_FALSE(driver.data.m_bLockedViaStiThread);  // the last count went
  EXPECT_EQ(driver.device.GetLockCount(), 0);

  sti.ReleaseAnswers();
  sti.WaitAnswered(2);
  EXPECT_EQ(driver.stiUnlocks, 1);
}

TEST(DeviceLockThread, RequestsTheThreadDropsAreAnsweredAtOnce) {
  FakeDriver driver;
  StiThread sti(driver, StiThread::Mode::Discard);
  driver.stiThreadId = sti.Id();
  driver.lock.SetAnswerTimeout(600000);  // the test would hang if the waiter were not woken
  EXPECT_EQ(CodeOf([&] { driver.lock.RuvDeviceLock(); }), ZON_ERR_LOCK);
  EXPECT_EQ(driver.stiLocks, 0);
  driver.stiThreadId = 0;
  driver.lock.RuvDeviceUnlock();
  EXPECT_EQ(driver.device.GetLockCount(), 0);
}

TEST(DeviceLockThread, ThreadIdWithoutAQueueFailsWithoutWaiting) {
  FakeDriver driver;
  driver.stiThreadId = 0x7FFFFFF0;
  driver.lock.SetAnswerTimeout(600000);
  EXPECT_EQ(CodeOf([&] { driver.device.LockDeviceThrow(); }), ZON_ERR_LOCK);
  driver.stiThreadId = 0;
  driver.device.UnlockDeviceThrow();
  EXPECT_EQ(driver.device.GetLockCount(), 0);
}

TEST(DeviceLockThread, NullRequestIsIgnored) {
  FakeDriver driver;
  DeviceLockC::AnswerLockRequest(0, driver);
  DeviceLockC::DiscardLockRequest(0);
  EXPECT_EQ(driver.stiLocks + driver.stiUnlocks, 0);
}

}  // namespace
