// The scan-area tags: the area in inches and its pixel view.
#include "kit/stdtags/ScanAreaTags.h"

#include "kit/base/SDKDriverBaseC.h"
#include "kit/stdtags/ImageTagSupport.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/tags/SDKUnitText.h"

namespace {

using sdk_stdtags::DriverOf;

// True when a size along this axis runs along the scanner's X axis (the width pixel limit
// applies), false for its Y axis.
bool AlongScannerX(SDKDriverBaseC& driver, int32_t iAxis) {
  const int32_t s = driver.OrientationValue(StdTagScanOrientation);
  const int32_t d = driver.OrientationValue(StdTagDataOrientation);
  // Only the lowest bits count: orientation codes that differ by a quarter turn differ in parity.
  // With s = 1 and d = 1, axis 1 gives 1 and lies along X; with d = 2 the result is 0 and the same
  // axis lies along Y.
  return ((s ^ d ^ (iAxis ? 1 : 0)) & 1) != 0;
}

SDKTagBaseC& Required(SDKDriverBaseC& driver, SDKStdTag eTag) {
  // The one the start found, else looked up now.
  SDKTagBaseC* tag = driver.PersistTag(eTag);
  // A missing tag ends the request with an exception, so callers use the reference without a
  // check.
  if (!tag) throw ZON_ERR_NOTAG;
  return *tag;
}

// A value of 101 with step 8 gives 108 / 8 * 8 = 104; a step of zero or less returns the value
// unchanged.
int32_t RoundUpTo(int32_t value, int32_t step) { return step > 0 ? (value + step - 1) / step * step : value; }

}  // namespace

// ---- Inch tags ----

SDKDriverBaseC& AreaInchBaseC::Driver() { return DriverOf(*this); }

SDKIndexTagPair* AreaInchBaseC::GetIndexTags(int32_t& iCount) {
  iCount = 2;
  return m_Selectors;
}

void AreaInchBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = Driver();
  SDKRatC m, M;
  driver.GetInchAreaLimits(m_iAxis, &m, &M);
  if (!m_bSize) {
    // The position stops at M - m so that an area of the smallest size still fits behind it.
    holder.Set(new SDKChoiceRangeC(SDKRatC(0), M - m, SDKRatC(0), SDKRatC(0), 1, GetChoiceManager()));
    return;
  }
  // The largest size depends on the position along the same axis: with M = 17/2 and a position of
  // 1, 15/2 inches remain.
  const SDKRatC p = Required(driver, m_iAxis ? StdTagXPositionInch : StdTagYPositionInch).GetRational(0);
  const SDKRatC room = M - p;
  SDKRatC available = room;
  // Starting from the available length makes the comparison below do nothing when no pixel limit
  // applies.
  SDKRatC limit = available;
  const bool along = AlongScannerX(driver, m_iAxis);
  if (along && driver.m_lWidthPixelLimit != 0) {
    // The limit belongs to a scanner axis, so the resolution is picked by that axis and not by
    // m_iAxis. A limit of 6000 pixels at 600 per inch allows 10 inches.
    limit = SDKRatC(driver.m_lWidthPixelLimit) / SDKRatC(driver.AxisResolution(1).ToLong());
  } else if (!along && driver.m_lLengthPixelLimit != 0) {
    limit = SDKRatC(driver.m_lLengthPixelLimit) / SDKRatC(driver.AxisResolution(0).ToLong());
  }
  if (available > limit) available = limit;
  holder.Set(new SDKChoiceRangeC(m, available, SDKRatC(0), room, 1, GetChoiceManager()));
}

const char* AreaInchBaseC::GetValueText(int32_t index, uint32_t) {
  SDKDriverBaseC& driver = Driver();
  const int32_t units = Required(driver, StdTagUnits).GetLong(0);
  // In pixel units the matching pixel tag supplies the text. For other units the text lives in
  // m_Text, so the returned pointer holds only until the next such call on this tag.
  if (units == SDK_UNIT_PIXELS) {
    SDKStdTag pixel = m_iAxis ? (m_bSize ? StdTagImageWidth : StdTagXPosition)
                              : (m_bSize ? StdTagImageLength : StdTagYPosition);
    return Required(driver, pixel).GetValueText(index, 0);
  }
  m_Text = SDKRationalToUnitText(GetRational(index), units);
  return m_Text.c_str();
}

void AreaInchBaseC::SetText(const char* pszText, uint32_t) {
  SDKDriverBaseC& driver = Driver();
  const int32_t units = Required(driver, StdTagUnits).GetLong(0);
  // The axis resolution goes along with the units because a text in pixels can become inches only
  // through it.
  SetRational(0, SDKTextToRational(pszText, units, driver.AxisResolution(m_iAxis)));
}

// ---- Pixel tags ----

SDKDriverBaseC& AreaPixelBaseC::Driver() { return DriverOf(*this); }

SDKTagBaseC& AreaPixelBaseC::InchTag() {
  const SDKStdTag inch = m_iAxis ? (m_bSize ? StdTagImageWidthInch : StdTagXPositionInch)
                                 : (m_bSize ? StdTagImageLengthInch : StdTagYPositionInch);
  return Required(Driver(), inch);
}

SDKIndexTagPair* AreaPixelBaseC::GetIndexTags(int32_t& iCount) {
  iCount = 2;
  return m_Selectors;
}

void AreaPixelBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& driver = Driver();
  int32_t n = 0, N = 0, sizeStep = 1, positionStep = 1;
  driver.GetPixelAreaLimits(m_iAxis, &n, &N, &sizeStep, &positionStep);
  if (!m_bSize) {
    // Rounding up keeps the end of the travel on the step grid: N - n = 903 with step 8 gives 904.
    const int32_t top = RoundUpTo(N - n, positionStep);
    holder.Set(new SDKChoiceRangeC(SDKRatC(0), SDKRatC(top), SDKRatC(positionStep), SDKRatC(0), 1, GetChoiceManager()));
    return;
  }
  const int32_t x = Required(driver, m_iAxis ? StdTagXPosition : StdTagYPosition).GetLong(0);
  int32_t available = RoundUpTo(N - x, sizeStep);
  int32_t limit = available;
  const bool along = AlongScannerX(driver, m_iAxis);
  // A hardware limit is rounded down, unlike the available size, so that the offered maximum never
  // exceeds it: 5000 with step 16 gives 4992.
  if (along && driver.m_lWidthPixelLimit != 0) limit = driver.m_lWidthPixelLimit / sizeStep * sizeStep;
  else if (!along && driver.m_lLengthPixelLimit != 0) limit = driver.m_lLengthPixelLimit / sizeStep * sizeStep;
  if (limit < available) available = limit;
  holder.Set(new SDKChoiceRangeC(SDKRatC(n), SDKRatC(available), SDKRatC(sizeStep), SDKRatC(available), 1,
                                 GetChoiceManager()));
}

int32_t AreaPixelBaseC::GetLong(int32_t) { return Driver().GetAreaPixels(m_iAxis, m_bSize); }

void AreaPixelBaseC::SetLong(int32_t, int32_t lValue) {
  // The value is kept in inches by the matching inch tag, so a later change of resolution changes
  // the pixel count and not the stored area. Storing 1275 at resolution 150 sets 17/2 inches.
  InchTag().SetRational(0, SDKRatC(lValue) / Driver().AxisResolution(m_iAxis));
}

int32_t AreaPixelBaseC::DriverGetLong(int32_t) { return Driver().GetAreaPixelsDriver(m_iAxis, m_bSize); }

// These four steps go to the inch tag because SetLong puts the value there; saving or restoring
// through either view acts on the same stored value.
void AreaPixelBaseC::SetDefault() { InchTag().SetDefault(); }
void AreaPixelBaseC::SaveValue() { InchTag().SaveValue(); }
void AreaPixelBaseC::RestoreValue() { InchTag().RestoreValue(); }
void AreaPixelBaseC::FlushValue() { InchTag().FlushValue(); }
