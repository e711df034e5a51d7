// Hexadecimal trace lines of command blocks and data in the driver log.
#include <cstdio>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/commands/DriverScsiIo.h"

namespace {

// Turns command blocks and data into hexadecimal log lines. The buffer and block entry points
// build a prefix, let the shared byte formatter append to it, then write the line once. Long data
// is shortened to its head and tail: 200 bytes show as bytes 0 to 117, dots, and bytes 190 to 199.
constexpr uint32_t kWholeDump = 128;
constexpr uint32_t kHead = 118;
constexpr uint32_t kTail = 10;

void AppendHex(std::string& line, const BYTE* bytes, uint32_t count) {
  // Two digits, a space and the terminating zero fill the four chars exactly.
  char cell[4];
  for (uint32_t i = 0; i < count; ++i) {
    snprintf(cell, sizeof(cell), "%02X ", bytes[i]);
    line += cell;
  }
}

}  // namespace

// Judges by the first byte alone: 0x12 gives 6, 0x2A gives 10 and 0xA8 gives 12.
int32_t GetCdbLength(const BYTE* pCdb) {
  BYTE op = pCdb[0];
  if (op <= 0x1F || (op >= 0xC0 && op <= 0xDF)) return 6;
  if ((op >= 0x20 && op <= 0x3F) || (op >= 0xE0 && op <= 0xEF)) return 10;
  return 12;
}

void TraceScsiBytes(std::string* pTarget, const BYTE* pBytes, uint32_t dwLength) {
  std::string local;
  // With a target the text is only appended and the caller logs it; without one the line is logged
  // here.
  std::string& line = pTarget ? *pTarget : local;
  if (pBytes) {
    if (dwLength <= kWholeDump) {
      AppendHex(line, pBytes, dwLength);
    } else {
      AppendHex(line, pBytes, kHead);
      line += "... ";
      AppendHex(line, pBytes + dwLength - kTail, kTail);
    }
  }
  if (!pTarget) WriteLog(line.c_str());
}

void TraceScsiBuffer(const BYTE* pBytes, uint32_t dwLength, char cLetter) {
  std::string line;
  // Three chars per byte shown, plus room for the prefix and the dots.
  line.reserve(3 * (dwLength < kWholeDump ? dwLength : kWholeDump) + 20);
  char prefix[16];
  snprintf(prefix, sizeof(prefix), "SCSI: %c: ", cLetter);
  line = prefix;
  TraceScsiBytes(&line, pBytes, dwLength);
  WriteLog(line.c_str());
}

void TraceScsiBlock(const SDKCmdC* pBlock, uint32_t dwLength, char cLetter) {
  if (!pBlock) return;
  uint32_t length = dwLength ? dwLength : static_cast<uint32_t>(pBlock->GetSize());
  // Length 0 means the whole block, and a longer request is cut so the trace stays within the
  // block's buffer.
  if (length > static_cast<uint32_t>(pBlock->GetSize())) length = static_cast<uint32_t>(pBlock->GetSize());
  std::string line = "SCSI: ";
  line += cLetter;
  line += ": ";
  line += pBlock->GetName();
  line += ": ";
  TraceScsiBytes(&line, pBlock->GetBuffer(), length);
  WriteLog(line.c_str());
}
