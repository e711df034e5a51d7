// VirtualScanner: the driver's wrapper of the maker's virtual-scanner library "RuvVS.dll", which
// receives every scanner command of the driver and passes it on to the scanner through call-backs
// into the driver.
//
// Bind looks up the library's thirteen functions; each call operation forwards its arguments to
// its function unchanged and answers its result. An operation whose function is not bound calls
// nothing: the three command operations answer -4523, the others 0.
#pragma once

#include <cstdint>

#include "driver/vscan/DllLoader.h"
#include "platform/types.h"

// The call-backs the library runs a command with; each answers 0 or the command's error code.
using VirtualScanWriteProcT = int32_t (*)(const BYTE* pCdb, const BYTE* pData, DWORD dwLength, void* pContext);
using VirtualScanReadProcT = int32_t (*)(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength, void* pContext);
using VirtualScanNoneProcT = int32_t (*)(const BYTE* pCdb, int32_t iCdbLength, void* pContext);
// The library's error notification: the code and the context given with it.
using VirtualScanErrorNotifyProcT = int32_t (*)(int32_t iCode, void* pContext);

// What the driver tells the library about itself; the library keeps its own copy. In memory
// only: the three call-backs and the context (the driver, handed back as each call-back's last
// argument) are pointer-sized and come first, in this order, then the largest transfer in bytes.
struct DriverInformation {
  VirtualScanWriteProcT pfnWrite;
  VirtualScanReadProcT pfnRead;
  VirtualScanNoneProcT pfnNone;
  void* pContext;
  DWORD dwMaxTransferBytes;
};

// Results of the library's command functions besides 0 and the driver's own codes.
inline constexpr int32_t VS_RESULT_CHECK_CONDITION = -4999;  // sense data waits in GetSenseData
inline constexpr int32_t VS_RESULT_NO_MEMORY = -4997;

class VirtualScanner : public CDllLoader {
 public:
  VirtualScanner();
  ~VirtualScanner() override;

  const char* GetLibName() override { return "RuvVS.dll"; }
  // Binds the thirteen functions when none is bound yet; true when all are. A missing function
  // throws -4703 after its report, no library -4523 (CDllLoader::GetProc).
  virtual bool Bind();

  int32_t ExecWrite(const BYTE* pCdb, const BYTE* pData, DWORD dwLength);
  int32_t ExecRead(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength);
  int32_t ExecNone(const BYTE* pCdb, int32_t iCdbLength);
  int32_t SetSenseData(const BYTE* pSense, int32_t iLength);
  int32_t GetSenseData(BYTE* pBuffer, int32_t iLength);
  int32_t CreateVirtualScan();
  int32_t DestroyVirtualScan();
  // 0 without calling the library for a null record.
  int32_t SetDriverInformation(const DriverInformation* pInformation);
  void SetNotifyErrorInfo(VirtualScanErrorNotifyProcT pfnNotify, void* pContext);
  void SetSimulationMode(int32_t iFlag);
  int32_t IsSimulationMode();
  int32_t ReleaseScanner();
  int32_t ReserveScanner();

 private:
  int32_t (*m_pfnExecWrite)(const BYTE*, const BYTE*, DWORD) = nullptr;
  int32_t (*m_pfnExecRead)(const BYTE*, BYTE*, DWORD) = nullptr;
  int32_t (*m_pfnExecNone)(const BYTE*, int32_t) = nullptr;
  int32_t (*m_pfnSetSenseData)(const BYTE*, int32_t) = nullptr;
  int32_t (*m_pfnGetSenseData)(BYTE*, int32_t) = nullptr;
  int32_t (*m_pfnCreateVirtualScan)() = nullptr;
  int32_t (*m_pfnDestroyVirtualScan)() = nullptr;
  int32_t (*m_pfnSetDriverInformation)(const DriverInformation*) = nullptr;
  void (*m_pfnSetNotifyErrorInfo)(VirtualScanErrorNotifyProcT, void*) = nullptr;
  void (*m_pfnSetSimulationMode)(int32_t) = nullptr;
  int32_t (*m_pfnIsSimulationMode)() = nullptr;
  int32_t (*m_pfnReleaseScanner)() = nullptr;
  int32_t (*m_pfnReserveScanner)() = nullptr;
};
