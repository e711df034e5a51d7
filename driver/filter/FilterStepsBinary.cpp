// The steps that make and finish the 1-bit page: binarising, the binary-image filter, the
// isolated-dot removal, the rotate-90 turn, the packing to the output width and the page-end
// blank test.
//
// The block-capable steps call their wrapper by the block's position: the whole page (first and
// last block) Filter, the first of several FilterStart, a middle one FilterContinue, the last
// FilterFinish. Their wrappers live in the table of the page's filter index from the page's
// first block until EndFilterProcess. A step that fails deletes its images, records the code for
// the chain (SetFilterStepError) and returns null.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/BinaryWrappers.h"
#include "driver/imaging/Rotation.h"
#include "driver/imaging/RuvFilters.h"
#include "driver/object/DriverPredicates.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"

namespace {

using km::driver::SlotLoan;
using km::driver::TableOf;

unsigned StepAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

[[noreturn]] void StepThrow(const char* pszStep, int iLine, int32_t lCode) {
  LogPrintf("%s(%d) : throw %d", pszStep, iLine, static_cast<int>(lCode));
  throw lCode;
}

void TraceDelete(const char* pszStep, int iLine, const char* pszWhat, const void* p) {
  LogPrintf("%s(%d) : delete %s 0x%08x", pszStep, iLine, pszWhat, StepAddress(p));
}

// The wrapper operation of a block position.
int32_t RunByPosition(RuvCFilter& filter, int32_t nPosition, CImageInfo& dst, CImageInfo& src) {
  const bool first = (nPosition & km::driver::kFilterFirstBlock) != 0;
  const bool last = (nPosition & km::driver::kFilterLastBlock) != 0;
  if (first && last) return filter.Filter(dst, src);
  if (first) return filter.FilterStart(dst, src);
  if (last) return filter.FilterFinish(dst, src);
  return filter.FilterContinue(dst, src);
}

// The library gave out fewer lines than the destination holds: its buffer size follows.
void KeepLinesGivenOut(CImageInfo& dst) { dst.SetHeight(dst.Height()); }

}  // namespace

CImageInfo* SDKDriverC::FltBinarize(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*,
                                    int32_t nOcr) {
  if (!pImage || !pTIP) return pImage;
  if (pTIP->lTrueBps != 1) return pImage;
  if (pImage->BitsPerPixel() != 8) {
    if (pImage->BitsPerPixel() == 1 && pTIP->lPhotometric == 0) pImage->SetNormal(false);
    return pImage;
  }
  std::unique_ptr<CImageInfo> dst;
  bool bFailed = true;
  try {
    SlotLoan<RuvCFilter> slot(TableOf(m_FilterObjects, pTIP->nFilterIndex),
                              nOcr == 1 ? km::driver::kSlotBinOcr : km::driver::kSlotBin);
    // The adaptive binariser reads lines of 4-byte units, on every block.
    if (pTIP->IsTextEnhanced()) pImage->AlignSync(4, 0);
    if (!slot.Get()) {
      if (pTIP->IsTextEnhanced()) {
        switch (pTIP->lTextEnhancedMode) {
          case 0: {
            auto tonemark = std::make_unique<CTonemark>();
            ImageFilterDefaults defaults;
            GetImageFilterDefaults(&defaults, 1, 8, pTIP->GetDropOut(),
                                   pTIP->GetColorEnhance(), pTIP->IsFrontSide() ? 1 : 0);
            km::tnlib32::TonemarkParams& params = tonemark->Params();
            static_assert(sizeof(defaults) == sizeof(params));
            std::memcpy(params.alSettings, defaults.alSettings, sizeof(params.alSettings));
            std::memcpy(params.afFactors, defaults.afFactors, sizeof(params.afFactors));
            std::memcpy(params.alLevels, defaults.alLevels, sizeof(params.alLevels));
            slot.Get() = std::move(tonemark);
            break;
          }
          case 1: {
            auto table = std::make_unique<CTableOutEx>();
            table->SetBrightness(pTIP->lTextEnhancedBrightness);
            slot.Get() = std::move(table);
            break;
          }
          case 3:
            slot.Get() = std::make_unique<CBinalise>(km::ruvip::kBinalizeDither, pTIP->GetTextEnhancedBrightness(),
                                                     pTIP->GetTextEnhancedContrast());
            break;
          default: {
            char szText[128];
            std::snprintf(szText, sizeof(szText), "No Code Here %s : %d", "FilterStepsBinary.cpp", 1662);
            MessageBox(nullptr, szText, nullptr, MB_OK);
            StepThrow("FltBinarize", __LINE__, ZON_ERR_SOFTWARE);
          }
        }
      } else if (pTIP->IsErrorDiffusion()) {
        slot.Get() = std::make_unique<CBinalise>(km::ruvip::kBinalizeDiffusion, 128, -1);
      } else {
        slot.Get() = std::make_unique<CBinalise>(km::ruvip::kBinalizeThreshold, 255 - pTIP->GetBrightness(), -1);
      }
    }
    dst = std::make_unique<CImageInfo>(pImage->Width(), pImage->Height(), 1, pTIP->lTrueSpp, PLANE_ORDER);
    dst->SetResolution(pImage->XResolution(), pImage->YResolution());
    dst->MarkInverted(false);
    RunByPosition(*slot.Get(), nPosition, *dst, *pImage);
    bFailed = false;
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  TraceDelete("FltBinarize", __LINE__, "pImage", pImage);
  delete pImage;
  if (bFailed) {
    if (dst) TraceDelete("FltBinarize", __LINE__, "pDst", dst.get());
    return nullptr;
  }
  // The wrappers leave black as a set bit; photometric 0 (white is zero) keeps it so.
  dst->MarkInverted(true);
  if (pTIP->lPhotometric != 0) dst->SetNormal(true);
  return dst.release();
}

CImageInfo* SDKDriverC::FltBinFilter(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP || pImage->Bps() != 1) return pImage;
  if (pTIP->IsNotchErase() || pTIP->IsGomiErase() || pTIP->IsIncreaseThinLine()) {
    std::unique_ptr<CImageInfo> src(pImage);
    pImage = nullptr;
    try {
      SlotLoan<CBinFilter> slot(TableOf(m_FilterObjects, pTIP->nFilterIndex), km::driver::kSlotBinFilter);
      if (!slot.Get()) {
        int32_t lMode = 0;
        if (pTIP->IsNotchErase()) lMode += km::ruvip::kBinFilterNotch;
        if (pTIP->IsGomiErase() && GetGomiEraseMode() == 1) lMode += km::ruvip::kBinFilterDust;
        if (pTIP->IsIncreaseThinLine()) lMode += km::ruvip::kBinFilterThicken;
        if (lMode != 0) slot.Get() = std::make_unique<CBinFilter>(lMode);
      }
      if (slot.Get()) {
        const bool lastOfSeveral =
            (nPosition & km::driver::kFilterLastBlock) && !(nPosition & km::driver::kFilterFirstBlock);
        std::unique_ptr<CImageInfo> dst =
            lastOfSeveral ? std::make_unique<CImageInfo>(src->Width(), src->Height() + 1, src->Bps(), src->Spp(), PLANE_ORDER)
                          : src->CreateSameFormat();
        dst->SetResolution(src->XResolution(), src->YResolution());
        dst->MarkInverted(src->IsInverted());
        RunByPosition(*slot.Get(), nPosition, *dst, *src);
        KeepLinesGivenOut(*dst);
        TraceDelete("FltBinFilter", __LINE__, "pImage", src.get());
        src = std::move(dst);
      }
      pImage = src.release();
    } catch (int32_t lCode) {
      SetFilterStepError(pTIP, lCode);
    } catch (const std::bad_alloc&) {
      SetFilterStepError(pTIP, ZON_ERR_NOMEM);
    }
    if (!pImage) {
      TraceDelete("FltBinFilter", __LINE__, "pImage", src.get());
      return nullptr;
    }
  }
  // A transparency original is handed over negative, whichever filters ran (also when the
  // dust erase is left to the isolated-dot step).
  if (pTIP->IsTransparencyType1()) pImage->Invert();
  return pImage;
}

CImageInfo* SDKDriverC::FltIsolateErase(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP || pImage->Bps() != 1 || !pTIP->IsGomiErase() || GetGomiEraseMode() != 2) return pImage;
  std::unique_ptr<CImageInfo> src(pImage);
  try {
    SlotLoan<CIsolateEraseEx> slot(TableOf(m_FilterObjects, pTIP->nFilterIndex), km::driver::kSlotIsolateEraseEx);
    if (!slot.Get()) slot.Get() = std::make_unique<CIsolateEraseEx>();
    // A block gives out what its position allows (one line held back at the first block, given
    // out with the last): a sizing call with an empty destination tells how many.
    const bool whole = (nPosition & km::driver::kFilterFirstBlock) && (nPosition & km::driver::kFilterLastBlock);
    LONG lines = src->Height();
    if (!whole) {
      CImageInfo sizing;
      lines = RunByPosition(*slot.Get(), nPosition, sizing, *src);
    }
    // A block that gives out nothing still needs a destination with pixels, or its call would
    // be taken for another sizing call and the line it holds back would be lost.
    auto dst = std::make_unique<CImageInfo>(src->Width(), std::max<LONG>(lines, 1), src->Bps(), src->Spp(),
                                            src->RGBOrder());
    dst->SetResolution(src->XResolution(), src->YResolution());
    dst->MarkInverted(src->IsInverted());
    RunByPosition(*slot.Get(), nPosition, *dst, *src);
    KeepLinesGivenOut(*dst);
    TraceDelete("FltIsolateErase", __LINE__, "pImage", src.get());
    src.reset();
    return dst.release();
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  TraceDelete("FltIsolateErase", __LINE__, "pImage", src.get());
  return nullptr;
}

CImageInfo* SDKDriverC::FltRotate90(CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList*) {
  if (!pImage || !pTIP || !pTIP->IsRotationPage()) return pImage;
  if (pImage->Spp() != 1) StepThrow("FltRotate90", __LINE__, ZON_ERR_SOFTWARE);
  const int32_t lAngle = pTIP->IsBackSide() ? -90 : 90;
  WriteLog("FltRotate90 start");
  std::unique_ptr<CImageInfo> dst;
  try {
    LONG h = pImage->Width();
    if (pImage->Bps() == 1) h = (h + 7) / 8 * 8;
    dst = std::make_unique<CImageInfo>(pImage->Height(), h, pImage->Bps(), pImage->Spp(), PLANE_ORDER);
    dst->SetResolution(pImage->XResolution(), pImage->YResolution());
    dst->MarkInverted(pImage->IsInverted());
    km::driver::imaging::RotateImage(*dst, *pImage, lAngle);
    dst->SetHeight(pImage->Width());
  } catch (int32_t lCode) {
    // The page stays the chain's on a failure; it frees it with the error.
    if (dst) TraceDelete("FltRotate90", __LINE__, "pDst", dst.get());
    StepThrow("FltRotate90", __LINE__, lCode);
  } catch (const std::bad_alloc&) {
    StepThrow("FltRotate90", __LINE__, ZON_ERR_NOMEM);
  }
  TraceDelete("FltRotate90", __LINE__, "pImage", pImage);
  delete pImage;
  WriteLog("FltRotate90 end");
  return dst.release();
}

CImageInfo* SDKDriverC::FltPacking(CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList*) {
  if (!pImage || !pTIP) return pImage;
  const int32_t w = pTIP->IsWidthLengthSwapped() ? pTIP->lAddScaleLength : pTIP->lAddScaleWidth;
  LogPrintf("FLTPacking img=(w=%d,h=%d,sync=%d,bps=%d,spp=%d,odr=%d) -> w=%d", static_cast<int>(pImage->Width()),
            static_cast<int>(pImage->Height()), static_cast<int>(pImage->Sync()), static_cast<int>(pImage->Bps()),
            static_cast<int>(pImage->Spp()), static_cast<int>(pImage->RGBOrder()), static_cast<int>(w));
  pImage->SetWidth(w);
  // Lines of exactly their bytes: shorter lines are packed in place; a width that needs more
  // bytes than a line holds first takes lines of that length (the new bytes zero), so that no
  // line is read past its end.
  pImage->AlignSync(1, 0);
  if (pTIP->AccessStateBit16(0)) pImage->FlipVertical();
  return pImage;
}

CImageInfo* SDKDriverC::FltPageEnd(CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList*) {
  if (!pImage || !pTIP || pTIP->bCheckBlank == 0) return pImage;
  pTIP->bBlankPage = IsBlankPage(pImage, pTIP->lBlankParamA, pTIP->lBlankParamB, pTIP->lBlankThreshold) != 0 ? 1 : 0;
  return pImage;
}
