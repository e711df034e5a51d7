// Small helpers the kit's built-in standard tags share: the owning kit driver, the tags it
// reaches directly, localised texts and the choice sets most of these tags build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace sdk_stdtags {

// The kit driver that owns the tag, or null (a tag outside a kit driver).
inline SDKDriverBaseC* KitDriver(SDKTagBaseC& tag) {
  SDKTagDriverC* driver = tag.GetDriver();
  return driver ? driver->KitDriverBase() : nullptr;
}

// A tag the driver reaches directly; null without a kit driver and when the driver lacks it.
inline SDKTagBaseC* KitStdTag(SDKTagBaseC& tag, SDKStdTag eTag) {
  SDKDriverBaseC* driver = KitDriver(tag);
  return driver ? driver->StdTag(eTag) : nullptr;
}

// The image type of the driver's current settings, 0 .. 2 (bitonal without a driver).
inline int32_t ImageType(SDKTagBaseC& tag) {
  SDKDriverBaseC* driver = KitDriver(tag);
  const int32_t t = driver ? driver->GetImageType() : SDK_IMAGE_BITONAL;
  return t < SDK_IMAGE_BITONAL || t > SDK_IMAGE_COLOUR ? SDK_IMAGE_BITONAL : t;
}

// The localised form of a text in one of the driver's rotating text buffers; the text itself
// without a driver.
inline const char* Localise(SDKTagBaseC& tag, const char* pszText) {
  SDKTagDriverC* driver = tag.GetDriver();
  const char* localised = driver ? driver->LocaliseText(pszText) : pszText;
  return localised ? localised : pszText;
}

// A list of longs that the choice set owns, filtered through the manager (null: unfiltered).
inline void SetOwnedLongList(SDKChoiceHolderC& holder, const int32_t* pValues, int32_t iCount, int32_t lDefault,
                             CBaseChoiceManager* pManager) {
  std::unique_ptr<SDKLongC[]> items(new SDKLongC[static_cast<size_t>(iCount > 0 ? iCount : 1)]);
  for (int32_t i = 0; i < iCount; ++i) items[i] = pValues[i];
  auto* list = new SDKChoiceListLongC(iCount, items.get(), lDefault, nullptr);
  list->SetListFlagA(true);
  items.release();
  holder.Set(list);
  list->Build(pManager);
}

inline void SetOwnedLongList(SDKChoiceHolderC& holder, std::initializer_list<int32_t> values, int32_t lDefault,
                             CBaseChoiceManager* pManager) {
  SetOwnedLongList(holder, values.begin(), static_cast<int32_t>(values.size()), lDefault, pManager);
}

// A range with step 1 and one default value.
inline void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lDefault,
                         CBaseChoiceManager* pManager) {
  holder.Set(new SDKChoiceRangeC(lMinimum, lMaximum, 1, lDefault, 1, pManager));
}

}  // namespace sdk_stdtags
