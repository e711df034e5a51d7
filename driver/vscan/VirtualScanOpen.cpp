// Opening and ending the virtual scanner, and the call-backs it runs commands with.
#include <cstdio>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/vscan/VirtualScanIo.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/registry.h"

// The call-backs run the common I/O layer on the driver given as context and answer 0 or the
// code it threw; no code escapes into the library.
struct VirtualScanCallbacks {
  template <class Operation>
  static int32_t Run(void* pContext, Operation&& operation) {
    if (!pContext) return ZON_ERR_UNKNOWN;
    try {
      operation(*static_cast<VirtualScanIoC*>(pContext));
      return 0;
    } catch (int32_t iCode) {
      return iCode;
    } catch (...) {
      return ZON_ERR_UNKNOWN;
    }
  }

  static int32_t Write(const BYTE* pCdb, const BYTE* pData, DWORD dwLength, void* pContext) {
    return Run(pContext, [&](VirtualScanIoC& io) { io.DriverScsiIoC::WriteDataRaw(pCdb, pData, dwLength); });
  }
  static int32_t Read(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength, void* pContext) {
    return Run(pContext, [&](VirtualScanIoC& io) { io.DriverScsiIoC::ReadDataRaw(pCdb, pBuffer, dwLength); });
  }
  static int32_t None(const BYTE* pCdb, int32_t iCdbLength, void* pContext) {
    return Run(pContext, [&](VirtualScanIoC& io) { io.DriverScsiIoC::ExecuteRaw(pCdb, iCdbLength); });
  }
  static int32_t ErrorNotify(int32_t iCode, void* pContext) {
    LogPrintf("Error %d occurred in VirtualScanner", static_cast<int>(iCode));
    if (iCode == VS_RESULT_NO_MEMORY && pContext) static_cast<VirtualScanIoC*>(pContext)->DumpAddressSpace();
    return iCode;
  }
};

namespace {

constexpr size_t kPathChars = 260;

[[noreturn]] void Fail(int iLine) {
  LogPrintf("PelmoVirtualScan(%d) : ZON_ERR_UNKNOWN", iLine);
  throw ZON_ERR_UNKNOWN;
}

// The program-files folder the registry names; empty when it names none, so that the path is the
// maker's folder at the drive's root, where no library is installed.
std::string ProgramFilesFolder() {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &hKey) ==
      ERROR_SUCCESS) {
    char szValue[kPathChars + 1] = {};
    DWORD dwType = 0;
    DWORD cbValue = kPathChars;
    LONG lResult =
        RegQueryValueEx(hKey, "ProgramFilesDir", nullptr, &dwType, reinterpret_cast<BYTE*>(szValue), &cbValue);
    RegCloseKey(hKey);
    if (lResult == ERROR_SUCCESS && dwType == REG_SZ) {
      szValue[cbValue < kPathChars ? cbValue : kPathChars] = '\0';
      return szValue;
    }
  }
  return {};
}

}  // namespace

void VirtualScanIoC::OpenVirtualScanner() {
  char szModule[kPathChars + 1] = "";
  SDKGetModuleName(szModule);
  std::string path = ProgramFilesFolder() + "\\Tarvex Imaging\\" + szModule + "\\" + m_VirtualScanner.GetLibName();
  if (path.size() >= kPathChars) Fail(__LINE__);

  if (!m_VirtualScanner.Load(path.c_str())) Fail(__LINE__);
  if (!m_VirtualScanner.Bind()) Fail(__LINE__);
  if (!m_VirtualScanner.CreateVirtualScan()) Fail(__LINE__);
  m_bScannerCreated = true;

  // A refused step gives back what this driver created, so the library keeps no record of it.
  DriverInformation information{&VirtualScanCallbacks::Write, &VirtualScanCallbacks::Read,
                                &VirtualScanCallbacks::None, this,
                                static_cast<DWORD>(PrivateData().m_MaxTransferBytes)};
  if (!m_VirtualScanner.SetDriverInformation(&information)) {
    EndHookDriver();
    Fail(__LINE__);
  }
  if (!m_VirtualScanner.ReserveScanner()) {
    EndHookDriver();
    Fail(__LINE__);
  }
  m_bScannerHeld = true;
  m_VirtualScanner.SetNotifyErrorInfo(&VirtualScanCallbacks::ErrorNotify, this);
  m_VirtualScanner.SetSimulationMode(Transport().IsSimulated() ? 1 : 0);
}

// Only what this driver holds is given back: a driver whose opening was refused must not release
// the scanner another driver holds, nor destroy its record.
void VirtualScanIoC::EndHookDriver() {
  if (m_bScannerHeld.exchange(false)) m_VirtualScanner.ReleaseScanner();
  if (m_bScannerCreated.exchange(false)) m_VirtualScanner.DestroyVirtualScan();
}
