// Units: the unit of lengths the host sees.
#include <cstring>
#include <string>

#include "driver/settings/PageSizeTags.h"
#include "driver/settings/UnitsSetting.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceHolderC.h"

namespace {

// Values accepted for Units; GetChoiceText turns each one into a label.
constexpr SDKLongC kUnitsOffered[] = {0, 1, 2};
constexpr int32_t kUnitsInches = 1;

}  // namespace

void UnitsC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kUnitsOffered, kUnitsInches, GetChoiceManager());
}

const char* UnitsC::GetChoiceText(int32_t n, uint32_t) {
  // n is a position in the choice list, not a unit value. A missing list or a position out of
  // range gives -1, which ends as "unknown".
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t lValue = holder.Get() && n >= 0 && n < holder->GetCount() ? static_cast<int32_t>(holder->GetLong(n)) : -1;
  const char* label = "unknown";
  switch (lValue) {
    case 0: label = "Pixels"; break;
    case 1: label = "Inches"; break;
    case 2: label = "Centimeters"; break;
    case 3: label = "Points"; break;
    default: break;
  }
  // Without a driver, or without a localised text, the English label is returned.
  const char* localised = GetDriver() ? GetDriver()->LocaliseText(label) : nullptr;
  return localised ? localised : label;
}

// Takes the unit from the default page size: its default text is looked up in the page size list,
// and the position found there selects the unit. Inches stay when nothing matches.
void UnitsC::SetDefaultOne() {
  PageSizeDrvC& pageSize = Driver().Tags().PageSize;
  SDKChoiceHolderC holder;
  pageSize.GetChoice(holder);
  int32_t lUnit = kUnitsInches;
  if (holder.Get()) {
    const char* def = holder->GetAsciiDefault();
    const std::string defaultText = def ? def : "";
    for (int32_t i = 0; i < holder->GetCount(); ++i) {
      const char* text = holder->GetAscii(i);
      if (text && defaultText == text) {
        lUnit = static_cast<int32_t>(pageSize.GetUnits(i));
        break;
      }
    }
  }
  // All values get the same unit; with a length of 0 nothing is stored.
  for (int32_t i = 0; i < GetLength(); ++i) SetLong(i, lUnit);
}
