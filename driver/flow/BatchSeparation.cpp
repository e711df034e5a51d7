// Batch separation: a job separator found at page start is recorded for the page, and carried
// out during the page's data for a TWAIN front end (JobSepDetected after the page, and for the
// ejecting modes a separator page of one blank line).
#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr uint16_t kTagJobSepDetected = 0x5A8;
constexpr uint32_t kSeparatorMessageBytes = 0x2000;

[[noreturn]] void ThrowBatchSep(int iLine, int32_t iCode) {
  LogPrintf("BatchSeparation(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

const char* JobSepModeName(int32_t lMode) {
  switch (lMode) {
    case 1: return "TAG_DETECTJOBSEP_NOSTOP_NOEJECT";
    case 2: return "TAG_DETECTJOBSEP_NOSTOP_EJECT";
    case 3: return "TAG_DETECTJOBSEP_STOP_NOEJECT";
    case 4: return "TAG_DETECTJOBSEP_STOP_EJECT";
    case 5: return "TAG_DETECTJOBSEP_NOSTOP_EJTSCAN";
    case 6: return "TAG_DETECTJOBSEP_STOP_EJTSCAN";
    default: return nullptr;
  }
}

}  // namespace

void SDKDriverC::HandleBatchSepByMode() {
  const int32_t lMode = m_lDetectJobSep;
  const char* pszName = JobSepModeName(lMode);
  if (!pszName) return;
  SDKPrint(SDK_TRACE_SCAN_THRD, "HandleBatchSep got %s\n", pszName);
  switch (lMode) {
    case 1:
      QueueJobSepDetected(true);
      break;
    case 2:
      QueueJobSepDetected(false);
      m_bBatchSepOnPage = true;
      break;
    case 3:
      QueueJobSepDetected(true);
      m_bSimulateNopage = true;
      break;
    case 4:
      QueueJobSepDetected(false);
      m_bBatchSepOnPage = true;
      m_bSimulateNopage = true;
      break;
    case 5:
      QueueJobSepDetected(false);
      throw ZON_ERR_BATCHSEP;
    case 6:
      QueueJobSepDetected(false);
      m_bSimulateNopage = true;
      m_bContinueScan = false;
      throw ZON_ERR_BATCHSEP;
    default:
      break;
  }
}

void SDKDriverC::HandleBatchSep() {
  pM->m_bBatchSepRequested = 1;
  if (IsTwainMode()) {
    LogPrintf("Set m_bTwainExecBatchSep to true");
    pM->m_bTwainExecBatchSep = 1;
  } else {
    pM->m_bBatchSepPending = 1;
  }
}

int32_t SDKDriverC::HandleBatchSepIssue(int32_t bIssue) {
  int32_t lDecision = bIssue;
  if (lDecision == 0) lDecision = CheckBatchPartition(nullptr) ? 1 : 0;
  if (lDecision == 0) return 0;
  pM->m_bScanAhead = SettingLong(TagMember::ScanAhead) == 1 ? 1 : 0;
  LogPrintf("HandleBatchSep No. %d", static_cast<int>(SettingLong(TagMember::DetectJobSep)));
  HandleBatchSep();
  LogPrintf("HandleBatchSep() Issue");
  return lDecision;
}

bool SDKDriverC::TwainExecBatchSep(bool bDataStarted) {
  LogPrintf("TwainExecBatchSep");
  bool bSeparatorPage = false;
  switch (m_lDetectJobSep) {
    case 1:
    case 3:
      if (bDataStarted) return false;
      break;
    case 2:
    case 4:
    case 5:
    case 6:
      bSeparatorPage = true;
      break;
    default:
      return false;
  }

  SetSettingLong(TagMember::JobSepDetected, 1);
  auto* pTag = new SDKMsgTagLongC(kTagJobSepDetected, 1);
  try {
    PutBufferToQueue(&m_PageFlow.NextPageQueue(), pTag);
  } catch (...) {
    delete pTag;
    throw;
  }
  if (!bSeparatorPage) return true;

  // One blank line of the window, one sample plane, in messages of at most 8192 bytes.
  int32_t lBytes = GetByteSyncOf(SettingResolution(TagMember::XResolution), 0, 0, 1);
  if (GetWriteLogMode() != 0) LogPrintf("HandleBatchSep puts %d bytes of SDKMsgDataC", static_cast<int>(lBytes));
  while (lBytes > 0) {
    auto* pMsg = new (std::nothrow) SDKMsgDataC<kSeparatorMessageBytes>();
    if (!pMsg) ThrowBatchSep(__LINE__, ZON_ERR_NOMEM);
    const uint32_t dwSize = std::min<uint32_t>(static_cast<uint32_t>(lBytes), kSeparatorMessageBytes);
    std::memset(pMsg->GetPtr(), 0, dwSize);
    pMsg->SetSize(dwSize);
    try {
      PutBufferToQueue(&QueueScan(), pMsg);
    } catch (...) {
      delete pMsg;
      throw;
    }
    lBytes -= static_cast<int32_t>(dwSize);
  }
  throw ZON_ERR_ENDZONE;
}
