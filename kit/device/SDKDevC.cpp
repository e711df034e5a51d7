// The device interface's defaults and the device lock count.
#include "kit/device/SDKDevC.h"

#include <cstring>

#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"

namespace {

// Holds the device's critical section for a block.
class DeviceSection {
 public:
  // Entering in the constructor and leaving in the destructor releases the section when Lock or
  // Unlock throws, too.
  explicit DeviceSection(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
  ~DeviceSection() { LeaveCriticalSection(&m_cs); }
  // A copy would leave the section a second time, so copying is ruled out.
  DeviceSection(const DeviceSection&) = delete;
  DeviceSection& operator=(const DeviceSection&) = delete;

 private:
  CRITICAL_SECTION& m_cs;
};

constexpr const char kLockCountNotZero[] = "Error in SDKDevC::~SDKDevC, Lock count not 0.";

}  // namespace

SDKDevC::SDKDevC() { InitializeCriticalSection(&m_csDevice); }

// A lock still held at destruction is reported in the trace and a message box, not thrown;
// destruction goes on once the box is dismissed.
SDKDevC::~SDKDevC() {
  if (GetLockCount() != 0) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "%s", kLockCountNotZero);
    MessageBox(nullptr, kLockCountNotZero, "Error", MB_OK);
  }
  DeleteCriticalSection(&m_csDevice);
}

// These defaults do nothing, so a derived device overrides only the operations it supports.
void SDKDevC::Init(int32_t) {}
void SDKDevC::Uninit() {}
void SDKDevC::RescanBus() {}
void SDKDevC::Open(const char*) {}
void SDKDevC::Close() {}
int32_t SDKDevC::SetTimeout(int32_t iMilliseconds) { return iMilliseconds; }

// Restarts a list whose only entry is the "None" connection: IterateNext returns it once, then
// false until the next IterateBegin.
void SDKDevC::IterateBegin() { m_bNoneListed = 0; }

bool SDKDevC::IterateNext(const char*& pszName, const char*& pszDescription) {
  if (m_bNoneListed) return false;
  pszName = "None";
  pszDescription = "n/a";
  m_bNoneListed = 1;
  return true;
}

bool SDKDevC::Match(const char*, const char*, int32_t) { return true; }
bool SDKDevC::MatchSTI(const void*) { return false; }

// With no hardware behind it, a read yields zeros and returns 0. A null buffer or zero length is
// accepted.
int32_t SDKDevC::Read(BYTE* pBuffer, uint32_t dwLength) {
  if (pBuffer && dwLength) memset(pBuffer, 0, dwLength);
  return 0;
}

void SDKDevC::Send(const BYTE*, uint32_t) {}

// Only negative codes are errors here; zero and positive ones pass, and the second argument is
// ignored.
void SDKDevC::CheckResult(int32_t iCode, void*) {
  if (iCode < 0) throw iCode;
}

void SDKDevC::SetDriver(SDKDriverBaseC* pDriver) { m_pDriver = pDriver; }
uint32_t SDKDevC::GetAspiFileVersion() { return 0; }
void SDKDevC::SaveDeviceId() {}
void SDKDevC::RestoreDeviceId() {}
int32_t SDKDevC::NetworkRespond() { return 0; }
int32_t SDKDevC::NetworkOpen() { return 0; }
int32_t SDKDevC::NetworkOpenDialog(uintptr_t, uintptr_t) { return 0; }
int32_t SDKDevC::SetScanActive(int32_t) { return 0; }
void SDKDevC::Lock() {}
void SDKDevC::Unlock() {}

int32_t SDKDevC::GetLockCount() const {
  // Exchanging 0 for 0 never changes the count, so this is an atomic read that needs no critical
  // section. The cast is needed because the call takes a non-const pointer.
  return InterlockedCompareExchange(const_cast<volatile LONG*>(&m_lLockCount), 0, 0);
}

// Runs Lock() on every call, not just the first, with the critical section held. Since the count
// goes up before Lock(), a caller must call UnlockDeviceThrow even when this throws.
void SDKDevC::LockDeviceThrow() {
  DeviceSection hold(m_csDevice);
  LONG count = InterlockedIncrement(&m_lLockCount);
  SDKPrint(SDK_TRACE_SCSI_CMD, "Locking, new count = %ld\n", static_cast<long>(count));
  Lock();  // a throw leaves the count raised for the caller's unlock
}

// Unlock() runs only when the last holder leaves: after two locks, the first unlock brings the
// count to 1 and the second to 0, where the device is released.
void SDKDevC::UnlockDeviceThrow() {
  DeviceSection hold(m_csDevice);
  LONG count = InterlockedDecrement(&m_lLockCount);
  if (count < 0) {
    InterlockedIncrement(&m_lLockCount);  // a stray unlock leaves no debt behind
    throw zonerr::kUnlockBelowZero;
  }
  SDKPrint(SDK_TRACE_SCSI_CMD, "Unlocking, new count = %ld\n", static_cast<long>(count));
  if (count == 0) Unlock();
}
