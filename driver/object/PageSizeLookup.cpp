// Page-size questions of the driver: a named page size from the definition table, the largest
// page in inches and pixels, whether the image area is below the largest page, and a scan area
// mirrored onto the other side.
#include <cstring>
#include <string>
#include <utility>

#include "driver/core/ModelDefinition.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKUnitText.h"

namespace {

// A definition's "name,width,length" split at its first two commas; false with fewer commas.
bool SplitPageSize(const char* pszText, std::string& name, std::string& width, std::string& length) {
  const std::string text(pszText);
  // "X,8,10" has its commas at 1 and 3, which gives the name "X", the width "8" and the length
  // "10". A third comma would stay in the length text.
  const size_t first = text.find(',');
  if (first == std::string::npos) return false;
  const size_t second = text.find(',', first + 1);
  if (second == std::string::npos) return false;
  name = text.substr(0, first);
  width = text.substr(first + 1, second - first - 1);
  length = text.substr(second + 1);
  return true;
}

SDKRatC Inches(const char* pszText) { return SDKTextToRational(pszText, SDK_UNIT_INCHES, SDKRatC(200)); }

// The capability record with both basic resolutions, else ZON_ERR_RESOLUTION.
InquiryInfo Capabilities(DriverCommandsC& commands) {
  InquiryInfo info{};
  commands.Inquiry(&info, false);
  // Callers divide by these resolutions, so a zero is refused here, before any division.
  if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) throw ZON_ERR_RESOLUTION;
  return info;
}

}  // namespace

// ---- Names ----

bool SDKDriverC::GetPageSizeFromDefinitions(const char* pszName, SDKRatC& width, SDKRatC& length) {
  if (!pszName) return false;
  // The keys have no upper bound: the first missing or empty definition ends the search, so
  // entries behind a gap are not reached. A text that does not split is merely skipped.
  for (int32_t key = km::driver::kDefPageSizeFirst;; ++key) {
    const char* text = km::driver::GetDefString(*this, key, "");
    if (!text || !*text) return false;
    std::string name, w, l;
    if (!SplitPageSize(text, name, w, l) || name != pszName) continue;
    width = Inches(w.c_str());
    length = Inches(l.c_str());
    return true;
  }
}

// This table holds just its terminator, so FindPageSize finds no name in it.
const PageSizeTableEntry* SDKDriverC::GetModelPageSizeTable() {
  static constexpr PageSizeTableEntry kNone[] = {{nullptr, nullptr, nullptr}};
  return kNone;
}

// Names must match exactly, case included. Width and length keep their old values when the result
// is false.
bool SDKDriverC::FindPageSize(const char* pszName, SDKRatC& width, SDKRatC& length) {
  if (!pszName) return false;
  for (const PageSizeTableEntry* e = GetModelPageSizeTable(); e && e->pszName; ++e) {
    if (std::strcmp(e->pszName, pszName) != 0) continue;
    width = Inches(e->pszWidth);
    length = Inches(e->pszLength);
    return true;
  }
  return false;
}

const PageSizeAliasEntry* SDKDriverC::GetPageSizeAliasTable() { return nullptr; }

// An alias works in both directions: a name equal to either half of an entry returns the other
// half, and the first matching entry wins. The null table above makes the loop end at once.
const char* SDKDriverC::FindPageSizeAlias(const char* pszName) {
  if (!pszName) return nullptr;
  for (const PageSizeAliasEntry* e = GetPageSizeAliasTable(); e && e->pszFirst; ++e) {
    if (std::strcmp(e->pszFirst, pszName) == 0) return e->pszSecond;
    if (e->pszSecond && std::strcmp(e->pszSecond, pszName) == 0) return e->pszFirst;
  }
  return nullptr;
}

// ---- The largest page ----

// The selected page size of the PageSize setting; the scanner's largest page without one.
void SDKDriverC::GetSettingsLargestPage(SDKRatC& width, SDKRatC& length) {
  if (StdTag(StdTagPageSize) && m_pPageSizes) {
    int32_t w = 0, l = 0;
    SelectedPageSize(w, l);
    // A zero in either dimension counts as no selection and falls through to the scanner's own
    // maximum.
    if (w != 0 && l != 0) {
      width = SDKUnpackInches16(w);
      length = SDKUnpackInches16(l);
      return;
    }
  }
  GetScannerLargestPage(width, length);
}

void SDKDriverC::GetScannerLargestPage(SDKRatC& width, SDKRatC& length) { GetMaxScanSize(width, length); }

// Fills four values, so pOut needs room for them: width and length of the page in force, then
// width and length of the scanner's maximum, all in inches.
void SDKDriverC::GetPageSizeRange(SDKRatC* pOut, int32_t /*iFlag*/) {
  if (!pOut) throw ZON_ERR_UNKNOWN;
  const InquiryInfo info = Capabilities(*this);
  // Only the value 1 takes this branch; other automatic sizes are answered from the settings
  // below.
  if (SettingLong(TagMember::TagAutoSize) == 1) {
    const SDKRatC width = SDKRatC(WidthToDeviceUnits(600)) / SDKRatC(info.wBasicXResolution);
    // Device units over units per inch give inches: a window length of 4200 at a basic resolution
    // of 300 is 14.
    const SDKRatC length = SDKRatC(info.lWindowLength) / SDKRatC(info.wBasicYResolution);
    pOut[2] = width;
    pOut[3] = length;
    // Only the first pair follows the page rotation; the maximum in the second pair stays
    // unturned.
    const bool turned = IsRotationPageOn();
    pOut[0] = turned ? length : width;
    pOut[1] = turned ? width : length;
    return;
  }
  GetSettingsLargestPage(pOut[0], pOut[1]);
  GetScannerLargestPage(pOut[2], pOut[3]);
}

void SDKDriverC::GetPageSizeRangePixels(int32_t* pOut, int32_t iResolution, int32_t iFlag) {
  if (!pOut) throw ZON_ERR_UNKNOWN;
  SDKRatC range[4];
  GetPageSizeRange(range, iFlag);
  // A resolution of 0 means the current settings, taken separately for each axis; any other value
  // serves both. At 200, a width of 8.5 inches becomes 1700 pixels.
  const SDKRatC x = iResolution != 0 ? SDKRatC(iResolution) : SDKRatC(SettingResolution(TagMember::XResolution));
  const SDKRatC y = iResolution != 0 ? SDKRatC(iResolution) : SDKRatC(SettingResolution(TagMember::YResolution));
  pOut[0] = (range[0] * x).ToLong();
  pOut[1] = (range[1] * y).ToLong();
  pOut[2] = (range[2] * x).ToLong();
  pOut[3] = (range[3] * y).ToLong();
}

void SDKDriverC::GetPageSizeRangePixels(int32_t alOut[4], int32_t iResolution) {
  GetPageSizeRangePixels(alOut, iResolution, 0);
}

bool SDKDriverC::IsAreaBelowMaximum(bool bRecompute) {
  if (SettingLong(TagMember::TagAutoSize) != 0) return false;
  // Without a recompute the answer is the one stored by the last recomputing call. An automatic
  // size returns before this and leaves the stored answer as it was.
  if (!bRecompute) return pM->m_bAreaBelowMaximum != 0;
  const SDKRatC x = SettingRational(TagMember::XResolution);
  const SDKRatC y = SettingRational(TagMember::YResolution);
  SDKRatC width, length;
  GetSettingsLargestPage(width, length);
  int32_t largestWidth = (width * x).ToLong();
  int32_t largestLength = (length * y).ToLong();
  const int32_t orientation = SettingLong(TagMember::DataOrientation);
  if (orientation == 2 || orientation == 4) std::swap(largestWidth, largestLength);
  const int32_t imageWidth = (SettingRational(TagMember::ImageWidthInch) * x).ToLong();
  const int32_t imageLength = (SettingRational(TagMember::ImageLengthInch) * y).ToLong();
  // Up to three missing pixels still count as full size: against a largest width of 1700, 1697 is
  // full and 1696 is below. Both dimensions must pass, so one short dimension makes the area count
  // as below the maximum.
  const bool full = static_cast<int64_t>(imageWidth) > static_cast<int64_t>(largestWidth) - 4 &&
                    static_cast<int64_t>(imageLength) > static_cast<int64_t>(largestLength) - 4;
  pM->m_bAreaBelowMaximum = full ? 0 : 1;
  return !full;
}

void SDKDriverC::MirrorWindowOntoOtherSide(ScanArea* pA, ScanArea* pB) {
  if (!pA || !pB) throw ZON_ERR_UNKNOWN;
  const InquiryInfo info = Capabilities(*this);
  // The scanner's width converted to pixels at the current resolution, multiplied in 64 bits
  // before dividing: 2550 units at basic 300 and a setting of 200 give 1700.
  const int64_t largest = static_cast<int64_t>(SettingResolution(TagMember::XResolution)) * info.lWindowWidth /
                          info.wBasicXResolution;
  auto mirror = [largest](const ScanArea& from, ScanArea& to) {
    to = from;
    // The distance from the right edge becomes the left position: with 1700 pixels, an area at 100
    // that is 800 wide lands at 800.
    to.lXPosition = static_cast<int32_t>(largest - (static_cast<int64_t>(from.lXPosition) + from.lWidth));
  };
  // Copies only when exactly one side has a notice. The notice is copied too, so a repeated call
  // changes nothing.
  if (!pB->bSizeNotice && pA->bSizeNotice) {
    mirror(*pA, *pB);
  } else if (!pA->bSizeNotice && pB->bSizeNotice) {
    mirror(*pB, *pA);
  }
}
