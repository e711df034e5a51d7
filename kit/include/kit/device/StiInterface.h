// The Still Image service ("sti.dll") as the still-image I/O object calls it: the entry point
// StiCreateInstanceW, the service object and the device object; the minidriver's escape calls
// and their command record are declared with the service (platform/interfaces/sti.h).
//
// The objects are reference counted; Release of the last reference deletes them. Results are
// HRESULT values (0 success, negative failure). Texts are UTF-16 (char16_t).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/interfaces/sti.h"
#include "platform/types.h"

// One entry of the service's device list; the texts belong to the service object and stay
// valid until its next GetDeviceList or its release.
struct STI_DEVICE_INFORMATIONW {
  DWORD dwSize;
  DWORD dwDeviceType;
  char16_t szDeviceInternalName[128];
  DWORD dwGenericCapabilities;
  DWORD dwHardwareConfiguration;
  const char16_t* pszVendorDescription;
  const char16_t* pszDeviceDescription;
  const char16_t* pszPortName;
  const char16_t* pszPropProvider;
  const char16_t* pszLocalName;
};

class IStiDevice {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT LockDevice(DWORD dwMilliseconds) = 0;
  virtual HRESULT UnLockDevice() = 0;
  virtual HRESULT Escape(DWORD dwFunction, void* pInput, DWORD dwInputSize, void* pOutput,
                         DWORD dwOutputSize, DWORD* pdwOutputUsed) = 0;

 protected:
  ~IStiDevice() = default;
};

class IStillImageW {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Every device when the type and the flags are 0.
  virtual HRESULT GetDeviceList(DWORD dwType, DWORD dwFlags, DWORD* pdwCount,
                                const STI_DEVICE_INFORMATIONW** ppList) = 0;
  virtual HRESULT CreateDevice(const char16_t* pszInternalName, DWORD dwMode,
                               IStiDevice** ppDevice, void* pOuter) = 0;
  // The device and event that started this process (buffers of 128 characters each).
  virtual HRESULT GetSTILaunchInformation(char16_t* pszDeviceName, DWORD* pdwEventCode,
                                          char16_t* pszEventName) = 0;
  // A value of a listed device (sti::kDriverKeyValue): its type and bytes, *pcbData holding the
  // buffer's size on entry and the value's size on return (a short buffer fails and reports the
  // size needed). Fails for a device or a value the service does not know.
  virtual HRESULT GetDeviceValue(const char16_t* pszDeviceName, const char16_t* pszValueName,
                                 DWORD* pdwType, BYTE* pData, DWORD* pcbData) = 0;

 protected:
  ~IStillImageW() = default;
};

using PFN_StiCreateInstanceW = HRESULT (*)(HINSTANCE hInstance, DWORD dwVersion,
                                           IStillImageW** ppService, void* pOuter);
