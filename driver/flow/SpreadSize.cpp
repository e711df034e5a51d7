// Spread-size sheets: a folded sheet scanned front and back reaches the host as one page, the
// back half right of the front half. After both sides were scanned into the page buffers, each is
// cut to its detected or configured area through the page filter chain, the two are joined into
// the front buffer, and the joined page goes through the chain once more when it is to be turned.
#include <cstdint>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/filter/PageRecords.h"
#include "driver/flow/FilterProcessGuard.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kSpreadLeadInMmTenths = 100;  // the 10 mm lead-in above a page read at full width
constexpr int32_t kSpreadTenthsPerInch = 254;
constexpr int32_t kSpreadJoinFlags = 1;         // front left, back right, byte-aligned lines

// Keeps the low 32 bits to suit the %08x log format; the result is for messages and cannot be
// turned back into a pointer on a 64-bit build.
unsigned SpreadAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// value x rational, truncated toward zero; 0 for a rational without a denominator.
int32_t SpreadPixels(const SDKRatC& rational, int32_t lResolution) {
  if (rational.GetDenominator() == 0) return 0;
  // The product is formed in 64 bits before dividing: 35/3 inches at 200 dpi is 7000/3, so 2333
  // pixels.
  return static_cast<int32_t>(static_cast<int64_t>(rational.GetNumerator()) * lResolution /
                              rational.GetDenominator());
}

// Compares exact values, so the angle must already lie within 0 to 359; -90 or 450 would count as
// unturned.
bool SpreadQuarterTurned(int32_t lRotation) { return lRotation == 90 || lRotation == 270; }

}  // namespace

// Fills and cuts both page buffers by one of three routes, then joins and, if needed, turns the
// result. m_bFrontSide acts as a hidden argument to the methods called here, so it is switched per
// side and put back on return and on a thrown code. With bOwned set, pList is deleted on both of
// those ways out.
void SDKDriverC::SpreadSizeProc(int32_t lMode, PageBufferList* pList, bool bOwned) {
  if (SettingLong(TagMember::TagSpreadSize) == 0) return;
  DriverPrivateData& d = *pM;
  const BYTE savedSide = d.m_bFrontSide;
  // Setting pList to null makes a second deletion impossible. TurnJoinedSpread shares the variable
  // by reference and may have deleted the list already.
  auto dropList = [&](int iLine) {
    if (!bOwned || !pList) return;
    LogPrintf("SpreadSizeProc(%d) : delete pFilterParams 0x%08x", iLine, SpreadAddress(pList));
    delete pList;
    pList = nullptr;
  };
  try {
    ReScanDirectionNotice(nullptr);
    PageBuffer& front = PageBufferIn(d.m_pPageFrontImageBuffer);
    PageBuffer& back = PageBufferIn(d.m_pPageBackImageBuffer);
    const bool reSampling = d.m_CommandData.ReSamplingMode.IsOn();
    if (SettingLong(TagMember::TagAutoSize) != 0) {
      const int32_t xres = SettingResolution(TagMember::XResolution);
      const int32_t yres = SettingResolution(TagMember::YResolution);
      // Works on the side m_bFrontSide selects, so that must be set before each call.
      auto detectSize = [&] {
        SizeDetectProc(0, xres, yres);
        RestoreScanArea(SettingLong(TagMember::Window), nullptr, xres, yres);
      };
      if (!reSampling) {
        // Each side read at full width, measured, and its paper cut out.
        for (const bool bFront : {true, false}) {
          // The side must be chosen before receiving, measuring and cutting. Each side is finished
          // before the next starts, because detectSize overwrites the single m_HardPaperSizeDetect
          // that SpreadImageFilter2 reads.
          d.m_bFrontSide = bFront ? 1 : 0;
          PageBuffer& side = bFront ? front : back;
          if (!PageBufferHoldsPage(bFront ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer))
            ImageDataReceive(nullptr, 0, &side, 0, 0, 0, 0, 0, 0);
          detectSize();
          SpreadImageFilter2(&side.Params(), &side);
        }
        d.m_bFrontSide = 1;
      } else {
        // Each side sent again at its own size, with the detection its first scan kept.
        SDKRatC saved[4];
        // Both sides load their own detection into the shared m_HardPaperSizeDetect, so its former
        // content is kept here and restored on success and on a throw alike.
        for (int i = 0; i < 4; ++i) saved[i] = d.m_HardPaperSizeDetect[i];
        auto useDetection = [&d](int side) {
          for (int i = 0; i < 4; ++i) d.m_HardPaperSizeDetect[i] = d.m_SpreadSizeDetect[side].paper[i];
        };
        try {
          d.m_bFrontSide = 1;
          // Without a valid front record the values already in m_HardPaperSizeDetect stay in use.
          if (d.m_SpreadSizeDetect[0].bValid) useDetection(0);
          ScanAhead(nullptr, 0, nullptr, -1, 0);
          if (!d.m_ScanArea[0].bSizeNotice) detectSize();
          if (!PageBufferHoldsPage(d.m_pPageFrontImageBuffer)) ImageDataReceive(nullptr, 0, &front, 0, 0, 0, 0, 0, 0);
          SpreadImageFilter3(&front.Params(), &front);

          d.m_bFrontSide = 0;
          // Must be sampled now: detectSize below runs SizeDetectProc, which fills this very
          // record and sets bValid. Tested later, the flag would send a page without an earlier
          // detection to SpreadImageFilter3, which applies no paper offset.
          const bool undetected = !d.m_SpreadSizeDetect[1].bValid;
          if (undetected) {
            // Clears the front's values, which would otherwise pass for the back's size.
            for (SDKRatC& value : d.m_HardPaperSizeDetect) value = SDKRatC(0, 1);
          } else {
            useDetection(1);
          }
          ScanAhead(nullptr, 0, nullptr, -1, 0);
          if (!PageBufferHoldsPage(d.m_pPageBackImageBuffer))
            ImageDataReceivePlain(0, 0, &back, 0, 0, 0, 0, 0, 0);
          if (!d.m_ScanArea[1].bSizeNotice) detectSize();
          // A back side without a page is left unfiltered; JoinSpreadSides then returns without
          // joining.
          if (PageBufferHoldsPage(d.m_pPageBackImageBuffer)) {
            if (undetected) {
              SpreadImageFilter2(&back.Params(), &back);
            } else {
              SpreadImageFilter3(&back.Params(), &back);
            }
          }
        } catch (int32_t) {
          // Only the detection is restored here; the outer handler puts m_bFrontSide back.
          for (int i = 0; i < 4; ++i) d.m_HardPaperSizeDetect[i] = saved[i];
          throw;
        }
        for (int i = 0; i < 4; ++i) d.m_HardPaperSizeDetect[i] = saved[i];
        d.m_bFrontSide = 1;
      }
    } else {
      // With automatic size off nothing is measured; both sides are received first and then
      // filtered with the configured area.
      ReceiveBothSides(lMode, nullptr, 0);
      BothSidesImageFilter(lMode, nullptr);
    }
    JoinSpreadSides(lMode);
    DumpFilterImage("SpreadJoined", front.pPage);

    // The orientation setting counts quarter turns from 1: 1 gives 0, 2 gives 90, 4 gives 270.
    // Only whether the angle is zero matters here, as it is not passed on.
    const int32_t lAngle = SettingLong(TagMember::RecognizeDirection) != 0
                               ? PageRotationAngle()
                               : (SettingLong(TagMember::RuvScanOrientation) - 1) * 90;
    if (lAngle != 0) TurnJoinedSpread(bOwned, pList);
    // Stays inside the try block, so a code thrown by the stop key also restores the side and
    // drops the list.
    if (!d.m_bPanelPrescan.load()) CheckStopKey(lMode);
  } catch (int32_t code) {
    d.m_bFrontSide = savedSide;
    dropList(715);
    LogPrintf("SpreadSizeProc(723) : throw %d", static_cast<int>(code));
    throw;
  }
  dropList(730);
  d.m_bFrontSide = savedSide;
}

// Sends the joined page through the filter chain as a single front page and puts the result back
// in the front buffer. The parameter block is local, and its data is released on success and on a
// thrown code. pList is a reference so that a deletion here is seen by the caller.
void SDKDriverC::TurnJoinedSpread(bool bOwned, PageBufferList*& pList) {
  DriverPrivateData& d = *pM;
  PageBuffer& front = PageBufferIn(d.m_pPageFrontImageBuffer);
  if (!front.pPage) throw ZON_ERR_SOFTWARE;
  // The joined sheet counts as one front side, even when it was scanned in duplex.
  SetScanSides(false, true);
  CFilterParams block;
  try {
    // Fills the block from the settings, so it has to precede the lines below that replace the
    // geometry with the joined image's own.
    ScanForwardTagsPage(&block, 0, 0, 0, 0, 0);
    const LONG lWidth = front.pPage->Width();
    const LONG lHeight = front.pPage->Height();
    block.lScanPageWidth = block.lWidth = block.lTrueWidth = block.lSensorValidWidth = block.lAddScaleWidth = lWidth;
    block.lScanPageLength = block.lLength = block.lTrueLength = block.lAddScaleLength = lHeight;
    // Taken from the image rather than computed from the width, so any padding at the line ends is
    // counted.
    block.lTransferSync = front.pPage->BytesPerLine();
    block.lXPosition = block.lAbsXPosition = block.lYPosition = block.lAbsYPosition = 0;
    block.lCropDetect = 0;
    block.dwScannerState |= km::driver::state::kFrontSide;
    // Deskew, automatic size and hole removal are switched off for this pass, so the page keeps
    // the dimensions set above.
    block.dwScannerState &= ~(km::driver::state::kSkewCorrect | km::driver::state::kAutoSize);
    block.dwScannerState2 &= ~km::driver::state::kDeleteHole2;

    FilterProcessGuard guard(*this, &block);
    // The chain takes the joined page; the buffer holds it again only as the chain's result.
    CImageInfo* pJoined = front.pPage;
    front.pPage = nullptr;
    std::unique_ptr<CImageInfo> image(PrepareFilterImage(pJoined, &block, &GammaShading().ShadingData()));
    if (!image) throw ZON_ERR_NOMEM;
    // The qualified call empties the base class's byte store, which is then refilled with the
    // prepared image's bytes.
    front.CLargeBuffer::Clear();
    try {
      front.Write(image->Buffer(), image->BufferSize());
    } catch (int32_t code) {
      // On a failed write the buffer gets the page back instead of losing it. The list is dropped
      // here, and the null pointer turns the caller's dropList into a no-op.
      front.pPage = image.release();
      if (bOwned && pList) {
        LogPrintf("SpreadSizeProc(691) : delete pFilterParams 0x%08x", SpreadAddress(pList));
        delete pList;
        pList = nullptr;
      }
      LogPrintf("SpreadSizeProc(694) : lpScanDataPointer->Write throw %d (LastError = %d)", static_cast<int>(code), 0);
      LogPrintf("SpreadSizeProc(696) : throw %d", static_cast<int>(code));
      throw;
    }
    // release() hands the image to the chain, so this method no longer frees it, whatever the
    // chain returns.
    std::unique_ptr<CImageInfo> turned(PageFilterProcess(image.release(), &block, nullptr, nullptr));
    FreeFilterParamsData(&block);
    if (!turned) throw ZON_ERR_NOMEM;
    DumpFilterImage("SpreadTurned", turned.get());
    front.pPage = turned.release();
    front.bImageFilterDone = 1;
  } catch (int32_t) {
    FreeFilterParamsData(&block);
    throw;
  }
}

// ImageFilterPass gets no side or buffer argument; setting m_bFrontSide before each call is what
// separates the two passes. The caller's side is restored either way.
void SDKDriverC::BothSidesImageFilter(int32_t lMode, const FILTERIMAGEREQUEST* pRequest) {
  DriverPrivateData& d = *pM;
  const BYTE savedSide = d.m_bFrontSide;
  try {
    d.m_bFrontSide = 1;
    ImageFilterPass(lMode, pRequest, nullptr, nullptr, false);
    DumpFilterImage("SpreadFront", d.m_pPageFrontImageBuffer ? d.m_pPageFrontImageBuffer->pPage : nullptr);
    d.m_bFrontSide = 0;
    ImageFilterPass(lMode, pRequest, nullptr, nullptr, false);
    DumpFilterImage("SpreadBack", d.m_pPageBackImageBuffer ? d.m_pPageBackImageBuffer->pPage : nullptr);
  } catch (int32_t code) {
    d.m_bFrontSide = savedSide;
    LogPrintf("SpreadSizeProc(344) : throw %d", static_cast<int>(code));
    throw;
  }
  d.m_bFrontSide = savedSide;
}

// Does nothing when either buffer lacks a page or the front is already joined, so a repeated call
// cannot append the back half twice.
void SDKDriverC::JoinSpreadSides(int32_t /*lMode*/) {
  DriverPrivateData& d = *pM;
  if (!PageBufferHoldsPage(d.m_pPageFrontImageBuffer) || !PageBufferHoldsPage(d.m_pPageBackImageBuffer)) return;
  PageBuffer& front = *d.m_pPageFrontImageBuffer;
  PageBuffer& back = *d.m_pPageBackImageBuffer;
  if (front.bJoined) return;
  try {
    // The join takes both pages.
    CImageInfo* pLeft = front.pPage;
    CImageInfo* pRight = back.pPage;
    // Both buffers let go before the call because the join takes the images over; a pointer left
    // behind would refer to a page the buffer no longer owns.
    front.pPage = nullptr;
    back.pPage = nullptr;
    front.pPage = PutImageOnSide(pLeft, pRight, kSpreadJoinFlags, SettingLong(TagMember::BackgroundColor));
    front.bJoined = 1;
    DataErase(0, 0, 1);
    back.bJoined = 0;
  } catch (int32_t) {
    front.pPage = nullptr;
    back.pPage = nullptr;
    DataErase(0, 1, 0);
    DataErase(0, 0, 1);
    throw;
  }
}

// Cuts the paper out of a page read at the scanner's full width: line widths describe the whole
// scan, while the position and lAddScale fields describe the part to keep. SpreadImageFilter3
// handles pages that need no offset.
void SDKDriverC::SpreadImageFilter2(CFilterParams* pTIP, PageBuffer* pBuffer) {
  DriverPrivateData& d = *pM;
  try {
    if (!pTIP || !pBuffer) throw ZON_ERR_SOFTWARE;
    const int32_t xres = SettingResolution(TagMember::XResolution);
    const int32_t yres = SettingResolution(TagMember::YResolution);
    const SDKRatC* detected = d.m_HardPaperSizeDetect;
    const bool turned = SpreadQuarterTurned(d.m_CommandData.SentWindow.lRotation);
    // The paper's size; its length, too, at the X resolution.
    const SDKRatC* size = d.m_CommandData.ReSamplingMode.IsOn() && turned ? d.m_SpreadSizeDetect[0].paper : detected;
    // A quarter turn swaps the sides: paper 8 by 11 inches at 200 dpi gives width 2200 and length
    // 1600. With re-sampling on, a turned page takes the front's record for either side.
    const int32_t lWidth = SpreadPixels(turned ? size[3] : size[2], xres);
    const int32_t lLength = SpreadPixels(turned ? size[2] : size[3], xres);

    SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
    // Must run first: it loads the settings into the block, including the lBps and lSpp used for
    // the line size below, and the following assignments override its geometry.
    ScanForwardTagsPage(pTIP, 0, 0, 0, 0, 0);
    if (SettingLong(TagMember::RuvDeskew) != 0) {
      pTIP->dwScannerState |= km::driver::state::kAutoSize;
    } else {
      pTIP->dwScannerState &= ~km::driver::state::kAutoSize;
    }
    pTIP->lRotationAngle = 0;
    pTIP->lXPosition = pTIP->lAbsXPosition = SpreadPixels(detected[0], xres);
    // The paper starts below the lead-in: at 300 dpi that is 30000/254, or 118 lines, so a
    // detected top of 1/2 inch gives 118 + 150 = 268.
    pTIP->lYPosition = pTIP->lAbsYPosition =
        yres * kSpreadLeadInMmTenths / kSpreadTenthsPerInch + SpreadPixels(detected[1], yres);
    pTIP->lAddScaleWidth = lWidth;
    pTIP->lAddScaleLength = lLength;
    const int32_t lFullWidth = WidthToDeviceUnits(xres);
    pTIP->lSensorValidWidth = pTIP->lTrueWidth = pTIP->lScanPageWidth = pTIP->lWidth = lFullWidth;
    // Bits are rounded up to whole bytes: 2550 pixels of one 1-bit sample take 319 bytes.
    pTIP->lTransferSync = (pTIP->lTrueWidth * pTIP->lBps * pTIP->lSpp + 7) / 8;
    // Lines are counted from the top of the scan to the paper's lower edge, so the lead-in and the
    // top offset are part of the length.
    pTIP->lTrueLength = pTIP->lScanPageLength = pTIP->lLength =
        pTIP->lYPosition + d.m_ScanArea[d.m_bFrontSide ? 0 : 1].lLength;
    {
      FilterProcessGuard guard(*this, pTIP);
      FilterPageBuffer(pBuffer, pTIP, 0);
    }
    DumpFilterImage("SpreadFilter2", pBuffer->pPage);
    pBuffer->bImageFilterDone = 1;
  } catch (int32_t code) {
    LogPrintf("SpreadSizeProc(841) : throw %d", static_cast<int>(code));
    throw;
  }
}

// Filters a page that was sent at its own size: it starts at 0,0, and the line width equals the
// width to keep. The size comes from the sent window or, for a quarter turn, from the detection
// with its sides swapped.
void SDKDriverC::SpreadImageFilter3(CFilterParams* pTIP, PageBuffer* pBuffer) {
  DriverPrivateData& d = *pM;
  try {
    if (!pTIP || !pBuffer) throw ZON_ERR_SOFTWARE;
    const int32_t xres = SettingResolution(TagMember::XResolution);
    const int32_t yres = SettingResolution(TagMember::YResolution);
    const SentWindowRecord& window = d.m_CommandData.SentWindow;
    const int32_t lBase = d.m_CommandData.wBaseResolution;
    int32_t lWidth = 0, lLength = 0;
    if (SpreadQuarterTurned(window.lRotation)) {
      const SDKRatC* size =
          d.m_CommandData.ReSamplingMode.IsOn() ? d.m_SpreadSizeDetect[0].paper : d.m_HardPaperSizeDetect;
      lWidth = SpreadPixels(size[3], xres);
      lLength = SpreadPixels(size[2], xres);
    } else if (lBase != 0) {
      // Converts from the window's base resolution: 10200 units at base 1200 become 2550 pixels at
      // 300 dpi. The test above keeps a base of 0 out of the division.
      lWidth = static_cast<int32_t>(static_cast<int64_t>(window.lWidth) * xres / lBase);
      lLength = static_cast<int32_t>(static_cast<int64_t>(window.lLength) * yres / lBase);
    }
    SetScanSides(d.m_bDuplex != 0, d.m_bFrontSide != 0);
    ScanForwardTagsPage(pTIP, 0, 0, 0, 0, 0);
    if (SettingLong(TagMember::RuvDeskew) != 0) {
      pTIP->dwScannerState |= km::driver::state::kAutoSize;
    } else {
      pTIP->dwScannerState &= ~km::driver::state::kAutoSize;
    }
    pTIP->lRotationAngle = 0;
    pTIP->lXPosition = pTIP->lAbsXPosition = pTIP->lYPosition = pTIP->lAbsYPosition = 0;
    pTIP->lSensorValidWidth = pTIP->lTrueWidth = pTIP->lScanPageWidth = pTIP->lWidth = pTIP->lAddScaleWidth = lWidth;
    pTIP->lTransferSync = (lWidth * pTIP->lBps * pTIP->lSpp + 7) / 8;
    pTIP->lTrueLength = pTIP->lScanPageLength = pTIP->lLength = pTIP->lAddScaleLength = lLength;
    {
      FilterProcessGuard guard(*this, pTIP);
      FilterPageBuffer(pBuffer, pTIP, 0);
    }
    DumpFilterImage("SpreadFilter3", pBuffer->pPage);
    // Set only after the chain has returned; a throw leaves the flag as it was.
    pBuffer->bImageFilterDone = 1;
  } catch (int32_t code) {
    LogPrintf("SpreadSizeProc(946) : throw %d", static_cast<int>(code));
    throw;
  }
}
