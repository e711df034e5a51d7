// SDKSTIDriverBaseC: the kit's driver class joined with the still-image pass-through transport.
//
// The transport (SDKSTIPassthroughC, and below it SDKScsiC and SDKDevC) is a virtual base, so a
// driver object holds exactly one device object and is that device object: the transport's own
// calls of its virtual operations (Match, MatchSTI, SetTimeout, CheckResult, Lock, Unlock) reach
// the driver's replacements. The operations the kit's driver class and the device share (Open,
// Close, the lock count, the network answers) are joined here and go to the device; the kit's
// device seams (DeviceInit, DeviceMatch, ...) go to the device's operations of the same meaning.
//
// The device's back reference to its driver is set at construction.
#pragma once

#include <cstdint>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/device/SDKSTIPassthroughC.h"

class SDKSTIDriverBaseC : public SDKDriverBaseC, public virtual SDKSTIPassthroughC {
 public:
  SDKSTIDriverBaseC();
  ~SDKSTIDriverBaseC() override;

  // ---- Shared by the kit's driver class and the device: the device's ----
  void Open(const char* pszConnection) override;
  void Close() override;
  void LockDeviceThrow() override;
  void UnlockDeviceThrow() override;
  int32_t NetworkRespond() override;
  int32_t NetworkOpen() override;
  int32_t NetworkOpenDialog(uintptr_t lParam1, uintptr_t lParam2) override;

  // ---- The kit's device seams ----
  void DeviceInit(int32_t iFlags) override;
  void DeviceUninit() override;
  int32_t DeviceSetTimeout(int32_t iMilliseconds) override;
  bool DeviceMatch(const char* pszExpected, const char* pszMask, int32_t iLength) override;
  bool DeviceIsSimulated() override;
  void DeviceSetSimulated(bool bSimulated) override;
};
