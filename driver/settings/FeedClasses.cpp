// The non-separation feed setting.
#include "driver/object/SDKDriverC.h"
#include "driver/settings/JpegQualityTags.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"

namespace {

// Offers 0 or 1, by default 0, only while ManualFeedEx reads kManual; a set that changes the value
// goes on to call the model driver's GetScanMode with the current manual-feed value.
constexpr SDKLongC kNonSeparationValues[] = {0, 1};

}  // namespace

bool NonSeparationFeedC::IsAvailable() { return Driver().Tags().ManualFeedEx.GetLong(0) == ManualFeedExC::kManual; }

void NonSeparationFeedC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kNonSeparationValues, 0, GetChoiceManager());
}

void NonSeparationFeedC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  // Both readings come from GetLong, so a set that leaves it the same ends here.
  if (GetLong(index) == lBefore) return;
  const int32_t lManualFeed = Driver().Tags().ManualFeedEx.GetLong(index);
  Driver().ModelDriver().GetScanMode(lManualFeed, 0);
}
