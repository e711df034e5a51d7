// ScanThreadOwnerGuard: lets the calling thread act as the driver's owner thread while the guard
// lives. While the driver scans, the owner thread (the scan thread) reads and writes the batch's
// copy of every setting and other threads the host's; code that runs on another thread on the
// scan's behalf (the scan panel's thread during a prescan) takes the guard to see the batch's
// values. Without an owner thread (no scan runs) the guard changes nothing.
#pragma once

#include "platform/types.h"

class SDKDriverBaseC;

class ScanThreadOwnerGuard {
 public:
  explicit ScanThreadOwnerGuard(SDKDriverBaseC& driver);
  ~ScanThreadOwnerGuard();
  ScanThreadOwnerGuard(const ScanThreadOwnerGuard&) = delete;
  ScanThreadOwnerGuard& operator=(const ScanThreadOwnerGuard&) = delete;

 private:
  SDKDriverBaseC& m_Driver;
  DWORD m_dwSavedOwner;
};
