// The kit's driver class joined with the pass-through transport.
#include "driver/object/SDKSTIDriverBaseC.h"

// Joins the driver class to the pass-through transport. The constructor registers this object as
// the device part's driver; after that, calls run in two directions. Open, Close, the lock pair
// and the network calls go down to a named base class, while the Device calls go to the device
// operations by plain name, so that a derived driver's replacements are reached.
SDKSTIDriverBaseC::SDKSTIDriverBaseC() { SDKDevC::SetDriver(this); }

SDKSTIDriverBaseC::~SDKSTIDriverBaseC() = default;

// The class name is needed: a plain Open here would call this same method again without end.
void SDKSTIDriverBaseC::Open(const char* pszConnection) { SDKSTIPassthroughC::Open(pszConnection); }
void SDKSTIDriverBaseC::Close() { SDKSTIPassthroughC::Close(); }
void SDKSTIDriverBaseC::LockDeviceThrow() { SDKDevC::LockDeviceThrow(); }
void SDKSTIDriverBaseC::UnlockDeviceThrow() { SDKDevC::UnlockDeviceThrow(); }
int32_t SDKSTIDriverBaseC::NetworkRespond() { return SDKSTIPassthroughC::NetworkRespond(); }
int32_t SDKSTIDriverBaseC::NetworkOpen() { return SDKSTIPassthroughC::NetworkOpen(); }
int32_t SDKSTIDriverBaseC::NetworkOpenDialog(uintptr_t lParam1, uintptr_t lParam2) {
  return SDKSTIPassthroughC::NetworkOpenDialog(lParam1, lParam2);
}

// Virtual calls on purpose: the driver class may replace the device's operations.
void SDKSTIDriverBaseC::DeviceInit(int32_t iFlags) { Init(iFlags); }
void SDKSTIDriverBaseC::DeviceUninit() { Uninit(); }
int32_t SDKSTIDriverBaseC::DeviceSetTimeout(int32_t iMilliseconds) { return SetTimeout(iMilliseconds); }
bool SDKSTIDriverBaseC::DeviceMatch(const char* pszExpected, const char* pszMask, int32_t iLength) {
  return Match(pszExpected, pszMask, iLength);
}
bool SDKSTIDriverBaseC::DeviceIsSimulated() { return IsSimulated(); }
void SDKSTIDriverBaseC::DeviceSetSimulated(bool bSimulated) { SetStateFlag(bSimulated); }
