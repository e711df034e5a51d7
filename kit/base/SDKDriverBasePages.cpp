// SDKDriverBaseC: the end of a batch, the kit's additional and post filter bodies and the pipeline's tag
// messages taken on the host thread.
#include <memory>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"

void SDKDriverBaseC::EndBatch() {
  if (ScanState.load() != ScanIdle || m_PageFlow.ScanThreadRunning()) m_PageFlow.ScanAheadClearInternal();
}

void SDKDriverBaseC::CustomFilterPages() {
  SDKPrint(SDK_TRACE_FILT_THRD, "CustomFilterPages called.\n");
  try {
    SDKPageFlowC::PassThroughFilter(m_PageFlow.GetCustomFilterInput(), m_PageFlow.GetCustomFilterOutput(),
                                    "Extra thread");
  } catch (int32_t) {
    SDKPrint(SDK_TRACE_FILT_THRD, "Returning from CustomFilterPages.\n");
    throw;
  }
  SDKPrint(SDK_TRACE_FILT_THRD, "Returning from CustomFilterPages.\n");
}

void SDKDriverBaseC::PostFilterPages() {
  SDKPrint(SDK_TRACE_FILT_THRD, "PostFilterPages called.\n");
  try {
    SDKPageFlowC::PassThroughFilter(m_PageFlow.GetPostFilterInput(), m_PageFlow.GetPostFilterOutput(), "Post thread");
  } catch (int32_t) {
    SDKPrint(SDK_TRACE_FILT_THRD, "Returning from PostFilterPages.\n");
    throw;
  }
  SDKPrint(SDK_TRACE_FILT_THRD, "Returning from PostFilterPages.\n");
}

// Each message is gone once the call returns, also when the chain's answer is thrown.
void SDKDriverBaseC::ApplyTagLongMessage(SDKMsgTagLongC* pMsg, bool bForward) {
  std::unique_ptr<SDKMsgTagLongC> msg(pMsg);
  SDKHostTagRequestsC(*this).ApplyTagLongMessage(msg->GetTag(), msg->GetValue(), bForward);
}

void SDKDriverBaseC::ApplyTagRatMessage(SDKMsgTagRatC* pMsg, bool bForward) {
  std::unique_ptr<SDKMsgTagRatC> msg(pMsg);
  SDKHostTagRequestsC(*this).ApplyTagRatMessage(msg->GetTag(), {msg->GetNumerator(), msg->GetDenominator()},
                                                bForward);
}

void SDKDriverBaseC::ApplyTagAsciiMessage(SDKMsgTagAsciiC* pMsg, bool bForward) {
  std::unique_ptr<SDKMsgTagAsciiC> msg(pMsg);
  SDKHostTagRequestsC(*this).ApplyTagAsciiMessage(msg->GetTag(), msg->GetText(), bForward);
}
