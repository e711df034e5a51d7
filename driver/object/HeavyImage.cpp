// The heaviest image: one scan description that covers every scan window of a page.
#include "driver/object/HeavyImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "classlib/DriverLog.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/SDKDriverC.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// Reduces the scan windows of a page to one description that covers them. GetHeavistImageMulti
// steps through the windows by way of the Window tag, has GetHeavistImageOne read the tags into a
// record for each, and folds every further record into a running result with CompareHeavyImages.
// The merge takes the larger depth and resolution and the area around both areas, and turns to
// colour when colour codes clash. The Window tag is shared state, so WindowSelection puts its
// value back after the walk. PelmoDriverC runs the same merge, then changes depth, dithering and
// text enhancement under conditions of its own.
bool LogOn() { return GetWriteLogMode() != 0; }

// v x factor, truncated toward zero and held to 32 bits.
int32_t Scale(int64_t v, const SDKRatC& factor) {
  // A zero denominator counts as 1, so the division below cannot trap.
  const int64_t d = factor.GetDenominator() == 0 ? 1 : factor.GetDenominator();
  // The product is formed in 128 bits, so it cannot overflow before the division. For example 101
  // at 300/200 gives 151, the half being dropped.
  const __int128 product = static_cast<__int128>(v) * factor.GetNumerator() / d;
  return static_cast<int32_t>(std::clamp<__int128>(product, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

struct Rect {
  int32_t left, top, right, bottom;
};

// A record's area at the merged resolution.
Rect AreaAt(const HEAVYIMAGEINFO& r, int32_t lXResolution, int32_t lYResolution) {
  // The factor is merged resolution over own resolution, so a record already at the merged
  // resolution keeps its numbers.
  const SDKRatC fx(lXResolution, r.lXResolution);
  const SDKRatC fy(lYResolution, r.lYResolution);
  // The far edges are scaled from position plus size, not from the scaled size. Position 1 and
  // width 1 going from 200 to 300 give edges 1 and 3, while the width scaled alone would give 1.
  // The sum is taken in 64 bits so that it cannot wrap.
  return {Scale(r.lXpos, fx), Scale(r.lYpos, fy), Scale(int64_t{r.lXpos} + r.lWidth, fx),
          Scale(int64_t{r.lYpos} + r.lHeight, fy)};
}

// One side's colour code of a record: its drop-out value in the low bits and its emphasis value
// times 16; nothing when neither is present.
struct ColourCode {
  // Kept apart from the code because a present value of 0 also gives code 0, and that still has to
  // clash with another window's code 2.
  bool present;
  int32_t code;
};

ColourCode CodeOf(const HEAVYIMAGEINFO& r, bool bBack) {
  const int32_t bHasDropOut = bBack ? r.bHasDropOutBack : r.bHasDropOutFront;
  const int32_t bHasEmphasis = bBack ? r.bHasColorEmphasisBack : r.bHasColorEmphasisFront;
  const int32_t lDropOut = bBack ? r.lDropOutBack : r.lDropOutFront;
  const int32_t lEmphasis = bBack ? r.lColorEmphasisBack : r.lColorEmphasisFront;
  // Drop-out 2 with emphasis 3 gives 2 | 48 = 50. A value whose flag is off adds nothing, whatever
  // its field holds.
  return {bHasDropOut != 0 || bHasEmphasis != 0,
          (bHasDropOut ? lDropOut : 0) | (bHasEmphasis ? lEmphasis * 16 : 0)};
}

// The first present of two flagged values.
void TakeFirstPresent(int32_t aHas, int32_t aValue, int32_t bHas, int32_t bValue, int32_t& rHas, int32_t& rValue) {
  // When both are present the first wins and the second is ignored. When neither is, the result
  // keeps what the caller had in it.
  if (aHas) {
    rHas = 1;
    rValue = aValue;
  } else if (bHas) {
    rHas = 1;
    rValue = bValue;
  }
}

// The larger of two flagged values, or the one present.
void TakeLarger(int32_t aHas, int32_t aValue, int32_t bHas, int32_t bValue, int32_t& rHas, int32_t& rValue) {
  // The flag is written in every case, but the value is left alone when neither side has one.
  rHas = (aHas || bHas) ? 1 : 0;
  if (aHas && bHas) {
    rValue = std::max(aValue, bValue);
  } else if (aHas) {
    rValue = aValue;
  } else if (bHas) {
    rValue = bValue;
  }
}

// The index of the tag's current text in its list of choices; -1 when the list cannot be built
// or does not hold it.
int32_t ChoiceIndexOfText(SDKTagBaseC& tag) {
  try {
    // The kit reports errors by throwing int32_t codes. The catch below turns such a code into -1,
    // so a tag that fails here only leaves the caller without an index.
    const char* pszText = tag.GetAscii();
    if (!pszText) return -1;
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    SDKChoiceBaseC* choice = holder.Get();
    if (!choice) return -1;
    for (int32_t i = 0; i < choice->GetCount(); ++i) {
      const char* item = choice->GetAscii(i);
      // The comparison is exact, case included, and the first match wins when a text is listed
      // twice.
      if (item && std::strcmp(item, pszText) == 0) return i;
    }
  } catch (int32_t) {
  }
  return -1;
}

// Selects windows through the Window tag and puts the first value back when it goes.
class WindowSelection {
 public:
  // Reads the value to restore before any Select can change it. The tag is held by reference and
  // must outlive this object.
  explicit WindowSelection(SDKTagBaseC& window) : m_Window(window), m_lSaved(window.GetLong(0)) {}
  ~WindowSelection() {
    // A destructor must not let an exception out, least of all while another one unwinds the
    // stack, so a failed restore is swallowed.
    try {
      m_Window.SetLong(0, m_lSaved);
    } catch (int32_t) {
    }
  }
  WindowSelection(const WindowSelection&) = delete;
  WindowSelection& operator=(const WindowSelection&) = delete;
  void Select(int32_t lWindow) { m_Window.SetLong(0, lWindow); }

 private:
  SDKTagBaseC& m_Window;
  const int32_t m_lSaved;
};

}  // namespace

void DumpHeavyImage(const HEAVYIMAGEINFO& r) {
  if (!LogOn()) return;
  // Only the values are listed, not the flags beside them, so a number in the log does not show
  // whether the record really has that setting.
  const struct {
    const char* name;
    int32_t value;
  } lines[] = {
      {"lXpos", r.lXpos},
      {"lYpos", r.lYpos},
      {"lWidth", r.lWidth},
      {"lHeight", r.lHeight},
      {"lBps", r.lBps},
      {"lSpp", r.lSpp},
      {"lXResolution", r.lXResolution},
      {"lYResolution", r.lYResolution},
      {"lDither", r.lDither},
      {"lDropOutFront", r.lDropOutFront},
      {"lDropOutBack", r.lDropOutBack},
      {"lColorEmphasisFront", r.lColorEmphasisFront},
      {"lColorEmphasisBack", r.lColorEmphasisBack},
      {"AE_mode", r.AE_mode},
  };
  for (const auto& line : lines) LogPrintf("lpHeavyImage->%s = %d", line.name, static_cast<int>(line.value));
}

bool SDKDriverC::GetHeavistImageOne(HEAVYIMAGEINFO* pOut) {
  if (!pOut) return false;
  PelmoTagSetC& tags = Tags();
  // The record is filled locally and copied out at the end, so a tag that throws on the way leaves
  // the caller's record untouched.
  HEAVYIMAGEINFO r;
  r.bHasArea = 1;
  r.lXpos = tags.XPosition.GetLong(0);
  r.lYpos = tags.YPosition.GetLong(0);
  r.lWidth = tags.ImageWidth.GetLong(0);
  r.lHeight = tags.ImageLength.GetLong(0);
  r.lBps = tags.BitsPerSample.GetLong(0);
  r.lSpp = tags.SamplesPerPixel.GetLong(0);
  r.lXResolution = tags.XResolution.GetRational(0).ToLong();
  r.lYResolution = tags.YResolution.GetRational(0).ToLong();

  if (tags.Dither.IsAvailable()) {
    const int32_t index = ChoiceIndexOfText(tags.Dither);
    // A choice that cannot be found leaves the dither flag off, and the merge then ignores this
    // window's dithering.
    if (index >= 0) {
      r.bHasDither = 1;
      r.lDither = index;
    }
  }
  if (tags.FilterTextEnhancedEx.IsAvailable()) {
    r.bHasAE = 1;
    // The mode counts only when the Ex tag is nonzero and the plain FilterTextEnhanced tag is
    // zero; otherwise it is 0. The flag is set either way, so 0 takes part in the merge as a real
    // value.
    r.AE_mode = (tags.FilterTextEnhancedEx.GetLong(0) == 0 || tags.FilterTextEnhanced.GetLong(0) != 0)
                    ? 0
                    : tags.FilterTextEnhancedMode.GetLong(0);
  }
  const int32_t lWindow = tags.Window.GetLong(0);
  // Drop-out and emphasis are recorded only for images of one sample per pixel.
  if (r.lSpp == 1) {
    // Windows -1, 0 and 1 always carry the colour settings. Others, such as 2 or -2, do so only
    // when the driver data allows it for any window.
    const bool bFirstWindows = lWindow >= -1 && lWindow <= 1;
    if (pM->DropOutAnyWindow() || bFirstWindows) {
      const int32_t lDropOut = tags.DropOut.GetLong(0);
      // Negative window numbers belong to the back side; 0 and above belong to the front.
      if (lWindow < 0) {
        r.bHasDropOutBack = 1;
        r.lDropOutBack = lDropOut;
      } else {
        r.bHasDropOutFront = 1;
        r.lDropOutFront = lDropOut;
      }
    }
    if (pM->EmphasisAnyWindow() || bFirstWindows) {
      const int32_t lEmphasis = tags.ColorEmphasis.GetLong(0);
      if (lWindow < 0) {
        r.bHasColorEmphasisBack = 1;
        r.lColorEmphasisBack = lEmphasis;
      } else {
        r.bHasColorEmphasisFront = 1;
        r.lColorEmphasisFront = lEmphasis;
      }
    }
  }

  *pOut = r;
  pOut->bValid = 1;
  if (LogOn()) {
    LogPrintf("Window = %d", static_cast<int>(lWindow));
    WriteLog("GetHeavistImageOne returns");
    DumpHeavyImage(*pOut);
  }
  return true;
}

bool SDKDriverC::CompareHeavyImages(const HEAVYIMAGEINFO* pFirst, const HEAVYIMAGEINFO* pSecond,
                                    HEAVYIMAGEINFO* pResult) {
  if (!pFirst || !pSecond || !pResult) return false;
  const HEAVYIMAGEINFO& a = *pFirst;
  const HEAVYIMAGEINFO& b = *pSecond;
  // The result is built apart from the inputs because pResult may be one of them:
  // GetHeavistImageMulti passes its running record as both second input and result.
  HEAVYIMAGEINFO r;

  r.lBps = std::max(a.lBps, b.lBps);
  r.lSpp = std::max(a.lSpp, b.lSpp);

  // Windows that drop out or emphasise different colours on one side need a colour scan.
  const ColourCode aFront = CodeOf(a, false);
  const ColourCode aBack = CodeOf(a, true);
  const ColourCode bFront = CodeOf(b, false);
  const ColourCode bBack = CodeOf(b, true);
  // Only equal sides are compared, front with front and back with back, and only where both
  // records have a code. Front codes 1 and 2 clash; front 1 and back 2 do not.
  const bool bConflict = (aFront.present && bFront.present && aFront.code != bFront.code) ||
                         (aBack.present && bBack.present && aBack.code != bBack.code);
  // A code of exactly 4 forces the colour scan even when just one record has it.
  bool bCode4 = false;
  for (const ColourCode& c : {aFront, aBack, bFront, bBack}) bCode4 = bCode4 || (c.present && c.code == 4);
  if (bConflict || bCode4) {
    // This replaces the maxima taken above. The drop-out and emphasis fields are not filled on
    // this path, so neither record's colour choice is carried over.
    r.lBps = 8;
    r.lSpp = 3;
  } else {
    TakeFirstPresent(a.bHasDropOutFront, a.lDropOutFront, b.bHasDropOutFront, b.lDropOutFront, r.bHasDropOutFront,
                     r.lDropOutFront);
    TakeFirstPresent(a.bHasDropOutBack, a.lDropOutBack, b.bHasDropOutBack, b.lDropOutBack, r.bHasDropOutBack,
                     r.lDropOutBack);
    TakeFirstPresent(a.bHasColorEmphasisFront, a.lColorEmphasisFront, b.bHasColorEmphasisFront,
                     b.lColorEmphasisFront, r.bHasColorEmphasisFront, r.lColorEmphasisFront);
    TakeFirstPresent(a.bHasColorEmphasisBack, a.lColorEmphasisBack, b.bHasColorEmphasisBack, b.lColorEmphasisBack,
                     r.bHasColorEmphasisBack, r.lColorEmphasisBack);
  }

  // Must come before the areas, which are rescaled to these merged resolutions.
  r.lXResolution = std::max(a.lXResolution, b.lXResolution);
  r.lYResolution = std::max(a.lYResolution, b.lYResolution);

  if (a.bHasArea || b.bHasArea) {
    Rect area{};
    if (a.bHasArea && b.bHasArea) {
      // An area at 200 with position 100 and width 200 becomes 150 to 450 at 300. Joined with one
      // at 300 from 200 to 600, it gives position 150 and width 450.
      const Rect ra = AreaAt(a, r.lXResolution, r.lYResolution);
      const Rect rb = AreaAt(b, r.lXResolution, r.lYResolution);
      area = {std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
              std::max(ra.bottom, rb.bottom)};
      // The difference of two 32-bit edges can need 33 bits, so it is taken in 64 and held to 0 up
      // to the 32-bit maximum.
      r.lWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t{area.right} - area.left, 0, INT32_MAX));
      r.lHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t{area.bottom} - area.top, 0, INT32_MAX));
    } else {
      // With a single area there is nothing to join, yet it still has to be rescaled, since the
      // other record may have raised the resolution.
      const HEAVYIMAGEINFO& one = a.bHasArea ? a : b;
      const SDKRatC fx(r.lXResolution, one.lXResolution);
      const SDKRatC fy(r.lYResolution, one.lYResolution);
      area.left = Scale(one.lXpos, fx);
      area.top = Scale(one.lYpos, fy);
      r.lWidth = Scale(one.lWidth, fx);
      r.lHeight = Scale(one.lHeight, fy);
    }
    r.lXpos = area.left;
    r.lYpos = area.top;
    r.bHasArea = 1;
  }

  TakeLarger(a.bHasDither, a.lDither, b.bHasDither, b.lDither, r.bHasDither, r.lDither);
  TakeLarger(a.bHasAE, a.AE_mode, b.bHasAE, b.AE_mode, r.bHasAE, r.AE_mode);

  *pResult = r;
  return true;
}

bool SDKDriverC::GetHeavistImageMulti(HEAVYIMAGEINFO* pOut) {
  if (!pOut) return false;
  PelmoTagSetC& tags = Tags();
  // Back windows are counted downward from zero. With duplex on, 2 back and 3 front windows give
  // the range -2 to 3; without duplex it starts at 0.
  const int32_t lFirst = pM->m_bDuplex ? -tags.WindowCountBack.GetLong(0) : 0;
  const int32_t lLast = tags.WindowCountFront.GetLong(0);
  HEAVYIMAGEINFO heaviest;
  {
    // The inner scope ends the selection before the result is logged and handed out, and also
    // restores the tag when a window's tags throw.
    WindowSelection selection(tags.Window);
    for (int32_t w = lFirst; w <= lLast; ++w) {
      selection.Select(w);
      // The first window fills the running record directly, so the merge never has to deal with an
      // empty one.
      if (w == lFirst) {
        GetHeavistImageOne(&heaviest);
      } else {
        HEAVYIMAGEINFO one;
        GetHeavistImageOne(&one);
        CompareHeavyImages(&one, &heaviest, &heaviest);
      }
    }
  }
  if (LogOn()) {
    WriteLog("GetHeavistImageMulti returns");
    DumpHeavyImage(heaviest);
  }
  *pOut = heaviest;
  return true;
}

bool PelmoDriverC::CompareHeavyImages(const HEAVYIMAGEINFO* pFirst, const HEAVYIMAGEINFO* pSecond,
                                      HEAVYIMAGEINFO* pResult) {
  HEAVYIMAGEINFO r;
  // The base merge also rejects null inputs, so the two references below are bound only after that
  // check has passed.
  if (!pResult || !SDKDriverC::CompareHeavyImages(pFirst, pSecond, &r)) return false;
  const HEAVYIMAGEINFO& a = *pFirst;
  const HEAVYIMAGEINFO& b = *pSecond;
  // Depth is compared as bits times samples, so 8 x 1 differs from 8 x 3. Zero depths or
  // resolutions and settings without their flag are left out. A nonzero FilterEnhancedColor is
  // enough by itself, even for two equal records.
  const bool bDiffer =
      (a.lBps != 0 && b.lBps != 0 && int64_t{a.lBps} * a.lSpp != int64_t{b.lBps} * b.lSpp) ||
      (a.lXResolution != 0 && b.lXResolution != 0 && a.lXResolution != b.lXResolution) ||
      (a.lYResolution != 0 && b.lYResolution != 0 && a.lYResolution != b.lYResolution) ||
      (a.bHasDither && b.bHasDither && a.lDither != b.lDither) || (a.bHasAE && b.bHasAE && a.AE_mode != b.AE_mode) ||
      Tags().FilterEnhancedColor.GetLong(0) != 0 ||
      (a.bHasArea && b.bHasArea &&
       (a.lXpos != b.lXpos || a.lYpos != b.lYpos || a.lWidth != b.lWidth || a.lHeight != b.lHeight));
  if (bDiffer) {
    // The windows are cut from one scan in 8 bits; dithering and text enhancement follow later.
    r.lBps = 8;
    // Flags and values are cleared together, so later merges see no dithering or enhancement from
    // this record. The samples per pixel stay as merged.
    r.bHasDither = 0;
    r.lDither = 0;
    r.bHasAE = 0;
    r.AE_mode = 0;
  }
  *pResult = r;
  return true;
}
