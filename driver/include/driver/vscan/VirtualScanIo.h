// VirtualScanIoC: the KM-310's command routing through the maker's virtual scanner.
//
// Every scanner command of the model goes to the virtual-scanner library, which may answer it
// itself or pass it to the scanner through the driver's call-backs; those run the common I/O
// layer (DriverScsiIoC), so a command passed back goes to the transport and never into the
// library again. While the private record's m_bVirtualScannerUsed is clear the nine I/O
// operations are the common layer's.
//
// Results of the library become the driver's errors (CheckVirtualScannerResult):
//   -4997 (no memory)      -4500
//   -4999 (check condition) the library's sense data: a short read (ILI) stores the residue and
//                          throws -4700; anything else is classified by AnalyzeSenseKey, mapped
//                          by ErrExeProc and thrown; a hardware error is diagnosed first
//   other codes            thrown unchanged (the re-sampling decision is cleared, a hardware
//                          error diagnosed)
// One diagnosis at a time per routine in the process: a diagnostic command that fails with a
// hardware error again is not diagnosed once more.
// For the commands it passes back, CheckDeviceResult hands the sense data of a failed command
// to the library and reports the classified code to it through the call-back's result.
//
// The driver class derives from this class in place of DriverCommandsC and supplies the private
// record and the sense classification.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/commands/DriverCommands.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/vscan/VirtualScanner.h"

class VirtualScanIoC : public DriverCommandsC {
 public:
  VirtualScanIoC(SDKSTIPassthroughC& transport, SDKDriverBaseC& driver, CommandStatisticsC* pStatistics = nullptr);
  ~VirtualScanIoC() override;

  // ---- The I/O operations, routed to the library ----
  void ExecuteCommand(SDKCmdC* pCmd) override;
  void ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength) override;
  void ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize, uint32_t dwCount) override;
  void ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength) override;
  void ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) override;
  void ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength) override;
  void WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength) override;
  void WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) override;
  void WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength) override;

  // ---- Life of the library ----
  // Loads "<ProgramFilesDir>\Tarvex Imaging\<module name>\RuvVS.dll", binds it, creates the
  // scanner, gives it the driver's information, reserves it, registers the error notification
  // and tells it whether the connection is the simulated one. A missing library throws -4702,
  // a missing function -4703, a refused step -4523; a refusal after the scanner was created
  // destroys it again (the library is left loaded).
  virtual void OpenVirtualScanner();
  // Releases the scanner when this driver holds it and destroys it when this driver created it;
  // nothing else (also run by the destructor, before the library is freed).
  virtual void EndHookDriver();
  // The KM-310 always uses the virtual scanner: sets the flag and answers true.
  virtual bool UsedVirtualScanner();
  // Returns for 0, throws otherwise (see above).
  virtual void CheckVirtualScannerResult(int32_t iResult);
  // The result check of every command the transport sends: the transport's own check, and for
  // a check condition the sense data handed to the library and the classified code thrown.
  virtual void CheckDeviceResult(int32_t iCode, void* pStatusRecord);

  VirtualScanner m_VirtualScanner;

 protected:
  DriverCommandData& CommandData() override { return PrivateData().m_CommandData; }

  // ---- Supplied by the driver class ----
  virtual DriverPrivateData& PrivateData() = 0;
  // Throws the driver's code of a sense key and additional sense code / qualifier pair.
  virtual void AnalyzeSenseKey(int32_t iSenseKey, uint16_t wSenseCodeQualifier) = 0;
  // The code to throw in place of a classified one (erasing spoiled page data).
  virtual int32_t ErrExeProc(int32_t iCode) = 0;
  // The common device result check, used while the virtual scanner is not in use.
  virtual void CheckError(int32_t iCode, void* pStatusRecord) = 0;
  // Writes the process's address-space map to the driver log (after the library ran out of
  // memory); nothing by default.
  virtual void DumpAddressSpace() {}

  // The routines that diagnose a hardware failure, each with a guard of its own.
  enum class DiagnosisRoutine { VirtualScannerResult, CheckError };
  // Reads the scanner's hardware error code (RECEIVE DIAGNOSTIC RESULTS; the failure code of that
  // read when it fails), keeps it in the private record and writes "Scanner hardware problem:
  // %03X" to the hardware-error log. The diagnostic command passes through the same result check,
  // so the routine's guard keeps a failure of it from starting a second diagnosis; the guard is
  // the process's and is taken atomically.
  void DiagnoseHardware(DiagnosisRoutine routine);
  // The "CheckError: ..." line of a result check, when the driver log is on and the transport gave
  // its request block (command code, status, host adapter in its first three bytes).
  static void LogResultCheck(int32_t iCode, const void* pStatusRecord);

 private:
  friend struct VirtualScanCallbacks;
  bool Routed() { return PrivateData().m_bVirtualScannerUsed != 0; }
  // A routed command goes into the library only while this driver holds the scanner: the library
  // runs every command through its holder's call-backs, which may be another driver's. Otherwise
  // -4523, as the library answers with no driver informed.
  void RequireScanner();

  std::atomic<bool> m_bScannerCreated{false};  // this driver's CreateVirtualScan not yet destroyed
  std::atomic<bool> m_bScannerHeld{false};     // informed with this driver and reserved by it
  // A diagnosis of the routine runs: one flag per routine for the process (a failure of the
  // diagnostic command, checked by the same routine, starts no second diagnosis).
  static std::atomic<bool> s_abDiagnosing[2];  // by DiagnosisRoutine
};
