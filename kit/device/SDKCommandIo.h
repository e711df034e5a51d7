// The command I/O operations of the transports, written once: trace lines and dumps around
// the transport's own Execute / ExecuteCDB. T is SDKScsiC or SDKSTIPassthroughC.
#pragma once

#include <cstring>

#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/SDKCmdC.h"
#include "kit/device/SDKScsiC.h"

// The trace's full-dump switch: failed reads also dump what arrived.
bool SDKTraceFullDump();

// A READ: the command whose data a short transfer would leave partly unwritten. (Other commands
// that bring data, such as INQUIRY and MODE SENSE, may answer less than their room by design.)
inline bool SDKIsReadCommand(const BYTE* pCdb) { return pCdb && pCdb[0] == 0x28; }

// The sense bytes a transport keeps for a READ that completed with fewer bytes than it asked
// for, so that it is reported as a scanner reports a short transfer and no caller takes the bytes
// never written as data: fixed format, current error with a valid information field, sense key 0
// with the incorrect-length bit, the bytes not moved as the information (big-endian).
inline void SDKShortTransferSense(BYTE* pSense, size_t room, uint32_t dwMissing) {
  BYTE sense[18] = {0xF0, 0, 0x20, static_cast<BYTE>(dwMissing >> 24), static_cast<BYTE>(dwMissing >> 16),
                    static_cast<BYTE>(dwMissing >> 8), static_cast<BYTE>(dwMissing), 10};
  memset(pSense, 0, room);
  memcpy(pSense, sense, room < sizeof sense ? room : sizeof sense);
}

template <class T>
struct SDKCommandIo {
  static void ExecuteRaw(T& t, const BYTE* pCdb, int32_t iCdbLength) {
    t.ExecuteCDB(pCdb, iCdbLength, nullptr, 0, SDK_DIR_NONE);
  }

  static void ExecuteCommand(T& t, SDKCmdC* pCmd) {
    Need(pCmd);
    SDKPrint(SDK_TRACE_SCSI_CMD, "Execute Commmand:\n");
    pCmd->Dump(SDK_TRACE_SCSI_CMD);
    ExecuteRaw(t, pCmd->GetBuffer(), pCmd->GetSize());
  }

  static void ReadDataRaw(T& t, const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "Read Data Command:\n");
    try {
      t.Execute(pCdb, pBuffer, dwLength, SDK_DIR_IN);
    } catch (int32_t) {
      if (SDKTraceFullDump()) SDKPrintHex(SDK_TRACE_SCSI_DATA, "Read Data", pBuffer, Len(dwLength));
      throw;
    }
    SDKPrintHex(SDK_TRACE_SCSI_DATA, "Read Data", pBuffer, Len(dwLength));
  }

  static void ReadData(T& t, SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
    Need(pCmd);
    Need(pData);
    uint32_t length = Within(dwCount, static_cast<uint32_t>(pData->GetSize()));
    SDKPrint(SDK_TRACE_SCSI_CMD, "Read Data Command:\n");
    pCmd->Dump(SDK_TRACE_SCSI_CMD);
    if (dwCount) SDKPrint(SDK_TRACE_SCSI_CMD, "** Attempting to read %u bytes\n", dwCount);
    try {
      t.ExecuteCDB(pCmd->GetBuffer(), pCmd->GetSize(), pData->GetBuffer(), length, SDK_DIR_IN);
    } catch (int32_t) {
      if (SDKTraceFullDump()) Returned(pData);
      throw;
    }
    Returned(pData);
  }

  static void ReadDataBuffer(T& t, SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength) {
    Need(pCmd);
    SDKPrint(SDK_TRACE_SCSI_CMD, "Read Data Command:\n");
    pCmd->Dump(SDK_TRACE_SCSI_CMD);
    try {
      t.ExecuteCDB(pCmd->GetBuffer(), pCmd->GetSize(), pBuffer, dwLength, SDK_DIR_IN);
    } catch (int32_t) {
      if (SDKTraceFullDump()) SDKPrintHex(SDK_TRACE_SCSI_DATA, "Read Data", pBuffer, Len(dwLength));
      throw;
    }
    SDKPrintHex(SDK_TRACE_SCSI_DATA, "Read Data", pBuffer, Len(dwLength));
  }

  static void ReadDataBuffer2(T& t, SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize,
                              uint32_t dwCount) {
    Need(pCmd);
    uint32_t length = Within(dwCount, dwPayloadSize);
    SDKPrint(SDK_TRACE_SCSI_CMD, "Read Data Command:\n");
    pCmd->Dump(SDK_TRACE_SCSI_CMD);
    SDKPrint(SDK_TRACE_SCSI_CMD, "** Attempting to read %u bytes\n", length);
    try {
      t.ExecuteCDB(pCmd->GetBuffer(), pCmd->GetSize(), pPayload, length, SDK_DIR_IN);
    } catch (int32_t) {
      if (SDKTraceFullDump()) SDKPrintHex(SDK_TRACE_SCSI_DATA, "Read Data", pPayload, Len(length));
      throw;
    }
    SDKPrintHex(SDK_TRACE_SCSI_DATA, "Read Data", pPayload, Len(length));
  }

  static void WriteDataRaw(T& t, const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength) {
    t.Execute(pCdb, const_cast<BYTE*>(pBuffer), dwLength, SDK_DIR_OUT);
    SDKPrintHex(SDK_TRACE_SCSI_DATA, "Write Data", pBuffer, Len(dwLength));
  }

  static void WriteData(T& t, SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwSize) {
    Need(pCmd);
    Need(pData);
    uint32_t length = Within(dwSize, static_cast<uint32_t>(pData->GetSize()));
    SDKPrint(SDK_TRACE_SCSI_CMD, "Write Command:\n");
    pCmd->Dump(SDK_TRACE_SCSI_CMD);
    SDKPrint(SDK_TRACE_SCSI_CMD, "Write Data:\n");
    pData->Dump(SDK_TRACE_SCSI_DATA);
    SDKPrint(SDK_TRACE_SCSI_CMD, "** Attempting to write %u bytes\n", length);
    t.ExecuteCDB(pCmd->GetBuffer(), pCmd->GetSize(), pData->GetBuffer(), length, SDK_DIR_OUT);
  }

  static void WriteDataBuffer(T& t, SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength) {
    Need(pCmd);
    SDKPrint(SDK_TRACE_SCSI_CMD, "Write Command:\n");
    pCmd->Dump(SDK_TRACE_SCSI_CMD);
    SDKPrintHex(SDK_TRACE_SCSI_DATA, "Write Data", pBuffer, Len(dwLength));
    t.ExecuteCDB(pCmd->GetBuffer(), pCmd->GetSize(), const_cast<BYTE*>(pBuffer), dwLength,
                 SDK_DIR_OUT);
  }

  // Copies kept sense bytes into the block: at most `room` and the block's size.
  static void RequestSense(SDKCmdC* pSense, const BYTE* pKept, size_t room) {
    Need(pSense);
    size_t n = static_cast<size_t>(pSense->GetSize());
    if (n > room) n = room;
    memcpy(pSense->GetBuffer(), pKept, n);
    SDKPrint(SDK_TRACE_SCSI_DATA, "Got Sense Data:\n");
    pSense->Dump(SDK_TRACE_SCSI_DATA);
  }

 private:
  static void Need(const SDKCmdC* pBlock) {
    if (!pBlock) throw ZON_ERR_PARAM;
  }
  // The byte count of a transfer into or out of an area of `size` bytes: 0 means all of it; a
  // count beyond the area is refused.
  static uint32_t Within(uint32_t dwCount, uint32_t dwSize) {
    if (dwCount == 0) return dwSize;
    if (dwCount > dwSize) {
      SDKPrint(SDK_TRACE_SCSI_CMD, "throwing ZON_ERR_PARAM.  %u bytes do not fit in %u\n", dwCount,
               dwSize);
      throw ZON_ERR_PARAM;
    }
    return dwCount;
  }
  static int32_t Len(uint32_t dwLength) {
    return dwLength > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(dwLength);
  }
  static void Returned(SDKCmdC* pData) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "Returned Data:\n");
    pData->Dump(SDK_TRACE_SCSI_DATA);
  }
};
