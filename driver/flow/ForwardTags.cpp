// The page described to the pipeline: the image tags the host receives and the forward-tags
// record that hands the page's whole parameter set to the model's filter thread, or the same
// parameters straight into a filter record for the passes that filter a page themselves.
#include <cstdlib>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/GammaShading.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/PointerRecords.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

constexpr uint16_t kTagImageWidth = 0x100;
constexpr uint16_t kTagImageLength = 0x101;
constexpr uint16_t kTagBitsPerSample = 0x102;
constexpr uint16_t kTagCompression = 0x103;
constexpr uint16_t kTagPhotometric = 0x106;
constexpr uint16_t kTagSamplesPerPixel = 0x115;
constexpr uint16_t kTagPlanarConfiguration = 0x11C;
constexpr int32_t kCompressionJpegWindow = 0x80;

[[noreturn]] void ThrowForward(int iLine, int32_t iCode) {
  LogPrintf("ForwardTags(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

// Does a page take shading references along? Only when the scanner sends raw lines (its
// capability page's function bit) and the samples are of 8, 12 or 16 bits.
bool HostShadingForPage(const InquiryInfo& info, int32_t lBitsPerSample) {
  if (lBitsPerSample != 8 && lBitsPerSample != 12 && lBitsPerSample != 16) return false;
  return (info.ucFunction & kFunctionHostShading) != 0;
}

// The page area in dots as GetScanAreaDots gave it. The scan-area territory writes the widths it
// computed back into its record; the margin territory is worked out from the page area itself
// (as the scan window's is), else a detected paper's offset, already in its true image, would be
// counted a second time by the centring in the paper path.
struct PageAreaDots {
  int32_t al[4];
};
PageAreaDots PageAreaDotsOf(const int32_t* dots) { return PageAreaDots{{dots[0], dots[1], dots[2], dots[3]}}; }

}  // namespace

// ---- The common class's bodies ----

void SDKDriverC::ScanForwardTagsProc(uint32_t dwFlags) { SDKDriverBaseC::ScanForwardTags(dwFlags); }

void SDKDriverC::ScanForwardTagsPage(CFilterParams*, uint8_t, int32_t, uint8_t, int32_t, int32_t) {}

// The buffer's page image; filtered when the page went through the page filter and is not to be
// filtered again (a detection that changed its size asks for that).
CImageInfo* SDKDriverC::PageBufferImage(PageBuffer* pBuffer, bool* pbFiltered) {
  if (pbFiltered) *pbFiltered = pBuffer && pBuffer->bImageFilterDone && !pBuffer->bPageResized;
  return pBuffer ? pBuffer->pPage : nullptr;
}

// ---- The model's ----

void PelmoDriverC::ScanForwardTagsProc(uint32_t dwFlags) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  LogPrintf("ScanForwardTags Start");
  TraceImageGeometry("ScanForwardTags START");
  SDKDriverBaseC::ScanForwardTags(dwFlags);

  std::unique_ptr<ForwardTagsRecord> record(new (std::nothrow) ForwardTagsRecord);
  if (!record) ThrowForward(__LINE__, ZON_ERR_NOMEM);
  ForwardTagsRecord& f = *record;
  const int32_t lBitsPerSample = SettingLong(TagMember::BitsPerSample);
  const int32_t lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  const int32_t lCompression = SettingLong(TagMember::Compression);
  f.lBitsPerSample = lBitsPerSample;
  f.lSamplesPerPixel = lSamplesPerPixel;
  f.lCompression = lCompression;

  bool bFiltered = false;
  CImageInfo* pPage = PageBufferImage(GetActivePageBuffer(), &bFiltered);
  // The settings' image class is the photometric interpretation: 2 colour, 1 grey, 0 one bit.
  f.lPhotometricInterpretation = GetImageClass(0, 0, true);
  if (pPage && pPage->BitsPerPixel() == 1) pPage->SetInverted(f.lPhotometricInterpretation == 0);
  f.lPlanarConfiguration = SettingLong(TagMember::PlanarConfiguration);
  f.lImageWidth = SettingLong(TagMember::ImageWidth);
  f.lImageLength = SettingLong(TagMember::ImageLength);
  SDKScanQueueC* pScan = &QueueScan();
  auto put = [this, pScan](uint16_t wTag, int32_t lValue) {
    auto* pMsg = new SDKMsgTagLongC(wTag, lValue);
    try {
      PutBufferToQueue(pScan, pMsg);
    } catch (...) {
      delete pMsg;
      throw;
    }
  };

  if (bFiltered) {
    // The page has been through the page filter: its image gives the tags.
    LogPrintf("ScanForwardTags: put tags because lpImageData->bImageFilterDone");
    const int32_t side = pM->m_bFrontSide ? 0 : 1;
    GetScanAreaDots(pM->m_alScanAreaDots[side], 0, false);
    ComputeScanArea(&pM->m_ScanAreaTerritory[side], pM->m_alScanAreaDots[side], side, 1, 0);
    if (!pPage) {
      LogPrintf("lpImageData->pPage is NULL!");
      ThrowForward(__LINE__, ZON_ERR_SOFTWARE);
    }
    if (SettingLong(TagMember::DetectPageType) == 0 || !CheckDetectPageType()) {
      f.lImageWidth = pPage->Width();
      f.lImageLength = pPage->Height();
      f.lBitsPerSample = pPage->Bps();
      f.lSamplesPerPixel = pPage->Spp();
    }
    put(kTagImageWidth, f.lImageWidth);
    put(kTagImageLength, f.lImageLength);
    put(kTagBitsPerSample, f.lBitsPerSample);
    put(kTagSamplesPerPixel, f.lSamplesPerPixel);
    put(kTagPlanarConfiguration, 1);
    put(kTagPhotometric, f.lPhotometricInterpretation);
    LogPrintf("delete lpForwardTags 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.get())));
    LogPrintf("ScanForwardTags End");
    return;
  }

  // The side's measured corners travel with the page (none while they are not read); the record
  // takes them when it is sent.
  ReadDeskewCornersForPage();
  std::unique_ptr<DeskewInfo> deskew(CopyDeskewInfoForPage());

  // The state words read the page's bits per sample (the error-diffusion bit), recorded here.
  pM->m_CommandData.lPageBitsPerSample = SettingLong(TagMember::BitsPerSample);
  DWORD dwState = 0, dwState2 = 0;
  BuildScannerState(&dwState, &dwState2, 6, false);
  pM->m_adwScannerState[0] = dwState;
  pM->m_adwScannerState[1] = dwState2;

  const bool bTextEnhanced = SettingLong(TagMember::FilterTextEnhanced) != 0;
  const bool bDeskew = SettingLong(TagMember::RuvDeskew) != 0;
  if (bTextEnhanced || bDeskew) {
    f.lBitsPerSample = 8;
    f.lPhotometricInterpretation = 1;
  } else {
    f.lBitsPerSample = lBitsPerSample;
  }
  f.lSamplesPerPixel = 1;
  if (CheckImageType(2)) {
    f.lPhotometricInterpretation = 2;
    f.lPlanarConfiguration = 1;
  }

  const int32_t lXResolution = SettingResolution(TagMember::XResolution);
  const int32_t lMarginMm = SettingLong(TagMember::Marginmm);
  f.lImaneNegaPosiPolarity = 1;
  f.lScannerState = static_cast<int32_t>(dwState);
  f.lScannerState2 = static_cast<int32_t>(dwState2);
  f.lBrightness = SettingLong(TagMember::Brightness);
  f.lContrast = SettingLong(TagMember::Contrast);
  f.lTrueBitsPerSample = lBitsPerSample;
  f.lTrueSamplesPerPixel = lSamplesPerPixel;
  f.lMargin = static_cast<int32_t>(static_cast<int64_t>(lXResolution) * 10 * lMarginMm / 254);
  f.lFilterEdgeEmphasisIntensity = SettingLong(TagMember::EdgeEmphasisIntensity);
  f.lFilterCropDetect = SettingLong(TagMember::CropDetect);
  f.lFilterCropMethod = SettingLong(TagMember::CropMethod);

  // The side's page area and its two territories.
  const int32_t side = pM->m_bFrontSide ? 0 : 1;
  int32_t* dots = pM->m_alScanAreaDots[side];
  ImageTerritoryData& a = pM->m_ScanAreaTerritory[side];
  ImageTerritoryData& b = pM->m_MarginTerritory[side];
  GetScanAreaDots(dots, 0, false);
  PageAreaDots page = PageAreaDotsOf(dots);
  ComputeScanArea(&a, dots, side, 1, 0);
  ImageTerritoryPLUS_Margin(&b, page.al, bDeskew ? 10 : 0, side, 0, 0, 1);
  InquiryInfo info{};
  Inquiry(&info, false);
  if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) ThrowForward(__LINE__, ZON_ERR_RESOLUTION);

  const bool bSizeNotice = pM->m_ScanArea[side].bSizeNotice != 0;
  if (SettingLong(TagMember::BorderMode) == 1) {
    f.lScanPageWidth = static_cast<int32_t>(static_cast<int64_t>(WidthToDeviceUnits(600)) * lXResolution /
                                            info.wBasicXResolution);
    f.lScanPageLength = dots[1];
    f.lXPosition = bSizeNotice ? 0 : a.ImageXPositionPLUS;
    f.lYPosition = 0;
  } else {
    f.lScanPageWidth = a.ImageWidthPLUS;
    f.lScanPageLength = a.ImageLengthPLUS;
    f.lXPosition = bSizeNotice ? 0 : std::abs(b.ImageXPositionPLUS);
    f.lYPosition = bSizeNotice ? 0 : std::abs(b.ImageYPositionPLUS);
  }
  f.lAbsoluteXPosition = bSizeNotice ? 0 : std::abs(b.ImageXPositionPLUS);
  f.lAbsoluteYPosition = bSizeNotice ? 0 : std::abs(b.ImageYPositionPLUS);
  f.lTrueImageWidth = a.ImageWidthPLUS;
  f.lTrueImageLength = a.ImageLengthPLUS;
  f.lImageLength = b.ImageLengthPLUS;
  f.lTransferWidthSync = GetSyncFromWidth(b.ImageWidthPLUS, false, 0, 0);
  pM->m_lTransferWidthSync = f.lTransferWidthSync;
  f.lDpiImageSensorValidWidth = 0;
  f.lImageWidth = (b.ImageWidthPLUS + 3) / 4 * 4;

  // The KM-310 (model kind 4) drops no lines at the top or bottom.
  f.lUpperOffset = 0;
  f.lLowerOffset = 0;

  if (lSamplesPerPixel != 3) {
    f.lFrontDropOut = SettingLong(TagMember::DropOutFront);
    f.lBackDropOut = SettingLong(TagMember::DropOutBack);
    f.lColorEnhance = SettingLong(SettingLong(TagMember::FrontBack) != 0 ? TagMember::ColorEmphasisFront
                                                                         : TagMember::ColorEmphasisBack);
  }

  // The scanner applies gamma itself, and shading unless it sends raw lines: then the page takes
  // its own copy of the references at its resolution (attached when the record is sent).
  f.lFrontBackShadingPointer = 0;
  f.lGammaDataPointer = 0;
  const bool bHostShading = HostShadingForPage(info, f.lBitsPerSample);
  f.lAEFaintAdjustment = SettingLong(TagMember::AEAdjustment);
  f.lBorderMode = 3;
  f.lTransparencyType = SettingLong(TagMember::TransparencyType);
  f.lUsedBitsPerSample = bTextEnhanced || bDeskew ? 8 : lBitsPerSample;
  f.lAddScaleWidth = a.ImageWidthPLUS;
  f.lAddScaleLength = a.ImageLengthPLUS;
  f.ratImageWidthPercentage = {1, 1};
  f.ratImageLengthPercentage = {1, 1};
  // Word 49 is the border the processing keeps around a page it finds, BorderMarginMM, as the
  // filter-parameter block reads it; the scan margin (Marginmm) is not this word.
  f.lBorderMaginMM = SettingLong(TagMember::BorderMarginMM);
  f.lTextEnhancedMode = SettingLong(TagMember::FilterTextEnhancedMode);
  f.lTextEnhancedBrightness = TextEnhanceBrightnessScanValue();
  f.lTextEnhancedContrast = TextEnhanceContrastScanValue();
  f.lPagePackingMode = GetPanelType();
  if (SettingLong(TagMember::TransferMode) == 1) {
    f.lCompression = f.lBitsPerSample == 1 && f.lSamplesPerPixel != 0 ? 1 : 6;
  } else {
    f.lCompression = lCompression;
  }
  f.lTrueComp = lCompression;
  if (SettingLong(TagMember::RecognizeDirection) != 0) {
    GetImageRotation(&f.lImageRotate, true);
  } else {
    f.lImageRotate = SettingLong(TagMember::RuvScanOrientation) * 90 - 90;
  }

  put(kTagBitsPerSample, f.lBitsPerSample);
  put(kTagSamplesPerPixel, f.lSamplesPerPixel);
  put(kTagCompression, f.lCompression);
  put(kTagPhotometric, f.lPhotometricInterpretation);
  put(kTagPlanarConfiguration, f.lPlanarConfiguration);
  put(kTagImageWidth, f.lImageWidth);
  put(kTagImageLength, f.lImageLength);
  if (CheckDetectPageType()) {
    LogPrintf("delete lpForwardTags 0x%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.get())));
  } else {
    if (bHostShading) {
      const SDKHostRational resolution{SettingResolution(TagMember::XResolution), 1};
      std::unique_ptr<SHADINGDATA> copy = GammaShadingC::CopyShadingData(GammaShading().ShadingForPage(resolution));
      if (!copy) ThrowForward(__LINE__, ZON_ERR_NOMEM);
      f.lFrontBackShadingPointer = reinterpret_cast<intptr_t>(copy.release());
    }
    // The filter side owns the record, and the copies it carries, from the moment the queue
    // holds its message.
    f.lpDeskewInfo = reinterpret_cast<intptr_t>(deskew.release());
    SendForwardTagsRecord(record.release());
  }
  LogPrintf("ImageTerritory->TrueImageXPositionPLUS = %d[pixl]", static_cast<int>(b.TrueImageXPositionPLUS));
  LogPrintf("ImageTerritory->TrueImageYPositionPLUS = %d[pixl]", static_cast<int>(b.TrueImageYPositionPLUS));
  LogPrintf("ImageTerritory->TrueImageWidthPLUS = %d[pixl]", static_cast<int>(b.TrueImageWidthPLUS));
  LogPrintf("ImageTerritory->TrueImageLengthPLUS = %d[pixl]", static_cast<int>(b.TrueImageLengthPLUS));
  if (GetWriteLogMode() != 0) {
    // The pixel area settings are worked out for the log only.
    LogPrintf("XPosition = %d[pixl]", static_cast<int>(SettingLong(TagMember::XPosition)));
    LogPrintf("YPosition = %d[pixl]", static_cast<int>(SettingLong(TagMember::YPosition)));
    LogPrintf("Image Length = %d[pixl]", static_cast<int>(SettingLong(TagMember::ImageLength)));
  }
  LogPrintf("ScanForwardTags End");
}

void PelmoDriverC::ScanForwardTagsPage(CFilterParams* pTIP, uint8_t bNoOrientation, int32_t lResolution,
                                       uint8_t bPlainWidth, int32_t lSamplesPerPixel, int32_t lBitsPerSample) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  if (!pTIP) ThrowForward(__LINE__, ZON_ERR_UNKNOWN);
  if (lSamplesPerPixel < 1) lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  if (lBitsPerSample < 1) lBitsPerSample = SettingLong(TagMember::BitsPerSample);
  FreeFilterParamsData(pTIP);
  *pTIP = CFilterParams{};
  InquiryInfo info{};
  Inquiry(&info, false);
  if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) ThrowForward(__LINE__, ZON_ERR_RESOLUTION);

  pM->m_CommandData.lPageBitsPerSample = SettingLong(TagMember::BitsPerSample);
  DWORD dwState = 0, dwState2 = 0;
  BuildScannerState(&dwState, &dwState2, 0, bPlainWidth);
  pM->m_adwScannerState[0] = dwState;
  pM->m_adwScannerState[1] = dwState2;
  pTIP->lpDeskewInfo = CopyDeskewInfoForPage();

  const bool bTextEnhanced = SettingLong(TagMember::FilterTextEnhanced) != 0;
  const bool bDeskew = SettingLong(TagMember::RuvDeskew) != 0;
  const int32_t lSync = GetByteSync(lResolution, bNoOrientation, bPlainWidth, lSamplesPerPixel,
                                    bDeskew ? 8 : lBitsPerSample);
  pM->m_lTransferWidthSync = lSync;
  pTIP->lTransferSync = lSync;

  const int32_t side = pM->m_bFrontSide ? 0 : 1;
  int32_t* dots = pM->m_alScanAreaDots[side];
  ImageTerritoryData& a = pM->m_ScanAreaTerritory[side];
  ImageTerritoryData& b = pM->m_MarginTerritory[side];
  GetScanAreaDots(dots, lResolution, bNoOrientation);
  PageAreaDots page = PageAreaDotsOf(dots);
  ComputeScanArea(&a, dots, side, 1, lResolution);
  ImageTerritoryPLUS_Margin(&b, page.al, bDeskew ? 10 : 0, side, lResolution, 0, 1);

  CFilterParams& p = *pTIP;
  const int32_t lCompression = SettingLong(TagMember::Compression);
  p.lProcessThisPage = 0;
  p.lBrightness = SettingLong(TagMember::Brightness);
  p.lContrast = SettingLong(TagMember::Contrast);
  p.lWidth = b.ImageWidthPLUS;
  p.lLength = b.ImageLengthPLUS;
  p.lNegaPosi = 1;
  p.lSpp = lSamplesPerPixel;
  p.lTrueBps = lBitsPerSample;
  p.lTrueSpp = lSamplesPerPixel;
  p.lCompression = lSamplesPerPixel == 1 && lBitsPerSample == 1 ? 1 : lCompression;
  p.lTrueWidth = a.ImageWidthPLUS;
  p.lTrueLength = a.ImageLengthPLUS;
  if (lResolution != 0) {
    p.ratXRes = p.ratYRes = {lResolution, 1};
  } else {
    p.ratXRes = SettingRational(TagMember::XResolution).ToRecord();
    p.ratYRes = SettingRational(TagMember::YResolution).ToRecord();
  }
  p.dwScannerState = dwState;
  p.dwScannerState2 = dwState2;
  p.lPlanar = SettingLong(TagMember::PlanarConfiguration);
  p.lBps = bPlainWidth || !bTextEnhanced ? (bDeskew ? 8 : lBitsPerSample) : 8;
  p.lUsedBps = p.lBps;
  if (lSamplesPerPixel != 1) {
    p.lPhotometric = 2;
    p.lPlanar = 1;
  } else if (lBitsPerSample == 1) {
    p.lPhotometric = (bTextEnhanced && p.lBps == 8) || bDeskew ? 1 : 0;
  } else {
    p.lPhotometric = 1;
  }
  p.lScanPageWidth = a.ImageWidthPLUS;
  p.lScanPageLength = a.ImageLengthPLUS;
  p.lXPosition = p.lAbsXPosition = std::abs(b.ImageXPositionPLUS);
  p.lYPosition = p.lAbsYPosition = std::abs(b.ImageYPositionPLUS);
  p.lMargin = static_cast<int32_t>(static_cast<int64_t>(SettingLong(TagMember::Marginmm)) * 10 *
                                   SettingResolution(TagMember::XResolution) / 254);
  // The KM-310 (model kind 4) drops no lines at the top or bottom.
  p.lUpperOffset = 0;
  p.lLowerOffset = 0;
  p.lEdgeEmphasisIntensity = SettingLong(TagMember::EdgeEmphasisIntensity);
  p.lCropDetect = SettingLong(TagMember::CropDetect);
  p.lCropMethod = SettingLong(TagMember::CropMethod);
  if (lSamplesPerPixel != 3) {
    p.lFrontDropout = SettingLong(TagMember::DropOutFront);
    p.lBackDropout = SettingLong(TagMember::DropOutBack);
    p.lColorEnhance = SettingLong(pM->m_bFrontSide ? TagMember::ColorEmphasisFront : TagMember::ColorEmphasisBack);
  }
  p.lAEFaintAdjustment = SettingLong(TagMember::AEAdjustment);
  p.lSensorValidWidth = 0;
  p.lTransparencyType = SettingLong(TagMember::TransparencyType);
  p.lAddScaleWidth = a.ImageWidthPLUS;
  p.lAddScaleLength = a.ImageLengthPLUS;
  p.ratImageWidthPercentage = {1, 1};
  p.ratImageLengthPercentage = {1, 1};
  p.lBorderMode = SettingLong(TagMember::BorderMode);
  p.lTextEnhancedMode = SettingLong(TagMember::FilterTextEnhancedMode);
  p.lTextEnhancedBrightness = TextEnhanceBrightnessScanValue();
  p.lTextEnhancedContrast = TextEnhanceContrastScanValue();
  p.lPagePackingMode = GetPanelType();
  if (SettingLong(TagMember::RecognizeDirection) != 0) {
    GetImageRotation(&p.lRotationAngle, true);
  } else {
    p.lRotationAngle = SettingLong(TagMember::RuvScanOrientation) * 90 - 90;
  }
  p.lJpegMode = p.lCompression;
  if (SettingLong(TagMember::TransferMode) == 1 && pM->m_CommandData.lCompressionType == kCompressionJpegWindow &&
      lCompression != 6) {
    p.lJpegMode = 1;
    p.lCompression = 6;
  }
  // The side's gamma tables and the shading references: the driver's own records, which the
  // record points at and never frees (FreeFilterParamsData). The scanner applies gamma itself, so
  // the page's tone step leaves the tables aside; the references are there for a scanner that
  // sends raw lines, whose page the pass corrects as the filter thread corrects the host's.
  p.pbGammaData = pM->m_bFrontSide ? &GammaShading().GammaFront() : &GammaShading().GammaBack();
  if (HostShadingForPage(info, p.lBps)) {
    const SDKHostRational resolution = lResolution != 0 ? SDKHostRational{lResolution, 1} : p.ratXRes;
    GammaShading().ShadingForPage(resolution);
    p.pFrontBackShadingData = &GammaShading().ShadingData();
  }
  DumpImageParameters(pTIP);
}
