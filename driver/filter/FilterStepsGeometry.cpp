// The page chain's geometry steps: the deskew through the image-rotation library with the clip
// as its fallback, the crop to the detected paper, the cut to the expected page length (a page
// with fewer lines than that ends with ZON_ERR_HARDWARE: the scanner's data ended early), the
// page's fixed quarter turn (FltPageSize), the outline mask (FltMask) and the stretch by the
// host's percentages (FltStretch), with the detection constants of this model.
//
// Each step owns the image it gets. FltSkewCorrection hands back the image it holds whatever
// happens inside; the others delete their image after a failure, record the code for the chain
// (SetFilterStepError) and return null.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "classlib/RegistryKey.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/FilterSteps.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/imaging/Geometry.h"
#include "driver/imaging/Rotation.h"
#include "driver/imaging/RuvFilters.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/msgbox.h"

namespace {

// Gives a page its final geometry, with FltPageSize as the driver: it calls FltSkewCorrection,
// then, for a page that was not deskewed, FltPreDetectPage or a cut to the page length, and last
// the turn by the page's angle. The image passes from step to step by pointer, while the page
// record pTIP carries the sizes and positions that later steps read. Inside a step, errors travel
// as thrown int32_t codes up to its own catch blocks. Detection, mask and stretch work only on a
// block that is the whole page.
unsigned GeomAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The code is thrown as int32_t because the steps catch exactly that type.
[[noreturn]] void GeomThrow(const char* pszStep, int iLine, int32_t lCode) {
  LogPrintf("%s(%d) : throw %d", pszStep, iLine, static_cast<int>(lCode));
  throw lCode;
}

// Null is accepted, so a failure path can pass both its images without knowing how far the step
// came. The caller's pointer stays set and must be cleared if it is used again.
void GeomDelete(const char* pszStep, int iLine, const char* pszWhat, CImageInfo* p) {
  if (!p) return;
  LogPrintf("%s(%d) : delete %s 0x%08x", pszStep, iLine, pszWhat, GeomAddress(p));
  delete p;
}

// Both flags are needed: the first or the last block of several does not count.
bool IsWholePage(int32_t nPosition) {
  constexpr int32_t kBoth = km::driver::kFilterFirstBlock | km::driver::kFilterLastBlock;
  return (nPosition & kBoth) == kBoth;
}

// The page's resolution when the image carries none.
void GeomResolutionFromPage(CImageInfo& image, const CFilterParams& params) {
  // One missing axis is enough to replace both, so the two values come from the same source.
  if (image.XResolution() == 0 || image.YResolution() == 0)
    image.SetResolution(SDKRatC(params.ratXRes).ToLong(), SDKRatC(params.ratYRes).ToLong());
}

// The detection library reads the header's lines: it must describe a buffer that holds them.
void CheckDetectionHeader(const CImageInfo& image) {
  const IMAGEINFOHEADER* h = image.GetHeader();
  // The product is taken in 64 bits: 30000 bytes by 100000 lines is 3000000000, more than 32
  // signed bits hold.
  if (!h || !image.Buffer() || image.Width() <= 0 || image.Height() <= 0 || image.Sync() <= 0 ||
      static_cast<int64_t>(image.BufferSize()) < static_cast<int64_t>(image.BytesPerLine()) * image.Height()) {
    GeomThrow("FltPreDetectPage", __LINE__, ZON_ERR_SOFTWARE);
  }
}

// A new image: allocation failures become ZON_ERR_NOMEM.
std::unique_ptr<CImageInfo> GeomNewImage(LONG width, LONG sync, LONG height, LONG bps, LONG spp, LONG order) {
  // An allocation failure or a thrown code ends as null, and so does an image without a buffer;
  // each caller turns that into its own logged ZON_ERR_NOMEM. A sync of 0 leaves the line length
  // to the constructor.
  try {
    auto image = sync > 0 ? std::make_unique<CImageInfo>(width, sync, height, bps, spp, order)
                          : std::make_unique<CImageInfo>(width, height, bps, spp, order);
    if (image->Buffer()) return image;
  } catch (const std::bad_alloc&) {
  } catch (int) {
  }
  return nullptr;
}

bool IsOne(const SDKHostRational& r) { return SDKRatC(r) == SDKRatC(1); }

// The pixels of a line as the scanner sent it (the transfer line of one sample's bytes); 0 when
// the page's parameters do not say. The image of a page is as wide as that rounded up to four
// pixels.
LONG ScannedLineWidth(const CImageInfo& image, const CFilterParams& params) {
  if (params.lTransferSync <= 0 || image.Bps() <= 0) return 0;
  // 319 bytes at 1 bit are 2552 pixels, 2550 bytes at 8 bits are 2550.
  return static_cast<LONG>(static_cast<int64_t>(params.lTransferSync) * 8 / image.Bps());
}

}  // namespace

// ---- The detection constants of this model ----

int32_t SDKDriverC::GetDetectSliceLevel() { return 50; }

// Tied to the detection level, so that crop and mask judge the paper by the same level.
int32_t SDKDriverC::GetMaskSliceLevel() { return GetDetectSliceLevel(); }

int32_t SDKDriverC::GetOutlineOffset() { return -800; }

// ---- Pre-detection and crop ----

CImageInfo* SDKDriverC::FltPreDetectPage(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage) return nullptr;
  // Finding the paper needs the page in one piece; a partial block, or a page without automatic
  // size, goes on unchanged.
  if (!pTIP || !IsWholePage(nPosition) || !pTIP->IsAutoSize()) return pImage;
  std::unique_ptr<CImageInfo> dst;
  bool bFlipped = false;
  try {
    // Must come before the margin and the new image below, as both read the resolution from this
    // image.
    GeomResolutionFromPage(*pImage, *pTIP);
    const LONG w = pImage->Width(), h = pImage->Height();
    CDetectWidthDll detect(true);
    // The search leaves out the strips at top and bottom: 3300 lines with offsets of 50 and 30
    // give a start at 50 and a height of 3220.
    detect.SetDefaultRect(0, pTIP->lUpperOffset, w, h - pTIP->lUpperOffset - pTIP->lLowerOffset);
    int32_t a = 0, b = 0;
    GetPreDetectMargins(&a, &b);
    detect.SetMargins(a, b);
    const int32_t base = GetDetectSliceLevel();
    const int32_t brightness = pTIP->lBrightness > 0 ? pTIP->lBrightness : 128;
    // The level follows the brightness but does not fall below the base: 160 gives 160 + 50 - 128
    // = 82, while 100 gives 22 and is raised to 50. A brightness of 0 or less counts as 128, which
    // gives 50.
    detect.SetThreshold(std::clamp(brightness + base - 128, base, 255));
    // The library sees black as a set bit.
    if (pImage->Bps() == 1 && pImage->Spp() == 1 && !pImage->IsInverted()) {
      pImage->SetInverted(true);
      bFlipped = true;
    }
    CheckDetectionHeader(*pImage);
    detect.Detect(pImage->GetHeader());
    // The polarity goes back before the crop, since the new image takes over both the pixels and
    // the inverted mark of this one.
    if (bFlipped) {
      pImage->SetInverted(false);
      bFlipped = false;
    }
    const int32_t mm = pTIP->lBorderMode == 3 ? pTIP->lBorderMarginMm : 0;
    // Millimetres become pixels through 25.4 mm to the inch, kept in whole numbers as 10 / 254: 5
    // mm at 300 dpi is 15000 / 254 = 59. Other border modes have a margin of 0.
    detect.ExpandRect(mm * pImage->XResolution() * 10 / 254, mm * pImage->YResolution() * 10 / 254);
    // Needed after the widening, which can push the rectangle past the page's edges.
    detect.ClipRect(0, 0, w, h);
    const int32_t x = detect.X(), y = detect.Y(), cw = detect.Width(), ch = detect.Height();
    if (cw < 1 || ch < 1) GeomThrow("FltPreDetectPage", __LINE__, ZON_ERR_SOFTWARE);
    dst = GeomNewImage(cw, 0, ch, pImage->Bps(), pImage->Spp(), pImage->RGBOrder());
    if (!dst) GeomThrow("FltPreDetectPage", __LINE__, ZON_ERR_NOMEM);
    dst->SetResolution(pImage->XResolution(), pImage->YResolution());
    dst->MarkInverted(pImage->IsInverted());
    CClipImage clip;
    clip.SetClipRect(x, y, cw, ch);
    clip.Filter(*dst, *pImage);
    GeomDelete("FltPreDetectPage", __LINE__, "pImage", pImage);
    // Cleared at once, so that the failure path does not delete the page a second time.
    pImage = nullptr;
    DumpFilterImage("AutoSizeDebug", dst.get());
    // Added and not assigned, because the crop's corner is relative to an image that may already
    // have a position of its own. FltPacking later takes its line width from the lAddScale values.
    pTIP->lXPosition += x;
    pTIP->lYPosition += y;
    pTIP->lAddScaleWidth = dst->Width();
    pTIP->lAddScaleLength = dst->Height();
    return dst.release();
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  if (pImage && bFlipped) pImage->SetInverted(false);
  GeomDelete("FltPreDetectPage", __LINE__, "pImage", pImage);
  GeomDelete("FltPreDetectPage", __LINE__, "pDst", dst.release());
  return nullptr;
}

// ---- Outline mask ----

CImageInfo* SDKDriverC::FltMask(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage) return nullptr;
  if (!pTIP || !IsWholePage(nPosition) || pTIP->lCropDetect == 0) return pImage;
  try {
    // As in the detection, a 1-bit page is shown with black as a set bit; bFlip makes sure that
    // only a page changed here is turned back.
    const bool bFlip = pImage->BitsPerPixel() == 1 && !pImage->IsInverted();
    if (bFlip) pImage->SetInverted(true);
    GeomResolutionFromPage(*pImage, *pTIP);
    {
      COutlineDll outline;
      outline.SetOutlineParamA(GetMaskSliceLevel());
      outline.SetOutlineParamB(GetOutlineOffset());
      int32_t a = 0, b = 0;
      GetPreDetectMargins(&a, &b);
      outline.SetOutlineValues(a, b);
      // The mask is drawn into the page's own buffer. Without a detected outline the page stays as
      // it is, which is not an error.
      if (outline.DetectOutline(pImage->GetHeader())) outline.MaskImage(pImage->GetHeader());
    }
    if (bFlip) pImage->SetInverted(false);
    return pImage;
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  GeomDelete("FltMask", __LINE__, "pImage", pImage);
  return nullptr;
}

// ---- Deskew ----

CImageInfo* SDKDriverC::FltSkewCorrection(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition,
                                          PageBufferList*) {
  if (!pImage) return nullptr;
  if (!pTIP || !(pTIP->IsSkewCorrect() && pTIP->IsUsedImageRot())) return pImage;
  WriteLog("IsSkewCorrect && IsUsedImageRot");
  DumpFilterImage("DebugBeforeImageRot", pImage);
  CImageInfo* pResult = nullptr;
  try {
    CImageRotate rotate;
    rotate.SetRegistryKey(m_lpregGeneral.get());
    // A throw from here ends in the catch blocks below: the page goes on unturned, and the clip
    // fallback does not run.
    if (!pTIP->lpDeskewInfo) GeomThrow("FltSkewCorrection", __LINE__, ZON_ERR_SOFTWARE);
    const DESKEW_INFO info = *pTIP->lpDeskewInfo;
    if (!info.isPrecise) {
      WriteLog("Error:pTIP->lpDeskewInfo->isPrecise == false");
      GeomThrow("FltSkewCorrection", __LINE__, ZON_ERR_SOFTWARE);
    }
    // Only the columns the scanner sent are turned: those past them, up to the image's width of
    // whole four pixels, were never scanned, and turned with the page they would lie across it
    // as a slanted line.
    const LONG lScanned = ScannedLineWidth(*pImage, *pTIP);
    // A line of 2550 bytes at 8 bits in an image 2552 pixels wide is cut to 2550. A result of 0
    // means the width is unknown, and the image keeps its own.
    if (lScanned > 0 && lScanned < pImage->Width()) pImage->SetWidth(lScanned);
    const int32_t nFitTo = pTIP->IsFrontSide() && pTIP->IsSpreadSize() ? 1 : 0;
    bool ok = rotate.SetInfo(info, pImage->XResolution(), nFitTo);
    if (!ok) {
      WriteLog("imgRot.SetInfo failed");
    } else if (pTIP->IsAutoSize()) {
      ok = rotate.IpFuncEx(pImage, pResult) == 0;
      if (ok) {
        // The turned page takes the place of the old one, and pResult is cleared so that the
        // delete at the end does not free the page being returned.
        pImage = pResult;
        pResult = nullptr;
      } else {
        WriteLog("imgRot.IpFuncEx failed");
      }
      // Recorded after a failure too; pImage is then still the unturned page.
      pTIP->lAddScaleWidth = pImage->Width();
      pTIP->lAddScaleLength = pImage->Height();
    } else {
      ok = rotate.IpFunc(pImage, pResult) == 0;
      if (!ok) {
        WriteLog("imgRot.IpFunc failed");
      } else {
        pImage = pResult;
        pResult = nullptr;
        // As an unsigned number a negative true width becomes very large and so sets no limit.
        const uint32_t uTrueWidth = static_cast<uint32_t>(pTIP->lTrueWidth);
        // With nFitTo 1 the surplus goes through CropLeft first: a page of 2600 pixels with a true
        // width of 2550 passes 50. Otherwise SetWidth alone limits the width.
        if (nFitTo == 1 && static_cast<uint32_t>(pImage->Width()) > uTrueWidth)
          pImage->CropLeft(pImage->Width() - pTIP->lTrueWidth);
        // The smaller value wins, so a narrower result lowers the page's true width and is not
        // widened to it. The length below follows the same rule.
        pTIP->lTrueWidth = static_cast<int32_t>(std::min(static_cast<uint32_t>(pImage->Width()), uTrueWidth));
        pImage->SetWidth(pTIP->lTrueWidth);
        pImage->AlignSync(4, 0);
        pTIP->lTrueLength = static_cast<int32_t>(
            std::min(static_cast<uint32_t>(pImage->Height()), static_cast<uint32_t>(pTIP->lTrueLength)));
        pImage->SetHeight(pTIP->lTrueLength);
        DumpFilterImage("DebugAfterImageRot", pImage);
      }
    }
    if (!ok) {
      // The box appears only if the registry value is not 0; the fallback runs either way.
      if (km::driver::GeneralNumber(m_lpregGeneral.get(), "DeskewFailMessage") != 0)
        MessageBox(nullptr, "Deskew fail", nullptr, MB_OK);
      // Cleared before FltPageSize asks IsSkewCorrect again, so that the page is then handled as
      // one without deskew and gets its crop or length step.
      pTIP->dwScannerState &= ~km::driver::state::kSkewCorrect;
      WriteLog("Deskew failed. Call ClipFirst");
      pImage = FltClip(pImage, pTIP, nPosition, nullptr);
      if (pImage) DumpFilterImage("DebugDeskew", pImage);
    }
    if (pImage) {
      // FltPageSize compares lLength with the image's height afterwards; without this update a
      // clipped page could look as if lines were missing.
      pTIP->lWidth = pImage->Width();
      pTIP->lLength = pImage->Height();
      DumpFilterImage("DebugAfterImageRot", pImage);
    }
  } catch (int32_t lCode) {
    // The code goes to the log only and not to SetFilterStepError: a page that could not be
    // straightened is still handed on.
    LogPrintf("FltSkewCorrection : %d discarded", static_cast<int>(lCode));
  } catch (const std::bad_alloc&) {
    WriteLog("FltSkewCorrection : out of memory discarded");
  }
  // Frees a result that was made but not taken over; after a success pResult is null.
  GeomDelete("FltSkewCorrection", __LINE__, "pResult", pResult);
  return pImage;
}

// ---- Size: deskew, crop or length, quarter turn ----

CImageInfo* SDKDriverC::FltPageSize(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList* pData) {
  if (!pImage) return nullptr;
  if (!pTIP) return pImage;
  try {
    WriteLog("FLTSkewCorrection start");
    // The deskew comes first because it may change the state bit and the lengths that the tests
    // below read.
    pImage = FltSkewCorrection(pImage, pTIP, nPosition, nullptr);
    if (!pImage) GeomThrow("FltPageSize", __LINE__, ZON_ERR_NOMEM);
    WriteLog("FLTSkewCorrection end");
    // A page turned by the rotation library already has its size, so neither the crop nor the
    // length check applies to it.
    if (!pTIP->IsSkewCorrect() || !pTIP->IsUsedImageRot()) {
      if (pTIP->IsAutoSize()) {
        pImage = FltPreDetectPage(pImage, pTIP, nPosition, nullptr);
      } else {
        // The number of missing lines: a page length of 3300 with 3308 lines gives -8 and the
        // surplus is cut, while 3200 lines give 100 and end the page with an error.
        const int32_t d = pTIP->lLength - pImage->Height();
        LogPrintf("FltImageSize = %d", static_cast<int>(pTIP->lLength));
        if (d < 1) {
          pImage->SetHeight(std::max(pTIP->lLength, 0));
        } else {
          // Fewer lines than the page has: the scanner's data ended early. Lines made up to the
          // page's length would hand on a page that was never scanned.
          LogPrintf("FltPageSize : the page has %d of its %d lines: the scanner's data ended early",
                    static_cast<int>(pImage->Height()), static_cast<int>(pTIP->lLength));
          GeomThrow("FltPageSize", __LINE__, ZON_ERR_HARDWARE);
        }
      }
    }
    // FltPreDetectPage returns null after a failure, and the code below reads the image without a
    // further test.
    if (!pImage) GeomThrow("FltPageSize", __LINE__, ZON_ERR_NOMEM);
    const int32_t angle = pTIP->lRotationAngle;
    if (angle != 0) {
      LogPrintf("ImplementRotate angle=%d", static_cast<int>(angle));
      LogPrintf("RotateSrcImage : w=%d,h=%d,sync=%d,bps=%d,spp=%d,ord=%d", static_cast<int>(pImage->Width()),
                static_cast<int>(pImage->Height()), static_cast<int>(pImage->Sync()), static_cast<int>(pImage->Bps()),
                static_cast<int>(pImage->Spp()), static_cast<int>(pImage->RGBOrder()));
      std::unique_ptr<CImageInfo> dst;
      if (angle == 90 || angle == 270) {
        LONG w = pImage->Width();
        // The width becomes the new height, and for 1-bit pixels it is made up to whole bytes:
        // 2550 becomes 2552. The extra lines are taken off again after the turn.
        if (pImage->Bps() == 1 && pImage->Spp() == 1) w = (w + 7) / 8 * 8;
        dst = GeomNewImage(pImage->Height(), 0, w, pImage->Bps(), pImage->Spp(), pImage->RGBOrder());
        if (!dst) GeomThrow("FltPageSize", __LINE__, ZON_ERR_NOMEM);
        dst->SetResolution(pImage->XResolution(), pImage->YResolution());
        dst->MarkInverted(pImage->IsInverted());
      } else if (angle == 180) {
        try {
          dst = pImage->CreateSameFormat();
        } catch (const std::bad_alloc&) {
        } catch (int) {
        }
        if (!dst) GeomThrow("FltPageSize", __LINE__, ZON_ERR_NOMEM);
      } else {
        // Other angles are not turned; the page goes on as it is.
        return pImage;
      }
      LogPrintf("RotateDstImage : w=%d,h=%d,sync=%d,bps=%d,spp=%d,ord=%d", static_cast<int>(dst->Width()),
                static_cast<int>(dst->Height()), static_cast<int>(dst->Sync()), static_cast<int>(dst->Bps()),
                static_cast<int>(dst->Spp()), static_cast<int>(dst->RGBOrder()));
      km::driver::imaging::RotateImage(*dst, *pImage, angle);
      // Back to the real number of lines, 2550 in the example above. The record's width and length
      // are not swapped here; FltPacking picks the right one through IsWidthLengthSwapped.
      if (angle != 180) dst->SetHeight(pImage->Width());
      GeomDelete("FltPageSize", __LINE__, "pImage", pImage);
      // Ownership moves to pImage only after the old page is gone; until then a throw frees the
      // new image through dst and the old one below.
      pImage = dst.release();
    }
    (void)pData;
    return pImage;
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  GeomDelete("FltPageSize", __LINE__, "pImage", pImage);
  return nullptr;
}

// ---- Stretch ----

CImageInfo* SDKDriverC::FltStretch(CImageInfo* pImage, CFilterParams* pTIP, int32_t nPosition, PageBufferList*) {
  if (!pImage || !pTIP || !IsWholePage(nPosition)) return pImage;
  if (IsOne(pTIP->ratImageWidthPercentage) && IsOne(pTIP->ratImageLengthPercentage)) return pImage;
  const SDKRatC ratW(pTIP->ratImageWidthPercentage), ratH(pTIP->ratImageLengthPercentage);
  std::unique_ptr<CImageInfo> dst;
  try {
    const int32_t w = pImage->Width(), h = pImage->Height();
    // Each side has its own ratio: 2550 pixels at 50/100 become 1275.
    const int32_t w2 = (SDKRatC(w) * ratW).ToLong();
    const int32_t h2 = (SDKRatC(h) * ratH).ToLong();
    // Tested before the sizes are compared, so a page in another format fails even if its size
    // would not change.
    if (!(pImage->Bps() == 8 && pImage->Spp() == 1)) GeomThrow("FltStretch", __LINE__, ZON_ERR_SOFTWARE);
    if (w2 == w && h2 == h) return pImage;
    if (w2 < 1 || h2 < 1) GeomThrow("FltStretch", __LINE__, ZON_ERR_SOFTWARE);
    LogPrintf("Stretch(%d, %d) -> (%d, %d)\n", static_cast<int>(w), static_cast<int>(h), static_cast<int>(w2),
              static_cast<int>(h2));
    dst = GeomNewImage(w2, 0, h2, 8, 1, PLANE_ORDER);
    if (!dst) GeomThrow("FltStretch", __LINE__, ZON_ERR_NOMEM);
    // The resolution shrinks or grows with the pixels, so the page keeps its physical size: 300
    // dpi at 50/100 becomes 150.
    dst->SetResolution((SDKRatC(pImage->XResolution()) * ratW).ToLong(),
                       (SDKRatC(pImage->YResolution()) * ratH).ToLong());
    dst->MarkInverted(pImage->IsInverted());
    // A result of 0 means failure here, unlike the rotation calls above, where 0 is success.
    if (km::driver::imaging::StretchImage(*dst, *pImage) == 0) GeomThrow("FltStretch", __LINE__, ZON_ERR_NOMEM);
    GeomDelete("FltStretch", __LINE__, "pImage", pImage);
    pImage = nullptr;
    // Only a detected page has a position and size of its own in the record; they are scaled with
    // the same ratios to keep matching the pixels.
    if (pTIP->IsAutoSize()) {
      pTIP->lXPosition = (SDKRatC(pTIP->lXPosition) * ratW).ToLong();
      pTIP->lYPosition = (SDKRatC(pTIP->lYPosition) * ratH).ToLong();
      pTIP->lAddScaleWidth = w2;
      pTIP->lAddScaleLength = h2;
    }
    return dst.release();
  } catch (int32_t lCode) {
    SetFilterStepError(pTIP, lCode);
  } catch (const std::bad_alloc&) {
    SetFilterStepError(pTIP, ZON_ERR_NOMEM);
  }
  LogPrintf("FltStretch(%d) : rethrow", __LINE__);
  GeomDelete("FltStretch", __LINE__, "pImage", pImage);
  // Released from dst first, so that the logging delete is the only one to free it.
  GeomDelete("FltStretch", __LINE__, "pDst", dst.release());
  return nullptr;
}
