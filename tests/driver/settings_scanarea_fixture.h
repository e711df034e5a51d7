// The scan area of a model driver in a test as its start leaves it: the tag ids read, the tags
// the kit reaches directly looked up, and Letter (8.5 x 11 inches) selected in the model's
// PageSize setting, so that the area in pixels and inches has a page to lie on.
#pragma once

#include <cstdint>

#include "driver/object/PelmoDriverC.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKStandardTags.h"

namespace km::test {

// Looks the standard tags up, selects Letter and puts the inch area back to its defaults (the
// whole page).
inline void PrepareScanArea(PelmoDriverC& driver) {
  driver.FixUpTagIDs();
  for (int32_t i = 0; i < SDK_STD_TAG_COUNT; ++i) {
    const SDKStdTagInfo& info = kSDKStdTagInfo[i];
    driver.m_pStdTags[i] = info.pszName ? driver.FindTagByName(info.pszName) : driver.FindTag(info.wId);
  }
  driver.m_pTagWindow = driver.m_pStdTags[StdTagWindow];
  // The area is set by hand unless a setting finds the page (set as the instance starts).
  driver.pM->m_bPageDetectionNeeded = 1;
  driver.Tags().Member(TagMember::PageSize).SetAscii(kPageSizeLetter);
  driver.ResetInchArea();
}

}  // namespace km::test
