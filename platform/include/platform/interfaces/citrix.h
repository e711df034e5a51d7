// The two sides of a Citrix virtual channel, declared once for the stand-ins that carry it and
// the driver that speaks over it:
//   - inside the server session, the virtual-channel services of "WFAPI.DLL", bound by name;
//   - on the client's machine, the ICA client engine's virtual-driver interface: the entry points
//     a virtual driver module exports, the engine's call-in function and the records both pass.
//
// Records are in-memory records: fields keep their order and natural alignment, and address
// fields are pointer-sized on this 64-bit build. The 50-byte module record a virtual driver
// answers the engine's information request with is a byte layout (little-endian) and keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace citrix {

// ---- Session side: "WFAPI.DLL" ----

inline constexpr const char kWfapiModule[] = "WFAPI.DLL";
inline constexpr DWORD kCurrentSession = 0xFFFFFFFFu;  // the calling process's session
// WFQuerySessionInformationA class: the name of the session's client (a text).
inline constexpr int kSessionClientName = 4;
// WFVirtualChannelQuery class: the client driver's module record.
inline constexpr int kVirtualClientData = 0;

// The server handle is null (the current server). Each call answers TRUE on success, FALSE with
// the thread's last error otherwise (ERROR_FILE_NOT_FOUND: no client engine reachable;
// ERROR_ACCESS_DENIED: the engine's folder or peer is not this user's; ERROR_TIMEOUT: nothing
// within the time-out; ERROR_BROKEN_PIPE: the engine closed the channel; ERROR_INVALID_HANDLE: a
// handle that is not an open channel). Buffers the calls return are freed with WFFreeMemory.
//   WFVirtualChannelOpen: a channel to the client driver that opened a channel of that name,
//     or null.
//   WFVirtualChannelRead: the next channel packet (the whole packet, or FALSE with
//     ERROR_INSUFFICIENT_BUFFER when it is larger than the buffer; it is then dropped).
//   WFVirtualChannelWrite: one channel packet of at most 65535 bytes.
using WFVirtualChannelOpenFn = HANDLE(HANDLE hServer, DWORD dwSessionId, LPSTR pszChannelName);
using WFVirtualChannelQueryFn = BOOL(HANDLE hChannel, int iInfoClass, void** ppBuffer, DWORD* pdwBytes);
using WFQuerySessionInformationAFn = BOOL(HANDLE hServer, DWORD dwSessionId, int iInfoClass, LPSTR* ppBuffer,
                                          DWORD* pdwBytes);
using WFVirtualChannelCloseFn = BOOL(HANDLE hChannel);
using WFFreeMemoryFn = void(void* pMemory);
using WFVirtualChannelWriteFn = BOOL(HANDLE hChannel, char* pBuffer, ULONG ulLength, ULONG* pulWritten);
using WFVirtualChannelReadFn = BOOL(HANDLE hChannel, ULONG ulTimeoutMs, char* pBuffer, ULONG ulSize, ULONG* pulRead);

// ---- Client side: the engine's virtual-driver interface ----

// Answers of the virtual driver and of the engine's procedures.
inline constexpr int32_t kVdSuccess = 0;
inline constexpr int32_t kVdNoData = 21;            // the driver has nothing to write
inline constexpr int32_t kVdNoOutputBuffer = 30;    // no output buffer could be reserved
inline constexpr int32_t kVdBufferTooSmall = 1004;  // the record's buffer is too small
inline constexpr int32_t kVdBadArgument = 1011;     // a null or unusable argument

// Codes of the engine's call-in function, and the information classes they carry.
inline constexpr uint16_t kVdCallQueryInformation = 6;
inline constexpr uint16_t kVdCallSetInformation = 7;
inline constexpr uint32_t kVdInfoOpenChannel = 33;  // query: open a channel by name
inline constexpr uint32_t kVdInfoWriteHook = 10;    // set: register the driver's write hook
// The engine's own information to the driver, through the driver's set-information entry (a
// VdInformation record without data): the session that held the driver's channel has left, and
// the channel's next packets come from another one.
inline constexpr uint32_t kVdInfoChannelClosed = 41;

// The module record (the answer to the engine's information request), byte offsets.
inline constexpr size_t kModuleRecordSize = 50;
inline constexpr size_t kModuleRecordChannelMask = 36;
inline constexpr size_t kModuleRecordChunkSize = 48;  // 16 bits: the largest packet payload

struct VdDriverRecord;

// The engine's call-in function, as the engine hands it to the driver in its per-driver record.
using VdCallInFn = int32_t(VdDriverRecord* pDriver, uint16_t wCode, void* pRecord, uint16_t wLength);
// The driver's data-arrival entry: one channel packet (only the low 16 bits of the length count).
using VdDataArrivalFn = int32_t(VdDriverRecord* pDriver, uint16_t wChannel, const uint8_t* pData, uint32_t dwLength);
// The engine's output procedures, called with the engine's data handle.
using VdOutBufReserveFn = int32_t(void* pEngineData, uint16_t wSize);
using VdOutBufAppendFn = int32_t(void* pEngineData, const uint8_t* pData, uint16_t wSize);
using VdOutBufWriteFn = int32_t(void* pEngineData);
using VdAppendVdHeaderFn = int32_t(void* pEngineData, uint16_t wChannel, uint16_t wSize);

// The engine's per-driver record: passed first to every entry point.
struct VdDriverRecord {
  uint32_t dwChannelMask;  // the driver's channels (the open record's mask, kept by the engine)
  uint32_t dwReserved1;
  uint32_t dwLastError;    // the driver's last error
  uint32_t dwFlags;        // cleared by the driver's open
  VdCallInFn* pfnCallIn;   // the engine's call-in function
  void* pEngine;           // the engine's own
};

// The open entry's record: the driver sets its channel mask (1 << channel).
struct VdOpenRecord {
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  uint32_t dwChannelMask;
  uint32_t dwReserved3;
};

// The information entry's record: the buffer for the module record and its size (in: the
// buffer's size; out: the size the driver needs).
struct VdInfoRecord {
  void* pBuffer;
  uint16_t wSize;
};

// The last-error entry's answer.
struct VdLastError {
  uint32_t dwError;
  uint8_t bMore;
};

// The call-in function's record (code 6 and code 7): an information class and its data.
struct VdInformation {
  uint32_t dwInfoClass;
  void* pData;
  uint16_t wLength;  // the data's size
};

// Class 33: a channel opened by name; the engine answers its number.
struct VdOpenChannel {
  const char* pszName;
  uint16_t wChannel;
};

// Class 10: the driver's write hook; the engine fills the fields after the arrival entry.
struct VdWriteHook {
  uint16_t wChannel;
  VdDriverRecord* pDriver;
  VdDataArrivalFn* pfnDataArrival;
  void* pEngineData;
  VdOutBufReserveFn* pfnOutBufReserve;
  VdOutBufAppendFn* pfnOutBufAppend;
  VdOutBufWriteFn* pfnOutBufWrite;
  VdAppendVdHeaderFn* pfnAppendVdHeader;
  uint16_t wMaxWriteSize;  // the largest packet the engine writes, its 4-byte header included
};

// The entry points a virtual driver module exports, by these names. The length place receives
// the size of what the entry answers.
inline constexpr const char kVdOpen[] = "DriverOpen";
inline constexpr const char kVdClose[] = "DriverClose";
inline constexpr const char kVdInfo[] = "DriverInfo";
inline constexpr const char kVdPoll[] = "DriverPoll";
inline constexpr const char kVdQueryInformation[] = "DriverQueryInformation";
inline constexpr const char kVdSetInformation[] = "DriverSetInformation";
inline constexpr const char kVdGetLastError[] = "DriverGetLastError";
using VdOpenFn = int32_t(VdDriverRecord* pDriver, VdOpenRecord* pOpen, uint16_t* pwLength);
using VdCloseFn = int32_t(VdDriverRecord* pDriver, void* pClose, uint16_t* pwLength);
using VdInfoFn = int32_t(VdDriverRecord* pDriver, VdInfoRecord* pInfo, uint16_t* pwLength);
using VdPollFn = int32_t(VdDriverRecord* pDriver, void* pPoll, uint16_t* pwLength);
using VdQueryInformationFn = int32_t(VdDriverRecord* pDriver, void* pQuery, uint16_t* pwLength);
using VdSetInformationFn = int32_t(VdDriverRecord* pDriver, void* pSet, uint16_t* pwLength);
using VdGetLastErrorFn = int32_t(VdDriverRecord* pDriver, VdLastError* pOut);

}  // namespace citrix
