// The block steps as the chains run them: each reads its switches from the page's parameters and
// its tuning values from the driver's General key, keeps the objects it carries from block to
// block in the table of the page's filter index, and calls its body (driver/imaging).
//
// A step that fails deletes its image, records the code for the chain (SetFilterStepError) and
// returns null; the chain then reports that code (a missing image library, -4702, stays -4702).
// Shading and unpacking catch nothing: their codes reach the caller of PrepareFilterImage.
#include <memory>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/RegistryKey.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/BlockSteps.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/errors.h"

namespace {

using km::driver::FilterObjectTable;
using km::driver::FilterSlot;
using km::driver::SlotLoan;
using km::driver::TableOf;
namespace imaging = km::driver::imaging;


std::string GeneralString(CRegistryKey* pKey, const char* pszName) {
  char szValue[260] = {};
  return pKey && pKey->GetString(pszName, szValue, sizeof(szValue)) ? std::string(szValue) : std::string();
}

// A tuning value of the General key, through its row of the driver's numbers.
int32_t GeneralLong(CRegistryKey* pKey, km::driver::NumberKey key) {
  return static_cast<int32_t>(km::driver::GeneralNumber(pKey, key));
}

// The file a histogram value of the General key names, in the driver's folder of the maker's
// program folder ("<ProgramFilesDir>\Tarvex Imaging\<module>\<name>"). Empty when the key names
// none, the folder is unknown, or the name is not a bare file name: the value names a file of
// that folder, never one elsewhere.
std::string HistogramPath(CRegistryKey* pKey, const char* pszValue) {
  const std::string name = GeneralString(pKey, pszValue);
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") return {};
  std::string folder;
  if (km::driver::GetMakerFolder(static_cast<int32_t>(km::driver::MakerFolder::Maker), folder) != ERROR_SUCCESS)
    return {};
  char szModule[MAX_PATH + 1] = "";
  try {
    SDKGetModuleName(szModule);
  } catch (int32_t) {
    return {};
  }
  return folder + szModule + "\\" + name;
}

}  // namespace

CImageInfo* SDKDriverC::FltDeinterleave(CImageInfo* pImage, CFilterParams* pTIP, int32_t) {
  if (!pImage || !pTIP) return pImage;
  return imaging::DeinterleaveChannels(pImage, *pTIP);
}

CImageInfo* SDKDriverC::FltUnpack12(CImageInfo* pImage, CFilterParams*, int32_t) {
  return imaging::UnpackTwelveBits(pImage, false);
}

CImageInfo* SDKDriverC::FltUnpack12Split(CImageInfo* pImage, CFilterParams*, int32_t) {
  return imaging::UnpackTwelveBits(pImage, true);
}

CImageInfo* SDKDriverC::FltShading(CImageInfo* pImage, CFilterParams* pTIP, SHADINGDATA* pShading) {
  if (!pImage || !pTIP || !pShading || !pTIP->IsShadingOn()) return pImage;
  CRegistryKey* pKey = m_lpregGeneral.get();
  imaging::ShadingOptions options;
  options.lCancel = GeneralLong(pKey, "Shading Cancel");
  if (options.lCancel != 0) return pImage;
  options.lWhiteMax = GeneralLong(pKey, "Shading White Max");
  options.lRedMax = GeneralLong(pKey, "Shading Red Max");
  options.lGreenMax = GeneralLong(pKey, "Shading Green Max");
  options.lBlueMax = GeneralLong(pKey, "Shading Blue Max");
  options.lDebug = GeneralLong(pKey, "ShadingDebug");
  SlotLoan<CShading> shading(TableOf(m_FilterObjects, pTIP->nFilterIndex), km::driver::kSlotShading);
  return imaging::CorrectShading(pImage, *pTIP, pShading, shading.Get(), options);
}

CImageInfo* SDKDriverC::FltClip(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP) return pImage;
  return imaging::ClipToPage(pImage, *pTIP, nPosition);
}

CImageInfo* SDKDriverC::FltColorToGray(CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList*) {
  return imaging::ColorToGray(pImage, pTIP);
}

CImageInfo* SDKDriverC::FltGamma(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP) return pImage;
  CRegistryKey* pKey = m_lpregGeneral.get();
  pImage = FltAutoExposure(pImage, pTIP, nPosition, nullptr);
  if (!pImage) return nullptr;
  imaging::ToneOptions options;
  options.lGammaCancel = GeneralLong(pKey, "Gamma Cancel");
  options.lBrightnessAlways = GeneralLong(pKey, "Brightness always enable");
  options.lGammaDebug = GeneralLong(pKey, "GammaDebug");
  try {
    SlotLoan<CGamma> curve(TableOf(m_FilterObjects, pTIP->nFilterIndex), km::driver::kSlotGmm);
    int32_t lCode = ZON_ERR_NOMEM;
    CImageInfo* pOut = imaging::ApplyToneCurve(pImage, *pTIP, curve.Get(), options, &lCode);
    if (!pOut) SetFilterStepError(pTIP, lCode);
    return pOut;
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  delete pImage;
  return nullptr;
}

CImageInfo* SDKDriverC::FltAutoExposure(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                        PageBufferList*) {
  if (!pImage || !pTIP) return pImage;
  imaging::ExposureOptions options;
  // Only a page in one block is measured: the tuning values are read for it alone.
  if ((nPosition & (imaging::kBlockFirst | imaging::kBlockLast)) == (imaging::kBlockFirst | imaging::kBlockLast) &&
      (pTIP->lNegaPosi == 2 || pTIP->lBrightness == -3)) {
    CRegistryKey* pKey = m_lpregGeneral.get();
    options.lAeAreaPercent = GeneralLong(pKey, "AE Area [%]");
    options.histRowPath = HistogramPath(pKey, "Hist Row File");
    options.histPath = HistogramPath(pKey, "Hist File");
  }
  imaging::MeasureExposure(*pImage, *pTIP, nPosition, options);
  return pImage;
}

namespace {

// A 3x3 step: its wrapper made on the page's first use, then the block through it; failures
// as the steps above.
template <class Filter, class Make>
CImageInfo* RunNeighbourStep(SDKDriverC& d, FilterSlot slot, CImageInfo* pImage, CFilterParams* pTIP,
                             int32_t nPosition, Make make) {
  try {
    SlotLoan<Filter> filter(TableOf(d.m_FilterObjects, pTIP->nFilterIndex), slot);
    if (!filter.Get()) filter.Get() = make();
    int32_t lCode = ZON_ERR_NOMEM;
    CImageInfo* pOut = imaging::FilterAcrossBlocks(pImage, *filter.Get(), nPosition, pTIP->lTrueSpp, &lCode);
    pImage = nullptr;  // FilterAcrossBlocks owns it now
    if (!pOut) d.SetFilterStepError(pTIP, lCode);
    return pOut;
  } catch (int32_t lCode) {
    d.SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    d.SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  delete pImage;
  return nullptr;
}

}  // namespace

CImageInfo* SDKDriverC::FltAverage(CImageInfo* pImage, CFilterParams* pTIP, int32_t, PageBufferList*) {
  if (!pImage || !pTIP || !pTIP->IsAverage()) return pImage;
  // The whole-image call on every block, whatever its place in the page.
  return RunNeighbourStep<CAvgFilter>(*this, km::driver::kSlotAvgFilter, pImage, pTIP,
                                      imaging::kBlockFirst | imaging::kBlockLast,
                                      [] { return std::make_unique<CAvgFilter>(1); });
}

CImageInfo* SDKDriverC::FltEdge(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP) return pImage;
  if (km::driver::GeneralNumber(m_lpregGeneral.get(), "Edge Cancel") != 0 || !pTIP->IsEdgeOn()) return pImage;
  const int32_t lLevel = pTIP->lEdgeEmphasisIntensity;
  // No intensity leaves every sample as it is: the block goes on as it came, without the
  // filter's copies of each line (the page is the same, line for line).
  if (lLevel <= 0) return pImage;
  return RunNeighbourStep<CEdge>(*this, km::driver::kSlotEdge, pImage, pTIP,
                                 nPosition, [lLevel] { return std::make_unique<CEdge>(lLevel); });
}

CImageInfo* SDKDriverC::FltMedian(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP) return pImage;
  if (!pTIP->IsMedian() && km::driver::GeneralNumber(m_lpregGeneral.get(), "Median") == 0) return pImage;
  return RunNeighbourStep<CMedian>(*this, km::driver::kSlotMedian, pImage, pTIP,
                                   nPosition, [] { return std::make_unique<CMedian>(); });
}
