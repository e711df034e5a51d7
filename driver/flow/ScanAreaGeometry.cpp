// The scanner's largest area in the units the page flow and the window set-up use, a side's
// detected area, and the scan area of the current window.
#include <string>

#include "driver/object/SDKDriverC.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"

namespace {

constexpr int32_t kBaseResolution = 1200;
constexpr int32_t kSixteenBits = 0xFFFF;

// The capability record with both basic resolutions, else ZON_ERR_RESOLUTION.
InquiryInfo Capabilities(DriverCommandsC& commands) {
  InquiryInfo info{};
  commands.Inquiry(&info, false);
  if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) throw ZON_ERR_RESOLUTION;
  return info;
}

// The same length with a denominator that fits 16 bits (both terms divided by 10 as needed).
SDKRatC SixteenBitTerms(const SDKRatC& value) {
  int32_t num = value.GetNumerator();
  int32_t den = value.GetDenominator();
  while (den > kSixteenBits) {
    num /= 10;
    den /= 10;
  }
  return SDKRatC(num, den);
}

}  // namespace

int32_t SDKDriverC::WidthToDeviceUnits(int32_t iResolution) {
  if (iResolution == 0) iResolution = SettingResolution(TagMember::XResolution);
  const InquiryInfo info = Capabilities(*this);
  return static_cast<int32_t>(static_cast<int64_t>(info.lWindowWidth) * iResolution / info.wBasicXResolution);
}

int32_t SDKDriverC::LengthToDeviceUnits(int32_t iResolution) {
  if (iResolution == 0) iResolution = SettingResolution(TagMember::YResolution);
  const InquiryInfo info = Capabilities(*this);
  return static_cast<int32_t>(static_cast<int64_t>(info.lWindowLength) * iResolution / info.wBasicYResolution);
}

void SDKDriverC::GetMaxWidthRational(SDKRatC& width) {
  if (m_bStarted && m_bDeviceInitialised) {
    const InquiryInfo info = Capabilities(*this);
    width = SDKRatC(info.lWindowWidth, info.wBasicXResolution);
  } else {
    width = m_MaxWidth;
  }
}

void SDKDriverC::GetMaxLengthRational(SDKRatC& length) {
  if (m_bStarted && m_bDeviceInitialised) {
    const InquiryInfo info = Capabilities(*this);
    length = SDKRatC(info.lWindowLength, info.wBasicYResolution);
  } else {
    length = m_MaxLength;
  }
}

bool SDKDriverC::ComputeMaxScanArea() {
  SDKRatC width, length;
  SDKDriverC::GetMaxLengthRational(length);  // the common body, whatever the model puts over it
  GetMaxWidthRational(width);
  m_MaxLength = length;
  m_MaxWidth = width;

  // A resolution list the settings cannot give leaves the pixel limits as they are.
  const SDKRatC resolution = SettingChoiceLast(TagMember::XResolution);
  if (resolution > SDKRatC(0)) {
    m_lMaxLengthPixels = (length * resolution).ToLong() + 1;
    m_lMaxWidthPixels = (width * resolution).ToLong() + 1;
  }

  // The PageSize setting's entry of the scanner's largest page ("Scanner's Maximum") takes the
  // largest area. Not the selected entry: written there, the area would replace the size of
  // whichever page size the user has selected.
  PageSizeDrvC& pageSize = Tags().PageSize;
  pageSize.SetEntrySize(pageSize.GetScannerMaximumIndex(), SDKPackInches16(SixteenBitTerms(width)),
                        SDKPackInches16(SixteenBitTerms(length)));
  return true;
}

void SDKDriverC::ComputeScanAreaOfSide(const PixelRect* pRect, int32_t iSide, int32_t iResolution) {
  // Side 1 or -1 (the first front or back window's number) is the front's record; any other
  // value the back's.
  SideScanArea& area = pM->m_SideScanArea[iSide == 1 || iSide == -1 ? 0 : 1];
  area = SideScanArea{};
  if (!pRect) return;
  const int32_t resolution = iResolution != 0 ? iResolution : kBaseResolution;
  area.pixels = *pRect;
  area.ratX = SDKRatC(pRect->lX, resolution);
  area.ratY = SDKRatC(pRect->lY, resolution);
  area.ratWidth = SDKRatC(pRect->lWidth, resolution);
  area.ratLength = SDKRatC(pRect->lLength, resolution);
  area.ratXResolution = SDKRatC(resolution);
  area.ratYResolution = SDKRatC(resolution);
  area.lRotation = pM->m_lPageRotationAngle;
  area.bValid = 1;
}

void SDKDriverC::ComputeScanArea(ImageTerritoryData* pTerritory, int32_t* pRange, int32_t iBackSide,
                                 int32_t /*iFlag*/, int32_t iResolution) {
  ImageTerritoryPLUS_Ex(pTerritory, pRange, iBackSide, iResolution, 1, 0);
  if (SettingLong(TagMember::RuvDeskew) != 0) {
    pTerritory->ImageXPositionPLUS = pTerritory->ImageYPositionPLUS = 0;
    pTerritory->TrueImageXPositionPLUS = pTerritory->TrueImageYPositionPLUS = 0;
  }
  const ScanArea& side = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
  if (SettingLong(TagMember::TagAutoSize) != 0 && SettingLong(TagMember::TagAutoSizeMedthod) == 1 &&
      side.bSizeNotice) {
    pTerritory->ImageWidthPLUS = pTerritory->TrueImageWidthPLUS;
    pTerritory->ImageLengthPLUS = pTerritory->TrueImageLengthPLUS;
  }
}
