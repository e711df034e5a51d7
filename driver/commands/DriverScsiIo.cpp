// The ten I/O operations: one SCSI I/O lock, the trace lines, the read statistics and the
// hand-over to the pass-through transport.
#include "driver/commands/DriverScsiIo.h"

#include <exception>

#include "classlib/DriverLog.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/SDKScsiC.h"
#include "kit/device/ScsiIoTypeSTI.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/version.h"

namespace {

// Wraps the transport's operations with argument checks, the process-wide lock, tracing and a
// connection test. Reads share RunRead, which also times them and holds back a failure until the
// data has been traced; commands and writes take a Guarded and let an exception unwind through it.
// Errors travel as thrown int32_t codes, and callers such as TestUnitReady turn them into results.
// Which connection is in use is asked of the transport on each call.
constexpr BYTE kRead10 = 0x28;

bool Tracing() { return GetWriteLogMode() != 0; }

// Callers pass their own __LINE__, so the log shows where the check failed and not this helper. As
// it does not return, the code after a null check can use the pointer.
[[noreturn]] void ThrowLogged(int line, int32_t code) {
  LogPrintf("DriverScsiIo(%d) : throw %d", line, static_cast<int>(code));
  throw code;
}

// The bytes of a raw command block the trace shows: its length by the operation code, but never
// more than the transport sends of it (a vendor command such as 0xFF is 10 bytes), so the trace
// reads nothing past the block.
uint32_t TracedCdbLength(const BYTE* pCdb) {
  const int32_t lSent = SDKCdbLengthOfGroup(pCdb[0]);
  const int32_t lByCode = GetCdbLength(pCdb);
  // A group length of zero or less gives no bound, and the length by code stands. Otherwise the
  // smaller wins: 10 sent and 12 by code trace 10.
  return static_cast<uint32_t>(lSent > 0 && lSent < lByCode ? lSent : lByCode);
}

}  // namespace

DriverScsiIoC::DriverScsiIoC(SDKSTIPassthroughC& transport, CommandStatisticsC* pStatistics)
    : m_Transport(transport),
      m_pStatistics(pStatistics ? pStatistics : &ProcessCommandStatistics()) {}

DriverScsiIoC::~DriverScsiIoC() = default;

CCritSec& ProcessScsiIoLock() {
  // One lock for all DriverScsiIoC objects, so commands from two of them cannot interleave between
  // threads.
  static CCritSec lock;
  return lock;
}

bool DriverScsiIoC::LockScsiIo() {
  ProcessScsiIoLock().Enter();
  return true;
}

bool DriverScsiIoC::UnlockScsiIo() {
  ProcessScsiIoLock().Leave();
  return true;
}

// The still-image device counts only while it is open: a closed one carries no command.
bool DriverScsiIoC::IsStiDevice() {
  const ScsiIoTypeSTI* pDevice = m_Transport.GetStiDevice();
  // An ASPI connection takes precedence, even with the still-image device open.
  // GetMaxTransferBytes and SetDeviceTimeout choose their path by this answer.
  return pDevice != nullptr && pDevice->IsOpen() && !m_Transport.IsUsingAspi();
}

// A command can be sent: a still-image device, an ASPI connection or the simulated one (which
// the transport answers itself).
bool DriverScsiIoC::HasConnection() {
  return m_Transport.GetStiDevice() != nullptr || m_Transport.IsUsingAspi() ||
         m_Transport.IsSimulated();
}

namespace {

// Runs one transfer under the lock: command trace before, data trace after (also after a
// failure), the lock released and the code thrown on afterwards.
class Guarded {
 public:
  explicit Guarded(DriverScsiIoC& io) : m_io(io) {
    SDKReadMemoC::NoteScopeRead();  // a setting read that asks the scanner: its answer holds for now
    m_io.LockScsiIo();
  }
  ~Guarded() { m_io.UnlockScsiIo(); }
  // A copy would release the lock a second time.
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

 private:
  DriverScsiIoC& m_io;
};

}  // namespace

// The caller supplies either pCmd or a raw pCdb with its length, and either pDataBlock or pData
// for the trace. The transfer is a callable that makes the one transport call, run here with the
// lock held. lRecordBytes is the size under which the statistics file the read.
template <class Transfer>
void DriverScsiIoC::RunRead(SDKCmdC* pCmd, const BYTE* pCdb, int32_t iCdbLength, const BYTE* pData,
                            uint32_t dwTraceLength, int32_t lRecordBytes,
                            const SDKCmdC* pDataBlock, Transfer&& transfer) {
  Guarded hold(*this);
  if (Tracing()) {
    if (pCmd) {
      TraceScsiBlock(pCmd, 0, 'R');
    } else {
      TraceScsiBuffer(pCdb, static_cast<uint32_t>(iCdbLength), 'R');
    }
  }
  int32_t saved = 0;
  try {
    const BYTE* cdb = pCmd ? pCmd->GetBuffer() : pCdb;
    // The mark is set after the command trace, so writing the trace is not timed. It is set for
    // operation code 0x28 and no other.
    if (cdb[0] == kRead10 && m_pStatistics->IsEnabled()) m_pStatistics->Start();
    if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
    transfer();
    if (m_pStatistics->IsEnabled()) m_pStatistics->Record(lRecordBytes);
  } catch (int32_t code) {
    // Kept so that the data trace below still runs; this includes the missing connection thrown
    // inside the try. An exception of another type skips the trace, but hold still releases the
    // lock.
    saved = code;
  }
  if (Tracing()) {
    if (pDataBlock) {
      TraceScsiBlock(pDataBlock, dwTraceLength, 'r');
    } else {
      TraceScsiBuffer(pData, dwTraceLength, 'r');
    }
  }
  // Zero stands for success here, so transports must throw nonzero codes.
  if (saved) throw saved;
}

void DriverScsiIoC::ExecuteCommand(SDKCmdC* pCmd) {
  // Null arguments are refused before the lock is taken and before anything is traced.
  if (!pCmd) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  Guarded hold(*this);
  // Traced ahead of the connection test, so a command refused for lack of a device still appears
  // in the log.
  if (Tracing()) TraceScsiBlock(pCmd, 0, 'N');
  if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
  m_Transport.ExecuteCommand(pCmd);
}

void DriverScsiIoC::ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength) {
  if (!pCdb) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  Guarded hold(*this);
  // A negative length would become a huge unsigned one in the trace. The transport still receives
  // the value as given.
  if (Tracing()) TraceScsiBuffer(pCdb, static_cast<uint32_t>(iCdbLength > 0 ? iCdbLength : 0), 'N');
  if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
  m_Transport.ExecuteRaw(pCdb, iCdbLength);
}

void DriverScsiIoC::ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
  if (!pCmd || !pData) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  // A count of 0 is filed under the block's own size, 8 for the diagnostic data, while the
  // transport and the trace get the 0 itself.
  uint32_t bytes = dwCount ? dwCount : static_cast<uint32_t>(pData->GetSize());
  RunRead(pCmd, nullptr, 0, nullptr, dwCount, static_cast<int32_t>(bytes), pData,
          [&] { m_Transport.ReadData(pCmd, pData, dwCount); });
}

void DriverScsiIoC::ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength) {
  if (!pCmd || !pBuffer) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  RunRead(pCmd, nullptr, 0, pBuffer, dwLength, static_cast<int32_t>(dwLength), nullptr,
          [&] { m_Transport.ReadDataBuffer(pCmd, pBuffer, dwLength); });
}

void DriverScsiIoC::ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize,
                                    uint32_t dwCount) {
  if (!pCmd || !pPayload) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  uint32_t bytes = dwCount ? dwCount : dwPayloadSize;
  // The trace must stay inside the payload: a count of 70000 with a payload of 65536 traces 65536
  // bytes, though the statistics use 70000. A count of 0 means the payload size for both.
  uint32_t traced = bytes <= dwPayloadSize ? bytes : dwPayloadSize;
  RunRead(pCmd, nullptr, 0, pPayload, traced, static_cast<int32_t>(bytes), nullptr,
          [&] { m_Transport.ReadDataBuffer2(pCmd, pPayload, dwPayloadSize, dwCount); });
}

void DriverScsiIoC::ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength) {
  if (!pCdb || !pBuffer) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  // A raw block carries no length, so it is worked out from the operation code. The lambda may
  // capture by reference because RunRead calls it before returning.
  RunRead(nullptr, pCdb, static_cast<int32_t>(TracedCdbLength(pCdb)), pBuffer, dwLength,
          static_cast<int32_t>(dwLength), nullptr, [&] { m_Transport.ReadDataRaw(pCdb, pBuffer, dwLength); });
}

void DriverScsiIoC::WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
  if (!pCmd || !pData) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  Guarded hold(*this);
  if (Tracing()) {
    TraceScsiBlock(pCmd, 0, 'W');
    // Outgoing data is known beforehand, so both traces come before the transfer; a read can trace
    // its data only afterwards.
    TraceScsiBlock(pData, 0, 'w');
  }
  if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
  m_Transport.WriteData(pCmd, pData, dwCount);
}

void DriverScsiIoC::WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength) {
  if (!pCmd || !pBuffer) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  Guarded hold(*this);
  if (Tracing()) {
    TraceScsiBlock(pCmd, 0, 'W');
    TraceScsiBuffer(pBuffer, dwLength, 'w');
  }
  if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
  m_Transport.WriteDataBuffer(pCmd, pBuffer, dwLength);
}

void DriverScsiIoC::WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength) {
  if (!pCdb || !pBuffer) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  Guarded hold(*this);
  if (Tracing()) {
    // The length is derived as for raw reads, and again concerns the trace alone: the transport is
    // given just the block.
    TraceScsiBuffer(pCdb, TracedCdbLength(pCdb), 'W');
    TraceScsiBuffer(pBuffer, dwLength, 'w');
  }
  if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
  m_Transport.WriteDataRaw(pCdb, pBuffer, dwLength);
}

int32_t DriverScsiIoC::RequestSense(SDKCmdC* pSense) {
  if (!pSense) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
  // Logged as fixed text, because pSense is the block that receives the answer and no command
  // block exists here. The 0E asks for 14 bytes.
  WriteLog("SCSI: R: RequestSense: 03 00 00 00 0E 00");
  if (!HasConnection()) ThrowLogged(__LINE__, ZON_ERR_NODEVICE);
  m_Transport.RequestSense(pSense);
  if (Tracing()) TraceScsiBlock(pSense, 0, 'r');
  return 0;
}

int32_t DriverScsiIoC::SetDeviceTimeout(int32_t iMilliseconds) {
  if (IsStiDevice()) {
    int32_t value = iMilliseconds;
    // The device gets the timeout by an escape call, and the transport is then given the same
    // value.
    m_Transport.GetStiDevice()->Escape(&value, sizeof(value), sti::kEscapeSetTimeout, nullptr, 0);
    // Naming the class calls its own SetTimeout, even if the object's type overrides it.
    return m_Transport.SDKSTIPassthroughC::SetTimeout(iMilliseconds);
  }
  OSVERSIONINFO version{};
  // GetVersionEx needs the structure size filled in first and fails without it.
  version.dwOSVersionInfoSize = sizeof(version);
  bool nt = GetVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // Outside the NT family the timeout is doubled, 30000 to 60000. A failed version query counts as
  // not NT and doubles it as well.
  return m_Transport.SDKSTIPassthroughC::SetTimeout(nt ? iMilliseconds : 2 * iMilliseconds);
}
