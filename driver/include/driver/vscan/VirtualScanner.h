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
#include "platform/interfaces/virtualscan.h"
#include "platform/types.h"

// The call-backs, the information record and the result values are the library's own
// declarations (platform/interfaces/virtualscan.h), under the driver's names.
using VirtualScanWriteProcT = km::vscan::WriteProc;
using VirtualScanReadProcT = km::vscan::ReadProc;
using VirtualScanNoneProcT = km::vscan::NoneProc;
using VirtualScanErrorNotifyProcT = km::vscan::ErrorNotifyProc;
using DriverInformation = km::vscan::DriverInformation;

inline constexpr int32_t VS_RESULT_CHECK_CONDITION = km::vscan::kResultCheckCondition;
inline constexpr int32_t VS_RESULT_NO_MEMORY = km::vscan::kResultNoMemory;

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
  km::vscan::ExecWriteFn m_pfnExecWrite = nullptr;
  km::vscan::ExecReadFn m_pfnExecRead = nullptr;
  km::vscan::ExecNoneFn m_pfnExecNone = nullptr;
  km::vscan::SetSenseDataFn m_pfnSetSenseData = nullptr;
  km::vscan::GetSenseDataFn m_pfnGetSenseData = nullptr;
  km::vscan::NoArgumentFn m_pfnCreateVirtualScan = nullptr;
  km::vscan::NoArgumentFn m_pfnDestroyVirtualScan = nullptr;
  km::vscan::SetDriverInformationFn m_pfnSetDriverInformation = nullptr;
  km::vscan::SetNotifyErrorInfoFn m_pfnSetNotifyErrorInfo = nullptr;
  km::vscan::SetSimulationModeFn m_pfnSetSimulationMode = nullptr;
  km::vscan::NoArgumentFn m_pfnIsSimulationMode = nullptr;
  km::vscan::NoArgumentFn m_pfnReleaseScanner = nullptr;
  km::vscan::NoArgumentFn m_pfnReserveScanner = nullptr;
};
