// Binding the virtual-scanner library and forwarding the calls to it.
#include "driver/vscan/VirtualScanner.h"

#include "kit/base/ZonCodes.h"

namespace {

// Stores the looked-up address under the slot's own function type. The cast checks nothing, so the
// name passed in and the signature declared for the slot must agree.
template <class F>
void BindTo(VirtualScanner& library, F& slot, const char* pszName) {
  slot = reinterpret_cast<F>(library.GetProc(pszName, true));
}

}  // namespace

VirtualScanner::VirtualScanner() = default;

VirtualScanner::~VirtualScanner() = default;

// The names are looked up only while all 13 slots are empty, so a repeated call keeps the pointers
// it has. After a partial binding, say 12 of 13, the next call looks nothing up and answers false
// again.
bool VirtualScanner::Bind() {
  bool bNoneBound = !m_pfnExecWrite && !m_pfnExecRead && !m_pfnExecNone && !m_pfnCreateVirtualScan &&
                    !m_pfnSetDriverInformation && !m_pfnDestroyVirtualScan && !m_pfnSetSenseData &&
                    !m_pfnGetSenseData && !m_pfnSetNotifyErrorInfo && !m_pfnSetSimulationMode &&
                    !m_pfnIsSimulationMode && !m_pfnReleaseScanner && !m_pfnReserveScanner;
  if (bNoneBound) {
    BindTo(*this, m_pfnExecWrite, "ExecWrite");
    BindTo(*this, m_pfnExecRead, "ExecRead");
    BindTo(*this, m_pfnExecNone, "ExecNone");
    BindTo(*this, m_pfnCreateVirtualScan, "CreateVirtualScan");
    BindTo(*this, m_pfnSetDriverInformation, "SetDriverInformation");
    BindTo(*this, m_pfnDestroyVirtualScan, "DestroyVirtualScan");
    BindTo(*this, m_pfnSetSenseData, "SetSenseData");
    BindTo(*this, m_pfnGetSenseData, "GetSenseData");
    BindTo(*this, m_pfnSetNotifyErrorInfo, "SetNotifyErrorInfo");
    BindTo(*this, m_pfnSetSimulationMode, "SetSimulationMode");
    BindTo(*this, m_pfnIsSimulationMode, "IsSimulationMode");
    BindTo(*this, m_pfnReleaseScanner, "ReleaseScanner");
    BindTo(*this, m_pfnReserveScanner, "ReserveScanner");
  }
  // One missing function fails the whole binding; OpenVirtualScanner then throws before it creates
  // a scan.
  return m_pfnExecWrite && m_pfnExecRead && m_pfnExecNone && m_pfnCreateVirtualScan && m_pfnSetDriverInformation &&
         m_pfnDestroyVirtualScan && m_pfnSetSenseData && m_pfnGetSenseData && m_pfnSetNotifyErrorInfo &&
         m_pfnSetSimulationMode && m_pfnIsSimulationMode && m_pfnReleaseScanner && m_pfnReserveScanner;
}

// The three Exec calls answer an unbound slot with ZON_ERR_UNKNOWN, whereas the calls below that
// return a value answer 0.
int32_t VirtualScanner::ExecWrite(const BYTE* pCdb, const BYTE* pData, DWORD dwLength) {
  return m_pfnExecWrite ? m_pfnExecWrite(pCdb, pData, dwLength) : ZON_ERR_UNKNOWN;
}

int32_t VirtualScanner::ExecRead(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength) {
  return m_pfnExecRead ? m_pfnExecRead(pCdb, pBuffer, dwLength) : ZON_ERR_UNKNOWN;
}

int32_t VirtualScanner::ExecNone(const BYTE* pCdb, int32_t iCdbLength) {
  return m_pfnExecNone ? m_pfnExecNone(pCdb, iCdbLength) : ZON_ERR_UNKNOWN;
}

int32_t VirtualScanner::SetSenseData(const BYTE* pSense, int32_t iLength) {
  return m_pfnSetSenseData ? m_pfnSetSenseData(pSense, iLength) : 0;
}

int32_t VirtualScanner::GetSenseData(BYTE* pBuffer, int32_t iLength) {
  return m_pfnGetSenseData ? m_pfnGetSenseData(pBuffer, iLength) : 0;
}

// OpenVirtualScanner takes 0 as failure, so an unbound slot and a refusal by the library end the
// same way there.
int32_t VirtualScanner::CreateVirtualScan() { return m_pfnCreateVirtualScan ? m_pfnCreateVirtualScan() : 0; }

int32_t VirtualScanner::DestroyVirtualScan() { return m_pfnDestroyVirtualScan ? m_pfnDestroyVirtualScan() : 0; }

// A null record is answered 0, like an unbound slot, and is not passed on. On 0 OpenVirtualScanner
// destroys the scan it created before it throws.
int32_t VirtualScanner::SetDriverInformation(const DriverInformation* pInformation) {
  if (!pInformation || !m_pfnSetDriverInformation) return 0;
  return m_pfnSetDriverInformation(pInformation);
}

void VirtualScanner::SetNotifyErrorInfo(VirtualScanErrorNotifyProcT pfnNotify, void* pContext) {
  if (m_pfnSetNotifyErrorInfo) m_pfnSetNotifyErrorInfo(pfnNotify, pContext);
}

void VirtualScanner::SetSimulationMode(int32_t iFlag) {
  if (m_pfnSetSimulationMode) m_pfnSetSimulationMode(iFlag);
}

// An unbound slot reads as 0, the value OpenVirtualScanner passes to SetSimulationMode for a
// transport that is not simulated.
int32_t VirtualScanner::IsSimulationMode() { return m_pfnIsSimulationMode ? m_pfnIsSimulationMode() : 0; }

int32_t VirtualScanner::ReleaseScanner() { return m_pfnReleaseScanner ? m_pfnReleaseScanner() : 0; }

// The answer must be nonzero before the driver counts the scanner as held; only then does
// EndHookDriver call ReleaseScanner.
int32_t VirtualScanner::ReserveScanner() { return m_pfnReserveScanner ? m_pfnReserveScanner() : 0; }
