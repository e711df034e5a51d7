// The filter chain frame: the filter index of a thread and its table of filter objects, the
// preparation of a raw block, the block and page chains with their step orders, the debug dumps
// after the page steps, and the page-type polarity of 1-bit pages.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/PrivateTemp.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace {

using km::driver::FilterSlot;

// The code goes out as a plain int32_t, which is what the chains' outer handlers and the filter
// thread's Run catch; the log line keeps the place it came from.
[[noreturn]] void ChainThrow(int iLine, int32_t iCode) {
  LogPrintf("FilterChains(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

// Runs one step on the image in hand. A step owns what it is given and returns what goes on; a
// step that throws has left its image to the caller, which still holds it here.
template <class Step>
void RunStep(std::unique_ptr<CImageInfo>& image, Step&& step) {
  CImageInfo* pOut = step(image.get());
  (void)image.release();
  // The old pointer is released before this reset because a step with nothing to do returns the
  // very image it was given; resetting to a pointer still held would delete the image that goes
  // on.
  image.reset(pOut);
}

// The index a record was opened with; another value is a caller's fault.
int32_t IndexOf(const CFilterParams* pTIP, int iLine) {
  // Two indexes exist, 0 and 1, and the value is used unchecked as an array subscript afterwards,
  // so a null record or one with another index stops here.
  if (!pTIP || pTIP->nFilterIndex < 0 || pTIP->nFilterIndex > 1) ChainThrow(iLine, ZON_ERR_SOFTWARE);
  return pTIP->nFilterIndex;
}

}  // namespace

// The index follows from the calling thread, compared with the id CustomFilterPages stores for the
// length of its run. The same thread must therefore begin and end a page, or the two calls may
// reach different tables.
int32_t SDKDriverC::GetFilterIndex() {
  return IsOtherThread(std::atomic_ref<DWORD>(m_dwCustomFilterThreadId).load()) ? 1 : 0;
}

namespace {

// Deletes the index's objects in table order, each traced.
void DeleteFilterObjects(km::driver::FilterObjectTable& table) {
  // An emptied slot is what makes the next page start afresh: RunNeighbourStep builds a wrapper
  // only where it finds none, so a CEdge left behind would keep the intensity of the page before.
  for (int slot = 0; slot < km::driver::kFilterSlots; ++slot) {
    std::unique_ptr<CFilterObject>& entry = table.entries[slot];
    if (!entry) continue;
    LogPrintf("FilterChains(%d) : delete %s[nFilterIndex] 0x%08x", __LINE__,
              km::driver::FilterSlotName(FilterSlot(slot)), LoggedAddress(entry.get()));
    entry.reset();
  }
}

}  // namespace

// Must run before the first BlockFilterProcess of a page: it writes the index into the parameters,
// empties that index's table and puts in the line counter the block chain requires.
void SDKDriverC::BeginFilterProcess(CFilterParams* pTIP) {
  if (!pTIP) ChainThrow(__LINE__, ZON_ERR_SOFTWARE);
  const int32_t i = GetFilterIndex();
  const DWORD dwSelf = GetCurrentThreadId();
  if (i == 1) {
    DWORD dwOwner = 0;
    // Claims index 1 before its table is touched. The exchange succeeds when the owner is 0;
    // otherwise dwOwner receives the present owner, so a thread that already holds the index may
    // begin again and another one is turned away.
    if (!m_dwFilterIndex1Owner.compare_exchange_strong(dwOwner, dwSelf) && dwOwner != dwSelf) {
      LogPrintf("BeginFilterProcess : filter index 1 is in use by thread %u", static_cast<unsigned>(dwOwner));
      ChainThrow(__LINE__, ZON_ERR_SOFTWARE);
    }
  }
  pTIP->nFilterIndex = i;
  const SDKHostRational& x = pTIP->ratXRes;
  LogPrintf("BeginFilterProcess(pTIP=0x%08x)", LoggedAddress(pTIP));
  LogPrintf("  Width=%d  Length=%d  XRes=%d", pTIP->lWidth, pTIP->lLength,
            x.lDenominator ? x.lNumerator / x.lDenominator : 0);
  LogPrintf("  nFilterIndex=%d", i);
  // A page begun again on the same index takes the place of the last one.
  km::driver::FilterObjectTable& table = m_FilterObjects[i];
  DeleteFilterObjects(table);
  m_alFilterStepError[i] = 0;
  // Allocated without throwing so that a failure can first give index 1 back; otherwise the index
  // would stay claimed with no page begun on it.
  auto* pCounter = new (std::nothrow) RuvCFilter;
  if (!pCounter) {
    if (i == 1) m_dwFilterIndex1Owner.store(0);
    ChainThrow(__LINE__, ZON_ERR_NOMEM);
  }
  table.entries[km::driver::kSlotFilter].reset(pCounter);
}

void SDKDriverC::EndFilterProcess() {
  const int32_t i = GetFilterIndex();
  if (i == 1) {
    const DWORD dwOwner = m_dwFilterIndex1Owner.load();
    if (dwOwner != 0 && dwOwner != GetCurrentThreadId()) {
      // Not this thread's page: its objects stay with the thread that began it.
      LogPrintf("EndFilterProcess : filter index 1 is in use by thread %u", static_cast<unsigned>(dwOwner));
      return;
    }
  }
  // The objects go before the owner is cleared below. In the other order a second thread could
  // claim index 1 and fill the table while it is still being emptied.
  DeleteFilterObjects(m_FilterObjects[i]);
  m_alFilterStepError[i] = 0;
  std::atomic_ref<uint32_t>(m_dwFilterState).exchange(0);
  if (i == 1) m_dwFilterIndex1Owner.store(0);
  WriteLog("EndFilterProcess");
}

// Leaves the code where the chain picks it up once a step has returned null. A null record or an
// index outside 0 and 1 is ignored.
void SDKDriverC::SetFilterStepError(const CFilterParams* pTIP, int32_t lCode) {
  if (pTIP && (pTIP->nFilterIndex == 0 || pTIP->nFilterIndex == 1)) m_alFilterStepError[pTIP->nFilterIndex] = lCode;
}

// Takes over pImage and returns the image that goes on. A code thrown by a step passes through
// after the unique_ptr has deleted the image; a null return means a step gave nothing back, which
// HandlePendingBlock turns into ZON_ERR_NOMEM.
CImageInfo* SDKDriverC::PrepareFilterImage(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading) {
  if (!pImage) return nullptr;
  std::unique_ptr<CImageInfo> image(pImage);
  try {
    if (pTIP && pTIP->lPhotometric == 0 && image->IsInverted() && image->BitsPerPixel() != 1) image->SetNormal(true);
    // Unpacking precedes shading, so the correction works on the unpacked samples.
    RunStep(image, [&](CImageInfo* p) { return FltUnpack12Split(p, pTIP, 0); });
    if (image) RunStep(image, [&](CImageInfo* p) { return FltShading(p, pTIP, pShading); });
  } catch (const std::bad_alloc&) {
    ChainThrow(__LINE__, ZON_ERR_NOMEM);
  }
  return image.release();
}

namespace {

// What both chains do with a code thrown inside them: the out-of-memory trace and address-space
// map, the image in hand deleted, the code passed on.
[[noreturn]] void ChainFailed(SDKDriverC& d, const char* pszChain, std::unique_ptr<CImageInfo>& image, int32_t lCode,
                              int iLine) {
  // The address-space map is taken while the image is still allocated, so it shows memory as it
  // was at the failure.
  if (lCode == ZON_ERR_NOMEM) {
    LogPrintf("Error %d occurred in %s", static_cast<int>(lCode), pszChain);
    if (d.pM) d.pM->m_PanelLog.VMMap(&SDKDriverC::VMMapLineCallback, 0, 0);
  }
  image.reset();
  LogPrintf("%s(%d) : throw %d", pszChain, iLine, static_cast<int>(lCode));
  throw lCode;
}

// The code of a chain that ends without an image: what its failing step recorded, else
// ZON_ERR_NOMEM.
int32_t ChainCode(int32_t lRecorded) { return lRecorded != 0 ? lRecorded : ZON_ERR_NOMEM; }

}  // namespace

// Owns pImage from the call on. Null comes back only for null input: every other call returns an
// image or throws, with the image deleted.
CImageInfo* SDKDriverC::BlockFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList* pData) {
  if (!pImage) return nullptr;
  std::unique_ptr<CImageInfo> image(pImage);
  LogPrintf("BlockFilterProcess Start  pTIP=0x%08x", LoggedAddress(pTIP));
  // Two nested tries are needed because a code thrown from the bad_alloc handler is not caught by
  // a handler of the same try; the outer one takes it to ChainFailed.
  try {
    try {
      const int32_t i = IndexOf(pTIP, __LINE__);
      RuvCFilter* pCounter = m_FilterObjects[i].LineCounter();
      if (!pCounter) {
        WriteLog("BlockFilterProcess : no page begun on this filter index");
        ChainThrow(__LINE__, ZON_ERR_SOFTWARE);
      }
      // Cleared for each block, so a code from an earlier one cannot be reported for this failure.
      m_alFilterStepError[i] = 0;
      int32_t n = 0;
      // The position comes from the lines counted so far, taken before any step changes the
      // height. With lLength 100 and blocks of 40, 40 and 20 lines, the counter reads 0, 40 and 80
      // on entry: the first block gets the first flag, the second none, and the third reaches 100
      // and gets the last flag. A single block of 100 lines gets both.
      if (pCounter->GetLines() == 0) n |= km::driver::kFilterFirstBlock;
      pCounter->AddLines(image->Height());
      if (pCounter->GetLines() >= pTIP->lLength) n |= km::driver::kFilterLastBlock;

      using Step = CImageInfo* (SDKDriverC::*)(CImageInfo*, CFilterParams*, int32_t, PageBufferList*);
      static constexpr Step kBeforeBinarize[] = {&SDKDriverC::FltClip,  &SDKDriverC::FltColorToGray,
                                                 &SDKDriverC::FltGamma, &SDKDriverC::FltAverage,
                                                 &SDKDriverC::FltEdge,  &SDKDriverC::FltMedian};
      static constexpr Step kAfterBinarize[] = {&SDKDriverC::FltBinFilter, &SDKDriverC::FltIsolateErase,
                                                &SDKDriverC::FltMirror, &SDKDriverC::FltAddon, &SDKDriverC::FltPacking};
      for (Step step : kBeforeBinarize) {
        if (image) RunStep(image, [&](CImageInfo* p) { return (this->*step)(p, pTIP, n, pData); });
      }
      // FltBinarize takes a fifth argument and so does not fit the Step tables; it stands between
      // them to keep its place in the order.
      if (image) RunStep(image, [&](CImageInfo* p) { return FltBinarize(p, pTIP, n, pData, 0); });
      for (Step step : kAfterBinarize) {
        if (image) RunStep(image, [&](CImageInfo* p) { return (this->*step)(p, pTIP, n, pData); });
      }
      if (!image) ChainThrow(__LINE__, ChainCode(m_alFilterStepError[i]));
      // Back to 0, so the next block on this index counts as a first one.
      if (n & km::driver::kFilterLastBlock) pCounter->SetLines(0);
    } catch (const std::bad_alloc&) {
      ChainThrow(__LINE__, ZON_ERR_NOMEM);
    }
  } catch (int32_t lCode) {
    ChainFailed(*this, "BlockFilterProcess", image, lCode, __LINE__);
  }
  WriteLog("BlockFilterProcess End");
  return image.release();
}

// Ownership and failure are as in BlockFilterProcess, but the position is fixed and the line
// counter is not used. SendPage passes no shading data, so blocks already corrected by
// PrepareFilterImage are not corrected twice.
CImageInfo* SDKDriverC::PageFilterProcess(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading,
                                          PageBufferList* pData) {
  if (!pImage) return nullptr;
  std::unique_ptr<CImageInfo> image(pImage);
  LogPrintf("PageFilterProcess Start  pTIP=0x%08x", LoggedAddress(pTIP));
  try {
    try {
      const int32_t i = IndexOf(pTIP, __LINE__);
      m_alFilterStepError[i] = 0;
      constexpr int32_t n = km::driver::kFilterPagePosition;
      // After a step returns null the remaining calls do nothing, and the check at the end throws
      // the recorded code. A null dump name means the step is never dumped.
      auto run = [&](const char* pszDump, auto&& step) {
        if (!image) return;
        RunStep(image, step);
        if (pszDump && image) DumpFilterImage(pszDump, image.get());
      };
      using Step = CImageInfo* (SDKDriverC::*)(CImageInfo*, CFilterParams*, int32_t, PageBufferList*);
      auto plain = [&](Step step) {
        return [this, step, pTIP, pData](CImageInfo* p) { return (this->*step)(p, pTIP, n, pData); };
      };

      run("RowDebug", [&](CImageInfo* p) { return FltShading(p, pTIP, pShading); });
      run("ClipDebug", plain(&SDKDriverC::FltClip));
      run("Color2Gray", plain(&SDKDriverC::FltColorToGray));
      run("GammaDebug", plain(&SDKDriverC::FltGamma));
      run("AverageDebug", plain(&SDKDriverC::FltAverage));
      run("EdgeDebug", plain(&SDKDriverC::FltEdge));
      run("GFltDebug", plain(&SDKDriverC::FltMedian));
      run("FLT_DELETE_HOLE", [&](CImageInfo* p) { return FltDeleteHole(p, pTIP, pData); });
      // The order differs from the block chain: here FltAddon comes before FltBinarize, there it
      // follows FltMirror.
      run("AddonDebug", plain(&SDKDriverC::FltAddon));
      run("SizeDebug", plain(&SDKDriverC::FltPageSize));
      run("MaskDebug", plain(&SDKDriverC::FltMask));
      run("StrechDebug", plain(&SDKDriverC::FltStretch));
      run("BinDebug", [&](CImageInfo* p) { return FltBinarize(p, pTIP, n, pData, 0); });
      run("FltDebug", plain(&SDKDriverC::FltBinFilter));
      run("IsolateDebug", plain(&SDKDriverC::FltIsolateErase));
      run("MirrorDebug", plain(&SDKDriverC::FltMirror));
      run("Rotate90", plain(&SDKDriverC::FltRotate90));
      if (GetFilterIndex() == 0) {
        run(nullptr, [&](CImageInfo* p) { return FltHook2(p, pTIP, pData); });
        run(nullptr, [&](CImageInfo* p) { return FltHook1(p, pTIP, pData); });
      }
      run(nullptr, plain(&SDKDriverC::FltPacking));
      run(nullptr, plain(&SDKDriverC::FltPageEnd));
      if (!image) ChainThrow(__LINE__, ChainCode(m_alFilterStepError[i]));
    } catch (const std::bad_alloc&) {
      ChainThrow(__LINE__, ZON_ERR_NOMEM);
    }
  } catch (int32_t lCode) {
    ChainFailed(*this, "PageFilterProcess", image, lCode, __LINE__);
  }
  WriteLog("PageFilterProcess End");
  return image.release();
}

// The General value named pszName is both switch and counter: 0 writes nothing, and 7 under
// EdgeDebug writes EdgeDebug007.bmp and stores 8.
void SDKDriverC::DumpFilterImage(const char* pszName, const CImageInfo* pImage) {
  if (!pszName || !pImage || !m_lpregGeneral) return;
  const DWORD dwNumber = km::driver::GeneralNumber(m_lpregGeneral.get(), "<dump name>", pszName);
  if (dwNumber == 0) return;
  // Pages of 16 bits per sample are saved as TIFF, others as bitmap.
  const bool bTiff = pImage->Bps() == 16;
  std::string folder;
  if (GetPrivateTempFolder(folder)) {
    char szFile[96];
    std::snprintf(szFile, sizeof(szFile), "%s%03u%s", pszName, static_cast<unsigned>(dwNumber),
                  bTiff ? ".tif" : ".bmp");
    const std::string path = folder + szFile;
    if (!(bTiff ? pImage->SaveTiff(path.c_str()) : pImage->SaveBitmap(path.c_str())))
      LogPrintf("DumpFilterImage : %s not written", path.c_str());
  }
  // The number advances even when the folder or the save failed.
  m_lpregGeneral->SetDWORD(dwNumber + 1, pszName);
}

// Returns an image the caller must delete, sized by the page's width and sample layout.
CImageInfo* SDKDriverC::CreateOneLineImage(const CFilterParams* pTIP) {
  if (!pTIP) ChainThrow(__LINE__, ZON_ERR_SOFTWARE);
  try {
    auto image = std::make_unique<CImageInfo>(pTIP->lWidth, 1, pTIP->lBps, pTIP->lSpp, PLANE_ORDER);
    image->PackSync(0);
    return image.release();
  } catch (const std::bad_alloc&) {
  } catch (int) {
  }
  // Both handlers above are empty, so a failed allocation and a code thrown by CImageInfo alike
  // end here as ZON_ERR_NOMEM.
  ChainThrow(__LINE__, ZON_ERR_NOMEM);
}

bool SDKDriverC::IsBlackIsZeroPage(CFilterParams* pTIP) {
  if (!pM || !pTIP) return false;
  const DWORD f = pM->m_dwPageTypeFlags;
  if ((f & 3u) == 0) return false;
  if (SettingLong(TagMember::DetectPageType) == 0) return false;
  if (pTIP->lTrueBps != 1 || pTIP->lTrueSpp != 1) return false;
  // The parity of the window count picks the flag: an odd count tests bit 0, an even one bit 1.
  // With flags of 2, window 4 gives true and window 3 false.
  return (m_lFilterWindowCount % 2 == 0) ? (f & 2u) != 0 : (f & 1u) != 0;
}

// The caller's pointer is not cleared, which is why the filter thread passes its list through
// Take.
void SDKDriverC::DeletePageBufferList(PageBufferList* pList) {
  if (!pList) return;
  LogPrintf("FilterChains : delete PageBufferList 0x%08x", LoggedAddress(pList));
  delete pList;
}
