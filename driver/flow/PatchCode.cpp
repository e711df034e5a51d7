// The patch-code batch partition: the first read call of every page asks whether the sheet is a
// batch separator, and a separator sheet is wound up here and ended by a thrown code.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"

namespace {

// The DetectJobSep value of a separator that is ejected without a stop.
constexpr int32_t kPatchJobSepNoStopEject = 2;
// The end-of-sheet mark of the next-page queue.
constexpr uint16_t kPatchNextPageMark = 0x884;

}  // namespace

void SDKDriverC::PatchCodeBatchPartitionProc() {
  DriverPrivateData& data = *pM;
  if (!data.m_bBatchSepRequested) {
    data.m_bReSamplingNotErase = 0;
    return;
  }
  data.m_bReSamplingNotErase = 1;
  const bool bTwain = IsTwainMode();
  const int32_t lFrontCount = SettingLong(TagMember::WindowCountFront);
  if (bTwain) {
    const int32_t lWindow = SettingLong(TagMember::Window);
    if (data.m_bScanAheadActive) {
      if (m_bDuplex && lWindow == lFrontCount) {
        m_bFront = false;
        SetSettingLong(TagMember::Window, -SettingLong(TagMember::WindowCountBack));
      }
    } else if (lWindow == lFrontCount) {
      m_bContinueScan = false;  // the page loop ends after this sheet
    }
  }
  PutProcessThisPage(false);

  WriteLog("PatchCodeBatchPartitionProc: put TAG_JOBSEPDETECTED");
  PutTagLongToScanQueue(TAG_JOBSEPDETECTED, 1);
  if (m_iCurrentWindow == lFrontCount) {
    auto mark = std::make_unique<SDKMsgTagLongC>(kPatchNextPageMark, 1);
    PutBufferToQueue(&m_PageFlow.NextPageQueue(), mark.get());
    mark.release();
  }
  BatchSeparationByCaseColorMode(0);

  WriteLog("PatchCodeBatchPartitionProc: put TAG_DETECTJOBSEP");
  SetSettingAllWindows(TagMember::DetectJobSep, kPatchJobSepNoStopEject);
  PutTagLongToScanQueue(TAG_DETECTJOBSEP, kPatchJobSepNoStopEject);

  if (m_iCurrentWindow == 0 || m_iCurrentWindow == lFrontCount) {
    data.m_BatchSepRequest.Clear();
    data.m_bBatchSepPending = 0;
  }
  WriteLog("PatchCodeBatchPartitionProc: call HandleBatchSep");
  HandleBatchSepByMode();

  if (!bTwain) {
    WriteLog("PatchCodeBatchPartitionProc: throw ZON_ERR_BATCHSEP");
    LogPrintf("ScanReadData(1241) : throw %d", static_cast<int>(ZON_ERR_BATCHSEP));
    throw ZON_ERR_BATCHSEP;
  }
  WriteLog("PatchCodeBatchPartitionProc: throw ZON_ERR_ENDZONE");
  LogPrintf("ScanReadData(1245) : throw %d", static_cast<int>(ZON_ERR_ENDZONE));
  throw ZON_ERR_ENDZONE;
}
