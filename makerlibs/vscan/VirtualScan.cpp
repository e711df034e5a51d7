// The virtual scanner. The driver hands it every scanner command; it passes each one to the
// scanner through the three call-backs the driver registered with SetDriverInformation and
// answers the command's result:
//   0      the command completed;
//   -4999  the command ended in a check condition: the driver had handed its sense data over
//          with SetSenseData during the call-back, and GetSenseData gives it back;
//   -4997  the transfer area cannot hold the command's data (see below);
//   other  the driver's own error code.
// Every result but 0 and -4999 also goes to the registered error notification.
//
// A command's data moves through a transfer area of at most the largest transfer the driver
// announced with SetDriverInformation, and never less than 64 KiB (an announced 0: no limit); a
// transfer the area cannot hold is not passed on. The area is the caller's own buffer: the
// call-back reads the bytes to write from it and the scanner's bytes land in it, so nothing is
// copied and the bytes the scanner did not send keep the caller's. (The call-back does not say
// how many bytes a good READ carried, so a staging block would have to take in and give back
// the caller's whole buffer to keep those bytes.)
//
// One scanner is served at a time: while a driver holds it reserved, another driver's
// information is refused. Releasing the scanner takes the holder's call-backs and notification
// out, so nothing reaches a driver after it has let go; a command with no driver informed
// answers -4523. The commands carry no sender: a driver sends them only while it holds the
// scanner.
// Sense data belongs to the thread that ran the command: a call-back runs on the thread of
// the command it serves, so GetSenseData answers the calling thread's last command even while
// other threads send commands of their own. Every export runs
// under one lock, which the call-backs may re-enter (SetSenseData from inside a command).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/interfaces/virtualscan.h"
#include "platform/modules.h"
#include "platform/types.h"

namespace {

using km::vscan::DriverInformation;
using km::vscan::ErrorNotifyProc;

constexpr int32_t kCheckCondition = km::vscan::kResultCheckCondition;
constexpr int32_t kNoMemory = km::vscan::kResultNoMemory;
constexpr DWORD kLeastTransferArea = 0x10000;
constexpr int32_t kUnknownError = -4523;
constexpr int32_t kSenseLength = 14;
constexpr int kAdditionalSenseLengthByte = 7;

struct Scanner {
  std::recursive_mutex lock;
  int32_t iCreated = 0;  // CreateVirtualScan calls not yet destroyed
  bool bInformed = false;
  DriverInformation info{};
  bool bReserved = false;
  bool bSimulation = false;
  ErrorNotifyProc pfnNotify = nullptr;
  void* pNotifyContext = nullptr;
  DWORD dwTransferArea = 0;  // the largest transfer passed on; 0: no limit

  // Whether the transfer area holds one command's data.
  bool Holds(DWORD dwLength) const { return dwTransferArea == 0 || dwLength <= dwTransferArea; }

  void Reset() {
    dwTransferArea = 0;
    bInformed = false;
    info = {};
    bReserved = false;
    bSimulation = false;
    pfnNotify = nullptr;
    pNotifyContext = nullptr;
  }
};

// The sense data of the calling thread's last command.
struct ThreadSense {
  BYTE abSense[kSenseLength] = {0, 0, 0, 0, 0, 0, 0, 6};
  bool bSet = false;  // the running command's sense data arrived

  void Clear() {
    std::memset(abSense, 0, sizeof(abSense));
    abSense[kAdditionalSenseLengthByte] = 6;
    bSet = false;
  }
};

ThreadSense& Sense() {
  thread_local ThreadSense sense;
  return sense;
}

Scanner& TheScanner() {
  static Scanner scanner;
  return scanner;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Runs one command through a call-back and turns its answer into the scanner's result.
template <class Call>
int32_t RunCommand(const BYTE* pCdb, Call&& call) {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  int32_t result = kUnknownError;
  if (pCdb && s.iCreated > 0 && s.bInformed) {
    Sense().Clear();
    result = call(s.info);
    if (result != 0 && Sense().bSet) result = kCheckCondition;
  }
  if (result != 0 && result != kCheckCondition && s.pfnNotify) s.pfnNotify(result, s.pNotifyContext);
  return result;
}

int32_t ExecWrite(const BYTE* pCdb, const BYTE* pData, DWORD dwLength) {
  return RunCommand(pCdb, [&](const DriverInformation& info) {
    if (!info.pfnWrite) return kUnknownError;
    if (pData && dwLength != 0 && !TheScanner().Holds(dwLength)) return kNoMemory;
    return info.pfnWrite(pCdb, pData, dwLength, info.pContext);
  });
}

int32_t ExecRead(const BYTE* pCdb, BYTE* pBuffer, DWORD dwLength) {
  return RunCommand(pCdb, [&](const DriverInformation& info) {
    if (!info.pfnRead) return kUnknownError;
    if (pBuffer && dwLength != 0 && !TheScanner().Holds(dwLength)) return kNoMemory;
    return info.pfnRead(pCdb, pBuffer, dwLength, info.pContext);
  });
}

int32_t ExecNone(const BYTE* pCdb, int32_t iCdbLength) {
  return RunCommand(pCdb, [&](const DriverInformation& info) {
    return info.pfnNone ? info.pfnNone(pCdb, iCdbLength, info.pContext) : kUnknownError;
  });
}

// The sense data of the command being run; at most 14 bytes are kept. Answers the bytes kept.
int32_t SetSenseData(const BYTE* pSense, int32_t iLength) {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (!pSense || iLength <= 0) return 0;
  int32_t count = iLength < kSenseLength ? iLength : kSenseLength;
  ThreadSense& sense = Sense();
  sense.Clear();
  std::memcpy(sense.abSense, pSense, static_cast<size_t>(count));
  sense.bSet = true;
  return count;
}

// The last command's sense data (a block without sense when it had none). Answers the bytes
// copied.
int32_t GetSenseData(BYTE* pBuffer, int32_t iLength) {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (!pBuffer || iLength <= 0) return 0;
  int32_t count = iLength < kSenseLength ? iLength : kSenseLength;
  std::memcpy(pBuffer, Sense().abSense, static_cast<size_t>(count));
  return count;
}

int32_t CreateVirtualScan() {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (s.iCreated++ == 0) s.Reset();
  return 1;
}

int32_t DestroyVirtualScan() {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (s.iCreated == 0) return 0;
  if (--s.iCreated == 0) s.Reset();
  return 1;
}

// The scanner keeps its own copy. Refused without the three call-backs, before
// CreateVirtualScan, and while another driver holds the scanner.
int32_t SetDriverInformation(const DriverInformation* pInfo) {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (!pInfo || !pInfo->pfnWrite || !pInfo->pfnRead || !pInfo->pfnNone || s.iCreated == 0) return 0;
  if (s.bReserved && s.info.pContext != pInfo->pContext) return 0;
  const DWORD dwLargest = pInfo->dwMaxTransferBytes;
  s.dwTransferArea = dwLargest == 0 ? 0 : std::max(dwLargest, kLeastTransferArea);
  s.info = *pInfo;
  s.bInformed = true;
  return 1;
}

void SetNotifyErrorInfo(ErrorNotifyProc pfnNotify, void* pContext) {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  s.pfnNotify = pfnNotify;
  s.pNotifyContext = pContext;
}

void SetSimulationMode(int32_t iFlag) {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  s.bSimulation = iFlag != 0;
}

int32_t IsSimulationMode() {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  return s.bSimulation ? 1 : 0;
}

// The holder lets go: its call-backs and notification go with the reservation.
int32_t ReleaseScanner() {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (!s.bReserved) return 0;
  s.Reset();
  return 1;
}

// The scanner belongs to the driver that gave its information last; reserving it again is
// granted.
int32_t ReserveScanner() {
  Scanner& s = TheScanner();
  Lock hold(s.lock);
  if (s.iCreated == 0 || !s.bInformed) return 0;
  s.bReserved = true;
  return 1;
}

}  // namespace

KM_MODULE_EXPORTS(nullptr, nullptr,
                  km::platform::Export("ExecWrite", &ExecWrite),
                  km::platform::Export("ExecRead", &ExecRead),
                  km::platform::Export("ExecNone", &ExecNone),
                  km::platform::Export("SetSenseData", &SetSenseData),
                  km::platform::Export("GetSenseData", &GetSenseData),
                  km::platform::Export("CreateVirtualScan", &CreateVirtualScan),
                  km::platform::Export("DestroyVirtualScan", &DestroyVirtualScan),
                  km::platform::Export("SetDriverInformation", &SetDriverInformation),
                  km::platform::Export("SetNotifyErrorInfo", &SetNotifyErrorInfo),
                  km::platform::Export("SetSimulationMode", &SetSimulationMode),
                  km::platform::Export("IsSimulationMode", &IsSimulationMode),
                  km::platform::Export("ReleaseScanner", &ReleaseScanner),
                  km::platform::Export("ReserveScanner", &ReserveScanner))
