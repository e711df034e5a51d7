// Reading a sheet side on the scan thread: the first read call of a page (the side's read state
// and the patch-code partition), the later calls that put one block each into the scan queue,
// replayed from a kept page or read from the scanner, and the end-of-page bookkeeping.
#include <algorithm>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterMessages.h"
#include "driver/flow/ScanStep.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr uint32_t kReadReplayBlockBytes = 0x100000;
constexpr uint32_t kReadScannerMessageBytes = 0x100000;
constexpr LONG kReadDataRaw = 0;
constexpr LONG kReadDataJpeg = 128;
// The end of the page as a read round reports it.
constexpr int32_t kReadEndOfPage = -4700;
// TAG_IMAGESKIP: the queue stage that holds back errors drops (1) or lets through (0) the page.
constexpr uint16_t kReadTagImageSkip = 0x783D;

[[noreturn]] void ThrowReadLogged(int iLine, int32_t lCode) {
  LogPrintf("ScanReadData(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

using ReplayMsg = SDKMsgDataC<kReadReplayBlockBytes>;

}  // namespace

// ---- The read steps ----

void SDKDriverC::ScanReadData(SDKMsgDataBaseC** /*ppMsg*/, uint32_t /*dwFlags*/) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepReadData);
  DriverPrivateData& data = *pM;
  try {
    for (PageBuffer* pBuffer : {data.m_pPageFrontImageBuffer.get(), data.m_pPageBackImageBuffer.get()}) {
      if (!pBuffer || !pBuffer->m_bActive) continue;
      if (pBuffer->bImageFilterDone) DumpFilterImage("ReplayPage", pBuffer->pPage);
      break;
    }
    data.m_ManualFeedPanelWait.Reset(false);
    if (!data.m_bScanPreconditions) {
      data.m_bTransferPlanSet = 0;
    } else if (data.m_bDuplex) {
      ReadTransferState& to = data.m_bFrontSide ? data.m_FrontReadState : data.m_BackReadState;
      const ReadTransferState& from = data.m_bFrontSide ? data.m_BackReadState : data.m_FrontReadState;
      to.lRemaining = from.lRemaining;
      to.lTransferCount = from.lTransferCount;
      to.lTransferBytes = from.lTransferBytes;
      to.lLastBytes = from.lLastBytes;
    }
    // The side's transfers count down the page its window has the scanner send. Where the reads
    // take their sizes from the plan, the page is planned for that window whatever plan the side
    // holds: one kept from an earlier page or taken from the other side may have been made for a
    // detection pass's window, and its sizes would cut the page's blocks off their lines.
    ReadTransferState& state = data.m_bFrontSide ? data.m_FrontReadState : data.m_BackReadState;
    TakeWindowRaster(state, data.m_bFrontSide != 0);
    if (LargeTransfersAvailable()) PlanReadTransfers(&state);
    PatchCodeBatchPartitionProc();
  } catch (int32_t code) {
    LogPrintf("ScanReadData(54) : throw %d", static_cast<int>(code));
    throw;
  }
}

void SDKDriverC::ScanReadDataNext(SDKMsgDataBaseC** ppMsg, uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  try {
    _ScanReadData(ppMsg, dwFlags);
  } catch (int32_t code) {
    if (code == ZON_ERR_ENDZONE && IsTwainMode() && !data.m_bTwainBatchSepDone) {
      m_SupportRecord.SetValue(data.m_bTwainExecBatchSep);
      SuSaveBuffer();
      data.m_bTwainBatchSepDone = 1;
      if (data.m_bTwainExecBatchSep) {
        TwainExecBatchSep(false);
        data.m_bTwainExecBatchSep = 0;
      }
    }
    if (code != ZON_ERR_ENDZONE && code != ZON_ERR_BATCHSEP) data.m_lLastStepError.store(code);
    throw;
  }
}

void SDKDriverC::_ScanReadData(SDKMsgDataBaseC** /*ppMsg*/, uint32_t dwFlags) {
  DriverPrivateData& data = *pM;
  WriteLog("ScanReadData START");
  TraceImageGeometry("ScanReadData START");
  data.m_lScanFlags = static_cast<LONG>(dwFlags);

  if (IsTwainMode() && !data.m_bTwainBatchSepDone && data.m_bTwainExecBatchSep) {
    try {
      TwainExecBatchSep(true);
    } catch (int32_t) {
      m_SupportRecord.SetValue(data.m_bTwainExecBatchSep);
      SuSaveBuffer();
      data.m_bTwainBatchSepDone = 1;
      data.m_bTwainExecBatchSep = 0;
      throw;
    }
  }
  MeasureAheadonpagescanByScanReadData();

  if (SettingLong(TagMember::DetectPageType) != 0 && data.m_pcAutoColor) {
    if (CheckDetectPageType()) {
      WriteLog("ScanReadData ImageSkip ID Send");
      PutTagLongToScanQueue(kReadTagImageSkip, 1);
      WriteLog("ScanReadData ImageSkip ID Send END");
      data.m_bAutoColorImageSkipped = 1;
      PageProcessingDone(0);
      WriteLog("ScanReadData ImageSkip Proc END");
      throw ZON_ERR_ENDZONE;
    }
    if (!data.m_pcAutoColor->IsImageSent()) {
      PutTagLongToScanQueue(kReadTagImageSkip, 0);
      data.m_pcAutoColor->MarkImageSent();
    }
  }

  // Replay of a kept page.
  PageBuffer* pFront = data.m_pPageFrontImageBuffer.get();
  PageBuffer* pBack = data.m_pPageBackImageBuffer.get();
  const bool bFrontKept = pFront && pFront->m_bActive;
  PageBuffer* pKept = bFrontKept ? pFront : (pBack && pBack->m_bActive ? pBack : nullptr);
  if (pKept) {
    if (pKept->bImageFilterDone) {
      CImageInfo* pPage = pKept->pPage;
      if (!pPage) ThrowReadLogged(__LINE__, ZON_ERR_SOFTWARE);
      const BYTE* pPixels = pPage->Buffer();
      DWORD dwSize = pPage->BufferSize();
      // A JPEG stream kept in the image buffer is as long as the stored page (never past the
      // image's own buffer).
      if (data.m_lDataCompression == kReadDataJpeg && dwSize >= 2 && pPixels[0] == 0xFF && pPixels[1] == 0xFF)
        dwSize = std::min<DWORD>(pKept->GetSize(), dwSize);
      pKept->Attach(pPage->Buffer(), dwSize);
      pKept->lLineBytes = pPage->BytesPerLine();
      pKept->bImageFilterDone = 0;
    }
    SDKMsgDataBaseC* pMsg = nullptr;
    ReadStoredBlock(pKept, &pMsg);
    if (pMsg) {
      std::unique_ptr<SDKMsgDataBaseC> owned(pMsg);
      WriteBinaryImageIfEnabled(pMsg->GetPtr(), pMsg->GetSize(), pKept->bEndOfData != 0,
                                !pKept->bEndOfData && data.m_lDataCompression == kReadDataJpeg);
      PutBufferToQueue(&QueueScan(), pMsg);
      owned.release();
    }
    if (pKept->bEndOfData) EndStoredPage(pKept == pFront, pKept == pBack, pKept);
    WriteLog("ScanReadData END");
    return;
  }

  // A read from the scanner.
  ReadTransferState& state = data.m_bFrontSide ? data.m_FrontReadState : data.m_BackReadState;
  if (!data.m_bTransferPlanSet && !state.bStarted) {
    PlanReadTransfers(&state);
    state.bStarted = 1;
  }
  int32_t lCode = 0;
  std::unique_ptr<SDKMsgDataBaseC> msg(NewReadMessage(&lCode));
  if (!msg) ThrowReadLogged(286, ZON_ERR_NOMEM);
  if (!data.m_bTransferPlanSet) {
    CalcReadTransfer(msg->GetCapacity());
    data.m_bTransferPlanSet = 1;
  }
  // Through a pass-through that takes large transfers the last transfer asks for the rest the
  // plan left for it.
  const LONG lTransfer = state.IsLastTransfer() && ReadsPlannedTransfers(state) ? state.lLastBytes
                                                                                : data.m_TransferCalc.lTransferBytes;
  const uint32_t dwSize = AlignReadLength(static_cast<uint32_t>(std::max<LONG>(0, lTransfer)));
  msg->SetSize(std::min(dwSize, msg->GetCapacity()));
  int32_t lCondition = 0;
  const bool bEnded = ReadRound(msg.get(), msg->GetSize(), &lCondition, data.m_TransferCalc.lLineAlignment);
  state.Advance(static_cast<LONG>(msg->GetSize()));

  if (bEnded) {
    state.bStarted = 0;
    if (lCondition != kReadEndOfPage) {
      LogPrintf("ScanReadData(312) : delete pTemp 0x%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg.get())));
      msg.reset();
      ThrowReadLogged(313, lCondition);
    }
    state.lRemaining = state.lTransferCount;
    state.lDoneBytes = 0;
    const LONG lAlign = data.m_TransferCalc.lLineAlignment;
    if (data.m_lDataCompression == kReadDataRaw && lAlign > 0)
      msg->SetSize(msg->GetSize() / static_cast<uint32_t>(lAlign) * static_cast<uint32_t>(lAlign));
    SDKMsgDataBaseC* pRouted = msg.get();
    if (data.m_bDuplex) RouteDuplexBlock(&pRouted, true, false, true, 0);
    WriteBinaryImageIfEnabled(msg->GetPtr(), msg->GetSize(), true, data.m_lDataCompression == kReadDataJpeg);
    PutBufferToQueue(&QueueScan(), msg.get());
    msg.release();
    if (data.m_bDuplex && pFront && pBack) {
      pFront->Reset();
      pFront->SetPointer(0, nullptr, 0);
      pBack->SetPointer(0, nullptr, 0);
      if (SettingLong(TagMember::TagReadPage) == 1) {
        ClearPageBuffers(0, 1);
      } else if (GetModelKind() != 4) {
        pBack->m_bActive = true;
        pBack->lLineBytes = GetByteSync(0, false, false, 0, 0);
      }
      ClearPageBuffers(1, 0);
    }
    PageProcessingDone(0);
    WriteLog("ScanReadData ZON_ERR_ENDZONE");
    throw ZON_ERR_ENDZONE;
  }
  SDKMsgDataBaseC* pRouted = msg.get();
  if (data.m_bDuplex) RouteDuplexBlock(&pRouted, false, false, true, 0);
  WriteBinaryImageIfEnabled(msg->GetPtr(), msg->GetSize(), false, data.m_lDataCompression == kReadDataJpeg);
  PutBufferToQueue(&QueueScan(), msg.get());
  msg.release();
  WriteLog("ScanReadData END");
}

void SDKDriverC::PutTagLongToScanQueue(uint16_t wTag, int32_t lValue) {
  auto msg = std::make_unique<SDKMsgTagLongC>(wTag, lValue);
  PutBufferToQueue(&QueueScan(), msg.get());
  msg.release();
}

bool SDKDriverC::LargeTransfersAvailable() { return IsStiDevice() && Transport().SupportsLargeTransfers(); }

bool SDKDriverC::ReadsPlannedTransfers(const ReadTransferState& state) {
  // A plan without sizes (a side of no lines) would size a message that holds nothing.
  return state.lTransferBytes > 0 && state.lLastBytes > 0 && LargeTransfersAvailable();
}

void SDKDriverC::TakeWindowRaster(ReadTransferState& state, bool bFront) {
  // The scanner sends the lines unpadded, not at the raster's even line size.
  const SideRasterRecord& raster = pM->m_CommandData.aSideRaster[bFront ? 0 : 1];
  state.lLineBytes = static_cast<LONG>(std::clamp<int64_t>(raster.SentLineBytes(), 0, INT32_MAX));
  state.lTotalBytes = static_cast<LONG>(std::clamp<int64_t>(raster.SentPageBytes(), 0, INT32_MAX));
}

SDKMsgDataBaseC* SDKDriverC::CreateTransferMessage(uint32_t dwBytes) {
  try {
    return CreateSDKMsgDataC(dwBytes);
  } catch (int32_t code) {
    if (code != ZON_ERR_NOMEM) throw;
    return nullptr;  // its retries are spent
  }
}

SDKMsgDataBaseC* SDKDriverC::NewReadMessage(int32_t* plCode) {
  const ReadTransferState& state = pM->m_bFrontSide ? pM->m_FrontReadState : pM->m_BackReadState;
  SDKMsgDataBaseC* pMsg = nullptr;
  if (ReadsPlannedTransfers(state)) {
    pMsg = CreateTransferMessage(
        static_cast<uint32_t>(state.IsLastTransfer() ? state.lLastBytes : state.lTransferBytes));
  } else {
    pMsg = new (std::nothrow) SDKMsgDataC<kReadScannerMessageBytes>;
  }
  if (!pMsg) {
    if (!plCode) throw ZON_ERR_NOMEM;
    *plCode = ZON_ERR_NOMEM;
  }
  return pMsg;
}

void SDKDriverC::CalcReadTransfer(uint32_t dwCapacity) {
  DriverPrivateData::TransferCalc& calc = pM->m_TransferCalc;
  const int32_t lLine = GetByteSync(0, false, false, 0, 0);
  if (lLine < 1) throw ZON_ERR_SOFTWARE;
  calc.lReadUnit = lLine;
  calc.lLineAlignment = lLine;
  calc.lTransferBytes = static_cast<LONG>(dwCapacity / static_cast<uint32_t>(lLine)) * lLine;
}

void PelmoDriverC::CalcReadTransfer(uint32_t dwCapacity) {
  TransferPlan plan;
  ReadTransferByteCalc(&plan, dwCapacity, 0, false, false, 0, 0);
  DriverPrivateData::TransferCalc& calc = pM->m_TransferCalc;
  calc.lReadUnit = plan.lBytesPerLine;
  calc.lLineAlignment = plan.lBytesPerLine;
  calc.lTransferBytes = plan.lBytes;
}

uint32_t SDKDriverC::ReadStoredBlock(PageBuffer* pBuffer, SDKMsgDataBaseC** ppMsg) {
  if (!pBuffer || !ppMsg) ThrowReadLogged(__LINE__, ZON_ERR_UNKNOWN);
  DriverPrivateData& data = *pM;
  if (data.m_lDataCompression != kReadDataRaw && data.m_lDataCompression != kReadDataJpeg)
    ThrowReadLogged(__LINE__, ZON_ERR_SOFTWARE);
  std::unique_ptr<ReplayMsg> msg(new (std::nothrow) ReplayMsg);
  if (!msg) ThrowReadLogged(__LINE__, ZON_ERR_NOMEM);
  const uint32_t dwCapacity = msg->GetCapacity();
  const DWORD dwRest = pBuffer->GetSize() > pBuffer->GetPointer() ? pBuffer->GetSize() - pBuffer->GetPointer() : 0;

  uint32_t dwBytes = 0;
  if (data.m_lDataCompression == kReadDataJpeg) {
    dwBytes = std::min<uint32_t>(dwRest, dwCapacity);
    if (dwRest <= dwCapacity) pBuffer->bEndOfData = 1;
    if (dwBytes) pBuffer->Read(msg->GetPtr(), dwBytes);
  } else {
    const uint32_t dwAlign = static_cast<uint32_t>(std::max(1, m_lKey3300));
    const uint32_t dwLine = static_cast<uint32_t>(std::max<LONG>(0, pBuffer->lLineBytes));
    const uint32_t dwStride = (dwLine + dwAlign - 1) / dwAlign * dwAlign;
    const uint32_t dwSamples = static_cast<uint32_t>(std::max(1, SettingLong(TagMember::SamplesPerPixel)));
    // A stride of 0, or a line that no message holds, would never end the page.
    if (dwStride == 0 || static_cast<uint64_t>(dwSamples) * dwStride > dwCapacity)
      ThrowReadLogged(__LINE__, ZON_ERR_SOFTWARE);
    const uint32_t dwPerMessage = dwCapacity / (dwSamples * dwStride) * dwSamples;
    const uint32_t dwLinesLeft = dwRest / dwLine;
    const uint32_t dwLines = std::min(dwPerMessage, dwLinesLeft);
    if (dwLines == dwLinesLeft) pBuffer->bEndOfData = 1;
    BYTE* pOut = msg->GetPtr();
    if (dwStride == dwLine) {
      if (dwLines) pBuffer->Read(pOut, dwLines * dwLine);
    } else {
      for (uint32_t i = 0; i < dwLines; ++i) pBuffer->Read(pOut + static_cast<size_t>(i) * dwStride, dwLine);
    }
    dwBytes = dwLines * dwStride;
  }
  msg->SetSize(dwBytes);
  *ppMsg = msg.release();
  return dwBytes;
}

void SDKDriverC::EndStoredPage(bool bFront, bool bBack, PageBuffer* pBuffer) {
  DriverPrivateData& data = *pM;
  if (pBuffer) {
    pBuffer->Reset();
    pBuffer->DeletePage("ScanReadData(100) : delete lpImageBuffer->pPage 0x%08x");
  }
  ClearPageBuffers(bFront, bBack);
  WriteLog("ScanReadData ZON_ERR_ENDZONE");
  if (SettingLong(TagMember::TagSpreadSize) != 0 && bFront && data.m_pPageBackImageBuffer) {
    data.m_pPageBackImageBuffer->Reset();
    ClearPageBuffers(0, 1);
  }
  PageProcessingDone(0);
  WriteLog("ScanReadData ZON_ERR_ENDZONE");
  throw ZON_ERR_ENDZONE;
}

void SDKDriverC::PageProcessingDone(int32_t lMode) {
  DriverPrivateData& data = *pM;
  SideFlagPair& pending = data.m_PageSideFlags;
  const bool bReverse = SettingLong(TagMember::ReverseScanType) != 0;
  const int32_t lWindow = SettingLong(TagMember::Window);
  const int32_t lAbs = lWindow < 0 ? -lWindow : lWindow;
  const int32_t lFrontCount = SettingLong(TagMember::WindowCountFront);
  const int32_t lBackCount = SettingLong(TagMember::WindowCountBack);

  if (lMode == 600) {
    const bool bFrontSide = data.m_bFrontSide != 0;
    if (bFrontSide) {
      pending.bFront = 0;
    } else {
      pending.bBack = 0;
    }
    // The dropped side's scan area and detection records go with it, so the next side is read
    // and measured anew; under an automatic size with hole removal the sheet's sizes serve both
    // sides until neither is pending, and where the first size serves the batch only the
    // page-scan records go when the scanner does not feed ahead.
    const bool bAutoSize = SettingLong(TagMember::TagAutoSize) != 0;
    const bool bSizeForBatch = SettingLong(TagMember::TagAutoSizeOption) != 0;
    auto clearSide = [&data](int32_t side) {
      data.m_ScanArea[side].Clear();
      data.m_PageDoneFlags.ClearBoth();
    };
    if (!bAutoSize) {
      clearSide(bFrontSide ? 0 : 1);
    } else if (!bSizeForBatch) {
      if (SettingLong(TagMember::TagDeleteHole) == 0 || SettingLong(TagMember::DocumentPlace) == 1) {
        clearSide(bFrontSide ? 0 : 1);
      } else if (pending.Neither()) {
        clearSide(0);
        clearSide(1);
      }
    } else if (!data.m_bScanAheadActive) {
      data.m_SideResult[0] = SideResult{};
      data.m_SideResult[1] = SideResult{};
      data.m_PageDoneFlags.ClearBoth();
    }
    if (SettingLong(TagMember::RecognizeDirection) != 0) {
      SetSettingLong(TagMember::RecognizedAngle, 1);
      data.m_DirectionResult.Clear();
    }
    if (SettingLong(TagMember::TagSpreadSize) != 0) {
      data.m_DeskewInfo[0].Clear();
      data.m_DeskewInfo[1].Clear();
      for (km::driver::ScanRect& detected : data.m_SpreadSizeDetect) detected.Reset();
    } else {
      data.m_DeskewInfo[bFrontSide ? 0 : 1].Clear();
    }
    SideStateOf(bFrontSide).alWord[7] = 0;
    data.m_bFrontBack = bFrontSide ? 0 : 1;
    data.m_bFirstSideFront = data.m_bFrontBack;
    return;
  }

  if (!data.m_bReSamplingNotErase) {
    if ((!m_bDuplex || IsFirstSide()) && lAbs == lFrontCount) {
      WriteLog(bReverse ? "Back Page Processing Done" : "Front Page Processing Done");
      bReverse ? pending.BackDone() : pending.FrontDone();
    } else if (lAbs == lBackCount) {
      WriteLog(bReverse ? "Front Page Processing Done" : "Back Page Processing Done");
      bReverse ? pending.FrontDone() : pending.BackDone();
    }
  }
  if (lWindow < 0 && lAbs == lBackCount) {
    data.m_bFrontBack = pending.Either() ? !pending.bBack : !bReverse;
  } else if (lWindow >= 0 && lWindow == lFrontCount) {
    data.m_bFrontBack = pending.Either() ? pending.bFront != 0 : !bReverse;
  }
  // While the scan runs, the FrontBack setting gives the side to handle next from this flag.
  data.m_bFirstSideFront = data.m_bFrontBack;
  // A spread-size sheet's sides are measured afresh for the next sheet.
  if (SettingLong(TagMember::TagSpreadSize) != 0)
    for (km::driver::ScanRect& detected : data.m_SpreadSizeDetect) detected.Reset();
}

DriverPrivateData::SideStateRecord& SDKDriverC::SideStateOf(bool bFront) {
  return bFront ? pM->m_SideStateFront : pM->m_SideStateBack;
}

void SDKDriverC::RouteDuplexBlock(SDKMsgDataBaseC** ppMsg, bool /*bLast*/, bool /*bWriteFront*/,
                                  bool /*bWriteBack*/, int32_t lLayout) {
  if (!ppMsg || !*ppMsg) ThrowReadLogged(__LINE__, ZON_ERR_UNKNOWN);
  const bool bKind4 = GetModelKind() == 4;
  if (lLayout == 0) {
    const int32_t lReadPage = SettingLong(TagMember::TagReadPage);
    if (lReadPage < 0 || lReadPage > 7) ThrowReadLogged(__LINE__, ZON_ERR_UNKNOWN);
    static constexpr int32_t kLayouts[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    lLayout = kLayouts[lReadPage];
    if (bKind4 && lLayout > 2) lLayout -= 2;
  }
  if (lLayout > 4) lLayout = 3;
  if (bKind4 && (lLayout == 1 || lLayout == 2)) return;
  // An interleaved block of front and back lines is a form of other model kinds; this model's
  // scanner sends each side by itself, so the block stays as it is.
}
