// The model's filter thread: each page of the batch gathered with its parameters, filtered block
// by block or whole, checked for all its lines and handed to the host through m_qExtra.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/ImageStrips.h"
#include "classlib/Stopwatch.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/filter/FilterMessages.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterThread.h"
#include "driver/filter/PageTags.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace {

// How long the drain after an error waits for the scan thread in one round, and how often it looks.
constexpr DWORD kFilterScanWaitMs = 1000;
constexpr DWORD kFilterScanLookMs = 10;

// The page's block list owns its blocks: what is left of them goes with it.
struct StripListDeleter {
  void operator()(CImageStripList* pList) const {
    for (CImageStripList::Node* n = pList->GetHead(); n; n = n->pNext) delete n->pElement;
    delete pList;
  }
};
using OwnedStripList = std::unique_ptr<CImageStripList, StripListDeleter>;

[[noreturn]] void FilterThrow(int iLine, int32_t iCode) {
  LogPrintf("CustomFilterPages(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

SDKMsgTagLongC* FilterLongTag(SDKMsgC* pMsg, uint16_t wTag) {
  if (!pMsg || pMsg->GetType() != SDK_MSG_TAG_LONG) return nullptr;
  auto* pTag = static_cast<SDKMsgTagLongC*>(pMsg);
  return pTag->GetTag() == wTag ? pTag : nullptr;
}

template <class T>
T* Take(T*& p) {
  T* taken = p;
  p = nullptr;
  return taken;
}

// One batch of the filter thread: its page state and the steps of the page.
class FilterBatchC {
 public:
  explicit FilterBatchC(SDKDriverC& driver) : d(driver), m_pInput(driver.FilterInputQueue()) {}
  FilterBatchC(const FilterBatchC&) = delete;
  FilterBatchC& operator=(const FilterBatchC&) = delete;
  ~FilterBatchC();

  void Run();

 private:
  void Loop();
  void StartPage(bool bFirstData);
  void HandlePendingBlock();
  void FinishPage();
  void SendPage();
  void ClosePage();
  void Deliver();
  void HandleError(int32_t lCode);
  void DiscardPage();
  // The page's block list, made when it has none; a block kept at its head or its tail.
  void NeedBlockList();
  void KeepBlock(std::unique_ptr<CImageInfo> image, bool bAtHead);
  bool DriverEnding() const { return d.pM && std::atomic_ref<BYTE>(d.pM->m_bDriverTerminated).load() != 0; }
  bool PageProcessSwitch() const {
    return km::driver::GeneralNumber(d.m_lpregGeneral.get(), "Page Process") != 0;
  }

  SDKDriverC& d;
  SDKQueueC* m_pInput;
  FilterParams m_Params;
  SDKMsgDataListC m_JpegData{true};
  SDKMsgC* m_pMsg = nullptr;
  std::unique_ptr<SDKMsgDataBaseC> m_pBlock;
  // The page's blocks kept for its end (page mode, or bottom-up blocks): the support library's
  // image strip list, the one list of a page's blocks there is. Its join builds the page image
  // and consumes the blocks, so after the join only the page image holds the lines.
  OwnedStripList m_pBlocks;
  PageBufferList* m_pExtra = nullptr;
  std::unique_ptr<CImageInfo> m_pPage;
  bool m_bLibrary = false;
  bool m_bWindowOpen = false;
  bool m_bProcessPage = false;
  bool m_bPageStarted = false;
  bool m_bFilterBegun = false;
  bool m_bSuppressJobSep = false;
  bool m_bConsumed = false;
};

FilterBatchC::~FilterBatchC() {
  delete m_pMsg;
  d.DeletePageBufferList(Take(m_pExtra));
}

void FilterBatchC::Run() {
  WriteLog("CustomFilterPages Start");
  d.ThreadProcessInitialize(&m_Params);
  int32_t lError = 0;
  try {
    try {
      if (!m_pInput) FilterThrow(__LINE__, ZON_ERR_SOFTWARE);
      d.AcquireImageLibrary();
      m_bLibrary = true;
      Loop();
    } catch (const std::bad_alloc&) {
      FilterThrow(__LINE__, ZON_ERR_NOMEM);
    }
  } catch (int32_t lCode) {
    lError = lCode != 0 ? lCode : ZON_ERR_SOFTWARE;
  }
  if (lError != 0) HandleError(lError);
  // The end of the batch.
  if (m_bFilterBegun) d.EndFilterProcess();
  m_bFilterBegun = false;
  if (m_bLibrary) d.ReleaseImageLibrary();
  DiscardPage();
  // A page the batch ended in gives its blocks back.
  d.FreeFilterParamsData(&m_Params);
}

void FilterBatchC::Loop() {
  for (;;) {
    m_pMsg = d.TraceGetBuffer(m_pInput, 0, nullptr, SDK_TRACE_FILT_THRD);
    if (!m_pMsg) continue;
    if (DriverEnding()) FilterThrow(__LINE__, ZON_ERR_SOFTWARE);
    if (m_pMsg->GetType() == SDK_MSG_ERROR && m_bProcessPage) d.SendImageParameters(&m_Params);
    if (d.IsEndOfScanMessage(m_pMsg)) {
      WriteLog("SDK_DRIVERC ThreadProcess  ->  EXIT_Check Yes");
      d.PutBufferToQueue(&d.QueueExtra(), m_pMsg);
      m_pMsg = nullptr;
      return;
    }
    if (d.IsProcessThisPageTag(m_pMsg)) m_bProcessPage = true;
    if (SDKMsgTagLongC* pTag = FilterLongTag(m_pMsg, TAG_RV_DRIVER_IMAGEDATA)) {
      if (m_pExtra) {
        WriteLog("CustomFilterPages : a second image list for the page (pFilterParams == NULL)");
        d.DeletePageBufferList(Take(m_pExtra));
      }
      m_pExtra = static_cast<PageBufferList*>(pTag->GetPointer());
      pTag->ClearValue();
      delete Take(m_pMsg);
    }
    if (SDKMsgTagLongC* pTag = FilterLongTag(m_pMsg, TAG_RV_DRIVER_SUPPRESS_JOBSEP)) {
      m_bSuppressJobSep = pTag->GetValue() != 0;
    }
    if (d.IsWindowStartMessage(m_pMsg)) {
      m_bWindowOpen = true;
      ++d.m_lFilterWindowCount;
    }
    if (d.HandleMsgPtrTag(m_pMsg)) {
      m_pMsg = nullptr;
    } else if (m_bProcessPage) {
      m_bConsumed = d.DispatchPageTag(m_pMsg, &m_Params);
    }
    if (m_bProcessPage && m_bWindowOpen) {
      if (d.IsDataMessage(m_pMsg)) {
        auto* pData = static_cast<SDKMsgDataBaseC*>(Take(m_pMsg));
        if (m_Params.IsJpeg()) {
          m_JpegData.PutBufferData(pData);
        } else {
          m_pBlock.reset(pData);
        }
        if (!m_bPageStarted) StartPage(true);
        HandlePendingBlock();
      } else if (d.IsWindowDoneMessage(m_pMsg)) {
        FinishPage();
        ClosePage();
      }
    } else if (!m_bProcessPage && m_bWindowOpen && d.IsWindowDoneMessage(m_pMsg)) {
      d.PutExtraQueueFromExtInfoQueue();
    }
    if (d.IsNextPageMessage(m_pMsg)) {
      m_bProcessPage = m_bWindowOpen = m_bPageStarted = m_bSuppressJobSep = false;
      d.m_bFilterPageMode = false;
      d.ThreadProcessInitialize(&m_Params);
    }
    Deliver();
    m_bConsumed = false;
  }
}

void FilterBatchC::StartPage(bool bFirstData) {
  if (!m_bFilterBegun) {
    d.BeginFilterProcess(&m_Params);
    m_bFilterBegun = true;
  }
  m_bPageStarted = true;
  m_Params.ResetLineCounters();
  if (bFirstData) {
    // A scanner-state tag may have asked for the whole page already.
    if (m_Params.NeedsPageFilter() || PageProcessSwitch()) d.m_bFilterPageMode = true;
    if (d.m_bFilterPageMode) NeedBlockList();
  } else if (m_Params.GetTrueBitsPerPixel() == 1) {
    m_Params.lPhotometric = 0;
  }
  d.SendImageParameters(&m_Params);
}

void FilterBatchC::HandlePendingBlock() {
  std::unique_ptr<SDKMsgDataBaseC> block(std::move(m_pBlock));
  if (!block || block->GetSize() == 0) return;
  const int32_t lBytes = m_Params.RoundToInputSync(static_cast<int32_t>(block->GetSize()));
  block->SetSize(static_cast<uint32_t>(lBytes));
  if (lBytes == 0) return;
  m_Params.lCarryLines += m_Params.BytesToInputLines(lBytes);
  std::unique_ptr<CImageInfo> image(d.TakeImageFromMsgData(std::move(block), &m_Params));
  if (!image) FilterThrow(__LINE__, ZON_ERR_NOMEM);
  image.reset(d.PrepareFilterImage(image.release(), &m_Params, m_Params.pFrontBackShadingData));
  if (!image) FilterThrow(__LINE__, ZON_ERR_NOMEM);
  if (d.m_bFilterPageMode) {
    KeepBlock(std::move(image), false);
    return;
  }
  m_Params.CarryOverLines(*image);
  if (image->BufferSize() == 0) return;
  image.reset(d.BlockFilterProcess(image.release(), &m_Params, 0, nullptr));
  if (!image) FilterThrow(__LINE__, ZON_ERR_NOMEM);
  const int32_t lOwed = m_Params.ClampToLinesLeft(image->Height());
  if (lOwed < image->Height()) image->SetHeight(lOwed);
  if (image->BufferSize() == 0) return;
  if (m_Params.AccessStateBit16(0)) {
    // Bottom-up: the blocks go out last first at the page end.
    KeepBlock(std::move(image), true);
    return;
  }
  m_Params.lLinesDone += image->Height();
  d.SendImageData(image.release(), &m_Params, true);
}

void FilterBatchC::FinishPage() {
  if (m_Params.IsJpeg() && !m_Params.IsJpegMode1()) {
    // The page stays JPEG.
    std::unique_ptr<SDKMsgDataBaseC> out(d.JpegIn(&m_JpegData, &m_Params, 0, m_pExtra));
    d.SendImageParameters(&m_Params);
    if (out) {
      if (DriverEnding()) FilterThrow(__LINE__, ZON_ERR_SOFTWARE);
      d.PutBufferToQueue(&d.QueueExtra(), out.get());
      out.release();
    }
    d.FreeFilterParamsData(&m_Params);
    DiscardPage();
    return;
  }
  try {
    SendPage();
  } catch (...) {
    DiscardPage();
    if (m_bProcessPage) d.FreeFilterParamsData(&m_Params);
    throw;
  }
}

void FilterBatchC::SendPage() {
  if (m_Params.IsJpegMode1()) {
    std::unique_ptr<SDKMsgDataBaseC> joined(m_JpegData.GetAllData(0, nullptr, SDK_TRACE_FILT_THRD));
    if (!joined) FilterThrow(__LINE__, ZON_ERR_NOMEM);
    m_pPage.reset(d.DecompressJpegPage(joined.get(), &m_Params));
    joined.reset();
    if (!m_pPage) FilterThrow(__LINE__, ZON_ERR_NOMEM);
    if (m_pPage->XResolution() == 0 || m_pPage->YResolution() == 0) {
      const SDKHostRational& x = m_Params.ratXRes;
      const SDKHostRational& y = m_Params.ratYRes;
      m_pPage->SetResolution(x.lDenominator ? x.lNumerator / x.lDenominator : 0,
                             y.lDenominator ? y.lNumerator / y.lDenominator : 0);
    }
    if (m_pPage->BitsPerPixel() == 8) m_Params.lPhotometric = 0;
    m_Params.lCompression = 1;
    d.PutBufferToQueue(&d.QueueExtra(), new SDKMsgTagLongC(TAG_COMPRESSION, 1));
  }
  if (!m_bPageStarted) StartPage(false);
  if (d.m_bFilterPageMode || m_pBlocks) {
    LogPrintf("CustomFilterPages Image Data (1Page) Send %d %d", m_bProcessPage ? 1 : 0, m_bWindowOpen ? 1 : 0);
    // The blocks are joined into the page image and leave the list (which then is empty).
    if (m_pBlocks && !m_pPage) m_pPage = m_pBlocks->JoinStrips();
    if (d.m_bFilterPageMode) {
      d.ReleaseFilterImage(&m_Params);
      if (m_pPage) {
        m_pPage.reset(d.PageFilterProcess(m_pPage.release(), &m_Params, nullptr, m_pExtra));
        if (!m_pPage) FilterThrow(__LINE__, ZON_ERR_NOMEM);
      }
      if (m_Params.IsAverage() && m_Params.IsAutoSize()) {
        d.PutBufferToQueue(&d.m_qExtInfo, new SDKMsgTagLongC(TAG_RV_DRIVER_POSITION_X, m_Params.lXPosition));
        d.PutBufferToQueue(&d.m_qExtInfo, new SDKMsgTagLongC(TAG_RV_DRIVER_POSITION_Y, m_Params.lYPosition));
      }
    }
    d.SendImageParameters(&m_Params);
    if (m_pPage) m_Params.lLinesDone += m_pPage->Height();
    d.m_bFilterPageMode = false;
    d.FreeFilterParamsData(&m_Params);
    m_bProcessPage = false;
  }

  // A page with fewer lines than the host was told: the scanner's data ended early. It ends with
  // an error; lines made up to its length would hand on a page that was never scanned.
  const int32_t lExpected = m_Params.IsWidthLengthSwapped() ? m_Params.lAddScaleWidth : m_Params.lAddScaleLength;
  if (lExpected > m_Params.lLinesDone) {
    LogPrintf("CustomFilterPages : the page has %d of its %d lines: the scanner's data ended early",
              static_cast<int>(m_Params.lLinesDone), static_cast<int>(lExpected));
    FilterThrow(__LINE__, ZON_ERR_HARDWARE);
  }

  CStopwatch stopwatch;
  stopwatch.Start();
  const uint64_t qwBytes = m_pPage ? m_pPage->BufferSize() : 0u;
  d.SendImageData(m_pPage.release(), &m_Params, true);
  const int64_t llMs = stopwatch.ElapsedMicroseconds(true) / 1000;
  if (GetWriteLogMode() != 0) {
    LogPrintf("Send image data to application. %d[bytes], %d[milliseconds]", static_cast<int32_t>(qwBytes),
              static_cast<int32_t>(llMs));
  }
  DiscardPage();
}

void FilterBatchC::ClosePage() {
  if (m_bFilterBegun) {
    d.EndFilterProcess();
    m_bFilterBegun = false;
  }
  if (m_bProcessPage) d.FreeFilterParamsData(&m_Params);
  d.m_bFilterPageMode = false;
  DiscardPage();
  d.PutExtraQueueFromExtInfoQueue();
}

void FilterBatchC::NeedBlockList() {
  if (m_pBlocks) return;
  m_pBlocks.reset(new (std::nothrow) CImageStripList);
  if (!m_pBlocks) FilterThrow(__LINE__, ZON_ERR_NOMEM);
}

void FilterBatchC::KeepBlock(std::unique_ptr<CImageInfo> image, bool bAtHead) {
  NeedBlockList();
  const DWORD dwCount = m_pBlocks->GetCount();
  bAtHead ? m_pBlocks->AddHead(image.get()) : m_pBlocks->AddTail(image.get());
  // A block the list could not take a node for stays with the image, which deletes it.
  if (m_pBlocks->GetCount() == dwCount) FilterThrow(__LINE__, ZON_ERR_NOMEM);
  image.release();
}

void FilterBatchC::DiscardPage() {
  m_pPage.reset();
  m_pBlocks.reset();
  m_pBlock.reset();
  d.DeletePageBufferList(Take(m_pExtra));
}

void FilterBatchC::Deliver() {
  SDKMsgC* pMsg = Take(m_pMsg);
  if (!pMsg) return;
  if (m_bConsumed) {
    delete pMsg;
    return;
  }
  if (pMsg->GetType() == SDK_MSG_TAG_LONG) {
    auto* pTag = static_cast<SDKMsgTagLongC*>(pMsg);
    // Blocks a page owns by address stay in the driver: given back with their tag.
    if (km::driver::ReleasePagePointerTag(*pTag)) {
      delete pMsg;
      return;
    }
    switch (pTag->GetTag()) {
      case TAG_JOBSEPDETECTED:
        if (m_bSuppressJobSep) {
          delete pMsg;
          return;
        }
        break;
      case INTERNAL_TAG_PROCESS_THIS_PAGE:
      case TAG_RV_DRIVER_SUPPRESS_JOBSEP:
        delete pMsg;
        return;
      default:
        break;
    }
  }
  d.PutBufferToQueue(&d.QueueExtra(), pMsg);
}

void FilterBatchC::HandleError(int32_t lCode) {
  LogPrintf("Error %d in filter thread", lCode);
  std::atomic_ref<uint8_t>(d.m_bFilterThreadEnded).store(1);
  if (lCode == ZON_ERR_NOMEM) {
    LogPrintf("Error %d occurred in CustomFilterPages", lCode);
    if (d.pM) d.pM->m_PanelLog.VMMap(&SDKDriverC::VMMapLineCallback, 0, 0);
  }
  // A window done in hand is not delivered, so no consumer will finish it: the scan thread may
  // wait for it.
  if (d.IsWindowDoneMessage(m_pMsg)) d.QueueScan().FinishedWindow();
  delete Take(m_pMsg);
  DiscardPage();
  // Drain: the scan thread stops at its next put; a window done taken lets it past a scan-ahead
  // wait.
  if (m_pInput) {
    for (;;) {
      while (!m_pInput->IsEmpty()) {
        WriteLog("Flush m_pqExtraGet");
        while (!m_pInput->IsEmpty()) {
          std::unique_ptr<SDKMsgC> msg(d.TraceGetBuffer(m_pInput, 0, nullptr, SDK_TRACE_FILT_THRD));
          if (msg && msg->GetType() == SDK_MSG_WINDOW_DONE) d.QueueScan().FinishedWindow();
        }
      }
      if (d.m_dwScanThreadId.load() == 0 && m_pInput->IsEmpty()) break;
      WriteLog("WaitForSingleObject(m_hScanThread)");
      for (DWORD waited = 0; waited < kFilterScanWaitMs && d.m_dwScanThreadId.load() != 0 && m_pInput->IsEmpty();
           waited += kFilterScanLookMs) {
        Sleep(kFilterScanLookMs);
      }
    }
  }
  if (auto* pError = new (std::nothrow) SDKMsgErrorC(lCode)) d.PutBufferToQueue(&d.QueueExtra(), pError);
  d.FreeFilterParamsData(&m_Params);
  d.ThreadProcessInitialize(&m_Params);
}

}  // namespace

void SDKDriverC::PrepareFilters() {
  SDKSTIDriverBaseC::PrepareFilters();
  // The previous batch's threads are joined by now; this batch's have not started.
  std::atomic_ref<uint8_t>(m_bFilterThreadEnded).store(0);
}

void SDKDriverC::CustomFilterPages() {
  SetThreadLogName("FILTER  ");
  std::atomic_ref<DWORD>(m_dwCustomFilterThreadId).store(GetCurrentThreadId());
  // The handle others wait on for this thread's end: an event set as its last act. The previous
  // batch's is closed here unless a waiter has closed it already.
  HANDLE hEnded = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (HANDLE hOld = m_hFilterThread) CloseHandle(hOld);
  m_hFilterThread = hEnded;
  m_bFilterPageMode = false;
  {
    FilterBatchC batch(*this);
    batch.Run();
  }
  std::atomic_ref<DWORD>(m_dwCustomFilterThreadId).store(0);
  WriteLog("SDK_DRIVERC ThreadProcess   -->>  End process");
  ClearThreadLogName();
  if (hEnded) SetEvent(hEnded);
}
