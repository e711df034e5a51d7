// The two steps the spread-size procedure and the punch-hole pass share: both sides' pages read
// (again) into the page buffers, and one page buffer's page through the page filter chain.
#include <cstdint>
#include <memory>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/flow/FilterProcessGuard.h"
#include "driver/flow/ReSampling.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kModeRescan = 9;
constexpr int32_t kBrightnessDefault = 128;
constexpr int32_t kContrastDefault = 4;

PageBuffer& BufferIn(std::unique_ptr<PageBuffer>& slot) {
  if (!slot) slot = std::make_unique<PageBuffer>();
  return *slot;
}

bool Holds(const std::unique_ptr<PageBuffer>& slot) { return slot && slot->GetSize() != 0; }

}  // namespace

bool SDKDriverC::ReceiveBothSides(int32_t lMode, const FILTERIMAGEREQUEST* pRequest, int32_t lValue) {
  DriverPrivateData& d = *pM;
  const BYTE savedSide = d.m_bFrontSide;
  BufferIn(d.m_pPageFrontImageBuffer).SetMemoryLimit(km::driver::DetectionBufferBytes(OptionInt("BufferSize", 64)));
  auto current = [&]() -> PageBuffer& {
    return BufferIn(d.m_bFrontSide ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer);
  };
  bool received = false;
  try {
    if (d.m_CommandData.ReSamplingMode.IsOn()) {
      if (lMode == kModeRescan && pRequest) {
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
        ImageDataReceive(pRequest, lValue, &BufferIn(d.m_pPageFrontImageBuffer), 0, 0, 0, 0, 0, kModeRescan);
        d.m_bFrontSide = reverse ? 1 : 0;
        ScanAhead(pRequest, 0, nullptr, -1, 0);
        ImageDataReceive(pRequest, lValue, &BufferIn(d.m_pPageBackImageBuffer), 0, 0, 0, 0, 0, kModeRescan);
      }
      received = true;
    } else {
      if (!d.m_ScannerState.bScan) SetScanAhead(0);
      if (!Holds(d.m_pPageFrontImageBuffer) || !Holds(d.m_pPageBackImageBuffer)) {
        d.m_bFrontSide = 1;
        if (!Holds(d.m_pPageFrontImageBuffer)) {
          ImageDataReceive(nullptr, 0, &BufferIn(d.m_pPageFrontImageBuffer), 0, 0, 0, 0, 0, 0);
          received = true;
        }
        if (!IsBlankSkipActive(false)) {
          d.m_bFrontSide = 0;
          if (!Holds(d.m_pPageBackImageBuffer)) {
            ImageDataReceive(nullptr, 0, &BufferIn(d.m_pPageBackImageBuffer), 0, 0, 0, 0, 0, 0);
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
  bool side = d.m_bFrontSide != 0;
  if (SettingLong(TagMember::ReverseScanType) != 0) side = !side;
  const int32_t contrast = SettingLong(TagMember::Contrast);
  const int32_t brightness = SettingLong(TagMember::Brightness);
  SetScanSides(d.m_bDuplex != 0, side);
  CFilterParams block;
  if (lMode == kModeRescan) {
    if (!pBuffer) pBuffer = &BufferIn(d.m_bFrontSide ? d.m_pPageBackImageBuffer : d.m_pPageFrontImageBuffer);
    const int32_t xres = pRequest ? pRequest->lXResolution : 0;
    ScanForwardTagsPage(&block, 0, xres, 0, pRequest ? pRequest->lSamplesPerPixel : 0,
                        pRequest ? pRequest->lBitsPerSample : 0);
    block.lScanPageWidth = block.lWidth;
    block.lScanPageLength = block.lLength;
    block.lXPosition = block.lYPosition = 0;
    if (pRequest) {
      block.lTransferSync = (block.lWidth * block.lBps * block.lSpp + 7) / 8;
      block.lBps = block.lUsedBps = block.lTrueBps = pRequest->lBitsPerSample;
      block.lSpp = block.lTrueSpp = pRequest->lSamplesPerPixel;
      if (pRequest->alField9To22[kRequestBrightness] == -1) block.lBrightness = kBrightnessDefault;
      block.lContrast = pRequest->alField9To22[1] == -1 ? kContrastDefault : pRequest->alField9To22[1];
      block.ratXRes = {pRequest->lXResolution, 1};
      block.ratYRes = {pRequest->lYResolution, 1};
    }
    if (bBinaryPhotometric && block.lTrueBps == 1) block.lPhotometric = 0;
    block.dwScannerState &= ~(state::kSkewCorrect | state::kAutoSize);
    block.dwScannerState2 &= ~state::kDeleteHole2;
    block.lCropDetect = 0;
  } else {
    if (!pBuffer) pBuffer = &BufferIn(d.m_bFrontSide ? d.m_pPageFrontImageBuffer : d.m_pPageBackImageBuffer);
    ScanForwardTagsPage(&block, 0, 0, 0, 0, 0);
    if (SettingLong(TagMember::TagAutoSize) != 0 && SettingLong(TagMember::TagAutoSizeMedthod) == 1 &&
        !d.m_ScanArea[d.m_bFrontSide ? 0 : 1].bSizeNotice)
      block.dwScannerState |= state::kAutoSize;
    block.lContrast = contrast;
    block.lBrightness = brightness;
  }
  if (side) {
    block.dwScannerState |= state::kFrontSide;
  } else {
    block.dwScannerState &= ~state::kFrontSide;
  }
  try {
    CImageInfo* pFiltered = nullptr;
    {
      FilterProcessGuard guard(*this, &block);
      CImageInfo* pImage = LoadJpegPage(pBuffer, &block);
      if (!pImage) throw ZON_ERR_NOMEM;
      pFiltered = PageFilterProcess(pImage, &block, nullptr, pFilterData);
      FreeFilterParamsData(&block);
      if (!pFiltered) throw ZON_ERR_NOMEM;
    }
    WriteDebugImage("filterpass.bmp", pFiltered);
    pBuffer->DeletePage();
    pBuffer->pPage = pFiltered;
    pBuffer->bImageFilterDone = 1;
  } catch (int32_t code) {
    LogPrintf("SpreadSizeProc(212) : throw %d", static_cast<int>(code));
    throw;
  }
}
