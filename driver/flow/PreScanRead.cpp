// The page read of the detection passes: a page into the page buffers (mode 5) or into a given
// buffer (mode 11), block by block, from a held page or from the scanner.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

namespace {

// A buffer holds a page once its read completed (the buffer's active mark), not while it fills.
bool HoldsPrescanPage(const std::unique_ptr<PageBuffer>& p) { return p && p->m_bActive && p->GetSize() != 0; }

[[noreturn]] void ThrowPreScan(int32_t lCode) {
  LogPrintf("throw %d", static_cast<int>(lCode));
  throw lCode;
}

}  // namespace

void SDKDriverC::PreScanGetImage(int32_t lMode, PageBuffer* pBuffer, const km::driver::ReceiveValues* pValues) {
  DriverPrivateData& d = *pM;
  // A page already read is served again as it is.
  if (lMode == km::driver::kPreScanIntoPageBuffers &&
      (HoldsPrescanPage(d.m_pPageFrontImageBuffer) || HoldsPrescanPage(d.m_pPageBackImageBuffer)))
    throw ZON_ERR_ENDZONE;
  // The rest comes from the scanner, which sends nothing while it does not scan: the read would
  // wait for ever.
  if (!d.m_ScannerState.bScan) {
    WriteLog("PreScanGetImage : the scanner is not scanning");
    ThrowPreScan(ZON_ERR_NOPAGE);
  }
  d.m_FrontReadState.bStarted = 0;
  d.m_BackReadState.bStarted = 0;
  const int32_t lReadMode = lMode == km::driver::kPreScanIntoPageBuffers ? lMode : km::driver::kPreScanIntoBuffer;
  int32_t status = 0;
  while (status == 0) {
    SDKMsgDataBaseC* pMsg = nullptr;
    status = PreScanReadBlock(&pMsg, lReadMode, pBuffer, pValues);
    if (pMsg) {
      LogPrintf("delete pTemp 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(pMsg)));
      delete pMsg;
    }
  }
  if (status == ZON_ERR_ENDZONE) {
    ImageRotDeskewProccess(0);
    PageBuffer* pDone = pBuffer;
    if (lReadMode == km::driver::kPreScanIntoPageBuffers) {
      pDone = HoldsPrescanPage(d.m_pPageFrontImageBuffer)  ? d.m_pPageFrontImageBuffer.get()
              : HoldsPrescanPage(d.m_pPageBackImageBuffer) ? d.m_pPageBackImageBuffer.get()
                                                          : nullptr;
      if (!pDone) ThrowPreScan(ZON_ERR_SOFTWARE);
    }
    if (pDone) pDone->bJpeg = d.m_CommandData.SentWindow.lCompressionType == kCompressionJpeg ? 1 : 0;
  }
  throw status;
}

int32_t SDKDriverC::PreScanReadBlock(SDKMsgDataBaseC** ppMsg, int32_t lMode, PageBuffer* pBuffer,
                                    const km::driver::ReceiveValues* /*pValues*/) {
  DriverPrivateData& d = *pM;
  const bool jpeg = d.m_CommandData.SentWindow.lCompressionType == kCompressionJpeg;
  *ppMsg = nullptr;

  // A page held in a page buffer is served from there.
  if (lMode == km::driver::kPreScanIntoPageBuffers) {
    PageBuffer* pHeld = HoldsPrescanPage(d.m_pPageFrontImageBuffer)  ? d.m_pPageFrontImageBuffer.get()
                        : HoldsPrescanPage(d.m_pPageBackImageBuffer) ? d.m_pPageBackImageBuffer.get()
                                                                    : nullptr;
    if (pHeld) {
      if (jpeg) pHeld->bJpeg = 1;
      if (pHeld->bEndOfData) {
        pHeld->bEndOfData = 0;
        return ZON_ERR_ENDZONE;
      }
      ReadStoredBlock(pHeld, ppMsg);
      return 0;
    }
  }

  // From the scanner: the side's transfers are planned once per page.
  const bool front = d.m_bFrontSide != 0;
  ReadTransferState& state = front ? d.m_FrontReadState : d.m_BackReadState;
  if (!state.bStarted) {
    TakeWindowRaster(state, front);
    PlanReadTransfers(&state);
  }
  int32_t lCode = 0;
  std::unique_ptr<SDKMsgDataBaseC> msg(NewReadMessage(&lCode));
  if (!msg) ThrowPreScan(ZON_ERR_NOMEM);
  const LONG lSize = state.IsLastTransfer() ? state.lLastBytes : state.lTransferBytes;
  const uint32_t dwSize = AlignReadLength(static_cast<uint32_t>(lSize > 0 ? lSize : 0));
  int32_t status = 0;
  ReadRound(msg.get(), dwSize, &status, state.lLineBytes);
  state.Advance(static_cast<LONG>(msg->GetSize()));
  if (status != 0 && status != ZON_ERR_SHORTREAD) {
    LogPrintf("throw %d", static_cast<int>(status));
    throw status;
  }
  const bool end = status == ZON_ERR_SHORTREAD;
  PageBuffer* pTarget = lMode == km::driver::kPreScanIntoBuffer ? pBuffer : d.m_pPageFrontImageBuffer.get();
  if (!pTarget) ThrowPreScan(ZON_ERR_SOFTWARE);
  if (end) {
    // Uncompressed data ends with whole lines: the page's, which the earlier blocks of the page
    // need not have ended on.
    if (!jpeg && state.lLineBytes > 0) {
      const uint64_t total = static_cast<uint64_t>(pTarget->GetSize()) + msg->GetSize();
      const uint32_t partial = static_cast<uint32_t>(total % static_cast<uint64_t>(state.lLineBytes));
      msg->SetSize(partial <= msg->GetSize() ? msg->GetSize() - partial : 0);
    }
    state.Reset();
    state.bStarted = 0;
  }
  try {
    if (msg->GetSize() != 0) pTarget->Write(msg->GetPtr(), msg->GetSize());
  } catch (int32_t code) {
    if (lMode == km::driver::kPreScanIntoBuffer) {
      LogPrintf("lpMultiScanImageData->Write throw %d (LastError = %d)", static_cast<int>(code), 0);
    } else {
      LogPrintf("pTemp->GetPtr()=0x%08x, pTemp->GetSize()=%d",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(msg->GetPtr())), static_cast<int>(msg->GetSize()));
      LogPrintf("m_pPageFrontImageBuffer->Write throw %d (LastError = %d)", static_cast<int>(code), 0);
    }
    ThrowPreScan(code);
  }
  if (end) {
    // The page is complete: rewound, marked with its form.
    if (lMode != km::driver::kPreScanIntoBuffer && d.m_pPageBackImageBuffer)
      d.m_pPageBackImageBuffer->SetPointer(0, nullptr, 0);
    pTarget->SetPointer(0, nullptr, 0);
    if (pTarget->GetSize() == 0)
      WriteLog(lMode == km::driver::kPreScanIntoBuffer ? "assertion failed: lpMultiScanImageData->GetSize() > 0"
                                                      : "assertion failed: pM->m_pPageFrontImageBuffer->GetSize() > 0");
    pTarget->bJpeg = jpeg ? 1 : 0;
    pTarget->lLineBytes = state.lLineBytes;
    pTarget->m_bActive = true;
  }
  *ppMsg = msg.release();
  return end ? ZON_ERR_ENDZONE : 0;
}
