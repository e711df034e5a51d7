// The model's hold of the device lock, and the device lock routed through the still-image thread.
#include "driver/object/DeviceLock.h"

#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "kit/base/ZonCodes.h"
#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/messages.h"
#include "platform/sync.h"

namespace {

using SharedRequest = std::shared_ptr<LockDeviceRequest>;

[[noreturn]] void Throw(int iLine, int32_t iCode) {
  LogPrintf("DeviceLock(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

// lParam of RUV_WM_LOCKDEVICE: a heap copy of the shared request, owned by the message.
std::unique_ptr<SharedRequest> AdoptRequest(LPARAM lParam) {
  return std::unique_ptr<SharedRequest>(reinterpret_cast<SharedRequest*>(lParam));
}

}  // namespace

LockDeviceRequest::~LockDeviceRequest() {
  if (m_hDone) CloseHandle(m_hDone);
}

// ---- The model's hold ----

void DeviceLockC::RuvDeviceLock() {
  if (!m_Host.IsDriverStarted() || !m_Host.IsDeviceReady()) return;
  CCritSecLock hold(m_Data.m_csDeviceLock);
  if (m_Data.m_bRuvDeviceLocked) return;
  WriteLog("RuvDeviceLock");
  // Set first: the count is raised even when the lock throws, and the unlock must lower it.
  m_Data.m_bRuvDeviceLocked = 1;
  m_Host.LockDeviceThrow();
}

void DeviceLockC::RuvDeviceUnlock() {
  if (!m_Host.IsDriverStarted() || !m_Host.IsDeviceReady()) return;
  CCritSecLock hold(m_Data.m_csDeviceLock);
  if (!m_Data.m_bRuvDeviceLocked) return;
  WriteLog("RuvDeviceUnlock");
  m_Host.UnlockDeviceThrow();
  m_Data.m_bRuvDeviceLocked = 0;
}

// ---- The device's lock and unlock ----

void DeviceLockC::DoLockDeviceThrow() {
  WriteLog("DoLockDeviceThrow");
  const DWORD dwThread = m_Host.StiThreadId();
  if (dwThread == 0) {
    m_pHeld = nullptr;
    if (m_Host.DeviceLockCount() == 1) m_Data.m_bLockedViaStiThread = 0;
    m_Host.LockStiDevice();
    return;
  }
  // A nested count of a device the thread holds locked: its answer would change nothing.
  if (m_pHeld && m_dwHeldBy == dwThread && m_Host.DeviceLockCount() > 1 && m_Host.StiDevice() == m_pHeld) return;
  m_pHeld = nullptr;
  const void* pLocked = nullptr;
  int32_t iResult = AskStiThread(1, "DoLockDeviceThrow", ZON_ERR_LOCK, &pLocked);
  if (iResult != 0) Throw(__LINE__, iResult);
  m_pHeld = pLocked;
  m_dwHeldBy = dwThread;
  if (m_Host.DeviceLockCount() == 1) m_Data.m_bLockedViaStiThread = 1;
}

void DeviceLockC::DoUnlockDeviceThrow() {
  WriteLog("DoUnlockDeviceThrow");
  m_pHeld = nullptr;
  if (m_Host.StiThreadId() == 0 || !m_Data.m_bLockedViaStiThread) {
    m_Host.UnlockStiDevice();
    return;
  }
  if (m_Host.DeviceLockCount() == 0) m_Data.m_bLockedViaStiThread = 0;
  int32_t iResult = AskStiThread(0, "DoUnlockDeviceThrow", ZON_ERR_NOMEM);
  if (iResult != 0) Throw(__LINE__, iResult);
}

int32_t DeviceLockC::AskStiThread(int32_t bLock, const char* pszCaller, int32_t iEventFailure,
                                  const void** ppLocked) {
  HANDLE hDone = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!hDone) {
    LogPrintf("%s Error Code = %d", pszCaller, static_cast<int>(GetLastError()));
    Throw(__LINE__, iEventFailure);
  }
  auto request = std::make_shared<LockDeviceRequest>(bLock, hDone);

  // The message holds its own reference, so a late answer never reaches a released request.
  auto message = std::make_unique<SharedRequest>(request);
  int32_t iResult = ZON_ERR_LOCK;
  struct Waiting {
    std::atomic<int32_t>& n;
    explicit Waiting(std::atomic<int32_t>& count) : n(count) { n.fetch_add(1); }
    ~Waiting() { n.fetch_sub(1); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
  } waiting(m_nWaiting);
  if (PostThreadMessage(m_Host.StiThreadId(), RUV_WM_LOCKDEVICE, 0,
                        reinterpret_cast<LPARAM>(message.get()))) {
    message.release();  // the still-image thread owns it now
    if (WaitForSingleObject(hDone, m_dwAnswerTimeout) == WAIT_OBJECT_0) {
      iResult = request->m_iResult;
      if (ppLocked && iResult == 0) *ppLocked = request->m_pLocked;
    }
  }
  LogPrintf("%s end %d", pszCaller, static_cast<int>(iResult));
  return iResult;
}

// ---- The still-image thread's side ----

void DeviceLockC::AnswerLockRequest(LPARAM lParam, DeviceLockHostC& host) {
  std::unique_ptr<SharedRequest> message = AdoptRequest(lParam);
  if (!message || !*message) {
    WriteLog("RUV_WM_LOCKDEVICE  bad pointer");
    return;
  }
  LockDeviceRequest& request = **message;
  request.m_iResult = 0;
  try {
    if (request.m_bLock) {
      host.LockStiDevice();
      request.m_pLocked = host.LockedStiDevice();
    } else {
      host.UnlockStiDevice();
    }
  } catch (int32_t iCode) {
    request.m_iResult = iCode;
  }
  SetEvent(request.m_hDone);
}

void DeviceLockC::DiscardLockRequest(LPARAM lParam) {
  std::unique_ptr<SharedRequest> message = AdoptRequest(lParam);
  if (!message || !*message) return;
  (*message)->m_iResult = ZON_ERR_LOCK;
  SetEvent((*message)->m_hDone);
}
