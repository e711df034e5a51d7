// Page sizes and the scan area of the driver base: the page-size list from the definition table,
// the scanner's area limits and steps, and the conversion of the inch area into pixels on the
// page's axes and on the scanner's own.
//
// Axis arguments: non-zero is the page image's horizontal axis (X: XPosition, ImageWidth,
// XResolution), 0 the vertical one (Y).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/tags/SDKChoiceBaseC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKUnitText.h"

namespace {

// Has the same "name,width,length" form as a table entry, because BuildPageSizeList passes it as
// the default for a missing definition and splits it the same way.
constexpr char kBuiltInPageSize[] = "Letter - 8.5 x 11 in,8 1/2 in,11 in";
constexpr char kScannersMaximum[] = "Scanner's Maximum";
// Applied to the whole definition before it is split, so an overlong name eats into the width and
// length behind it.
constexpr size_t kPageSizeTextMax = 79;

// One page-size definition "name,width,length"; a missing field reads as an empty text.
struct PageSizeFields {
  std::string name, width, length;
};

// The first comma ends the name and the second ends the width; the rest, further commas included,
// is the length. "A4,210 mm,297 mm" gives "A4", "210 mm" and "297 mm". Blanks around a comma stay
// in the fields, and a null text reads as an empty one.
PageSizeFields SplitPageSize(const char* pszText) {
  std::string text(pszText ? pszText : "");
  if (text.size() > kPageSizeTextMax) text.resize(kPageSizeTextMax);
  PageSizeFields f;
  const size_t c1 = text.find(',');
  f.name = text.substr(0, c1);
  if (c1 == std::string::npos) return f;
  const size_t c2 = text.find(',', c1 + 1);
  f.width = text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
  if (c2 != std::string::npos) f.length = text.substr(c2 + 1);
  return f;
}

SDKRatC InchesOf(const std::string& text) { return SDKTextToRational(text.c_str(), SDK_UNIT_INCHES, SDKRatC(200)); }

// The step must be at least 1 and the sum must stay within int32_t. 101 at step 8 gives 108 / 8 =
// 13, so 104; 104 itself stays 104.
int32_t RoundUpTo(int32_t value, int32_t step) { return (value + step - 1) / step * step; }

}  // namespace

// The numerator goes into the low 16 bits and the denominator into the high 16, so 17/2 inches
// becomes 0x00020011. Both parts must fit in 16 bits, since higher bits are masked off.
int32_t SDKPackInches16(const SDKRatC& ratInches) {
  const uint32_t num = static_cast<uint32_t>(ratInches.GetNumerator()) & 0xFFFFu;
  const uint32_t den = static_cast<uint32_t>(ratInches.GetDenominator()) & 0xFFFFu;
  return static_cast<int32_t>(num | (den << 16));
}

// Shifting as unsigned keeps a denominator of 0x8000 or more positive. The word 0, which
// SelectedPageSize gives for no selection, yields numerator 0 and denominator 0.
SDKRatC SDKUnpackInches16(int32_t lWord) {
  const uint32_t w = static_cast<uint32_t>(lWord);
  return SDKRatC(static_cast<int32_t>(w & 0xFFFFu), static_cast<int32_t>(w >> 16));
}

// ---- The page-size list ----

void SDKDriverBaseC::BuildPageSizeList() {
  // The old list is dropped first, so a throw further down leaves an empty list with a count of 0
  // and not the sizes of an earlier call.
  const SDKDefValueC def(GetDefaultValueTable(), m_nModel);
  m_pPageSizes.reset();
  m_nPageSizes = 0;

  int32_t n = 0;
  // Counting stops at the first missing or empty key: with 3001, 3002 and 3004 filled, n is 2 and
  // 3004 is not read.
  for (;;) {
    const char* text = def.GetAscii(3001 + n, nullptr);
    if (!text || !*text) break;
    ++n;
  }
  if (n == 0) n = 1;

  // The extra slot is for the scanner's maximum. A failed array allocation is turned into an
  // int32_t code, the form in which the kit's errors are thrown and caught.
  std::unique_ptr<SDKAsciiChoiceItemC[]> items(new (std::nothrow) SDKAsciiChoiceItemC[static_cast<size_t>(n) + 1]);
  if (!items) throw ZON_ERR_NOMEM;
  // The pass with i == n reads key 3000 into m_DefaultPageSize; it does not fill items[n], which
  // has to wait for the area limits below.
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t key = i == n ? 3000 : 3001 + i;
    const PageSizeFields f = SplitPageSize(def.GetAscii(key, kBuiltInPageSize));
    SDKAsciiChoiceItemC item(f.name.c_str(), SDKPackInches16(InchesOf(f.width)), SDKPackInches16(InchesOf(f.length)));
    if (i < n) items[i] = item;
    else m_DefaultPageSize = item;
  }

  // A missing limit reads as 0. For the maxima 0 means "no limit", which GetInchAreaLimits and
  // GetPixelAreaLimits test for before they use one.
  auto inches = [&def](int32_t key) { return SDKTextToRational(def.GetAscii(key, "0"), SDK_UNIT_INCHES, SDKRatC(200)); };
  m_lMinWidthPixels = def.GetLong(3101, 0);
  m_MinWidth = inches(3100);
  m_lMaxWidthPixels = def.GetLong(3103, 0);
  m_MaxWidth = inches(3102);
  m_lMinLengthPixels = def.GetLong(3105, 0);
  m_MinLength = inches(3104);
  m_lMaxLengthPixels = def.GetLong(3107, 0);
  m_MaxLength = inches(3106);
  m_lWidthPixelLimit = def.GetLong(3108, 0);
  m_lLengthPixelLimit = def.GetLong(3109, 0);

  // Must follow the reading of the limits, as it packs m_MaxWidth and m_MaxLength.
  items[n] = SDKAsciiChoiceItemC(kScannersMaximum, SDKPackInches16(m_MaxWidth), SDKPackInches16(m_MaxLength));
  // List and count are set together, and only once each slot is filled.
  m_pPageSizes = std::move(items);
  m_nPageSizes = n + 1;
}

SDKRatC SDKDriverBaseC::GetAreaValueA() { return m_MinWidth; }
SDKRatC SDKDriverBaseC::GetAreaValueB() { return m_MinLength; }
bool SDKDriverBaseC::SupportsTotalOrientation() { return true; }

// The packed width and length of the selected page size: the PageSize tag's choice item whose
// text is the tag's current text (0 and 0 when none is).
void SDKDriverBaseC::SelectedPageSize(int32_t& lWidth, int32_t& lLength) {
  // Both results are cleared before the first return, so a missing tag reads as 0 and 0.
  lLength = 0;
  lWidth = 0;
  SDKTagBaseC* pTag = StdTag(StdTagPageSize);
  if (!pTag) return;
  SDKTagBaseC& tag = *pTag;
  // A copy of the text, which building the choice may move: on the stack for any name of a size.
  const char* text = tag.GetAscii();
  const size_t n = std::strlen(text) + 1;
  char local[128];
  std::string spill;
  const char* current = local;
  if (n <= sizeof local) {
    std::memcpy(local, text, n);
  } else {
    spill = text;
    current = spill.c_str();
  }
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  try {
    lWidth = holder->FindAscii(current, &lLength);
  } catch (int32_t code) {
    // A choice that is no list of texts (a placeholder setting) holds no page size either.
    if (code != ZON_ERR_PARAM) throw;
    // The throw skipped the assignment to lWidth, which is still 0, but FindAscii was given
    // lLength's address and may have written it.
    lLength = 0;
  }
}

// Compares the width only, with 5 percent to spare: a maximum of 8.5 inches admits pages up to
// 8.925 inches wide. The length plays no part.
bool SDKDriverBaseC::PageSizeFits() {
  SDKTagBaseC* tag = StdTag(StdTagPageSize);
  if (!tag || !tag->IsAvailable()) return false;
  int32_t width = 0, length = 0;
  SelectedPageSize(width, length);
  return m_MaxWidth * SDKRatC(105, 100) >= SDKUnpackInches16(width);
}

// ---- Steps and limits ----

int32_t SDKDriverBaseC::RoundedBitsPerSample() {
  // Rounds up to 1, 2, 4, 8 or 16: 2 and 4 pass through at the end, 12 gives 16. A missing tag
  // counts as 1 bit, so StepPixels never divides by 0.
  const int32_t v = StdTag(StdTagBitsPerSample) ? StdTag(StdTagBitsPerSample)->GetLong(0) : 1;
  if (v <= 1) return 1;
  if (v == 3) return 4;
  if (v >= 5 && v <= 8) return 8;
  if (v >= 9) return 16;
  return v;
}

namespace {
// A step entry in pixels: -b is b bytes at the rounded bits per sample. A zero entry (never in
// a valid table) counts as 1.
int32_t StepPixels(int32_t lEntry, SDKDriverBaseC& driver) {
  if (lEntry > 0) return lEntry;
  if (lEntry == 0) return 1;
  // Widened before the sign changes, because the smallest int32_t has no positive counterpart.
  const int64_t bytes = -static_cast<int64_t>(lEntry);
  // An entry of -4 is 32 pixels at 1 bit and 2 pixels at 16 bits. An entry of -1 at 16 bits would
  // come to 0 and is raised to 1, since callers divide by the step.
  return static_cast<int32_t>(std::max<int64_t>(1, bytes * 8 / driver.RoundedBitsPerSample()));
}
}  // namespace

// Position steps are entries 0 and 1 of m_lAreaSteps, size steps entries 2 and 3; the low bit of i
// picks the width side (0) or the length side (1).
int32_t SDKDriverBaseC::GetAreaEntryA(int32_t i) { return StepPixels(m_lAreaSteps[i & 1], *this); }
int32_t SDKDriverBaseC::GetAreaEntryB(int32_t i) { return StepPixels(m_lAreaSteps[(i & 1) + 2], *this); }

// The default of 1 applies to both orientations, so with neither tag present they cancel out and
// the axes coincide.
int32_t SDKDriverBaseC::OrientationValue(SDKStdTag eTag) {
  SDKTagBaseC* tag = PersistTag(eTag);
  return tag ? tag->GetLong(0) : 1;
}

// Unlike an orientation, a resolution has no default here: without the tag the pixel calculations
// end in ZON_ERR_NOTAG.
SDKRatC SDKDriverBaseC::AxisResolution(int32_t iAxis) {
  SDKTagBaseC* tag = PersistTag(iAxis ? StdTagXResolution : StdTagYResolution);
  if (!tag) throw ZON_ERR_NOTAG;
  return tag->GetRational(0);
}

void SDKDriverBaseC::GetInchAreaLimits(int32_t iAxis, SDKRatC* pMin, SDKRatC* pMax) {
  const int32_t s = OrientationValue(StdTagScanOrientation);
  const int32_t d = OrientationValue(StdTagDataOrientation);
  const int32_t axis = iAxis ? 1 : 0;
  // Orientations of different parity are a quarter turn apart and swap the sides. For the
  // horizontal axis, s = 1 and d = 1 give the scanner's width, s = 1 and d = 2 its length.
  const bool widthSide = ((s ^ d ^ axis) & 1) != 0;
  // The larger of the two minima wins: 100 pixels at 200 per inch are 1/2 inch, so an inch minimum
  // of 1 prevails.
  if (pMin) {
    SDKRatC m = widthSide ? SDKRatC(m_lMinWidthPixels) / AxisResolution(1)
                          : SDKRatC(m_lMinLengthPixels) / AxisResolution(0);
    const SDKRatC& inches = widthSide ? m_MinWidth : m_MinLength;
    if (inches > m) m = inches;
    *pMin = m;
  }
  if (pMax) {
    int32_t width = 0, length = 0;
    SelectedPageSize(width, length);
    // The page size turns with the data orientation alone, while the scanner's limit below depends
    // on both orientations.
    const SDKRatC candidate = SDKUnpackInches16(((axis ^ d) & 1) == 0 ? width : length);
    const SDKRatC& limit = widthSide ? m_MaxWidth : m_MaxLength;
    // Without a selected page size the scanner's largest area is the page.
    const bool bNoPage = width == 0 && length == 0;
    *pMax = (limit > SDKRatC(0) && (bNoPage || limit < candidate)) ? limit : candidate;
  }
}

// Converts the inch limits at the axis resolution, narrows them by the pixel limits and then
// rounds inwards to the size step. Null pointers are skipped.
void SDKDriverBaseC::GetPixelAreaLimits(int32_t iAxis, int32_t* pMin, int32_t* pMax, int32_t* pSizeStep,
                                        int32_t* pPositionStep) {
  const int32_t s = OrientationValue(StdTagScanOrientation);
  const int32_t d = OrientationValue(StdTagDataOrientation);
  const int32_t axis = iAxis ? 1 : 0;
  const SDKRatC r = AxisResolution(axis);
  SDKRatC inchMin, inchMax;
  GetInchAreaLimits(axis, &inchMin, &inchMax);

  const SDKRatC p = inchMin * r;
  // A zero denominator counts as 1 to keep the division valid. The minimum is rounded up, so 301/3
  // gives 303 / 3 = 101.
  const int64_t den = p.GetDenominator() == 0 ? 1 : p.GetDenominator();
  int32_t minimum = static_cast<int32_t>((static_cast<int64_t>(p.GetNumerator()) + den - 1) / den);
  if (minimum < 1) minimum = 1;
  int32_t maximum = (inchMax * r).ToLong();

  // Mode 0 ties the width limits to the page's horizontal axis whatever the orientation; mode 1
  // ties them to the scanner's width side. With another value both axes take the length limits.
  const bool widthLimits = (m_lAreaAxisMode == 0 && axis) || (m_lAreaAxisMode == 1 && ((s ^ d ^ axis) & 1));
  const int32_t side = widthLimits ? 0 : 1;
  const int32_t minPixels = widthLimits ? m_lMinWidthPixels : m_lMinLengthPixels;
  const int32_t maxPixels = widthLimits ? m_lMaxWidthPixels : m_lMaxLengthPixels;
  minimum = std::max(minimum, minPixels);
  if (maxPixels != 0 && maxPixels < maximum) maximum = maxPixels;
  const int32_t sizeStep = GetAreaEntryB(side);
  // At step 8, limits of 101 and 1003 become 104 and 1000.
  minimum = RoundUpTo(minimum, sizeStep);
  maximum = maximum / sizeStep * sizeStep;

  if (pMin) *pMin = minimum;
  if (pMax) *pMax = maximum;
  if (pSizeStep) *pSizeStep = sizeStep;
  if (pPositionStep) *pPositionStep = GetAreaEntryA(side);
}

// ---- The data area in pixels ----

int32_t SDKDriverBaseC::GetAreaPixels(int32_t iAxis, bool bSize) {
  const int32_t axis = iAxis ? 1 : 0;
  SDKTagBaseC* pSize = PersistTag(axis ? StdTagImageWidthInch : StdTagImageLengthInch);
  SDKTagBaseC* pPosition = PersistTag(axis ? StdTagXPositionInch : StdTagYPositionInch);
  if (!pSize || !pPosition) throw ZON_ERR_NOTAG;
  SDKTagBaseC& sizeTag = *pSize;
  SDKTagBaseC& positionTag = *pPosition;
  const SDKRatC r = AxisResolution(axis);
  const int32_t position = (positionTag.GetRational(0) * r).ToLong();
  int32_t extent = (sizeTag.GetRational(0) * r).ToLong();

  int32_t minimum = 0, maximum = 0, sizeStep = 1, positionStep = 1;
  GetPixelAreaLimits(axis, &minimum, &maximum, &sizeStep, &positionStep);
  if (sizeStep <= 0) sizeStep = 1;
  if (positionStep <= 0) positionStep = 1;
  // Rounded down, so the area never starts after the requested position: 103 at step 8 gives 96.
  const int32_t aligned = position / positionStep * positionStep;
  if (!bSize) return aligned;

  // The size grows by what the start moved back, which keeps the far edge covered. Position 103
  // with size 200 becomes 96 with 207, then 208 at step 8.
  extent += position - aligned;
  if (extent < minimum) extent = minimum;
  extent = RoundUpTo(extent, sizeStep);
  // Clipping comes last and so prevails over the minimum. With a start of 96 and a maximum of 300,
  // 204 is left and step 8 makes it 200.
  if (static_cast<int64_t>(aligned) + extent > maximum) extent = (maximum - aligned) / sizeStep * sizeStep;
  return extent;
}

int32_t SDKDriverBaseC::GetAreaPixelsDriver(int32_t iAxis, bool bSize) {
  // With this setting the scanner's axes are the page's own and nothing is turned.
  if (m_lAreaFollowsData == 1) return GetAreaPixels(iAxis, bSize);
  const int32_t s = OrientationValue(StdTagScanOrientation);
  const int32_t d = OrientationValue(StdTagDataOrientation);
  const int32_t axis = iAxis ? 1 : 0;
  const int32_t dataAxis = (s ^ d ^ axis) & 1;

  int32_t t = s - d;
  // Puts the opposite orientation, two further round the cycle 1 to 4, in place of s. For s = 1
  // and d = 2 that is 3, and t becomes 1, not -1.
  if (m_bHalfTurnAdjust && d == (s % 2) + 1) t = ((s + 1) % 4) + 1 - d;
  // The sign change makes a quarter turn mirror one axis only: s = 2 and d = 1 mirror the
  // horizontal axis and not the vertical. A half turn, 2 or -2, mirrors both.
  if (axis) t = -t;
  const bool mirrored = t == -2 || t == -1 || t == 2 || t == 3;

  // Mirroring moves the start but not the size, so the size returns first.
  if (bSize) return GetAreaPixels(dataAxis, true);
  int32_t p = GetAreaPixels(dataAxis, false);
  if (mirrored) {
    const int32_t e = GetAreaPixels(dataAxis, true);
    int32_t maximum = 0, positionStep = 1;
    GetPixelAreaLimits(dataAxis, nullptr, &maximum, nullptr, &positionStep);
    if (positionStep <= 0) positionStep = 1;
    // Measures the start from the opposite edge: maximum 1000, position 96 and size 208 give 696.
    // The result need not lie on a step, hence the rounding below.
    p = maximum - p - e;
    p = p / positionStep * positionStep;
  }
  return p;
}
