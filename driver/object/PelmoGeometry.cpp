// The KM-310's answers about page geometry and sizes: the page area in inches and dots, the
// image's rotation, the largest width at a resolution, the bytes of a scan line, the transfer
// plan of a READ, and the two line-buffer helpers.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "classlib/DriverLog.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

[[noreturn]] void ThrowGeometry(int iLine, int32_t iCode) {
  LogPrintf("PelmoNative(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

// The capability record with both basic resolutions, else ZON_ERR_RESOLUTION.
InquiryInfo GeometryCapabilities(PelmoDriverC& driver) {
  InquiryInfo info{};
  driver.Inquiry(&info, false);
  if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) ThrowGeometry(__LINE__, ZON_ERR_RESOLUTION);
  return info;
}

}  // namespace

SDKRatC* PelmoDriverC::GetScanAreaInches(SDKRatC* pOut, bool bNoOrientation) {
  GetPageSizeRange(pOut, bNoOrientation ? 1 : 0);
  return pOut;
}

void PelmoDriverC::GetPageSizeRange(SDKRatC* pOut, int32_t iFlag) {
  if (!pOut) ThrowGeometry(__LINE__, ZON_ERR_UNKNOWN);
  const bool bNoOrientation = iFlag != 0;
  const InquiryInfo info = GeometryCapabilities(*this);
  SDKRatC aWidth, aLength, bWidth, bLength;
  if (SettingLong(TagMember::TagAutoSize) == 1) {
    const SDKRatC w(WidthToDeviceUnits(600), info.wBasicXResolution);
    const SDKRatC l(info.lWindowLength, info.wBasicYResolution);
    const DirectionResult& direction = pM->m_DirectionResult;
    bool bTurned = SettingLong(TagMember::RecognizeDirection) != 0 && direction.bAngleKnown &&
                   (direction.lAngle == 90 || direction.lAngle == 270);
    if (!bTurned) {
      const int32_t lOrientation = SettingLong(TagMember::DataOrientation);
      bTurned = lOrientation == 2 || lOrientation == 4;
    }
    if (IsRotationPageOn()) bTurned = !bTurned;
    aWidth = bTurned ? l : w;
    aLength = bTurned ? w : l;
    bWidth = w;
    bLength = l;
  } else {
    SDKRatC width, length;
    GetSettingsLargestPage(width, length);
    aWidth = bWidth = width;
    aLength = bLength = length;
    if (!bNoOrientation) {
      const int32_t lTotal = SettingLong(TagMember::TotalOrientation);
      const bool bSwapA = lTotal == 2 || lTotal == 4 || lTotal == 6 || lTotal == 7 || lTotal == 8;
      const bool bSwapB = lTotal == 2 || lTotal == 4 || lTotal == 5;
      if (bSwapA) std::swap(aWidth, aLength);
      if (bSwapB) std::swap(bWidth, bLength);
    }
  }
  pOut[0] = aWidth;
  pOut[1] = aLength;
  pOut[2] = bWidth;
  pOut[3] = bLength;
}

void PelmoDriverC::GetPageSizeRangePixels(int32_t* pOut, int32_t iResolution, int32_t iFlag) {
  if (!pOut) ThrowGeometry(__LINE__, ZON_ERR_UNKNOWN);
  SDKDriverC::GetPageSizeRangePixels(pOut, iResolution, iFlag);
}

int32_t* PelmoDriverC::GetScanAreaDots(int32_t* pOut, int32_t iResolution, bool bNoOrientation) {
  GetPageSizeRangePixels(pOut, iResolution, bNoOrientation ? 1 : 0);
  return pOut;
}

int32_t* PelmoDriverC::GetImageRotation(int32_t* pAngle, bool bUseDirection) {
  if (!pAngle) ThrowGeometry(__LINE__, ZON_ERR_UNKNOWN);
  const DirectionResult& direction = pM->m_DirectionResult;
  const bool bDirectionOn = SettingLong(TagMember::RecognizeDirection) != 0;
  if (!bUseDirection) {
    *pAngle = 0;
  } else if (bDirectionOn && direction.bAngleKnown) {
    *pAngle = ((360 - direction.lAngle % 360) % 360 + 360) % 360;
  } else if (bDirectionOn && !direction.bRecognised) {
    *pAngle = 0;  // until the direction notice has been handled
  } else {
    // The fixed turn: the document orientation the settings hold (RuvScanOrientation's value),
    // read from DataOrientation, as that setting reads it: while recognition is on the setting
    // itself is not offered and would answer its default.
    switch (GetDataOrientationCode()) {
      case 2: *pAngle = 90; break;
      case 3: *pAngle = 180; break;
      case 4: *pAngle = 270; break;
      default: *pAngle = 0; break;
    }
  }
  return pAngle;
}

int32_t PelmoDriverC::GetMaxWidthAtResolution(int32_t iResolution) {
  const InquiryInfo info = GeometryCapabilities(*this);
  const int32_t r = iResolution != 0 ? iResolution : SettingResolution(TagMember::XResolution);
  return static_cast<int32_t>(static_cast<int64_t>(info.lWindowWidth) * r / info.wBasicXResolution);
}

int32_t PelmoDriverC::GetByteSync(int32_t iResolution, bool bNoOrientation, bool bPlainWidth,
                                  int32_t lSamplesPerPixel, int32_t lBitsPerSample) {
  const int32_t r = iResolution != 0 ? iResolution : SettingResolution(TagMember::XResolution);
  const int32_t side = pM->m_bFrontSide ? 0 : 1;
  const ScanArea& size = pM->m_ScanArea[side];
  const int32_t lMargin = SettingLong(TagMember::RuvDeskew) != 0 ? 10 : 0;
  int32_t area[4] = {};
  GetScanAreaDots(area, r, bNoOrientation);
  ImageTerritory territory{};
  ImageTerritoryPLUS_Margin(territory, area, lMargin, side, r, 0);
  const int32_t lWidth = SettingLong(TagMember::TagAutoSize) != 0 && !size.bSizeNotice ? WidthToDeviceUnits(iResolution)
                                                                                       : territory.lWidth;
  return GetSyncFromWidth(lWidth, bPlainWidth, lSamplesPerPixel, lBitsPerSample);
}

int32_t PelmoDriverC::GetSyncFromWidth(int32_t lWidth, bool bPlainWidth, int32_t lSamplesPerPixel,
                                       int32_t lBitsPerSample) {
  if (lSamplesPerPixel < 1) lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  if (lBitsPerSample < 1) lBitsPerSample = SettingLong(TagMember::BitsPerSample);
  int64_t bytes = 0;
  if (!bPlainWidth && SettingLong(TagMember::FilterTextEnhanced) != 0) {
    bytes = lWidth;  // scanned as 8-bit grey
  } else if (SettingLong(TagMember::RuvDeskew) != 0) {
    bytes = static_cast<int64_t>(lWidth) * lSamplesPerPixel;
  } else if (lSamplesPerPixel == 1 && lBitsPerSample == 1) {
    bytes = (static_cast<int64_t>(lWidth) + 7) / 8;
  } else {
    bytes = static_cast<int64_t>(lWidth) * lSamplesPerPixel;
  }
  if (GetWriteLogMode() != 0) LogPrintf("GetSyncFromWidth return %d", static_cast<int>(bytes));
  if (bytes < 1 || bytes > INT32_MAX) {
    LogPrintf("Diagnostic: lByteSync > 0");
    ThrowGeometry(__LINE__, ZON_ERR_SOFTWARE);
  }
  return static_cast<int32_t>(bytes);
}

PelmoDriverC::TransferPlan* PelmoDriverC::ReadTransferByteCalc(TransferPlan* pOut, uint32_t dwMaxBytes,
                                                               int32_t iResolution, bool bNoOrientation,
                                                               bool bPlainWidth, int32_t lSamplesPerPixel,
                                                               int32_t lBitsPerSample) {
  if (GetWriteLogMode() != 0) {
    LogPrintf("ReadTransferByteCalc(%d, %d)", static_cast<int>(dwMaxBytes), static_cast<int>(iResolution));
  }
  if (!pOut) ThrowGeometry(__LINE__, ZON_ERR_UNKNOWN);
  if (lSamplesPerPixel < 1) lSamplesPerPixel = SettingLong(TagMember::SamplesPerPixel);
  if (lBitsPerSample < 1) lBitsPerSample = SettingLong(TagMember::BitsPerSample);
  // No samples per pixel at all gives no line to divide by.
  if (lSamplesPerPixel < 1) ThrowGeometry(__LINE__, ZON_ERR_SOFTWARE);
  const int64_t factor = pM->m_bDuplex && GetModelKind() != 4 ? 2 : 1;
  const int32_t lSync = GetByteSync(iResolution, bNoOrientation, bPlainWidth, lSamplesPerPixel, lBitsPerSample);
  const int64_t lineBytes = static_cast<int64_t>(lSync / lSamplesPerPixel) * factor * lSamplesPerPixel;
  if (GetWriteLogMode() != 0) LogPrintf("ReadTransferByteCalc: PANLineByte = %d", static_cast<int>(lineBytes));
  if (lineBytes < 1 || lineBytes > INT32_MAX) ThrowGeometry(__LINE__, ZON_ERR_SOFTWARE);

  const int64_t fit = dwMaxBytes / lineBytes;
  int64_t lines = fit;
  if (lines > 0) {
    const int64_t even = (lines + 1) / 2 * 2;
    if (even != 2) lines = even - 2;
  }
  const int64_t granule = pM->m_lTransferGranule > 0 ? pM->m_lTransferGranule : 1;
  int64_t bytes = lines * lineBytes;
  while (lines > 0 && bytes % granule != 0) {
    --lines;
    bytes -= lineBytes;
  }
  // A transfer that holds one line of an odd length but not two has no even length of whole
  // lines: refused, as one that holds no line, since every READ asks for an even number of bytes.
  if (bytes == 0) {
    LogPrintf("Diagnostic: TranStatus.dwTranByteCount != 0");
    ThrowGeometry(__LINE__, ZON_ERR_SOFTWARE);
  }
  pOut->lLines = static_cast<int32_t>(lines);
  pOut->lBytesPerLine = static_cast<int32_t>(lineBytes);
  pOut->lBytes = static_cast<int32_t>(bytes);
  return pOut;
}

bool SDKDriverC::CopyImageRect(uint32_t L, uint32_t T, uint32_t x, uint32_t y, uint32_t w, uint32_t h, BYTE* pSource,
                                 BYTE* pDestination) {
  if (!pSource) return false;
  if (static_cast<uint64_t>(x) + w > L) return false;
  // The rectangle must end on the buffer's last line: neither before it nor past it.
  if (static_cast<uint64_t>(y) + h != T) return false;
  BYTE* pTarget = pDestination ? pDestination : pSource;
  for (uint32_t line = 0; line < h; ++line) {
    // In place the lines move down over each other, so each one is moved, not copied.
    std::memmove(pTarget + static_cast<size_t>(line) * w, pSource + (static_cast<size_t>(y) + line) * L + x, w);
  }
  return true;
}

bool PelmoDriverC::CopyImageRect2(SDKMsgDataBaseC* pData, uint32_t a, uint32_t b, uint32_t c) {
  if (!pData || c == 0) return false;
  BYTE* p = pData->GetPtr();
  const uint32_t samples = pData->GetSize() / 2;
  for (uint32_t i = 0; i < samples; ++i) {
    const uint64_t v = ((static_cast<uint32_t>(p[2 * i]) << 8) | p[2 * i + 1]) >> 6;
    p[i] = static_cast<BYTE>(v * static_cast<uint32_t>(a - b) / c);
  }
  pData->SetSize(samples);
  return true;
}
