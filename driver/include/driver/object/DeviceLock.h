// The device lock for a scan: the model's own hold of one device-lock count, and the driver's
// lock and unlock of the Still Image device, which go through the still-image thread while it
// runs because that thread makes the driver's Still Image calls.
//
// Three layers meet here:
//   - RuvDeviceLock / RuvDeviceUnlock: at most one count of the device's lock count, taken while
//     the page flow checks for a loaded page and dropped when the scan loop starts or the driver
//     ends. Guarded by the private record's m_csDeviceLock, taken before the device's own lock.
//   - the device's counting LockDeviceThrow / UnlockDeviceThrow (the kit's lock count);
//   - DoLockDeviceThrow / DoUnlockDeviceThrow: the driver's replacements of the device's Lock and
//     Unlock, called by the counting operations under the device's own lock.
//
// A request to the still-image thread is the thread message RUV_WM_LOCKDEVICE with a lock
// request in lParam. The request is shared between the asking thread and the still-image
// thread: the asking thread may give up after the answer time-out (-4630) while the still-image
// thread still holds the request, so the request (and its done event) lives until both have let
// go. The still-image thread answers with AnswerLockRequest, or DiscardLockRequest when it ends
// with requests still queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/types.h"

struct DriverPrivateData;

// The thread message that asks the still-image thread to lock or unlock the device.
inline constexpr UINT RUV_WM_LOCKDEVICE = 0x8002;
// The thread message that ends the still-image thread; wParam is its exit code.
inline constexpr UINT RUV_WM_QUITSTI = 0x8003;

// What the device lock needs of the driver object and its device.
class DeviceLockHostC {
 public:
  virtual ~DeviceLockHostC() = default;

  // The kit's started and device-ready flags.
  virtual bool IsDriverStarted() const = 0;
  virtual bool IsDeviceReady() const = 0;
  // The still-image thread's id, 0 while it does not run.
  virtual DWORD StiThreadId() const = 0;
  // The device's lock count.
  virtual int32_t DeviceLockCount() const = 0;
  // The device's counting lock and unlock (they call DoLockDeviceThrow / DoUnlockDeviceThrow).
  virtual void LockDeviceThrow() = 0;
  virtual void UnlockDeviceThrow() = 0;
  // The pass-through device's own Still Image lock and unlock.
  virtual void LockStiDevice() = 0;
  virtual void UnlockStiDevice() = 0;
  // The Still Image device that the next lock goes to; null when it is not known (ASPI, none).
  virtual const void* StiDevice() const { return nullptr; }
  // After a lock: the Still Image device it left locked, whose further locks find it locked and
  // do nothing until it is unlocked; null when it is not known.
  virtual const void* LockedStiDevice() const { return nullptr; }
};

// One lock or unlock request to the still-image thread.
struct LockDeviceRequest {
  LockDeviceRequest(int32_t bLock, HANDLE hDone) : m_bLock(bLock), m_hDone(hDone) {}
  ~LockDeviceRequest();
  LockDeviceRequest(const LockDeviceRequest&) = delete;
  LockDeviceRequest& operator=(const LockDeviceRequest&) = delete;

  int32_t m_bLock;         // 1 lock, 0 unlock
  HANDLE m_hDone;          // manual-reset event, set when the request is answered; owned
  int32_t m_iResult = 0;   // 0, or the code the lock or unlock threw
  const void* m_pLocked = nullptr;  // after a lock: the device it left locked (LockedStiDevice)
};

class DeviceLockC {
 public:
  static constexpr DWORD kDefaultAnswerTimeout = 60000;

  // The flags and the lock live in the private record.
  DeviceLockC(DeviceLockHostC& host, DriverPrivateData& data) : m_Host(host), m_Data(data) {}
  DeviceLockC(const DeviceLockC&) = delete;
  DeviceLockC& operator=(const DeviceLockC&) = delete;

  // How long a request waits for the still-image thread (ms).
  void SetAnswerTimeout(DWORD dwMilliseconds) { m_dwAnswerTimeout = dwMilliseconds; }
  DWORD GetAnswerTimeout() const { return m_dwAnswerTimeout; }

  // A lock or unlock request is waiting for the still-image thread's answer: the thread is busy
  // with the device (held by another user, it waits up to the lock time-out).
  bool IsRequestWaiting() const { return m_nWaiting.load() != 0; }

  // Takes the model's hold once; nothing while the driver is not started or the device is not
  // ready. The hold counts as taken even when the device lock throws, so the next
  // RuvDeviceUnlock lowers the count again.
  void RuvDeviceLock();
  // Drops the model's hold when it is taken; when the unlock throws the hold stays taken.
  void RuvDeviceUnlock();

  // The device's Lock and Unlock: directly on the calling thread when there is no still-image
  // thread, else through it. Failures throw their negative code; no answer in time throws -4630.
  // A lock under an outer count whose device the still-image thread holds locked is not sent:
  // it would find the device locked and do nothing (see m_pHeld). Both are called under the
  // device's own lock, which guards m_pHeld and m_dwHeldBy.
  void DoLockDeviceThrow();
  void DoUnlockDeviceThrow();

  // The still-image thread's side of RUV_WM_LOCKDEVICE: takes over the request in lParam, locks
  // or unlocks the device, stores a thrown code as the result and sets the done event.
  static void AnswerLockRequest(LPARAM lParam, DeviceLockHostC& host);
  // Lets go of a request without acting on it; its waiter is answered -4630 at once.
  static void DiscardLockRequest(LPARAM lParam);

 private:
  // Posts one request and waits for its answer; the result (0, the code, or -4630). A lock
  // answered 0 gives the device it left locked in *ppLocked.
  int32_t AskStiThread(int32_t bLock, const char* pszCaller, int32_t iEventFailure,
                       const void** ppLocked = nullptr);

  DeviceLockHostC& m_Host;
  DriverPrivateData& m_Data;
  DWORD m_dwAnswerTimeout = kDefaultAnswerTimeout;
  // The device the still-image thread m_dwHeldBy reported locked after the last lock it
  // answered, null when none. Set only from an answered lock; cleared by every unlock (the
  // count's last one, which may unlock it), by a lock that failed or went directly. While it is
  // set the count has not fallen to 0 since, so the device is still locked: a further lock to the
  // same device on the same thread is a lock of a locked device.
  const void* m_pHeld = nullptr;
  DWORD m_dwHeldBy = 0;
  // Requests posted and not yet answered or given up.
  std::atomic<int32_t> m_nWaiting{0};
};
