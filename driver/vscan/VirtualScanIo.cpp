// Routing the I/O operations through the virtual scanner, its call-backs and the result checks.
#include "driver/vscan/VirtualScanIo.h"

#include <atomic>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/vscan/SenseData.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"

namespace {

// Sends each device operation either to the base class or, when Routed says so, to the virtual
// scanner. The routed methods share one order: the scanner must be held, the pointers must not be
// null, then the operation runs and its result goes through CheckVirtualScannerResult, which turns
// failures into thrown codes. CheckDeviceResult works the other way round, checking a real
// device's result and handing its sense data to the virtual scanner. Both checks read the sense
// data to choose the code they throw.
[[noreturn]] void ThrowVscanLogged(int iLine, int32_t iCode) {
  LogPrintf("PelmoVirtualScan(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

}  // namespace

VirtualScanIoC::VirtualScanIoC(SDKSTIPassthroughC& transport, SDKDriverBaseC& driver,
                               CommandStatisticsC* pStatistics)
    : DriverCommandsC(transport, driver, pStatistics) {}

// The library must not keep this driver's call-backs once the driver is gone.
VirtualScanIoC::~VirtualScanIoC() { EndHookDriver(); }

// Called first in every routed operation, so a scanner that is not held is reported before any
// null argument.
void VirtualScanIoC::RequireScanner() {
  if (!m_bScannerHeld.load()) ThrowVscanLogged(__LINE__, ZON_ERR_UNKNOWN);
}

// ---- Routing ----

void VirtualScanIoC::ExecuteCommand(SDKCmdC* pCmd) {
  // The qualified name picks the base version; an unqualified call would come straight back here.
  if (!Routed()) return DriverScsiIoC::ExecuteCommand(pCmd);
  RequireScanner();
  // A missing pointer is reported with the kit's memory code, as in the other routed operations.
  if (!pCmd) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  CheckVirtualScannerResult(m_VirtualScanner.ExecNone(pCmd->GetBuffer(), pCmd->GetSize()));
}

void VirtualScanIoC::ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength) {
  if (!Routed()) return DriverScsiIoC::ExecuteRaw(pCdb, iCdbLength);
  RequireScanner();
  if (!pCdb) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  CheckVirtualScannerResult(m_VirtualScanner.ExecNone(pCdb, iCdbLength));
}

void VirtualScanIoC::ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize, uint32_t dwCount) {
  if (!Routed()) return DriverScsiIoC::ReadDataBuffer2(pCmd, pPayload, dwPayloadSize, dwCount);
  RequireScanner();
  if (!pCmd || !pPayload) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  // A count of zero means the whole payload: with a payload of 64, a count of 0 reads 64 bytes and
  // a count of 16 reads 16.
  DWORD dwLength = dwCount ? dwCount : dwPayloadSize;
  CheckVirtualScannerResult(m_VirtualScanner.ExecRead(pCmd->GetBuffer(), pPayload, dwLength));
}

void VirtualScanIoC::ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength) {
  if (!Routed()) return DriverScsiIoC::ReadDataBuffer(pCmd, pBuffer, dwLength);
  RequireScanner();
  if (!pCmd || !pBuffer) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  CheckVirtualScannerResult(m_VirtualScanner.ExecRead(pCmd->GetBuffer(), pBuffer, dwLength));
}

void VirtualScanIoC::ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
  if (!Routed()) return DriverScsiIoC::ReadData(pCmd, pData, dwCount);
  RequireScanner();
  if (!pCmd || !pData) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  DWORD dwLength = dwCount ? dwCount : static_cast<DWORD>(pData->GetSize());
  CheckVirtualScannerResult(m_VirtualScanner.ExecRead(pCmd->GetBuffer(), pData->GetBuffer(), dwLength));
}

void VirtualScanIoC::ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength) {
  if (!Routed()) return DriverScsiIoC::ReadDataRaw(pCdb, pBuffer, dwLength);
  RequireScanner();
  if (!pCdb || !pBuffer) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  CheckVirtualScannerResult(m_VirtualScanner.ExecRead(pCdb, pBuffer, dwLength));
}

void VirtualScanIoC::WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength) {
  if (!Routed()) return DriverScsiIoC::WriteDataBuffer(pCmd, pBuffer, dwLength);
  RequireScanner();
  if (!pCmd || !pBuffer) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  CheckVirtualScannerResult(m_VirtualScanner.ExecWrite(pCmd->GetBuffer(), pBuffer, dwLength));
}

void VirtualScanIoC::WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
  if (!Routed()) return DriverScsiIoC::WriteData(pCmd, pData, dwCount);
  RequireScanner();
  if (!pCmd || !pData) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  // With no count given, the length is the data block's own size.
  DWORD dwLength = dwCount ? dwCount : static_cast<DWORD>(pData->GetSize());
  CheckVirtualScannerResult(m_VirtualScanner.ExecWrite(pCmd->GetBuffer(), pData->GetBuffer(), dwLength));
}

void VirtualScanIoC::WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength) {
  if (!Routed()) return DriverScsiIoC::WriteDataRaw(pCdb, pBuffer, dwLength);
  RequireScanner();
  if (!pCdb || !pBuffer) ThrowVscanLogged(__LINE__, ZON_ERR_NOMEM);
  CheckVirtualScannerResult(m_VirtualScanner.ExecWrite(pCdb, pBuffer, dwLength));
}

bool VirtualScanIoC::UsedVirtualScanner() {
  PrivateData().m_bVirtualScannerUsed = 1;
  return true;
}

// ---- Result checks ----

std::atomic<bool> VirtualScanIoC::s_abDiagnosing[2] = {false, false};

// Reads the diagnostic results, keeps the code in the private data and writes it to the error log.
// The guards are static, one per routine and shared by all drivers, so a call arriving while the
// same routine is still diagnosing returns at once, which also stops it from nesting.
void VirtualScanIoC::DiagnoseHardware(DiagnosisRoutine routine) {
  std::atomic<bool>& guard = s_abDiagnosing[static_cast<int>(routine)];
  if (guard.exchange(true)) return;
  // Lowers the guard on every way out, including an exception from the diagnosis; otherwise that
  // routine would be blocked for the rest of the process.
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false); }
  } release{guard};
  int32_t lCode = ReceiveDiagnosticResults();
  PrivateData().m_dwHardwareErrorCode = static_cast<DWORD>(lCode);
  char szModule[MAX_PATH + 1] = "";
  try {
    SDKGetModuleName(szModule);
  } catch (int32_t) {
    // The entry is still written without a module name, and this failure does not replace the
    // hardware error being handled.
    szModule[0] = '\0';
  }
  WriteErrorLog(szModule, "Scanner hardware problem: %03X", static_cast<unsigned>(lCode));
}

void VirtualScanIoC::LogResultCheck(int32_t iCode, const void* pStatusRecord) {
  if (GetWriteLogMode() == 0 || !pStatusRecord) return;
  const BYTE* pRecord = static_cast<const BYTE*>(pStatusRecord);
  LogPrintf("CheckError: iError = %d, SRB_Cmd = %d, SRB_Status = %d, SRB_HaId = %d", static_cast<int>(iCode),
            pRecord[0], pRecord[1], pRecord[2]);
}

// Returns only for a result of zero; every other value ends in a throw.
void VirtualScanIoC::CheckVirtualScannerResult(int32_t iResult) {
  if (iResult == 0) return;
  if (iResult == VS_RESULT_NO_MEMORY) throw ZON_ERR_NOMEM;
  if (iResult == VS_RESULT_CHECK_CONDITION) {
    SenseData sense;
    m_VirtualScanner.GetSenseData(sense.GetBuffer(), SENSE_DATA_SIZE);
    // A transfer of the wrong length is told apart before the sense key is looked at. The residue
    // is stored for the caller first: if 400 of 512 bytes arrived, the information bytes hold 112.
    // This path leaves ReSamplingMode as it was.
    if (sense.ILI.Get()) {
      CommandData().lTransferResidue = sense.dwInformationBytes.Get();
      throw ZON_ERR_SHORTREAD;
    }
    // Stays in force if AnalyzeSenseKey returns without throwing, since a check condition must
    // still end as an error.
    int32_t iCode = ZON_ERR_UNKNOWN;
    try {
      AnalyzeSenseKey(sense.SenseKey.Get(), sense.wSenseCodeQualifier.Get());
    } catch (int32_t iThrown) {
      iCode = iThrown;
    }
    PrivateData().m_CommandData.ReSamplingMode.Clear();
    // The code may be changed here, so the hardware test and the throw below use the returned one.
    iCode = ErrExeProc(iCode);
    if (iCode == ZON_ERR_HARDWARE) DiagnoseHardware(DiagnosisRoutine::VirtualScannerResult);
    ThrowVscanLogged(__LINE__, iCode);
  }
  // Any other result is itself taken as a kit code and thrown unchanged.
  PrivateData().m_CommandData.ReSamplingMode.Clear();
  if (iResult == ZON_ERR_HARDWARE) DiagnoseHardware(DiagnosisRoutine::VirtualScannerResult);
  throw iResult;
}

// When routed, it returns normally only if the transport's own check passes.
void VirtualScanIoC::CheckDeviceResult(int32_t iCode, void* pStatusRecord) {
  if (!Routed()) return CheckError(iCode, pStatusRecord);
  LogResultCheck(iCode, pStatusRecord);
  try {
    // The qualified name calls this class's check directly, bypassing any override.
    Transport().SDKSTIPassthroughC::CheckResult(iCode, pStatusRecord);
    return;
  } catch (int32_t iThrown) {
    // Only a SCSI error has sense data worth fetching; other codes go on to the caller as they
    // are.
    if (iThrown != ZON_ERR_SCSIERROR) throw;
  }
  SenseData sense;
  DriverScsiIoC::RequestSense(&sense);
  // Handed over before any of the throws below, so the virtual scanner has the device's sense data
  // whichever code results.
  m_VirtualScanner.SetSenseData(sense.GetBuffer(), SENSE_DATA_SIZE);
  if (sense.ILI.Get()) throw ZON_ERR_SHORTREAD;
  try {
    AnalyzeSenseKey(sense.SenseKey.Get(), sense.wSenseCodeQualifier.Get());
  } catch (int32_t iThrown) {
    ThrowVscanLogged(__LINE__, iThrown);
  }
  // Reached when the sense data names no error of its own; the command failed all the same, so the
  // caller must not see success.
  ThrowVscanLogged(__LINE__, ZON_ERR_UNKNOWN);
}
