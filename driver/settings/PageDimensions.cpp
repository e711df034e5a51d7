// The page-size switches (Legal, turned) and the page's computed dimensions.
#include <string>

#include "driver/core/DriverPrivateData.h"
#include "driver/settings/OrientationSettings.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// Answers whether the selected page size is Legal or turned, and passes changes of either switch
// on to PageSize, which holds the selection both are read from. The page's inches come from the
// selected size or, with automatic size on, from the kit's maximum. Its pixels are those inches
// times the resolution along the same axis. The image-plus-margin values start from the image's
// pixels instead and add a margin converted at that resolution.
constexpr SDKLongC kPageDimensionsOffOn[] = {0, 1};
constexpr char kPageSizeLegal[] = "Legal - 8.5 x 14 in";
constexpr char kPageSizeLegalTurned[] = "Legal (Rotated) - 14 x 8.5 in";

bool PageTurnerInstalled(PelmoTagDriverC& driver) {
  return driver.Tags().OptionUnit.IsOptionBit3Set();
}

}  // namespace

// ---- PageSizeLegal ----

void PageSizeLegalC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDimensionsOffOn, 0, GetChoiceManager());
}

int32_t PageSizeLegalC::GetLong(int32_t) {
  SDKContextGuardC context(&Driver().KitBase());
  const char* current = Driver().Tags().PageSize.GetAscii();
  const std::string text = current ? current : "";
  // Either orientation of Legal counts, in the plain or the localised spelling. The match is
  // exact, so a name that differs in one character reads as 0.
  for (const char* name : {kPageSizeLegal, kPageSizeLegalTurned}) {
    if (text == name || text == SDKLocalise(name)) return 1;
  }
  return 0;
}

void PageSizeLegalC::SetLong(int32_t, int32_t lValue) {
  PageSizeDrvC& pageSize = Driver().Tags().PageSize;
  if (lValue != 0) {
    pageSize.SetAscii(kPageSizeLegal);
  } else {
    // Switching Legal off selects the default size; the size chosen before Legal is not kept.
    pageSize.SetDefault();
  }
}

// ---- PageSizeRotated ----

bool PageSizeRotatedC::IsAvailable() { return PageTurnerInstalled(Driver()); }

void PageSizeRotatedC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageDimensionsOffOn, 0, GetChoiceManager());
}

int32_t PageSizeRotatedC::GetLong(int32_t) {
  // Whether the selected size is turned, wherever a turned size can be selected: the model
  // offers turned sizes, or the scanner has the unit that turns pages.
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!(pRecord && pRecord->m_bRotatedSizesOffered) && !PageTurnerInstalled(Driver())) return 0;
  PageSizeDrvC& pageSize = Driver().Tags().PageSize;
  return pageSize.IsRotated(pageSize.GetCurrentIndex()) ? 1 : 0;
}

void PageSizeRotatedC::SetLong(int32_t, int32_t lValue) { Driver().Tags().PageSize.SelectRotatedVariant(lValue != 0); }

// ---- The page's dimensions ----

template <TagMember M, bool bLength>
SDKRatC PageInchC<M, bLength>::GetRational(int32_t) {
  PelmoTagDriverC& driver = this->Driver();
  // While automatic size is on, the selected PageSize plays no part here, and PagePixelsC inherits
  // the maximum through these inches.
  if (driver.Tags().TagAutoSize.GetLong(0) != 0) {
    SDKDriverBaseC& kit = driver.KitBase();
    return bLength ? kit.m_MaxLength : kit.m_MaxWidth;
  }
  SDKRatC width, length;
  driver.Tags().PageSize.GetSize(width, length);
  return bLength ? length : width;
}

template <TagMember M, bool bLength>
int32_t PagePixelsC<M, bLength>::GetLong(int32_t index) {
  PelmoTagSetC& tags = this->Driver().Tags();
  const SDKRatC resolution = bLength ? tags.YResolution.GetRational(index) : tags.XResolution.GetRational(index);
  const SDKRatC inches = bLength ? tags.PageLengthInch.GetRational(index) : tags.PageWidthInch.GetRational(index);
  // At 300 dpi a width of 8.5 inches gives 2550 pixels.
  return (resolution * inches).ToLong();
}

template <TagMember M, bool bLength>
int32_t ImagePlusMarginC<M, bLength>::GetLong(int32_t) {
  PelmoTagSetC& tags = this->Driver().Tags();
  const int32_t lImage = bLength ? tags.ImageLength.GetLong(0) : tags.ImageWidth.GetLong(0);
  const int32_t lMargin = tags.Marginmm.GetLong(0);
  const int32_t lDpi = (bLength ? tags.YResolution.GetRational(0) : tags.XResolution.GetRational(0)).ToLong();
  // 254 tenths of a millimetre make an inch. Multiplying before dividing keeps the precision: 5 mm
  // at 300 dpi is 15000 / 254 = 59 pixels, while dividing 3000 by 254 first would give 55.
  return lImage + lMargin * lDpi * 10 / 254;
}

// The template bodies are visible in this source file alone, so each combination used elsewhere
// has to be instantiated here.
template class PageInchC<TagMember::PageWidthInch, false>;
template class PageInchC<TagMember::PageLengthInch, true>;
template class PagePixelsC<TagMember::PageWidth, false>;
template class PagePixelsC<TagMember::PageLength, true>;
template class ImagePlusMarginC<TagMember::ImageWidthPlusMargin, false>;
template class ImagePlusMarginC<TagMember::ImageLengthPlusMargin, true>;
