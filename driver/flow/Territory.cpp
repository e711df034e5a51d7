// The image territory of a window: the model's field and true image at a resolution, widened by
// a margin and kept inside the detected paper or the scanner's largest area.
#include <algorithm>
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/flow/GeometryHelpers.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKReadMemoC.h"

namespace {

// Logs the caller's line with the code, then throws it as an int32_t, so a handler has to catch
// that type to see it.
[[noreturn]] void ThrowTerritory(int iLine, int32_t iCode) {
  LogPrintf("Territory(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

bool TerritoryLogOn() { return GetWriteLogMode() != 0; }

void TraceTerritory(const ImageTerritoryData& t) {
  LogPrintf("  ImageXPositionPLUS = %d", static_cast<int>(t.ImageXPositionPLUS));
  LogPrintf("  ImageYPositionPLUS = %d", static_cast<int>(t.ImageYPositionPLUS));
  LogPrintf("  ImageWidthPLUS = %d", static_cast<int>(t.ImageWidthPLUS));
  LogPrintf("  ImageLengthPLUS = %d", static_cast<int>(t.ImageLengthPLUS));
  LogPrintf("  TrueImageXPositionPLUS = %d", static_cast<int>(t.TrueImageXPositionPLUS));
  LogPrintf("  TrueImageYPositionPLUS = %d", static_cast<int>(t.TrueImageYPositionPLUS));
  LogPrintf("  TrueImageWidthPLUS = %d", static_cast<int>(t.TrueImageWidthPLUS));
  LogPrintf("  TrueImageLengthPLUS = %d", static_cast<int>(t.TrueImageLengthPLUS));
}

void TerritoryTraceRect(const char* pszLabel, const RECT& r) {
  LogPrintf("%s: (%d,%d)-(%d,%d)  width=%d, height=%d", pszLabel, static_cast<int>(r.left), static_cast<int>(r.top),
            static_cast<int>(r.right), static_cast<int>(r.bottom), static_cast<int>(r.right - r.left),
            static_cast<int>(r.bottom - r.top));
}

// Inches times dots per inch, made whole only after the multiplication, so a fraction of an inch
// still counts: 17/2 inches at 300 dpi give 2550.
int32_t TerritoryPixels(const SDKRatC& inches, const SDKRatC& r) { return (inches * r).ToLong(); }

// Moves each edge outward, so the size grows by twice the margin: 0 to 2480 widened by 35 becomes
// -35 to 2515, which is 2550 wide. The left and top edges may go below zero here; the clamp that
// follows sets the limits.
void TerritoryWiden(RECT& r, int32_t dx, int32_t dy) {
  r.left -= dx;
  r.right += dx;
  r.top -= dy;
  r.bottom += dy;
}

// Keeps the part of r that lies inside max. The two have to overlap for the result to have a
// positive width and height, since the edges are limited one by one and not compared with each
// other afterwards.
void TerritoryClampTo(RECT& r, const RECT& max) {
  r.left = std::max(r.left, max.left);
  r.top = std::max(r.top, max.top);
  r.right = std::min(r.right, max.right);
  r.bottom = std::min(r.bottom, max.bottom);
}

// Shifts the rectangle without changing its size. Both distances are taken before any edge is
// written, because r.left and r.top are themselves changed below.
void TerritoryMoveTo(RECT& r, int32_t left, int32_t top) {
  const int32_t dx = left - r.left;
  const int32_t dy = top - r.top;
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

constexpr TagMember kInchMembers[] = {TagMember::XPositionInch, TagMember::YPositionInch, TagMember::ImageWidthInch,
                                      TagMember::ImageLengthInch};

}  // namespace

// Reads the value in force for each inch setting and stores it for all sides, so that every window
// describes the same area. A setting the driver does not have is passed over, and so is a store
// that would change nothing.
void SDKDriverC::ApplyWindowAreaToAllWindows() {
  for (TagMember member : kInchMembers) {
    SDKTagBaseC* pTag = SettingTag(member);
    if (!pTag) continue;
    const SDKRatC value = pTag->GetRational(0);
    if (!RationalStoreKeeps(*pTag, value)) TagApplyToWindowsRational(*pTag, 0, value, PELMO_SIDE_ALL);
  }
}

// Tells whether storing the value would leave the setting as it is, so that the caller can leave
// the store out. Whatever is not certain answers false, which only costs a store that was not
// needed.
bool SDKDriverC::RationalStoreKeeps(SDKTagBaseC& tag, const SDKRatC& value) {
  // A setting kept per window is stored at other windows than the selected one.
  if (tag.IsPerWindow()) return false;
  // The terms a store compares: the value's own, in lowest terms.
  const SDKRatC stored(value.GetNumerator(), value.GetDenominator());
  // Both terms have to lie within -32767 to 32767 for the comparison to count; a value with a
  // larger term, such as 40000/1, is stored again even when the setting already holds it.
  constexpr int32_t kTermLimit = 32767;
  auto small = [](int32_t lTerm) { return lTerm >= -kTermLimit && lTerm <= kTermLimit; };
  if (!small(stored.GetNumerator()) || !small(stored.GetDenominator())) return false;
  const SDKRatC held = tag.UserGetRational(0);
  return held.GetNumerator() == stored.GetNumerator() && held.GetDenominator() == stored.GetDenominator();
}

// Gives the window's area in inches: the area set by the host when no page detection is needed and
// the area has a size, otherwise the largest page of the settings, turned to the document's
// orientation.
ScanAreaInch SDKDriverC::GetWindowAreaInches() {
  ScanAreaInch area;
  if (NoPageDetectionNeeded()) {
    // The area as the scanner takes it: the inch settings' scan values, each through the page
    // size's scaling.
    area.ratXPosition = SettingScanValue(TagMember::XPositionInch);
    area.ratYPosition = SettingScanValue(TagMember::YPositionInch);
    area.ratWidth = SettingScanValue(TagMember::ImageWidthInch);
    area.ratLength = SettingScanValue(TagMember::ImageLengthInch);
    // A window whose area was never set (no width or no length) scans the page size.
    if (area.ratWidth != SDKRatC(0) && area.ratLength != SDKRatC(0)) return area;
    // The positions read above are dropped together with the empty size, because the page size
    // below fills in width and length only.
    area = ScanAreaInch{};
  }
  GetSettingsLargestPage(area.ratWidth, area.ratLength);
  // The document orientation as RuvScanOrientation holds it, also while direction recognition
  // keeps that setting from the host.
  const int32_t lOrientation = GetDataOrientationCode();
  // For orientation codes 2 and 4 width and length change places, so a page of 8.5 by 11 inches
  // becomes 11 by 8.5. An area taken from the inch settings has returned earlier and is not
  // swapped.
  if (lOrientation == 2 || lOrientation == 4) std::swap(area.ratWidth, area.ratLength);
  return area;
}

// Works out the image and true image areas without a margin. The record is cleared first, then
// filled by the two Compute methods from the window area in pixels. pScanSize may be null. Besides
// filling the record, the call stores the inch settings to all windows.
void SDKDriverC::ImageTerritoryPLUS_Ex(ImageTerritoryData* pTerritory, int32_t* pScanSize, int32_t /*iBackSide*/,
                                       int32_t iResolution, int32_t iFlag, int32_t lResolution2) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  if (!pTerritory) ThrowTerritory(__LINE__, ZON_ERR_UNKNOWN);
  // A resolution of 0 means the one in the settings.
  const SDKRatC res = iResolution != 0 ? SDKRatC(iResolution) : SettingRational(TagMember::XResolution);
  *pTerritory = ImageTerritoryData{};
  InquiryInfo info{};
  Inquiry(&info, false);

  const ScanAreaInch area = GetWindowAreaInches();
  ScanAreaPixelData pixels;
  pixels.lXPosition = TerritoryPixels(area.ratXPosition, res);
  pixels.lYPosition = TerritoryPixels(area.ratYPosition, res);
  pixels.lWidth = TerritoryPixels(area.ratWidth, res);
  pixels.lLength = TerritoryPixels(area.ratLength, res);

  ApplyWindowAreaToAllWindows();

  const int32_t lWholeRes = res.ToLong();
  int32_t lTrue = ComputeTrueImagePLUS(pTerritory, pScanSize, info, pixels, 0, lWholeRes, iFlag, lResolution2);
  int32_t lImage = ComputeImagePLUS(pTerritory, pScanSize, info, pixels, 0, lWholeRes, iFlag, lResolution2);
  // Without automatic size both areas take the smaller width and the smaller length. An image of
  // 2550 by 3300 and a true image of 2480 by 3508 both become 2480 by 3300, and both reported
  // widths become 2480. The positions are not touched.
  if (SettingLong(TagMember::TagAutoSize) == 0) {
    const int32_t w = std::min(pTerritory->ImageWidthPLUS, pTerritory->TrueImageWidthPLUS);
    const int32_t l = std::min(pTerritory->ImageLengthPLUS, pTerritory->TrueImageLengthPLUS);
    pTerritory->ImageWidthPLUS = pTerritory->TrueImageWidthPLUS = w;
    pTerritory->ImageLengthPLUS = pTerritory->TrueImageLengthPLUS = l;
    lImage = lTrue = w;
  }
  // Only elements 0 and 2 are written, the image width and the true image width; elements 1 and 3
  // keep what the caller put there.
  if (pScanSize) {
    pScanSize[0] = lImage;
    pScanSize[2] = lTrue;
  }
  if (TerritoryLogOn()) {
    LogPrintf("ImageTerritoryPLUS_Ex @ %d dpi", static_cast<int>(lWholeRes));
    TraceTerritory(*pTerritory);
  }
}

// Takes the areas from ImageTerritoryPLUS_Ex, widens them by the margin and cuts them back to the
// detected paper or to the scanner's largest area. With a second resolution it calls itself once
// at that resolution and scales the answer back.
void SDKDriverC::ImageTerritoryPLUS_Margin(ImageTerritoryData* pTerritory, int32_t* pScanSize, int32_t lMarginMm,
                                           int32_t iBackSide, int32_t iResolution, int32_t lResolution2,
                                           int32_t /*iFlag*/) {
  if (!pTerritory) ThrowTerritory(__LINE__, ZON_ERR_UNKNOWN);
  const SDKRatC res = iResolution != 0 ? SDKRatC(iResolution) : SettingRational(TagMember::XResolution);
  const int32_t lWholeRes = res.ToLong();
  if (TerritoryLogOn()) {
    LogPrintf("ImageTerritoryPLUS_Margin computes area at %d dpi (lResolution2 = %d)", static_cast<int>(lWholeRes),
              static_cast<int>(lResolution2));
  }

  if (lResolution2 != 0) {
    // Computed at the second resolution, then scaled back; the caller's record stays as it is.
    if (lWholeRes == 0 || !pScanSize) ThrowTerritory(__LINE__, lWholeRes == 0 ? ZON_ERR_RESOLUTION : ZON_ERR_UNKNOWN);
    // All four elements are read, so on this path pScanSize has to point to at least four values.
    int32_t scaled[4];
    for (int i = 0; i < 4; ++i) {
      // The product is formed in 64 bits before the division, so it cannot overflow and little
      // precision is lost: 2550 at 300 dpi with a second resolution of 600 gives 2550 * 600 / 300
      // = 5100.
      const uint64_t v = static_cast<uint64_t>(static_cast<uint32_t>(pScanSize[i])) *
                         static_cast<uint32_t>(lResolution2) / static_cast<uint32_t>(lWholeRes);
      scaled[i] = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    // The second resolution is passed as the main one and 0 in its place, which ends the recursion
    // after one level.
    ImageTerritoryPLUS_Margin(pTerritory, scaled, lMarginMm, iBackSide, lResolution2, 0, 1);
    // Each field is divided by the second resolution and multiplied by the first, so 5100 at 600
    // dpi comes back as 2550 at 300 dpi.
    for (int32_t* pField : {&pTerritory->ImageXPositionPLUS, &pTerritory->ImageYPositionPLUS,
                            &pTerritory->ImageWidthPLUS, &pTerritory->ImageLengthPLUS,
                            &pTerritory->TrueImageXPositionPLUS, &pTerritory->TrueImageYPositionPLUS,
                            &pTerritory->TrueImageWidthPLUS, &pTerritory->TrueImageLengthPLUS}) {
      *pField = (SDKRatC(*pField, lResolution2) * res).ToLong();
    }
    return;
  }

  const ScanArea& side = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
  // The detected paper limits the area only when automatic size is on and the current side has a
  // size reported; otherwise the scanner's largest area does.
  const bool bNotice = SettingLong(TagMember::TagAutoSize) != 0 && side.bSizeNotice;
  // This call also fills pScanSize, so the widths reported there are those before the margin is
  // added.
  ImageTerritoryPLUS_Ex(pTerritory, pScanSize, iBackSide, lWholeRes, 1, 0);

  const SDKRatC* paper = pM->m_HardPaperSizeDetect;  // x, y, width, length in inches
  if (TerritoryLogOn() && side.bSizeNotice) {
    LogPrintf("m_HardPaperSizeDetect is (%d,%d)-(%d,%d) @ %d dpi", static_cast<int>(TerritoryPixels(paper[0], res)),
              static_cast<int>(TerritoryPixels(paper[1], res)), static_cast<int>(TerritoryPixels(paper[0] + paper[2], res)),
              static_cast<int>(TerritoryPixels(paper[1] + paper[3], res)), static_cast<int>(lWholeRes));
    LogPrintf("lpScanArea is (%d,%d)-(%d,%d) @ %d dpi", static_cast<int>(side.lXPosition),
              static_cast<int>(side.lYPosition), static_cast<int>(side.lXPosition + side.lWidth),
              static_cast<int>(side.lYPosition + side.lLength), static_cast<int>(side.lResolution));
  }

  // Millimetres to inches is a division by 25.4, written as 10/254 to stay in whole terms: 3 mm
  // are 30/254 inch, about 35.4 pixels at 300 dpi before the result is made whole.
  const int32_t lMargin = TerritoryPixels(SDKRatC(lMarginMm * 10, 254), res);
  // A reference and not a copy: the rectangles and x0 below read the areas as they were before the
  // margin, which holds only until the fields are written back near the end.
  const ImageTerritoryData& t = *pTerritory;
  RECT area{t.ImageXPositionPLUS, t.ImageYPositionPLUS, t.ImageXPositionPLUS + t.ImageWidthPLUS,
            t.ImageYPositionPLUS + t.ImageLengthPLUS};
  RECT trueArea{t.TrueImageXPositionPLUS, t.TrueImageYPositionPLUS, t.TrueImageXPositionPLUS + t.TrueImageWidthPLUS,
                t.TrueImageYPositionPLUS + t.TrueImageLengthPLUS};
  if (TerritoryLogOn()) {
    TerritoryTraceRect("rectArea", area);
    TerritoryTraceRect("rectTrueArea", trueArea);
    LogPrintf("iMarginPlusX=%d, iMarginPlusY=%d", static_cast<int>(lMargin), static_cast<int>(lMargin));
  }
  TerritoryWiden(area, lMargin, lMargin);
  TerritoryWiden(trueArea, lMargin, lMargin);
  if (TerritoryLogOn()) {
    TerritoryTraceRect("rectArea", area);
    TerritoryTraceRect("rectTrueArea", trueArea);
  }

  RECT areaMax{}, trueAreaMax{};
  if (bNotice) {
    const int32_t x = TerritoryPixels(paper[0], res);
    const int32_t y = TerritoryPixels(paper[1], res);
    const int32_t w = TerritoryPixels(paper[2], res);
    const int32_t l = TerritoryPixels(paper[3], res);
    trueAreaMax = {x, y, x + w, y + l};
    areaMax = trueAreaMax;
    // Only the limit of the image area is turned with the page; the limit of the true image stays
    // as the paper was detected.
    km::driver::RotateRect(w, l, &areaMax, PageRotationAngle());
    if (SettingLong(TagMember::TagAutoSizeMedthod) == 2) {
      TerritoryMoveTo(areaMax, 0, 0);
    } else if (side.bUseOffset) {
      // The limit is moved so that its corner lies at minus the window's position: with a position
      // of half an inch at 300 dpi its left edge becomes -150.
      TerritoryMoveTo(areaMax, -TerritoryPixels(pM->m_XPositionInch, res), -TerritoryPixels(pM->m_YPositionInch, res));
    }
  } else {
    InquiryInfo info{};
    Inquiry(&info, false);
    const SDKRatC maxWidth = km::driver::NormalizeRational(SDKRatC(WidthToDeviceUnits(600), info.wBasicXResolution));
    const SDKRatC maxLength = km::driver::NormalizeRational(SDKRatC(info.lWindowLength, info.wBasicYResolution));
    const int32_t lMaxWidth = TerritoryPixels(maxWidth, res);
    const int32_t lMaxLength = TerritoryPixels(maxLength, res);
    // This margin comes from the driver's own m_lAreaMarginMm, not from the lMarginMm argument,
    // and only extends the limits.
    const int32_t m = TerritoryPixels(SDKRatC(pM->m_lAreaMarginMm * 10, 254), res);
    const int32_t x0 = t.TrueImageXPositionPLUS;
    // The image area is limited in coordinates that start at the true image's left edge. With x0 =
    // 100 and a largest width of 2592 it may reach from -100 to 2492, while the true image may
    // reach from 0 to 2592: the same width, shifted.
    areaMax = {-x0, -m, lMaxWidth - x0, lMaxLength + 2 * m};
    trueAreaMax = {0, -m, lMaxWidth, lMaxLength + m};
  }
  if (TerritoryLogOn()) {
    TerritoryTraceRect("rectArea", area);
    TerritoryTraceRect("rectTrueArea", trueArea);
    TerritoryTraceRect("rectAreaMax", areaMax);
    TerritoryTraceRect("rectTrueAreaMax", trueAreaMax);
  }

  TerritoryClampTo(area, areaMax);
  TerritoryClampTo(trueArea, trueAreaMax);
  // The two areas are clamped separately, so the image can end up wider than the true image; its
  // right edge then gives way and its left edge stays. An area from -35 to 2585 beside a true
  // width of 2592 ends at 2557.
  if (area.right - area.left > trueArea.right - trueArea.left) area.right = area.left + (trueArea.right - trueArea.left);
  if (TerritoryLogOn()) {
    TerritoryTraceRect("rectArea", area);
    TerritoryTraceRect("rectTrueArea", trueArea);
  }

  pTerritory->ImageXPositionPLUS = area.left;
  pTerritory->ImageYPositionPLUS = area.top;
  pTerritory->ImageWidthPLUS = area.right - area.left;
  pTerritory->ImageLengthPLUS = area.bottom - area.top;
  pTerritory->TrueImageXPositionPLUS = trueArea.left;
  pTerritory->TrueImageYPositionPLUS = trueArea.top;
  pTerritory->TrueImageWidthPLUS = trueArea.right - trueArea.left;
  pTerritory->TrueImageLengthPLUS = trueArea.bottom - trueArea.top;
  if (TerritoryLogOn()) TraceTerritory(*pTerritory);
  // With detected paper the image takes the true image's size, in length as well as in width, and
  // keeps its own position.
  if (bNotice) {
    pTerritory->ImageWidthPLUS = pTerritory->TrueImageWidthPLUS;
    pTerritory->ImageLengthPLUS = pTerritory->TrueImageLengthPLUS;
  }
  if (TerritoryLogOn()) {
    LogPrintf("ImageTerritoryPLUS_Margin @ %d dpi", static_cast<int>(lWholeRes));
    TraceTerritory(*pTerritory);
  }
}

// Asks for one millimetre more than the caller gave, so a margin of 2 is worked out as 3;
// everything else is passed on unchanged.
void SDKDriverC::ImageTerritoryPlusMillimetre(ImageTerritoryData* pTerritory, int32_t* pScanSize, int32_t lMarginMm,
                                             int32_t iBackSide, int32_t iResolution, int32_t lResolution2,
                                             int32_t iFlag) {
  ImageTerritoryPLUS_Margin(pTerritory, pScanSize, lMarginMm + 1, iBackSide, iResolution, lResolution2, iFlag);
}

// Leaves the record alone and reports a width of 0; ImageTerritoryPLUS_Ex has cleared the record
// beforehand, so with this body the image fields stay 0.
int32_t SDKDriverC::ComputeImagePLUS(ImageTerritoryData*, const int32_t*, const InquiryInfo&, ScanAreaPixelData,
                                     int32_t, int32_t, int32_t, int32_t) {
  return 0;
}

// Does the same for the true image: nothing is written and the width is 0.
int32_t SDKDriverC::ComputeTrueImagePLUS(ImageTerritoryData*, const int32_t*, const InquiryInfo&, ScanAreaPixelData,
                                         int32_t, int32_t, int32_t, int32_t) {
  return 0;
}

// The angle starts at 0, so that is the answer when GetImageRotation leaves it unset.
int32_t PelmoDriverC::PageRotationAngle() {
  int32_t lAngle = 0;
  GetImageRotation(&lAngle, true);
  return lAngle;
}
