// SDKDevC: one scanner connection as the kit sees it, and the device lock count.
//
// Every operation has a harmless default, so a plain SDKDevC is a device without a scanner that
// offers the single connection "None". The transports (SDKScsiC, SDKSTIPassthroughC) replace
// the operations; the driver object replaces a few more (time-out, matching, result check,
// lock and unlock).
//
// The lock count lets several holders (the driver's start, the scan thread, every still-image
// command) hold the device together: every LockDeviceThrow raises the count and calls Lock;
// the UnlockDeviceThrow that brings the count back to 0 calls Unlock. An unlock below zero
// fails with -4629. The count and the Lock/Unlock calls are serialised by the device's own
// critical section; any thread may lock and unlock.
#pragma once

#include <cstdint>

#include "platform/sync.h"
#include "platform/types.h"

class SDKDriverBaseC;

class SDKDevC {
 public:
  SDKDevC();
  // Traces and shows "Error in SDKDevC::~SDKDevC, Lock count not 0." when locks are still held.
  virtual ~SDKDevC();
  SDKDevC(const SDKDevC&) = delete;
  SDKDevC& operator=(const SDKDevC&) = delete;

  // Loads the transport; flag bit 0: also enumerate logical units.
  virtual void Init(int32_t iFlags);
  virtual void Uninit();
  virtual void RescanBus();
  virtual void Open(const char* pszName);
  virtual void Close();
  // Stores the command time-out in milliseconds; answers the previous one (here: the argument).
  virtual int32_t SetTimeout(int32_t iMilliseconds);
  // Connection enumeration: IterateBegin, then IterateNext until false. The texts belong to the
  // device and stay valid until the next IterateNext; the description may be null.
  virtual void IterateBegin();
  virtual bool IterateNext(const char*& pszName, const char*& pszDescription);
  // Does the open connection's INQUIRY data match the expected identity (hexadecimal text) for
  // the mask's '1' positions?
  virtual bool Match(const char* pszExpected, const char* pszMask, int32_t iLength);
  // Does this still-image device record (description text first) belong to the model?
  virtual bool MatchSTI(const void* pRecord);
  virtual int32_t Read(BYTE* pBuffer, uint32_t dwLength);
  virtual void Send(const BYTE* pBuffer, uint32_t dwLength);
  // Throws the code when it is negative; the status record is not looked at here.
  virtual void CheckResult(int32_t iCode, void* pStatusRecord);
  virtual void SetDriver(SDKDriverBaseC* pDriver);
  // Major version in the high 16 bits, minor in the low 16 bits.
  virtual uint32_t GetAspiFileVersion();
  virtual void SaveDeviceId();
  virtual void RestoreDeviceId();
  virtual int32_t NetworkRespond();
  virtual int32_t NetworkOpen();
  virtual int32_t NetworkOpenDialog(uintptr_t lParam1, uintptr_t lParam2);
  virtual int32_t SetScanActive(int32_t iActive);
  // Raises the lock count and calls Lock. When Lock throws, the count stays raised: the caller
  // pairs the failed lock with one UnlockDeviceThrow.
  virtual void LockDeviceThrow();
  // The physical lock and unlock, called by the counting operations.
  virtual void Lock();
  virtual void Unlock();

  // Lowers the lock count; the last holder's call unlocks the device. Below zero: -4629, the
  // count is put back to 0 and Unlock is not called.
  void UnlockDeviceThrow();
  int32_t GetLockCount() const;

  bool IsSimulated() const { return m_bSimulated != 0; }
  void SetStateFlag(bool bSimulated) { m_bSimulated = bSimulated ? 1 : 0; }
  SDKDriverBaseC* GetDriver() const { return m_pDriver; }

 protected:
  SDKDriverBaseC* m_pDriver = nullptr;
  BYTE m_bSimulated = 0;       // the simulated connection "None": no command reaches a scanner
  volatile LONG m_lLockCount = 0;
  mutable CRITICAL_SECTION m_csDevice;
  BYTE m_bNoneListed = 0;
};
