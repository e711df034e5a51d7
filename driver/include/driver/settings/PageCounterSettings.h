// The batch's counters and the document orientation:
//   - TagScannedPageCount (0x725), TagFeedCount (0x726): the sides scanned and the sheets fed
//     since the driver started; the page flow advances them, the host reads them. Each keeps its
//     count for every index.
//   - RuvScanOrientation (by name): the document's orientation, 1 to 4 for 0, 90, 180 and 270
//     degrees, kept in DataOrientation; a set applies the page size again so that the scan area
//     turns with it.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

// A counter: 0 to 0x7FFFFFFF, default 0.
template <TagMember M>
class PageCounterC : public PelmoTagC<SDKTagLongC, M> {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores, then keeps the stored value as the count.
  void SetLong(int32_t index, int32_t lValue) override;
  // The count, whatever the index.
  int32_t GetLong(int32_t) override { return m_lCount; }

 private:
  int32_t m_lCount = 0;
};

class TagScannedPageCountC : public PageCounterC<TagMember::TagScannedPageCount> {};
class TagFeedCountC : public PageCounterC<TagMember::TagFeedCount> {};

class RuvScanOrientationC : public PelmoTagC<SDKTagLongC, TagMember::RuvScanOrientation> {
 public:
  // Not while the text direction is recognised (RecognizeDirection on).
  bool IsAvailable() override;
  // The model's default orientation, as it stands now.
  void GetDisabledValue(SDKLongC& value) override;
  // {1, 2, 3, 4}; the default is the model's default orientation as it stood at the process's
  // first choice.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // DataOrientation as the host's orientation code.
  int32_t GetLong(int32_t index) override;
  // DataOrientation takes the code, the value is stored, and the selected page size is set
  // again; a change tells the presets. A restore reaches neither DataOrientation nor the page
  // size.
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

using TagScannedPageCountDrvC = PelmoTagDrvC<TagScannedPageCountC>;
using TagFeedCountDrvC = PelmoTagDrvC<TagFeedCountC>;
using RuvScanOrientationDrvC = PelmoTagDrvC<RuvScanOrientationC>;
