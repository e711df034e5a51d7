// The still-image thread and the driver's device lock.
//
// While the still-image thread runs, every Still Image lock and unlock of the driver is made on
// it: the device's Lock and Unlock post RUV_WM_LOCKDEVICE to the thread and wait for the answer
// (DeviceLockC). The thread reaches its driver only through a link that the end of the driver
// can cut: a thread that does not quit in time is left to finish on its own, never terminated.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/handles.h"
#include "platform/messages.h"
#include "platform/sync.h"
#include "platform/threads.h"

// What the still-image thread shares with its driver. The driver cuts the link (under the lock)
// when it stops waiting for the thread; the thread then takes no further message to the driver.
struct StiThreadLink {
  std::mutex lock;
  SDKDriverC* pDriver = nullptr;  // null once cut
  HANDLE hReady = nullptr;        // the start's event; closed by the start
  // The I/O object a thread cut off in a device call may still use; it goes with the link, when
  // the thread is done.
  std::unique_ptr<ScsiIoTypeSTI> pKeptIo;
};

namespace {

// The message the thread peeks for to make its queue.
constexpr UINT kQueueProbe = 0x400;

// ---- The driver's answers to the device lock ----

class DriverDeviceLockHost : public DeviceLockHostC {
 public:
  explicit DriverDeviceLockHost(SDKDriverC& driver) : m_Driver(driver) {}
  bool IsDriverStarted() const override { return m_Driver.m_bStarted; }
  bool IsDeviceReady() const override { return m_Driver.m_bDeviceInitialised; }
  DWORD StiThreadId() const override { return m_Driver.m_dwStiThreadId; }
  int32_t DeviceLockCount() const override { return m_Driver.GetLockCount(); }
  void LockDeviceThrow() override { m_Driver.LockDeviceThrow(); }
  void UnlockDeviceThrow() override { m_Driver.UnlockDeviceThrow(); }
  // The pass-through's own lock and unlock, past the driver's replacements.
  void LockStiDevice() override { m_Driver.SDKSTIPassthroughC::Lock(); }
  void UnlockStiDevice() override { m_Driver.SDKSTIPassthroughC::Unlock(); }
  // As the still-image thread takes it for a request.
  const void* StiDevice() const override { return m_Driver.IsUsingAspi() ? nullptr : m_Driver.GetStiDevice(); }

 private:
  SDKDriverC& m_Driver;
};

// ---- The driver's answers to the calibration data ----

// The calibration data asks the driver's own operations (the model's cache file, resolutions and
// shading reads).
class DriverGammaShadingHost : public GammaShadingHostC {
 public:
  explicit DriverGammaShadingHost(SDKDriverC& driver) : m_Driver(driver) {}
  bool IsFirstTime() override { return m_Driver.IsFirstTime(); }
  bool ServiceDataChanged() override { return m_Driver.ServiceDataChanged(); }
  const SDKHostRational* GetDeviceDataState() override { return m_Driver.GetDeviceDataState(); }
  int32_t GetByteSyncOf(int32_t iResolution) override { return m_Driver.LineBytesAt(iResolution); }
  ShadingBuffer ShadingRead(uint8_t ucCode, SDKRatC resolution) override {
    return Adopt(m_Driver.ShadingRead(ucCode, resolution), resolution);
  }
  ShadingBuffer ShadingReadBack(uint8_t ucCode, SDKRatC resolution) override {
    return Adopt(m_Driver.ShadingReadBack(ucCode, resolution), resolution);
  }
  int32_t SendGammaTables(uint32_t dwTagId, int32_t* pError) override { return m_Driver.SendGammaTables(dwTagId, pError); }
  int32_t SendGamma(uint32_t dwIdentification, const BYTE* pTable, int32_t* pError) override {
    return m_Driver.SendGamma(dwIdentification, pTable, pError);
  }
  int32_t TagValue(uint16_t wTagId) override { return TagElement(wTagId, 0); }
  int32_t TagElement(uint16_t wTagId, int32_t iIndex) override {
    SDKTagBaseC* tag = m_Driver.FindTag(wTagId);
    return tag ? tag->GetLong(iIndex) : 0;
  }

 private:
  // A read's buffer (ShadingBufferBytes, delete[]) as a byte vector; empty for none.
  ShadingBuffer Adopt(BYTE* pRead, const SDKRatC& resolution) {
    std::unique_ptr<BYTE[]> owned(pRead);
    if (!owned) return {};
    const int32_t lBytes = m_Driver.ShadingBufferBytes(resolution.ToLong());
    return ShadingBuffer(owned.get(), owned.get() + (lBytes > 0 ? lBytes : 0));
  }

  SDKDriverC& m_Driver;
};

// The still-image thread's own lock and unlock: on the I/O object it took under the link's lock,
// so that the end of the driver can leave that object to it.
class StiThreadLockHost : public DeviceLockHostC {
 public:
  StiThreadLockHost(ScsiIoTypeSTI* pIo, DWORD dwTimeout) : m_pIo(pIo), m_dwTimeout(dwTimeout) {}
  bool IsDriverStarted() const override { return true; }
  bool IsDeviceReady() const override { return true; }
  DWORD StiThreadId() const override { return GetCurrentThreadId(); }
  int32_t DeviceLockCount() const override { return 0; }
  void LockDeviceThrow() override { LockStiDevice(); }
  void UnlockDeviceThrow() override { UnlockStiDevice(); }
  void LockStiDevice() override {
    if (!m_pIo || m_pIo->LockDevice(m_dwTimeout)) return;
    SDKPrint(SDK_TRACE_SCSI_CMD, "Lock failed!  Returning error.\n");
    throw ZON_ERR_LOCK;
  }
  void UnlockStiDevice() override {
    if (m_pIo) m_pIo->UnlockDevice();
  }
  // A locked I/O object locks nothing more (ScsiIoTypeSTI::LockDevice).
  const void* LockedStiDevice() const override { return m_pIo && m_pIo->IsLocked() ? m_pIo : nullptr; }

 private:
  ScsiIoTypeSTI* m_pIo;
  DWORD m_dwTimeout;
};

}  // namespace

void SDKDriverC::MakeLifeObjects() {
  m_pDeviceLockHost = std::make_unique<DriverDeviceLockHost>(*this);
  m_pDeviceLock = std::make_unique<DeviceLockC>(*m_pDeviceLockHost, *pM);
  m_pGammaShadingHost = std::make_unique<DriverGammaShadingHost>(*this);
  m_pGammaShading = std::make_unique<GammaShadingC>(*m_pGammaShadingHost, *pM);
}

// ---- The device lock ----

void SDKDriverC::RuvDeviceLock() { m_pDeviceLock->RuvDeviceLock(); }
void SDKDriverC::RuvDeviceUnlock() { m_pDeviceLock->RuvDeviceUnlock(); }
void SDKDriverC::Lock() { m_pDeviceLock->DoLockDeviceThrow(); }
void SDKDriverC::Unlock() { m_pDeviceLock->DoUnlockDeviceThrow(); }

// ---- The thread ----

DWORD SDKDriverC::StiThread(LPVOID pParameter) {
  std::shared_ptr<StiThreadLink> link(*static_cast<std::shared_ptr<StiThreadLink>*>(pParameter));
  delete static_cast<std::shared_ptr<StiThreadLink>*>(pParameter);

  SetThreadLogName("STITHRD ");
  WriteLog("StiThread start");
  MSG msg{};
  PeekMessage(&msg, nullptr, kQueueProbe, kQueueProbe, PM_NOREMOVE);
  WriteLog("StiThread ready");
  {
    std::lock_guard hold(link->lock);
    if (link->hReady) SetEvent(link->hReady);
  }

  DWORD dwExitCode = 0;
  for (;;) {
    const BOOL bGot = GetMessage(&msg, nullptr, 0, 0);
    if (bGot == 0) {
      dwExitCode = static_cast<DWORD>(msg.wParam);
      break;
    }
    if (bGot == -1) break;
    LogPrintf("StiThread process message %08x", static_cast<unsigned>(msg.message));
    if (msg.message == RUV_WM_LOCKDEVICE) {
      // The driver's I/O object is taken under the link's lock: once the end has cut the link it
      // owns no longer what this thread may still be using (ASPI connections lock nothing).
      bool bLinked = false;
      ScsiIoTypeSTI* pIo = nullptr;
      DWORD dwTimeout = 0;
      {
        std::lock_guard hold(link->lock);
        if (SDKDriverC* driver = link->pDriver) {
          bLinked = true;
          if (!driver->IsUsingAspi()) pIo = driver->GetStiDevice();
          dwTimeout = static_cast<DWORD>(driver->StiLockTimeout());
        }
      }
      if (bLinked) {
        StiThreadLockHost host(pIo, dwTimeout);
        DeviceLockC::AnswerLockRequest(msg.lParam, host);
      } else {
        DeviceLockC::DiscardLockRequest(msg.lParam);
      }
    } else if (msg.message == RUV_WM_QUITSTI) {
      PostQuitMessage(static_cast<int>(msg.wParam));
    }
  }
  // Requests still queued are answered at once with the lock failure.
  while (PeekMessage(&msg, nullptr, RUV_WM_LOCKDEVICE, RUV_WM_LOCKDEVICE, PM_REMOVE))
    DeviceLockC::DiscardLockRequest(msg.lParam);
  WriteLog("StiThread end");
  ClearThreadLogName();
  return dwExitCode;
}

void SDKDriverC::StartStiThread() {
  m_hStiThreadReady = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!m_hStiThreadReady) return;
  m_pStiLink = std::make_shared<StiThreadLink>();
  m_pStiLink->pDriver = this;
  m_pStiLink->hReady = m_hStiThreadReady;

  WriteLog("Create STI thread and wait...");
  auto* parameter = new std::shared_ptr<StiThreadLink>(m_pStiLink);
  DWORD dwThreadId = 0;
  m_hStiThread = CreateThread(nullptr, 0, &SDKDriverC::StiThread, parameter, 0, &dwThreadId);
  if (m_hStiThread) {
    m_dwStiThreadId = dwThreadId;
    WaitForSingleObject(m_hStiThreadReady, kStiThreadWait);
    WriteLog("STI thread ready");
  } else {
    delete parameter;
    m_pStiLink.reset();
    WriteLog("Fail to create STI thread");
  }
  if (m_pStiLink) {
    std::lock_guard hold(m_pStiLink->lock);
    m_pStiLink->hReady = nullptr;
  }
  CloseHandle(m_hStiThreadReady);
  m_hStiThreadReady = nullptr;
}

void SDKDriverC::EndStiThread() {
  if (!m_hStiThread) return;
  WriteLog("Post RUV_WM_QUITSTI and wait...");
  PostThreadMessage(m_dwStiThreadId, RUV_WM_QUITSTI, 0, 0);
  if (WaitForSingleObject(m_hStiThread, kStiThreadWait) != WAIT_OBJECT_0) {
    // The thread is inside a device call. It is not terminated: it loses its driver, and the
    // still-image I/O object it may be using goes over to it.
    ScsiIoTypeSTI* pKept = nullptr;
    {
      std::lock_guard hold(m_pStiLink->lock);
      m_pStiLink->pDriver = nullptr;
      m_pStiLink->pKeptIo = std::move(m_pStiIo);
      pKept = m_pStiLink->pKeptIo.get();
    }
    LogPrintf("timeout: STI thread left running, its I/O object 0x%08x kept",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(pKept)));
  }
  CloseHandle(m_hStiThread);
  m_hStiThread = nullptr;
  m_dwStiThreadId = 0;
  m_pStiLink.reset();
  WriteLog("complete STI thread and restart");
}
