// The model's scan-area settings: when the area may be edited, the 16-bit terms of the inch
// values, the value texts and what the pixel settings offer.
#include "driver/settings/ScanAreaSettings.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/TextHelpers.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceRangeC.h"

namespace {

// Presents the scan area's positions and sizes in inches and in pixels. The inch settings take the
// values, reducing both terms of each fraction to 16 bits before storing. The pixel settings
// derive theirs: a read multiplies the matching inch setting's scan value by the axis resolution,
// and a write divides by it and passes the result on. Scan values are scaled by the page size
// setting on the way in and out, so a pixel write ends in the inch setting's SetRational.
bool OutsideSixteenBits(int32_t lTerm) { return lTerm < -32768 || lTerm > 32767; }

// The delete line of an inch setting's text copy.
void LogInchTextCopyDelete(TagMember member, const char* buf) {
  // The four inch settings share one SetText template, so the member picks the number in the log
  // line; the default stands for ImageLengthInch.
  switch (member) {
    case TagMember::XPositionInch: LogPrintf("TagProc(935) : delete [] buf 0x%08x", LoggedAddress(buf)); break;
    case TagMember::YPositionInch: LogPrintf("TagProc(936) : delete [] buf 0x%08x", LoggedAddress(buf)); break;
    case TagMember::ImageWidthInch: LogPrintf("TagProc(937) : delete [] buf 0x%08x", LoggedAddress(buf)); break;
    default: LogPrintf("TagProc(938) : delete [] buf 0x%08x", LoggedAddress(buf)); break;
  }
}

// The resolution of an axis (non-zero: X) as the settings hold it.
SDKRatC AxisResolutionOf(PelmoTagDriverC& driver, bool bX) {
  return bX ? driver.Tags().XResolution.GetRational(0) : driver.Tags().YResolution.GetRational(0);
}

}  // namespace

SDKRatC ReduceToSixteenBitTerms(const SDKRatC& value) {
  int32_t lNumerator = value.GetNumerator();
  int32_t lDenominator = value.GetDenominator();
  // Zero goes back unchanged, whatever its denominator.
  if (lNumerator == 0) return value;
  // Both terms are halved together, which keeps the ratio except for dropped remainders:
  // 100000/20000 becomes 50000/10000, then 25000/5000. 70001/10001 ends as 17500/2500, exactly 7
  // instead of about 6.9994. 100000/1 reaches 50000/0 and throws.
  while (OutsideSixteenBits(lNumerator) || OutsideSixteenBits(lDenominator)) {
    lNumerator /= 2;
    lDenominator /= 2;
    // More than 32767 units per inch of the value's denominator: no 16-bit form is left.
    if (lDenominator == 0) throw ZON_ERR_PARAM;
  }
  return SDKRatC(lNumerator, lDenominator);
}

// ---- Inch settings ----

template <class Base, TagMember M>
bool AreaInchSettingC<Base, M>::IsAvailable() {
  // A running scan makes the setting available without asking the model driver.
  if (this->pDriver->KitBase().m_bScanning.load()) return true;
  return this->pDriver->ModelDriver().NoPageDetectionNeeded();
}

template <class Base, TagMember M>
void AreaInchSettingC<Base, M>::GetChoice(SDKChoiceHolderC& holder) {
  // The kit's choice goes into a holder of its own, from which the first, last, step and default
  // values are copied into the caller's range.
  SDKChoiceHolderC kit;
  Base::GetChoice(kit);
  holder.Set(new SDKChoiceRangeC(kit->GetRational(ZON_CHOICE_INDEX_FIRST), kit->GetRational(ZON_CHOICE_INDEX_LAST),
                                 kit->GetRational(ZON_CHOICE_INDEX_STEP), kit->GetRationalDefault(0), 1, nullptr));
}

template <class Base, TagMember M>
void AreaInchSettingC<Base, M>::GetDisabledValue(SDKRatC& value) {
  SDKChoiceHolderC kit;
  Base::GetChoice(kit);
  value = kit->GetRationalDefault(0);
}

template <class Base, TagMember M>
void AreaInchSettingC<Base, M>::SetRational(int32_t index, const SDKRatC& value) {
  // The reduction comes first, so a value without a 16-bit form throws before anything is stored
  // or notified.
  this->SetRationalAndNotify(index, ReduceToSixteenBitTerms(value));
}

template <class Base, TagMember M>
const char* AreaInchSettingC<Base, M>::GetValueText(int32_t index, uint32_t dwMask) {
  PelmoTagDriverC& driver = *this->pDriver;
  // Only the sizes read "Auto"; the positions keep their numbers while automatic size is on.
  if (this->IsSize() && driver.Tags().TagAutoSize.GetLong(0) != 0) {
    const char* pszAuto = driver.KitDriver().LocaliseText("Auto");
    m_Text = pszAuto ? pszAuto : "Auto";
  } else if (driver.Tags().Units.GetLong(0) == 0) {
    // With Units at 0 the text is a pixel count: 8.5 inches at 300 dpi reads 2550.
    m_Text = std::to_string((this->UserGetRational(0) * AxisResolutionOf(driver, this->Axis() != 0)).ToLong());
  } else {
    const char* pszText = Base::GetValueText(index, dwMask);
    m_Text = km::driver::WithLocaleDecimal(pszText ? pszText : "");
  }
  // The pointer leads into m_Text, so the next call on this setting can invalidate it.
  return m_Text.c_str();
}

template <class Base, TagMember M>
void AreaInchSettingC<Base, M>::SetText(const char* pszText, uint32_t dwMask) {
  if (!pszText) return;
  // Without memory for the copy the value stays as it is.
  const size_t iSize = std::char_traits<char>::length(pszText) + 1;
  // The decimal sign is replaced in place, which the caller's const text does not allow. Where the
  // locale uses a comma, "8,5" reaches the base as "8.5".
  char* buf = new (std::nothrow) char[iSize];
  if (!buf) return;
  // The destructor logs the address and frees the copy even when Base::SetText throws.
  struct FreeCopy {
    char* buf;
    ~FreeCopy() {
      LogInchTextCopyDelete(M, buf);
      delete[] buf;
    }
  } freeCopy{buf};
  std::memcpy(buf, pszText, iSize);
  km::driver::ReplaceLocaleDecimalWithDot(buf);
  Base::SetText(buf, dwMask);
}

template <class Base, TagMember M>
SDKRatC AreaInchSettingC<Base, M>::GetScanValue(int32_t index) {
  return this->pDriver->Tags().PageSize.ScaleFromSelected(this->GetRational(index));
}

template <class Base, TagMember M>
void AreaInchSettingC<Base, M>::SetScanValue(int32_t index, const SDKRatC& value) {
  // Writing scales to the selected page size and GetScanValue scales back from it, so the two
  // scalings must stay inverse for a value to read back as it was set.
  SetRational(index, this->pDriver->Tags().PageSize.ScaleToSelected(value));
}

// The template bodies are in this source file, so a further inch setting needs its own
// instantiation here to link.
template class AreaInchSettingC<XPositionInchBaseC, TagMember::XPositionInch>;
template class AreaInchSettingC<YPositionInchBaseC, TagMember::YPositionInch>;
template class AreaInchSettingC<ImageWidthInchBaseC, TagMember::ImageWidthInch>;
template class AreaInchSettingC<ImageLengthInchBaseC, TagMember::ImageLengthInch>;

// ---- Pixel settings ----

template <class Base, TagMember M, TagMember Inch>
void AreaPixelSettingC<Base, M, Inch>::GetChoice(SDKChoiceHolderC& holder) {
  // While the inch setting is unavailable, 0 is the single pixel value offered.
  if (this->pDriver->Tags().Member(Inch).IsAvailable()) {
    Base::GetChoice(holder);
    return;
  }
  SetOneLong(holder, 0);
}

template <class Base, TagMember M, TagMember Inch>
int32_t AreaPixelSettingC<Base, M, Inch>::GetPixels(int32_t index) {
  PelmoTagDriverC& driver = *this->pDriver;
  // The cast to a reference throws std::bad_cast if the member named by Inch is not an
  // AreaScanValueC.
  auto& inch = dynamic_cast<AreaScanValueC&>(driver.Tags().Member(Inch));
  constexpr bool bX = Inch == TagMember::XPositionInch || Inch == TagMember::ImageWidthInch;
  return (inch.GetScanValue(index) * AxisResolutionOf(driver, bX)).ToLong();
}

template <class Base, TagMember M, TagMember Inch>
void AreaPixelSettingC<Base, M, Inch>::SetPixels(int32_t index, int32_t lPixels) {
  PelmoTagDriverC& driver = *this->pDriver;
  auto& inch = dynamic_cast<AreaScanValueC&>(driver.Tags().Member(Inch));
  constexpr bool bX = Inch == TagMember::XPositionInch || Inch == TagMember::ImageWidthInch;
  const SDKRatC resolution = AxisResolutionOf(driver, bX);
  // Checked before the division: a resolution of 0 gives no inch value, and the setting stays as
  // it was. Otherwise 2550 pixels at 300 dpi become 8.5 inches.
  if (resolution == SDKRatC(0)) throw ZON_ERR_RESOLUTION;
  inch.SetScanValue(index, SDKRatC(lPixels) / resolution);
}

// The inch member in the third place also decides the axis: XPositionInch and ImageWidthInch use
// the X resolution, the other two the Y resolution.
template class AreaPixelSettingC<XPositionBaseC, TagMember::XPosition, TagMember::XPositionInch>;
template class AreaPixelSettingC<YPositionBaseC, TagMember::YPosition, TagMember::YPositionInch>;
template class AreaPixelSettingC<ImageWidthBaseC, TagMember::ImageWidth, TagMember::ImageWidthInch>;
template class AreaPixelSettingC<ImageLengthBaseC, TagMember::ImageLength, TagMember::ImageLengthInch>;
