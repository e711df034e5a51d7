// The scan area of a model driver in a test as its start leaves it: the tag ids read, the tags
// the kit reaches directly looked up, and a page size selected, so that the area in pixels and inches has a page
// to lie on. While the model's PageSize setting is not built, the kit's page-size list of the
// model's definitions stands in for it, with its default (Letter, 8.5 x 11 inches) selected.
#pragma once

#include <cstdint>

#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/stdtags/PageSizeTags.h"

namespace km::test {

class ScanAreaPageSizeC : public PageSizeBaseC {
 public:
  const char* GetName() override { return "PageSize"; }
};

// Looks the standard tags up, selects the page size and puts the inch area back to its
// defaults (the whole page). The page-size stand-in must outlive the driver's use of it.
inline void PrepareScanArea(PelmoDriverC& driver, ScanAreaPageSizeC& page) {
  driver.FixUpTagIDs();
  for (int32_t i = 0; i < SDK_STD_TAG_COUNT; ++i) {
    const SDKStdTagInfo& info = kSDKStdTagInfo[i];
    driver.m_pStdTags[i] = info.pszName ? driver.FindTagByName(info.pszName) : driver.FindTag(info.wId);
  }
  driver.m_pTagWindow = driver.m_pStdTags[StdTagWindow];
  // The area is set by hand unless a setting finds the page (set as the instance starts).
  driver.pM->m_bPageDetectionNeeded = 1;
  if (PelmoTagSetC::IsPlaceholder(TagMember::PageSize)) {
    page.SetDriver(&driver);
    page.Initialize();
    page.SetDefault();
    driver.m_pStdTags[StdTagPageSize] = &page;
  }
  driver.ResetInchArea();
}

}  // namespace km::test
