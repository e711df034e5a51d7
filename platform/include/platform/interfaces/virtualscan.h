// The virtual-scanner library ("RuvVS.dll"): the driver's call-backs and the information record
// that cross between the library and the driver, declared once for both, so a call through a
// bound function has the type of the function it reaches.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace km::vscan {

// The call-backs the library runs a command with; each answers 0 or the command's error code.
using WriteProc = int32_t (*)(const BYTE* pCdb, const BYTE* pData, DWORD dwLength, void* pContext);
using ReadProc = int32_t (*)(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength, void* pContext);
using NoneProc = int32_t (*)(const BYTE* pCdb, int32_t iCdbLength, void* pContext);
// The library's error notification: the code and the context given with it.
using ErrorNotifyProc = int32_t (*)(int32_t iCode, void* pContext);

// What the driver tells the library about itself; the library keeps its own copy. In memory
// only: the three call-backs and the context (the driver, handed back as each call-back's last
// argument) are pointer-sized and come first, in this order, then the largest transfer in bytes.
struct DriverInformation {
  WriteProc pfnWrite;
  ReadProc pfnRead;
  NoneProc pfnNone;
  void* pContext;
  DWORD dwMaxTransferBytes;
};

// The library's exports, by their types.
using ExecWriteFn = int32_t (*)(const BYTE* pCdb, const BYTE* pData, DWORD dwLength);
using ExecReadFn = int32_t (*)(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength);
using ExecNoneFn = int32_t (*)(const BYTE* pCdb, int32_t iCdbLength);
using SetSenseDataFn = int32_t (*)(const BYTE* pSense, int32_t iLength);
using GetSenseDataFn = int32_t (*)(BYTE* pBuffer, int32_t iLength);
using NoArgumentFn = int32_t (*)();  // CreateVirtualScan, DestroyVirtualScan, IsSimulationMode,
                                     // ReleaseScanner, ReserveScanner
using SetDriverInformationFn = int32_t (*)(const DriverInformation* pInformation);
using SetNotifyErrorInfoFn = void (*)(ErrorNotifyProc pfnNotify, void* pContext);
using SetSimulationModeFn = void (*)(int32_t iFlag);

// Results of the command functions besides 0 and the driver's own codes.
inline constexpr int32_t kResultCheckCondition = -4999;  // sense data waits in GetSenseData
inline constexpr int32_t kResultNoMemory = -4997;

}  // namespace km::vscan
