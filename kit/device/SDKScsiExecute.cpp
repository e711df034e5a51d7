// The ASPI transport's commands: execute requests, the hung-command prompt, status mapping and
// the command I/O operations.
#include <cstring>
#include <utility>

#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/SDKScsiC.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "SDKAspiRequest.h"
#include "SDKCommandIo.h"

namespace {

constexpr const char kHungText[] =
    "Retry means wait for command to abort, Cancel means exit loop.  Note that cancelling may "
    "cause unexpected results including crashing your computer";
constexpr DWORD kRetryWaitMs = 5000;
constexpr DWORD kAbandonedWaitMs = 5000;

}  // namespace

// The switch is read from the settings file at every failed read; a trace that writes neither
// category the dump could use has nothing to dump, and the file is not read.
bool SDKTraceFullDump() {
  if (!SDKTrace().IsOn(SDK_TRACE_SCSI_CMD | SDK_TRACE_SCSI_DATA)) return false;
  return SDKReadTraceSettings().bMaxLogging;
}

// Frees the requests the layer has let go of. At the end (unloading) the layer is asked to
// abort the others first; a request it still holds after that is never freed.
void SDKScsiC::ReapAbandoned(bool bFinal) {
  for (auto it = m_Abandoned.begin(); it != m_Abandoned.end();) {
    SDKAspiRequest& request = **it;
    // Only the final pass aborts and waits, up to five seconds for each request. The ordinary pass
    // from ExecuteCDB just looks at the status, so it never delays a command.
    if (request.Status() == aspi::SS_PENDING && bFinal && m_pfnSendASPI32Command) {
      SRB_Abort abort{};
      abort.SRB_Cmd = aspi::SC_ABORT_SRB;
      abort.SRB_HaId = request.srb.SRB_HaId;
      abort.SRB_ToAbort = &request.srb;
      m_pfnSendASPI32Command(&abort);
      WaitForSingleObject(request.hEvent, kAbandonedWaitMs);
    }
    // The status is read again because the abort may have ended the request during the wait.
    if (request.Status() != aspi::SS_PENDING) {
      it = m_Abandoned.erase(it);
    } else if (bFinal) {
      (void)it->release();  // still held by the layer: left to it for good
      it = m_Abandoned.erase(it);
    } else {
      ++it;
    }
  }
}

// Runs one command to its end: prepares the request block, sends it, waits, copies the data back
// and has CheckResult judge the status. Failures leave as thrown int32_t codes.
void SDKScsiC::ExecuteCDB(const BYTE* pCdb, int32_t iCdbLength, BYTE* pBuffer, uint32_t dwLength,
                          uint32_t dwDirection) {
  if (m_bSimulated) {
    // A simulated read delivers zeros and a simulated write is dropped; neither looks at the CDB.
    if ((dwDirection & SDK_DIR_IN) && pBuffer && dwLength) memset(pBuffer, 0, dwLength);
    return;
  }
  if (!pCdb) CheckResult(ZON_ERR_PARAM, nullptr);
  if (!pBuffer) dwLength = 0;
  if (dwLength > m_dwMaxTransfer) dwLength = m_dwMaxTransfer;
  // Zero asks for the length to be derived from the operation code, as Execute does. Codes of
  // groups 3 and 4 have no known length and need an explicit one.
  if (iCdbLength == 0) iCdbLength = SDKCdbLengthOfGroup(pCdb[0]);
  if (iCdbLength == 0) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "throwing ZON_ERR_PARAM.  Couldn't calculate CDB Length.  must specify");
    CheckResult(ZON_ERR_PARAM, nullptr);
  }
  // The CDB is copied into a fixed array in the request block below, so a longer one would overrun
  // it.
  if (iCdbLength < 0 || iCdbLength > static_cast<int32_t>(aspi::kCdbRoom)) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "throwing ZON_ERR_PARAM.  CDB Length %d does not fit the request",
             iCdbLength);
    CheckResult(ZON_ERR_PARAM, nullptr);
  }
  // The request can be missing after a cancelled command, when creating its replacement failed.
  if (!m_pRequest) {
    m_pRequest = SDKAspiRequest::Create();
    if (!m_pRequest) throw ZON_ERR_NOMEM;
  }
  ReapAbandoned(false);
  SDKAspiRequest& request = *m_pRequest;
  SRB_ExecSCSICmd& srb = request.srb;

  // Sent only when the value differs from the one last sent, which spares an extra call for each
  // command.
  if (m_pfnSendASPI32Command && m_dwTimeout != m_dwAppliedTimeout) {
    m_dwAppliedTimeout = m_dwTimeout;
    SDKPrint(SDK_TRACE_UNKNOWN, "About to set new timeout to %dms or %d seconds (why not half-seconds]\n",
             static_cast<int>(m_dwTimeout), static_cast<int>((m_dwTimeout + 999) / 1000));
    SRB_GetSetTimeouts timeouts{};
    timeouts.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
    timeouts.SRB_HaId = m_ucHostAdapter;
    timeouts.SRB_Flags = aspi::SRB_DIR_OUT;
    timeouts.SRB_Target = m_ucTarget;
    timeouts.SRB_Lun = m_ucLun;
    // Rounds up, so a nonzero timeout never becomes 0: 1 gives 1 and 5001 gives 6. The sum is made
    // in 64 bits because it could wrap in 32.
    timeouts.SRB_Timeout = static_cast<DWORD>((static_cast<uint64_t>(m_dwTimeout) + 999) / 1000);
    DWORD rc = m_pfnSendASPI32Command(&timeouts);
    SDKPrint(SDK_TRACE_UNKNOWN, "Timeout set; return code %d SRB_Status %d\n", static_cast<int>(rc),
             timeouts.SRB_Status);
  }

  // The request owns its data: the layer never sees the caller's buffer.
  try {
    request.data.assign(dwLength, 0);
  } catch (const std::bad_alloc&) {
    // Turned into an error code because IterateNext and Match catch only int32_t.
    throw ZON_ERR_NOMEM;
  }
  // Bytes the device does not send keep the caller's values.
  if (dwLength) memcpy(request.data.data(), pBuffer, dwLength);
  // The block is reused, so it is cleared each time; this also wipes the sense data of the
  // previous command.
  srb = SRB_ExecSCSICmd{};
  srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = m_ucHostAdapter;
  srb.SRB_Target = m_ucTarget;
  srb.SRB_Lun = m_ucLun;
  // Event notification makes the layer signal the event in SRB_PostProc when the command ends. The
  // residual count is requested only if Open found that the adapter reports it.
  srb.SRB_Flags = static_cast<BYTE>((dwDirection & (SDK_DIR_IN | SDK_DIR_OUT)) | aspi::SRB_EVENT_NOTIFY |
                                    (m_bResidualCount ? aspi::SRB_ENABLE_RESIDUAL_COUNT : 0));
  srb.SRB_BufLen = dwLength;
  srb.SRB_BufPointer = dwLength ? request.data.data() : nullptr;
  srb.SRB_SenseLen = static_cast<BYTE>(m_dwSenseLength < aspi::kSenseAreaLength ? m_dwSenseLength
                                                                               : aspi::kSenseAreaLength);
  srb.SRB_CDBLen = static_cast<BYTE>(iCdbLength);
  srb.SRB_PostProc = request.hEvent;
  memcpy(srb.CDBByte, pCdb, static_cast<size_t>(iCdbLength));
  // Must come before the send: a signal left from the previous command would end the wait early,
  // and a reset after sending could erase the new one.
  ResetEvent(request.hEvent);

  if (!m_pfnSendASPI32Command) {
    srb.SRB_Status = aspi::SS_NO_DEVICE;  // no layer: nothing answers at this address
  } else {
    m_pfnSendASPI32Command(&srb);
  }

  // A command may finish inside the send call, in which case there is nothing to wait for.
  if (request.Status() == aspi::SS_PENDING) {
    // Ten seconds are added so that the layer's own timeout can act first: 5000 ms waits 15000.
    if (WaitForSingleObject(request.hEvent, m_dwTimeout + 10000) != WAIT_OBJECT_0) {
      SDKPrint(SDK_TRACE_SCSI_CMD, "timed out command; SHOULD NEVER HAPPEN.  about to abort\n");
      SRB_Abort abort{};
      abort.SRB_Cmd = aspi::SC_ABORT_SRB;
      abort.SRB_HaId = m_ucHostAdapter;
      abort.SRB_ToAbort = &srb;
      m_pfnSendASPI32Command(&abort);
    }
    // The status is read anew on each round, so a command that ends after the abort or during a
    // retry leaves the loop and is handled like any other.
    while (request.Status() == aspi::SS_PENDING) {
      int answer;
      {
        SDKContextGuardC context(m_pDriver);
        SDKPrint(SDK_TRACE_SCSI_CMD, "Prompting user for abort/retry\n");
        answer = MessageBox(nullptr, SDKLocalise(kHungText).c_str(),
                            SDKLocalise("SCSI Command Hung").c_str(),
                            MB_RETRYCANCEL | MB_ICONEXCLAMATION);
      }
      if (answer == IDRETRY) {
        SDKPrint(SDK_TRACE_SCSI_CMD, "User answered try again.\n");
        WaitForSingleObject(request.hEvent, kRetryWaitMs);
        continue;
      }
      SDKPrint(SDK_TRACE_SCSI_CMD, "User answered cancel; this may not be safe.\n");
      // The layer still holds the request: it keeps it, with its block, event and data.
      SDKAspiRequest* pending = m_pRequest.get();
      // Only ownership moves; the request stays at the same address, so both the layer's pointer
      // and the local one remain valid. ReapAbandoned deals with it later.
      m_Abandoned.push_back(std::move(m_pRequest));
      m_pRequest = SDKAspiRequest::Create();
      // During a probe the code is 0, so the base check judges the record itself and a status
      // still pending gives ZON_ERR_ASPIPENDING. Otherwise CheckResult receives the timeout code.
      if (m_bProbing) {
        SDKScsiC::CheckResult(0, &pending->srb);
      } else {
        CheckResult(ZON_ERR_TIMEOUT, &pending->srb);
      }
      throw ZON_ERR_TIMEOUT;  // a check that returns does not make the command succeed
    }
  }

  // Copied before the status is checked, so data that did arrive reaches the caller even when the
  // check throws. IterateNext relies on this to recognise a device that answered with an error.
  if ((dwDirection & SDK_DIR_IN) && dwLength) memcpy(pBuffer, request.data.data(), dwLength);
  if (m_bResidualCount && (dwDirection & SDK_DIR_IN) && SDKIsReadCommand(pCdb) && srb.SRB_Status == aspi::SS_COMP &&
      srb.SRB_HaStat == 0 && srb.SRB_TargStat == aspi::STATUS_GOOD && srb.SRB_BufLen > 0 && srb.SRB_BufLen <= dwLength) {
    // A read that completed with fewer bytes than asked: the adapter left the count not moved.
    SDKPrint(SDK_TRACE_SCSI_CMD, "Read Data: %u of %u bytes received\n",
             static_cast<unsigned>(dwLength - srb.SRB_BufLen), static_cast<unsigned>(dwLength));
    // SRB_BufLen now holds the bytes not moved: 65536 asked with 512 left means 65024 received.
    // Together with the check condition status set below, this makes CheckResult report the short
    // read as an error instead of accepting it.
    SDKShortTransferSense(srb.SenseArea, sizeof srb.SenseArea, srb.SRB_BufLen);
    srb.SRB_TargStat = aspi::STATUS_CHKCOND;
  }
  SDKPrint(SDK_TRACE_SCSI_CMD, "Command done; status == 0x%x(srb), 0x%x(ha), 0x%x(targ)\n",
           srb.SRB_Status, srb.SRB_HaStat, srb.SRB_TargStat);
  if (srb.SRB_Status != aspi::SS_COMP) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "SCSI command did NOT complete successfully\n");
  }
  if (m_bProbing) {
    SDKScsiC::CheckResult(0, &srb);
  } else {
    CheckResult(0, &srb);
  }
}

void SDKScsiC::Execute(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength, uint32_t dwDirection) {
  if (dwLength > m_dwMaxTransfer) dwLength = m_dwMaxTransfer;
  ExecuteCDB(pCdb, 0, pBuffer, dwLength, dwDirection);
}

// A nonzero code is thrown before the record is looked at; a zero code without a record passes.
// Otherwise the layer's status is judged first, then the adapter's, then the target's, since a
// later one means little if an earlier one failed. Only a completed command with good target
// status returns.
void SDKScsiC::CheckResult(int32_t iCode, void* pStatusRecord) {
  if (iCode != 0) throw iCode;
  if (!pStatusRecord) return;
  const auto* srb = static_cast<const SRB_ExecSCSICmd*>(pStatusRecord);
  switch (srb->SRB_Status) {
    case aspi::SS_PENDING: throw ZON_ERR_ASPIPENDING;
    case aspi::SS_COMP: break;
    case aspi::SS_ABORTED: throw ZON_ERR_ASPIABORTED;
    case aspi::SS_INVALID_CMD: throw ZON_ERR_ASPIBADCMD;
    case aspi::SS_INVALID_HA: throw ZON_ERR_ASPIBADHA;
    case aspi::SS_NO_DEVICE: throw ZON_ERR_ASPINODEVICE;
    default: throw ZON_ERR_SCSIERROR;
  }
  if (srb->SRB_HaStat != 0) throw ZON_ERR_SCSIERROR;
  switch (srb->SRB_TargStat) {
    case aspi::STATUS_GOOD: return;
    case aspi::STATUS_BUSY: throw ZON_ERR_DEVICEBUSY;
    case aspi::STATUS_RESCONF: throw ZON_ERR_RESERVED;
    default: throw ZON_ERR_SCSIERROR;  // check condition among them
  }
}

// ---- Command I/O operations ----

using ScsiIo = SDKCommandIo<SDKScsiC>;

// The operations from here on hold no logic of their own: SDKCommandIo does the work on the
// transport passed to it.
void SDKScsiC::ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength) { ScsiIo::ExecuteRaw(*this, pCdb, iCdbLength); }
void SDKScsiC::ExecuteCommand(SDKCmdC* pCmd) { ScsiIo::ExecuteCommand(*this, pCmd); }
void SDKScsiC::ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength) {
  ScsiIo::ReadDataRaw(*this, pCdb, pBuffer, dwLength);
}
void SDKScsiC::ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
  ScsiIo::ReadData(*this, pCmd, pData, dwCount);
}
// Inquire and Read call this by its qualified name, so an override in a derived class does not
// take part in them.
void SDKScsiC::ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength) {
  ScsiIo::ReadDataBuffer(*this, pCmd, pBuffer, dwLength);
}
void SDKScsiC::ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize, uint32_t dwCount) {
  ScsiIo::ReadDataBuffer2(*this, pCmd, pPayload, dwPayloadSize, dwCount);
}
void SDKScsiC::WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength) {
  ScsiIo::WriteDataRaw(*this, pCdb, pBuffer, dwLength);
}
void SDKScsiC::WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwSize) {
  ScsiIo::WriteData(*this, pCmd, pData, dwSize);
}
void SDKScsiC::WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength) {
  ScsiIo::WriteDataBuffer(*this, pCmd, pBuffer, dwLength);
}

// Works from the sense bytes kept in the request block and is handed no transport to send with.
// The next ExecuteCDB that reaches the layer clears them, so read them before running another
// command. With no request, a zeroed area is used.
void SDKScsiC::RequestSense(SDKCmdC* pSense) {
  static const BYTE kNone[aspi::kSenseAreaLength] = {};
  const BYTE* kept = m_pRequest ? m_pRequest->srb.SenseArea : kNone;
  ScsiIo::RequestSense(pSense, kept, aspi::kSenseAreaLength);
}
