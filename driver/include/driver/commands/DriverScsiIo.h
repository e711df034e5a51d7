// The driver's SCSI I/O layer: every scanner command of the driver passes through one of its
// ten I/O operations, which
//   - serialise the commands of every driver instance of the process on the one SCSI I/O lock
//     (re-entrant for its owner thread),
//   - write a hexadecimal trace line of the command and of its data to the driver log when the
//     log is on ("SCSI: R: ReadColorModeCDB: 28 00 ..."),
//   - time READ(10) transfers for the command statistics when they are on,
//   - and hand the command to the pass-through transport.
// They return when the command completed and throw the negative error code otherwise; the
// lock is always released. Missing blocks or buffers: -4500. No connection at all (no
// still-image device, no ASPI connection, not the simulated one): -4536.
//
// The driver class derives from this class and gives it its transport (its SDKSTIPassthroughC
// part); the model class may replace the operations and call these bodies.
#pragma once

#include <cstdint>
#include <string>

#include "driver/commands/CommandStatistics.h"
#include "kit/device/SDKCmdC.h"
#include "kit/device/SDKSTIPassthroughC.h"

class DriverScsiIoC {
 public:
  // pStatistics null: the process's statistics.
  explicit DriverScsiIoC(SDKSTIPassthroughC& transport, CommandStatisticsC* pStatistics = nullptr);
  virtual ~DriverScsiIoC();
  DriverScsiIoC(const DriverScsiIoC&) = delete;
  DriverScsiIoC& operator=(const DriverScsiIoC&) = delete;

  virtual void ExecuteCommand(SDKCmdC* pCmd);
  virtual void ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength);
  // Into a pipeline data message's payload; dwCount 0: the whole payload.
  virtual void ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize,
                               uint32_t dwCount);
  virtual void ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength);
  // dwCount 0: the data block's size.
  virtual void ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount);
  virtual void ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength);
  virtual void WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength);
  // dwCount 0: the data block's size.
  virtual void WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount);
  virtual void WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength);
  // The sense bytes the transport kept for the failed command; takes no lock of its own (the
  // failed command's operation still holds it). Returns 0.
  virtual int32_t RequestSense(SDKCmdC* pSense);

  virtual bool LockScsiIo();
  virtual bool UnlockScsiIo();
  // The scanner is reached through the still-image pass-through device.
  virtual bool IsStiDevice();

  // The driver's body of the device's time-out: a still-image minidriver is told with escape
  // 0x8000; an ASPI connection keeps the value on the Windows NT family, twice it elsewhere.
  // Answers the previous time-out.
  int32_t SetDeviceTimeout(int32_t iMilliseconds);

  SDKSTIPassthroughC& Transport() { return m_Transport; }

 private:
  bool HasConnection();
  template <class Transfer>
  void RunRead(SDKCmdC* pCmd, const BYTE* pCdb, int32_t iCdbLength, const BYTE* pData,
               uint32_t dwTraceLength, int32_t lRecordBytes, const SDKCmdC* pDataBlock,
               Transfer&& transfer);

  SDKSTIPassthroughC& m_Transport;
  CommandStatisticsC* m_pStatistics;
};

// The process's SCSI I/O lock: two open driver instances share it, so one scanner command of the
// process runs at a time.
CCritSec& ProcessScsiIoLock();

// Command length by the operation code: 0x00-0x1F and 0xC0-0xDF 6, 0x20-0x3F and 0xE0-0xEF
// 10, all others 12.
int32_t GetCdbLength(const BYTE* pCdb);
// Appends "%02X " per byte to the target (all of 128 bytes or fewer; else the first 118,
// "... " and the last 10). Without a target the dump is written to the driver log as a line.
void TraceScsiBytes(std::string* pTarget, const BYTE* pBytes, uint32_t dwLength);
// "SCSI: %c: " and the bytes.
void TraceScsiBuffer(const BYTE* pBytes, uint32_t dwLength, char cLetter);
// "SCSI: %c: %s: " with the block's name and its bytes; length 0: the block's size.
void TraceScsiBlock(const SDKCmdC* pBlock, uint32_t dwLength, char cLetter);

// The value of a string of a module's version record ("FileVersion"...), first translation.
bool GetFileVersionString(const char* pszFileName, const char* pszKey, char* pszOut,
                          uint32_t dwOutMax);
// The ASPI layer's "FileVersion".
bool GetAspiVersion(char* pszOut, uint32_t dwOutMax);
