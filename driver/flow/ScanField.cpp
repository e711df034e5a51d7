// The KM-310's scanner field and the page image inside it, in pixels at the scan resolution:
// the two halves of a window's image territory.
#include <algorithm>
#include <utility>

#include "classlib/DriverLog.h"
#include "driver/flow/GeometryHelpers.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"

using km::driver::NormalizeRational;

namespace {

// The limits both computations share, at the resolution r.
struct FieldLimits {
  SDKRatC r{0, 1};
  // Whole pixels per inch, used for the margin and for dividing pDots back into inches; r itself
  // keeps any fraction.
  int32_t lWholeR = 0;       // r truncated
  SDKRatC maxWidth{0, 1};    // inches, on the grid
  SDKRatC maxLength{0, 1};
  int32_t lMaxWidth = 0;     // pixels
  int32_t lMaxLength = 0;
  int32_t lMinWidth = 0;
  int32_t lMinLength = 0;
};

// Gets each field limit in inches first, as device units over the basic resolution, and only then
// in pixels at r. With 10200 units at a basic resolution of 1200 the width is 8.5 inches, which is
// 1700 pixels at r = 200.
FieldLimits LimitsAt(const SDKRatC& r, int32_t lWidthUnits600, const InquiryInfo& info, const SDKRatC& minWidth,
                     const SDKRatC& minLength) {
  FieldLimits f;
  f.r = r;
  f.lWholeR = r.ToLong();
  f.maxWidth = NormalizeRational(SDKRatC(lWidthUnits600, info.wBasicXResolution));
  f.maxLength = NormalizeRational(SDKRatC(info.lWindowLength, info.wBasicYResolution));
  f.lMaxWidth = (f.maxWidth * r).ToLong();
  f.lMaxLength = (f.maxLength * r).ToLong();
  f.lMinWidth = (minWidth * r).ToLong();
  f.lMinLength = (minLength * r).ToLong();
  return f;
}

// Drops the fraction of a pixel: 2.125 inches at 300 is 637.5 and gives 637.
int32_t FieldPixels(const SDKRatC& inches, const SDKRatC& r) { return (inches * r).ToLong(); }

// Puts an inch rectangle into a field: the position no further than the minimum size allows,
// moved back (not below 0) when it reaches past the field, the size at least the minimum.
void ClampIntoField(ScanAreaInch& area, const SDKRatC& fieldWidth, const SDKRatC& fieldLength,
                    const SDKRatC& minWidth, const SDKRatC& minLength) {
  // References into the caller's area, so each assignment below changes the rectangle that was
  // passed in.
  SDKRatC& left = area.ratXPosition;
  SDKRatC& top = area.ratYPosition;
  SDKRatC& width = area.ratWidth;
  SDKRatC& length = area.ratLength;
  const SDKRatC zero(0);
  if (left < zero) left = zero;
  // The last position that still leaves room for the minimum width; the size step at the end
  // relies on it.
  const SDKRatC lastLeft = NormalizeRational(fieldWidth - minWidth);
  if (left > lastLeft) left = lastLeft;
  if (top < zero) top = zero;
  const SDKRatC lastTop = NormalizeRational(fieldLength - minLength);
  if (top > lastTop) top = lastTop;
  // In a field 8.5 inches wide, left 2 and width 8 reach 10, so left becomes 0.5. A width of 9
  // would give -0.5 and ends at 0 with the width kept; the callers cut the right edge later, in
  // pixels.
  if (NormalizeRational(left + width) > fieldWidth) {
    left = NormalizeRational(fieldWidth - width);
    if (left < zero) left = zero;
  }
  if (NormalizeRational(top + length) > fieldLength) {
    top = NormalizeRational(fieldLength - length);
    if (top < zero) top = zero;
  }
  // Comes last because the position already leaves room: raising a small size to the minimum does
  // not pass the edge of a field that is at least that large.
  if (width < minWidth) width = minWidth;
  if (length < minLength) length = minLength;
}

// Marginmm in pixels at r; with a second resolution converted there and back.
int32_t MarginPixels(int32_t lMarginMm, const FieldLimits& f, int32_t lResolution2) {
  // Tenths of a millimetre over 254 per inch, multiplied in 64 bits before the division: 5 mm at
  // 300 is 15000 / 254, so 59 pixels.
  int32_t margin = static_cast<int32_t>(static_cast<int64_t>(lMarginMm) * 10 * f.lWholeR / 254);
  if (lResolution2 != 0) {
    // Both conversions truncate, so the margin matches a whole pixel count at the second
    // resolution. From 59 at 300 with 200 as the second, m1 is 39 and the margin becomes 58.
    const int32_t m1 = (SDKRatC(margin) * SDKRatC(lResolution2) / f.r).ToLong();
    margin = (SDKRatC(m1) * f.r / SDKRatC(lResolution2)).ToLong();
  }
  return margin;
}

// Adds the margin on all four sides, so width and length each grow by twice its value. Left and
// top may fall below 0 here.
void FieldWiden(RECT& rect, int32_t margin) {
  rect.left -= margin;
  rect.top -= margin;
  rect.right += margin;
  rect.bottom += margin;
}

// Half of what the largest width leaves beside the B width.
int32_t CentringOffset(const FieldLimits& f, int32_t lBWidth) {
  // Subtracts from the unrounded pixel width and truncates once at the end: 2550 against a B width
  // of 2480 gives 35. The result is negative when the B width is the larger one.
  return ((f.maxWidth * f.r - SDKRatC(lBWidth)) / SDKRatC(2)).ToLong();
}

// Right and bottom are the converted position plus the converted size, not a converted edge, so
// the pixel size does not change with the position. At 300, left 0.005 and width 1.005 give 1 and
// 301, so right is 302, although 1.01 inches alone would convert to 303.
RECT PixelRectOf(const ScanAreaInch& area, const SDKRatC& r) {
  const int32_t left = FieldPixels(area.ratXPosition, r);
  const int32_t top = FieldPixels(area.ratYPosition, r);
  return RECT{left, top, left + FieldPixels(area.ratWidth, r), top + FieldPixels(area.ratLength, r)};
}

}  // namespace

// Works out the size of the page image. The rectangle comes from the noticed paper size, the full
// field or the window setting, is turned to the document orientation, widened by the margin,
// centred and cut to the field's width. Throws ZON_ERR_UNKNOWN on a null territory or null dots,
// and returns the width it stored.
int32_t PelmoDriverC::ComputeImagePLUS(ImageTerritoryData* pTerritory, const int32_t* pDots, const InquiryInfo& info,
                                       ScanAreaPixelData /*pixels*/, int32_t /*iUnused*/, int32_t lResolution,
                                       int32_t iFlag, int32_t lResolution2) {
  iFlag = 1;  // a recognised quarter turn never exchanges width and length here
  (void)iFlag;
  if (!pTerritory || !pDots) throw ZON_ERR_UNKNOWN;
  // A resolution of 0 means the XResolution setting; the one value serves both axes.
  const SDKRatC r = lResolution != 0 ? SDKRatC(lResolution) : SettingRational(TagMember::XResolution);
  const FieldLimits f = LimitsAt(r, WidthToDeviceUnits(600), info, m_MinWidth, m_MinLength);
  const bool bAutoSize = SettingLong(TagMember::TagAutoSize) != 0;
  const int32_t lMarginMm = SettingLong(TagMember::Marginmm);
  // The margin applies only to a window that was set, not to an automatic size.
  const bool bMargin = lMarginMm != 0 && !bAutoSize;
  const ScanArea& side = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];

  RECT rect{};
  if (bAutoSize && side.bSizeNotice) {
    const int32_t left = FieldPixels(pM->m_XPositionInch, r);
    const int32_t top = FieldPixels(pM->m_YPositionInch, r);
    rect = {left, top, left + FieldPixels(pM->m_ImageWidthInch, r), top + FieldPixels(pM->m_ImageLengthInch, r)};
  } else if (bAutoSize) {
    // Automatic size without a size notice for this side yet: the largest field stands in.
    rect = {0, 0, f.lMaxWidth, f.lMaxLength};
  } else {
    ScanAreaInch area = GetWindowAreaInches();
    // pDots[0] and pDots[1] are pixels, so dividing by the whole resolution gives the field in
    // inches: 2550 at 300 is 8.5.
    ClampIntoField(area, NormalizeRational(SDKRatC(pDots[0], f.lWholeR)), NormalizeRational(SDKRatC(pDots[1], f.lWholeR)),
                   m_MinWidth, m_MinLength);
    rect = PixelRectOf(area, r);
  }
  // Turned from upright (code 1) to the document orientation as RuvScanOrientation holds it,
  // also while direction recognition keeps that setting from the host.
  km::driver::RotateRectByOrientation(pDots[0], pDots[1], &rect, 1, GetDataOrientationCode());

  // Widened before the cuts below, so a margin that reaches past the left or right edge of the
  // field is lost there.
  FieldWiden(rect, bMargin ? MarginPixels(lMarginMm, f, lResolution2) : 0);
  const int32_t offset = CentringOffset(f, pDots[2]);
  rect.left += offset;
  rect.right += offset;
  // Cutting an edge narrows the image: left -20 and right 500 leave a width of 500, not 520.
  if (rect.left < 0) rect.left = 0;
  if (rect.right > f.lMaxWidth) rect.right = f.lMaxWidth;
  // The minimum is applied after the cuts, since they may have left less than it.
  if (rect.right - rect.left < f.lMinWidth) rect.right = rect.left + f.lMinWidth;
  if (rect.bottom - rect.top < f.lMinLength) rect.bottom = rect.top + f.lMinLength;

  // Only the size is taken from the rectangle; its place in the field is reported by
  // ComputeTrueImagePLUS.
  pTerritory->ImageXPositionPLUS = 0;
  pTerritory->ImageYPositionPLUS = 0;
  pTerritory->ImageWidthPLUS = rect.right - rect.left;
  pTerritory->ImageLengthPLUS = rect.bottom - rect.top;
  if (pTerritory->ImageWidthPLUS < 0) LogPrintf("Diagnostic: iScanImageWidth >= 0");
  if (pTerritory->ImageLengthPLUS < 0) LogPrintf("Diagnostic: iScanImageLength >= 0");
  return pTerritory->ImageWidthPLUS;
}

// Places the page image in the scanner's field and stores position and size. Unlike
// ComputeImagePLUS it turns the window in inches, before clamping and rounding, and takes its
// field from pDots[2] and pDots[3].
int32_t PelmoDriverC::ComputeTrueImagePLUS(ImageTerritoryData* pTerritory, const int32_t* pDots,
                                           const InquiryInfo& info, ScanAreaPixelData /*pixels*/,
                                           int32_t /*iUnused*/, int32_t lResolution, int32_t iFlag,
                                           int32_t lResolution2) {
  iFlag = 1;  // a recognised quarter turn never exchanges width and length here
  (void)iFlag;
  if (!pTerritory || !pDots) throw ZON_ERR_UNKNOWN;
  const int32_t lDataOrientation = SettingLong(TagMember::DataOrientation);
  const bool bAcross = lDataOrientation == 2 || lDataOrientation == 4;
  // Codes 2 and 4 change places because the window, given in the document's orientation, is turned
  // back to the scanner's; other codes pass unchanged.
  const int32_t lCode = lDataOrientation == 2 ? 4 : lDataOrientation == 4 ? 2 : lDataOrientation;
  const SDKRatC r = lResolution != 0 ? SDKRatC(lResolution) : SettingRational(TagMember::XResolution);
  const FieldLimits f = LimitsAt(r, WidthToDeviceUnits(600), info, m_MinWidth, m_MinLength);
  const bool bAutoSize = SettingLong(TagMember::TagAutoSize) != 0;
  const int32_t lMarginMm = SettingLong(TagMember::Marginmm);
  const bool bMargin = lMarginMm != 0 && !bAutoSize;
  const ScanArea& side = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];

  RECT rect{};
  if (bAutoSize && side.bSizeNotice) {
    const DirectionResult& direction = pM->m_DirectionResult;
    // Direction recognition is on but has no result for this page yet.
    const bool bPending =
        SettingLong(TagMember::RecognizeDirection) != 0 && !direction.bAngleKnown && !direction.bRecognised;
    int32_t lAngle = 0;
    if (bPending) GetImageRotation(&lAngle, true);
    const SDKRatC paperX = pM->m_HardPaperSizeDetect[0];
    const SDKRatC paperY = pM->m_HardPaperSizeDetect[1];
    int32_t left = 0, top = 0, width = 0, length = 0;
    // At a quarter turn the axes change places: x is taken from the Y position and the width from
    // the image length, each still with the paper offset of its own field axis.
    if (bPending && (lAngle == 90 || lAngle == 270)) {
      left = FieldPixels(paperX + pM->m_YPositionInch, r);
      top = FieldPixels(paperY + pM->m_XPositionInch, r);
      width = FieldPixels(pM->m_ImageLengthInch, r);
      length = FieldPixels(pM->m_ImageWidthInch, r);
    } else if (bPending) {
      left = FieldPixels(paperX + pM->m_XPositionInch, r);
      top = FieldPixels(paperY + pM->m_YPositionInch, r);
      width = FieldPixels(pM->m_ImageWidthInch, r);
      length = FieldPixels(pM->m_ImageLengthInch, r);
    } else {
      // The side's record counts pixels at its own resolution, so it goes through inches to r:
      // 1700 at 200 is 8.5 inches, or 2550 at 300. A Y resolution of 0 falls back to the X one.
      const int32_t xres = side.lResolution;
      const int32_t yres = side.lYResolution != 0 ? side.lYResolution : side.lResolution;
      left = FieldPixels(paperX + SDKRatC(side.lXPosition, xres), r);
      top = FieldPixels(paperY + SDKRatC(side.lYPosition, yres), r);
      width = FieldPixels(SDKRatC(side.lWidth, xres), r);
      length = FieldPixels(SDKRatC(side.lLength, yres), r);
    }
    rect = {left, top, left + width, top + length};
  } else if (bAutoSize) {
    rect = {0, 0, pDots[2], pDots[3]};
  } else {
    const ScanAreaInch area = GetWindowAreaInches();
    SDKRatC fieldWidth = NormalizeRational(SDKRatC(pDots[2], f.lWholeR));
    SDKRatC fieldLength = NormalizeRational(SDKRatC(pDots[3], f.lWholeR));
    // Exchanged to describe the field as the document sees it for the turn, and exchanged back
    // before the clamp, which works along the scanner's axes.
    if (bAcross) std::swap(fieldWidth, fieldLength);
    km::driver::InchRect corners{area.ratXPosition, area.ratYPosition, area.ratXPosition + area.ratWidth,
                                 area.ratYPosition + area.ratLength};
    // The frame grows to the window's far corner if that lies outside the field, so the turn has
    // the whole window inside its frame: a field of 8.5 with a right edge of 9 uses 9.
    const SDKRatC frameWidth = fieldWidth > corners.right ? fieldWidth : corners.right;
    const SDKRatC frameLength = fieldLength > corners.bottom ? fieldLength : corners.bottom;
    km::driver::RotateInchRectByOrientation(frameWidth, frameLength, &corners, 1, lCode);
    ScanAreaInch turned;
    turned.ratXPosition = corners.left;
    turned.ratYPosition = corners.top;
    turned.ratWidth = NormalizeRational(corners.right - corners.left);
    turned.ratLength = NormalizeRational(corners.bottom - corners.top);
    if (bAcross) std::swap(fieldWidth, fieldLength);
    ClampIntoField(turned, fieldWidth, fieldLength, m_MinWidth, m_MinLength);
    rect = PixelRectOf(turned, r);
  }

  FieldWiden(rect, bMargin ? MarginPixels(lMarginMm, f, lResolution2) : 0);
  const int32_t offset = CentringOffset(f, pDots[2]);
  rect.left += offset;
  rect.right += offset;
  if (rect.left < 0) rect.left = 0;
  if (rect.right > f.lMaxWidth) rect.right = f.lMaxWidth;
  // Pulls left back so the minimum width fits: with a maximum of 2550 and a minimum of 100, left
  // 2500 becomes 2450.
  if (rect.left + f.lMinWidth > f.lMaxWidth) rect.left = f.lMaxWidth - f.lMinWidth;
  if (rect.right - rect.left < f.lMinWidth) rect.right = rect.left + f.lMinWidth;
  if (rect.top + f.lMinLength > f.lMaxLength) rect.top = f.lMaxLength - f.lMinLength;
  if (rect.bottom - rect.top < f.lMinLength) rect.bottom = rect.top + f.lMinLength;

  pTerritory->TrueImageXPositionPLUS = rect.left;
  pTerritory->TrueImageYPositionPLUS = rect.top;
  pTerritory->TrueImageWidthPLUS = rect.right - rect.left;
  pTerritory->TrueImageLengthPLUS = rect.bottom - rect.top;
  // These checks only log; the values are stored and returned as they are.
  if (rect.left < 0) LogPrintf("Diagnostic: iScanPageXOffset >= 0");
  if (pTerritory->TrueImageWidthPLUS < 0) LogPrintf("Diagnostic: iScanImageWidth >= 0");
  if (pTerritory->TrueImageLengthPLUS < 0) LogPrintf("Diagnostic: iScanImageLength >= 0");
  return pTerritory->TrueImageWidthPLUS;
}
