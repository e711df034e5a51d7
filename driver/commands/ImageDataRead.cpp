// READ of page image data, with the simulated page for a connection without a scanner.
#include <algorithm>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"
#include "driver/commands/ReadLimits.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"

namespace {

class ReadCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x00};
  SDKCmdBytesC reserved_1002{this, "reserved_1002", 1};
  SDKCmdWordC DataTypeQualifier{this, "DataTypeQualifier", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ReadCDB"};
};

constexpr BYTE kMark = 0x6A;

// Marks the buffer where a transfer that stops early would leave it untouched.
void MarkBuffer(BYTE* pBuffer, uint32_t dwSize) {
  if (dwSize == 0) return;
  pBuffer[0] = kMark;
  pBuffer[dwSize - 1] = kMark;
  if (dwSize > 256) {
    for (uint32_t at = 256; at < dwSize - 256; at += 512) pBuffer[at] = kMark;
  }
}

// Bi-level data reaches the driver with the opposite sense of the page: every byte inverted, 128
// bytes a step as sixteen 64-bit words (a loop of few turns, also where every turn is traced),
// then the bytes left one by one.
void InvertBytes(BYTE* pBuffer, uint32_t dwSize) {
  constexpr uint32_t kStep = 16 * sizeof(uint64_t);
  uint32_t i = 0;
  for (; dwSize - i >= kStep; i += kStep) {
    uint64_t words[16];
    std::memcpy(words, pBuffer + i, kStep);
    for (uint64_t& word : words) word = ~word;
    std::memcpy(pBuffer + i, words, kStep);
  }
  for (; i < dwSize; ++i) pBuffer[i] = static_cast<BYTE>(~pBuffer[i]);
}

void LogTime(const char* pszFormat) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  LogPrintf(pszFormat, now.wMinute, now.wSecond, now.wMilliseconds);
}

}  // namespace

int32_t DriverCommandsC::ReadImageData(BYTE* pBuffer, uint32_t dwSize, int32_t* pError) {
  *pError = 0;
  // The READ's length has three bytes: a longer read is refused, never sent cut short.
  if (dwSize > km::driver::kReadTransferLimit) {
    LogPrintf("ReadImageData: %u bytes is more than one READ can ask for (%u)", static_cast<unsigned>(dwSize),
              static_cast<unsigned>(km::driver::kReadTransferLimit));
    *pError = ZON_ERR_SOFTWARE;
    return 1;
  }
  int32_t result = 0;
  DriverCommandData& data = CommandData();
  try {
    ReadCDB cdb;
    cdb.TransferLength.Set(dwSize);
    MarkBuffer(pBuffer, dwSize);
    LogTime("SCSI Command Read Start Time = %d (minute) %d (sec) %d (Milliseconds)");
    data.abImageRead[0] = 1;
    ReadDataBuffer(&cdb, pBuffer, dwSize);
    LogTime("SCSI Command Read End Time = %d (minute) %d (sec) %d (Milliseconds)");
    if (Transport().IsSimulated()) {
      uint32_t left = data.dwSimulationSize > data.dwSimulationDelivered
                          ? data.dwSimulationSize - data.dwSimulationDelivered
                          : 0;
      uint32_t n = std::min(dwSize, left);
      if (data.lCompressionType == kCompressionJpeg && data.lSimulationSource == kSimulationFromSettings &&
          data.pSimulationImage) {
        std::memcpy(pBuffer, data.pSimulationImage + data.dwSimulationDelivered, n);
      } else {
        std::memset(pBuffer, 0x80, n);
      }
      data.dwSimulationDelivered += n;
      if (n < dwSize) {
        data.lTransferResidue = static_cast<int32_t>(dwSize - n);
        throw ZON_ERR_SHORTREAD;
      }
    }
  } catch (int32_t code) {
    result = 1;
    *pError = code;
  }
  if (data.lBitsPerPixel == 1) {
    // A transfer that ended the page's data early filled only the bytes before its residue; the
    // rest of the buffer holds no data and is left as the read left it.
    uint32_t dwFilled = dwSize;
    if (*pError == ZON_ERR_SHORTREAD && data.lTransferResidue >= 0 &&
        static_cast<uint32_t>(data.lTransferResidue) <= dwSize)
      dwFilled = dwSize - static_cast<uint32_t>(data.lTransferResidue);
    InvertBytes(pBuffer, dwFilled);
  }
  return result;
}

int32_t DriverCommandsC::ReadImageDataToMessage(BYTE* pPayload, int32_t& iBytesUsed, uint32_t dwSize,
                                                int32_t* pError) {
  iBytesUsed = static_cast<int32_t>(dwSize);
  return ReadImageData(pPayload, dwSize, pError);
}
