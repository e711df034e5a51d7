// The two steps the spread-size procedure and the punch-hole pass share: both sides' pages read
// (again) into the page buffers, and one page buffer's page through the page filter chain.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/flow/FilterProcessGuard.h"
#include "driver/flow/ReSampling.h"
#include "driver/imaging/JpegCodec.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kModeRescan = 9;
constexpr int32_t kBrightnessDefault = 128;
constexpr int32_t kContrastDefault = 4;

bool Holds(const std::unique_ptr<PageBuffer>& slot) { return PageBufferHoldsPage(slot); }

// A side of a spread stays as the scanner sent it, the joined page being turned once as a whole:
// the forward tags of a page to be turned a quarter give its extent as turned, so width and
// length (and the positions) change places back, the line is the scanned width's, and no turn.
void DescribeSideAsScanned(CFilterParams& block) {
  if (block.lRotationAngle == 90 || block.lRotationAngle == 270) {
    const int32_t lBytesPerPixel = block.lWidth > 0 ? block.lTransferSync / block.lWidth : 0;
    std::swap(block.lWidth, block.lLength);
    std::swap(block.lTrueWidth, block.lTrueLength);
    std::swap(block.lScanPageWidth, block.lScanPageLength);
    std::swap(block.lAddScaleWidth, block.lAddScaleLength);
    std::swap(block.lXPosition, block.lYPosition);
    std::swap(block.lAbsXPosition, block.lAbsYPosition);
    block.lTransferSync = block.lBps == 1 ? (block.lWidth + 7) / 8 : block.lWidth * lBytesPerPixel;
  }
  block.lRotationAngle = 0;
}

// The request's contrast field.
constexpr int32_t kRequestContrast = 1;
// Where the wrapped page record keeps the offset of its raw lines.
constexpr DWORD kRecordOffsetField = 6;

LONG RationalLong(const SDKHostRational& value) {
  return value.lDenominator != 0 ? static_cast<LONG>(value.lNumerator / value.lDenominator) : 0;
}

[[noreturn]] void PassThrow(int iLine, int32_t lCode) {
  LogPrintf("ImageFilterPass(%d) : throw %d", iLine, static_cast<int>(lCode));
  throw lCode;
}

}  // namespace

bool SDKDriverC::ReceiveBothSides(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, int32_t lValue) {
  DriverPrivateData& d = *pM;
  const BYTE savedSide = d.m_bFrontSide;
  PageBufferIn(d.m_pPageFrontImageBuffer).SetMemoryLimit(km::driver::DetectionBufferLimit());
  auto current = [&]() -> PageBuffer& {
    return PageBufferIn(d.m_bFrontSide ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer);
  };
  bool received = false;
  try {
    if (d.m_CommandData.ReSamplingMode.IsOn()) {
      if (lMode == kModeRescan) {
        // The rescan reads for its request; without one there is nothing to read it for.
        if (!pRequest) throw ZON_ERR_UNKNOWN;
        d.m_bFrontSide = d.m_bFrontSide ? 0 : 1;
        ScanAhead(pRequest, 0, nullptr, kModeRescan, 0);
        ImageDataReceive(pRequest, lValue, &current(), pRequest->lXResolution, 0, 0, pRequest->lSamplesPerPixel,
                         pRequest->lBitsPerSample, kModeRescan);
        if (IsTwoImageMode()) {
          d.m_bFrontSide = d.m_bFrontSide ? 0 : 1;
          FILTERIMAGEREQUEST copy = *pRequest;
          copy.lXResolution = SettingResolution(TagMember::XResolution);
          copy.lYResolution = SettingResolution(TagMember::YResolution);
          ScanAhead(&copy, 0, nullptr, -1, 0);
          ImageDataReceive(&copy, lValue, &current(), copy.lXResolution, 0, 0, copy.lSamplesPerPixel,
                           copy.lBitsPerSample, kModeRescan);
        }
      } else {
        const bool reverse = SettingLong(TagMember::ReverseScanType) != 0;
        d.m_bFrontSide = reverse ? 0 : 1;
        ScanAhead(pRequest, 0, nullptr, -1, 0);
        ImageDataReceive(pRequest, lValue, &PageBufferIn(d.m_pPageFrontImageBuffer), 0, 0, 0, 0, 0, kModeRescan);
        d.m_bFrontSide = reverse ? 1 : 0;
        ScanAhead(pRequest, 0, nullptr, -1, 0);
        ImageDataReceive(pRequest, lValue, &PageBufferIn(d.m_pPageBackImageBuffer), 0, 0, 0, 0, 0, kModeRescan);
      }
      received = true;
    } else {
      if (!d.m_ScannerState.bScan) SetScanAhead(0);
      if (!Holds(d.m_pPageFrontImageBuffer) || !Holds(d.m_pPageBackImageBuffer)) {
        d.m_bFrontSide = 1;
        if (!Holds(d.m_pPageFrontImageBuffer)) {
          ImageDataReceive(nullptr, 0, &PageBufferIn(d.m_pPageFrontImageBuffer), 0, 0, 0, 0, 0, 0);
          received = true;
        }
        if (!IsBlankSkipActive(false)) {
          d.m_bFrontSide = 0;
          if (!Holds(d.m_pPageBackImageBuffer)) {
            ImageDataReceive(nullptr, 0, &PageBufferIn(d.m_pPageBackImageBuffer), 0, 0, 0, 0, 0, 0);
            received = true;
          }
        }
      }
    }
  } catch (int32_t) {
    d.m_bFrontSide = savedSide;
    throw;
  }
  d.m_bFrontSide = savedSide;
  return received;
}

void SDKDriverC::ImageFilterPass(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, PageBuffer* pBuffer,
                                 PageBufferList* pFilterData, bool bBinaryPhotometric) {
  using namespace km::driver;
  DriverPrivateData& d = *pM;
  CFilterParams block;
  try {
    bool side = d.m_bFrontSide != 0;
    if (SettingLong(TagMember::ReverseScanType) != 0) side = !side;
    const int32_t contrast = SettingLong(TagMember::Contrast);
    const int32_t brightness = SettingLong(TagMember::Brightness);
    SetScanSides(d.m_bDuplex != 0, side);
    if (lMode == kModeRescan) {
      // The rescan always comes with its request; without one there is nothing to read it for.
      if (!pRequest) throw ZON_ERR_UNKNOWN;
      if (!pBuffer) pBuffer = &PageBufferIn(d.m_bFrontSide ? d.m_pPageBackImageBuffer : d.m_pPageFrontImageBuffer);
      ScanForwardTagsPage(&block, 0, pRequest->lXResolution, 0, pRequest->lSamplesPerPixel,
                          pRequest->lBitsPerSample);
      block.lScanPageWidth = block.lWidth;
      block.lScanPageLength = block.lLength;
      block.lXPosition = block.lYPosition = 0;
      block.lTransferSync = (block.lWidth * block.lBps * block.lSpp + 7) / 8;
      block.lBps = block.lUsedBps = block.lTrueBps = pRequest->lBitsPerSample;
      // With deskew the window asks the scanner for grey where one bit was requested: the lines
      // are read as the grey they are, and the chain's binarisation makes the page the one bit
      // asked for.
      if (ScannerSendsGreyFor(pRequest->lSamplesPerPixel, pRequest->lBitsPerSample)) block.lBps = block.lUsedBps = 8;
      block.lSpp = block.lTrueSpp = pRequest->lSamplesPerPixel;
      if (pRequest->alField9To22[kRequestBrightness] == -1) block.lBrightness = kBrightnessDefault;
      const int32_t requestContrast = pRequest->alField9To22[kRequestContrast];
      block.lContrast = requestContrast == -1 ? kContrastDefault : requestContrast;
      block.ratXRes = {pRequest->lXResolution, 1};
      block.ratYRes = {pRequest->lYResolution, 1};
      if (bBinaryPhotometric && block.lTrueBps == 1) block.lPhotometric = 0;
      block.dwScannerState &= ~(state::kSkewCorrect | state::kAutoSize);
      block.dwScannerState2 &= ~state::kDeleteHole2;
      block.lCropDetect = 0;
    } else {
      if (!pBuffer) pBuffer = &PageBufferIn(d.m_bFrontSide ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer);
      ScanForwardTagsPage(&block, 0, 0, 0, 0, 0);
      if (SettingLong(TagMember::TagAutoSize) != 0 && SettingLong(TagMember::TagAutoSizeMedthod) == 1 &&
          !d.m_ScanArea[d.m_bFrontSide ? 0 : 1].bSizeNotice)
        block.dwScannerState |= state::kAutoSize;
      block.lContrast = contrast;
      block.lBrightness = brightness;
      DescribeSideAsScanned(block);
    }
    if (side) {
      block.dwScannerState |= state::kFrontSide;
    } else {
      block.dwScannerState &= ~state::kFrontSide;
    }
    std::unique_ptr<CImageInfo> filtered;
    {
      FilterProcessGuard guard(*this, &block);
      std::unique_ptr<CImageInfo> image = PassImageOf(*pBuffer, block);
      filtered.reset(PageFilterProcess(image.release(), &block, nullptr, pFilterData));
      FreeFilterParamObjects(&block);
      FreeFilterParamsData(&block);  // the shading and gamma blocks, when the record holds any
      if (!filtered) throw ZON_ERR_NOMEM;
    }
    DumpFilterImage("ImageFilterPass", filtered.get());
    pBuffer->DeletePage();
    pBuffer->pPage = filtered.release();
    pBuffer->bImageFilterDone = 1;
  } catch (int32_t code) {
    FreeFilterParamsData(&block);
    LogPrintf("SpreadSizeProc(212) : throw %d", static_cast<int>(code));
    throw;
  }
}

std::unique_ptr<CImageInfo> SDKDriverC::PassImageOf(PageBuffer& buffer, CFilterParams& block) {
  std::unique_ptr<CImageInfo> image;
  const DWORD dwSize = buffer.GetSize();
  if (buffer.bJpeg) {
    // The data as stored, in lines of the page's transfer width; a wrapped raw record or a JPEG
    // stream is told apart below.
    const LONG lStride = block.lTransferSync / (block.lTrueBps == 8 ? 1 : 8) * block.lTrueSpp;
    if (lStride <= 0) PassThrow(__LINE__, ZON_ERR_SOFTWARE);
    const LONG lLines = static_cast<LONG>(dwSize / static_cast<DWORD>(lStride)) + 1;
    try {
      image = std::make_unique<CImageInfo>(block.lWidth, lStride, lLines, block.lTrueBps, block.lTrueSpp,
                                           block.lPlanar == 1 ? PIXEL_ORDER : PLANE_ORDER);
    } catch (const std::bad_alloc&) {
      PassThrow(__LINE__, ZON_ERR_NOMEM);
    } catch (int) {
      PassThrow(__LINE__, ZON_ERR_NOMEM);
    }
    buffer.SetPointer(0, nullptr, 0);
    if (dwSize) buffer.Read(image->Buffer(), dwSize);
    const DWORD dwRead = dwSize;
    // The page's length, as far as the image's memory reaches.
    image->SetHeight(std::min(block.lTrueLength, lLines));
    image->SetBufferSize(dwRead);
    image->SetResolution(RationalLong(block.ratXRes), RationalLong(block.ratYRes));
    BYTE* pData = image->Buffer();
    if (dwRead >= 2 && pData[0] == 0xFF && pData[1] == 0xFF) {
      // The driver's wrapped page record: its raw lines begin at the offset its field at byte 6
      // holds.
      if (dwRead < kRecordOffsetField + sizeof(uint32_t)) PassThrow(__LINE__, ZON_ERR_SOFTWARE);
      uint32_t dwOffset = 0;
      std::memcpy(&dwOffset, pData + kRecordOffsetField, sizeof dwOffset);
      if (dwOffset > dwRead) PassThrow(__LINE__, ZON_ERR_SOFTWARE);
      std::memmove(pData, pData + dwOffset, dwRead - dwOffset);
      image->SetBufferSize(dwRead - dwOffset);
      block.lCompression = 1;
      buffer.bJpeg = 0;
    }
  } else {
    image.reset(LoadJpegPage(&buffer, &block));
  }
  if (!image) PassThrow(__LINE__, ZON_ERR_NOMEM);
  if (buffer.bJpeg) {
    // A JPEG stream: decoded whole.
    LogPrintf("SpreadSizeProc(169) : delete pPage 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(image.get())));
    image.reset();
    std::unique_ptr<BYTE, decltype(&std::free)> stream(static_cast<BYTE*>(std::malloc(dwSize ? dwSize : 1)), &std::free);
    if (!stream) {
      WriteLog("SpreadSizeProc(172) : ZON_ERR_NOMEM");
      throw ZON_ERR_NOMEM;
    }
    buffer.SetPointer(0, nullptr, 0);
    if (dwSize) buffer.Read(stream.get(), dwSize);
    const DWORD dwRead = dwSize;
    {
      CJpegDC decoder;
      decoder.m_pDriver = this;
      decoder.m_pFilterParams = &block;
      decoder.PutData(stream.get(), static_cast<int32_t>(dwRead));
      image.reset(decoder.Detach());
    }
    stream.reset();
    if (!image) {
      LogPrintf("SpreadSizeProc(182) : throw %d", static_cast<int>(ZON_ERR_NOMEM));
      throw ZON_ERR_NOMEM;
    }
    if (image->XResolution() == 0 || image->YResolution() == 0)
      image->SetResolution(RationalLong(block.ratXRes), RationalLong(block.ratYRes));
    if (image->BitsPerPixel() == 8) block.lPhotometric = 0;
    block.lCompression = 6;
  }
  return image;
}
