// The Still Image service ("sti.dll"): the scanner minidriver's escape calls and the command
// record of its escape function 1, declared once for the still-image transport that sends them
// and the service that answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace sti {
inline constexpr DWORD kVersion = 2;     // the service version callers ask for
inline constexpr DWORD kModeStatus = 1;  // CreateDevice modes (bits)
inline constexpr DWORD kModeData = 2;

// Minidriver escape functions.
// The command record below; an output of 4 bytes or more, when given, receives the number of
// data bytes the command moved (32-bit), which may be fewer than the record asks for.
inline constexpr DWORD kEscapeCommand = 1;
inline constexpr DWORD kEscapeQueryFlag = 2;        // a 32-bit flag
inline constexpr DWORD kEscapePrepare = 3;          // readies the device; no data
inline constexpr DWORD kEscapeSetTimeout = 0x8000;  // the 32-bit command time-out in ms

// Directions of the command record.
inline constexpr DWORD STI_CMD_NONE = 0;
inline constexpr DWORD STI_CMD_IN = 1;   // data from the device
inline constexpr DWORD STI_CMD_OUT = 2;  // data to the device

inline constexpr size_t kCommandRoom = 10;  // command bytes the record carries
inline constexpr size_t kSenseRoom = 64;    // sense bytes behind the status word

// The device value (GetDeviceValue) that names the device's driver key: the text "{class}\nnnn"
// under which the system keeps the device's driver settings, as the device's "Driver" value in
// the system's device tree names it too (REG_SZ, UTF-16).
inline constexpr char16_t kDriverKeyValue[] = u"DriverKeyName";
}  // namespace sti

// The command record of escape function 1, as it lies in memory on this 64-bit build
// (little-endian): 0 direction (4), 4 command bytes (10), 14 command length (2), 16 data length
// (4), 20 padding (4), 24 data buffer address (8), 32 status word address (8), 40 time-out in
// milliseconds (4; 0: the device's own), 44 padding (4). The status word is followed by 64 bytes
// of room for the sense bytes of a failed command. The minidriver reports the outcome in the
// status word with the ASPI request status codes (1 completed).
struct StiCommandRecord {
  DWORD dwDirection = sti::STI_CMD_NONE;
  BYTE abCommand[sti::kCommandRoom] = {};
  WORD wCommandLength = 0;
  DWORD dwDataLength = 0;
  void* pData = nullptr;
  DWORD* pStatus = nullptr;
  DWORD dwTimeout = 0;
};
static_assert(offsetof(StiCommandRecord, abCommand) == 4);
static_assert(offsetof(StiCommandRecord, wCommandLength) == 14);
static_assert(offsetof(StiCommandRecord, dwDataLength) == 16);
static_assert(offsetof(StiCommandRecord, pData) == 24);
static_assert(offsetof(StiCommandRecord, pStatus) == 32);
static_assert(offsetof(StiCommandRecord, dwTimeout) == 40);
static_assert(sizeof(StiCommandRecord) == 48);
