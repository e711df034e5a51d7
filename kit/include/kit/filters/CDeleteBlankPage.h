// A filter that drops blank pages: it holds every message of a page until the page's window
// done. A page marked blank (long tag 0x1725 = 1) is deleted but for its long tags 0x5A8
// (JobSepDetected) and 0x1725, which go on; the scan queue is told the window is finished, and
// with scan ahead off (long tag 0x50D, as forwarded) a ZON_ERR_NOPAGE error and a next page
// follow. The next page of a blank page is deleted. Any other page goes on whole. An error
// releases the held messages the same way before it is handled as usual.
#pragma once

#include "kit/filters/CFilter.h"

class SDKScanQueueC;

class CDeleteBlankPage : public CFilter {
 public:
  // pScanQueue: the batch's scan queue, told of every window this filter drops (may be null).
  explicit CDeleteBlankPage(SDKScanQueueC* pScanQueue) : m_pScanQueue(pScanQueue) {}
  ~CDeleteBlankPage() override;

  int32_t LongTagMessage(SDKMsgC* pMsg) override;
  int32_t RatTagMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t AsciiTagMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t BardataReadyMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t EndorserDataStartMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t EndorserDataReadyMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t DataMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t WindowStartMessage(SDKMsgC* pMsg) override { return Hold(pMsg); }
  int32_t WindowDoneMessage(SDKMsgC* pMsg) override;
  int32_t NextPageMessage(SDKMsgC* pMsg) override;
  int32_t ErrorMessage(SDKMsgC* pMsg) override;

 private:
  int32_t Hold(SDKMsgC* pMsg);
  // Sends the held messages on (a normal page) or keeps only the blank page's two tags.
  void Release();

  SDKScanQueueC* m_pScanQueue;
  SDKQueueC m_Held;
  bool m_bScanAhead = false;
  bool m_bBlank = false;
  bool m_bLastBlank = false;
};
