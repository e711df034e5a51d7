// The model's way into and out of the pipeline queues: every put and take goes through here, so
// each message is traced when the driver log is on and the scan thread stops once its consumer
// or the driver is gone.
#include <atomic>
#include <memory>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/object/MessageTrace.h"
#include "driver/object/PointerRecords.h"
#include "driver/object/RuvMsgPointer.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace {

// Trace lines are built in a buffer of this size, as the driver log's own formatting does.
constexpr size_t kTraceLine = 1024;

[[noreturn]] void ThrowLogged(int iLine, int32_t iCode) {
  LogPrintf("QueueHelpers(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

bool QueueLogOn() { return GetWriteLogMode() != 0; }

// " : " and the excerpt of a data message's bytes; nothing for other messages.
std::string DataExcerpt(const SDKMsgC* pMsg) {
  if (!pMsg || pMsg->GetType() != SDK_MSG_DATA) return {};
  const auto* pData = static_cast<const SDKMsgDataBaseC*>(pMsg);
  if (pData->IsReleased()) return " : ";
  return " : " + HexExcerpt(pData->GetPtr(), pData->GetSize());
}

// The record a record-pointer message carries, or null for any other message.
const void* PointerRecordOf(const SDKMsgC* pMsg) {
  if (!pMsg || pMsg->GetType() != SDK_MSG_TAG_LONG) return nullptr;
  const auto* pTag = static_cast<const SDKMsgTagLongC*>(pMsg);
  return pTag->GetTag() == TAG_RV_DRIVER_POINTERTAG ? pTag->GetPointer() : nullptr;
}

void WriteTraceLine(std::string line) {
  if (line.size() >= kTraceLine) line.resize(kTraceLine - 1);
  WriteLog(line.c_str());
}

}  // namespace

void SDKDriverC::PutBufferToQueue(SDKQueueC* pQueue, SDKMsgC* pMsg) {
  if (!pQueue || !pMsg) ThrowLogged(__LINE__, ZON_ERR_PARAM);
  const bool bExtra = pQueue == &QueueExtra();
  if (QueueLogOn()) {
    if (bExtra) {
      LogPrintf("m_qExtra.m_maxBytes: m_dwCount=%d, m_dwMaxCount=%d", static_cast<int32_t>(QueueExtra().GetBytesHeld()),
                static_cast<int32_t>(QueueExtra().GetMaxBytes()));
    }
    WriteTraceLine(std::string(QueueTraceName(pQueue)) + "PutBuffer(new " + DescribeMessage(pMsg) + ")" +
                   DataExcerpt(pMsg));
    DumpPointerRecord(PointerRecordOf(pMsg));
  }
  // The flags are written by the model's filter thread and the host thread while this one runs.
  const bool bFilterEnded = std::atomic_ref<uint8_t>(m_bFilterThreadEnded).load() != 0;
  if (pQueue == &QueueScan() && (bFilterEnded || (pM && std::atomic_ref<BYTE>(pM->m_bDriverTerminated).load()))) {
    WriteLog(bFilterEnded ? "Filter thread is terminated unexpectedly.  Abort scan thread."
                                  : "Driver is terminated.  Abort scan thread.");
    ThrowLogged(__LINE__, ZON_ERR_CANCEL);
  }
  pQueue->PutBuffer(pMsg);
  if (bExtra) WriteLog("PutBuffer done");
}

SDKMsgC* SDKDriverC::TraceGetBuffer(SDKQueueC* pQueue, int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  if (!pQueue) ThrowLogged(__LINE__, ZON_ERR_PARAM);
  SDKMsgC* pMsg = pQueue->GetBuffer(lTimeout, lpfnYield, lCategory);
  if (QueueLogOn()) {
    char szHead[160];
    std::snprintf(szHead, sizeof(szHead), "%sGetBuffer(%d, %08llx, %08x) return ", QueueTraceName(pQueue), lTimeout,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lpfnYield)),
                  static_cast<uint32_t>(lCategory));
    WriteTraceLine(szHead + DescribeMessage(pMsg) + DataExcerpt(pMsg));
    DumpPointerRecord(PointerRecordOf(pMsg));
  }
  return pMsg;
}

bool SDKDriverC::PutTagMessage(SDKMsgC* pMsg) {
  if (!pMsg) return false;
  const DWORD dwThread = GetCurrentThreadId();
  if (dwThread == m_dwScanThreadId.load()) {
    auto* pWrapper = new (std::nothrow) RuvMsgPointerC(pMsg);
    if (!pWrapper) ThrowLogged(__LINE__, ZON_ERR_NOMEM);
    try {
      PutBufferToQueue(&QueueScan(), pWrapper);
    } catch (...) {
      // Not queued: the message goes back to the caller, the wrapper alone is dropped.
      pWrapper->Detach();
      delete pWrapper;
      throw;
    }
    return true;
  }
  const DWORD dwFilterThread = std::atomic_ref<DWORD>(m_dwCustomFilterThreadId).load();
  if (dwFilterThread != 0 && dwThread == dwFilterThread) {
    PutBufferToQueue(&m_qExtInfo, pMsg);
    return true;
  }
  return false;
}

void SDKDriverC::ScanThreadStarted() { m_dwScanThreadId.store(GetCurrentThreadId()); }

void SDKDriverC::ScanThreadFinished() { m_dwScanThreadId.store(0); }
