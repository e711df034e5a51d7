// Units (0x128): the unit the driver shows and reads lengths in: 0 pixels (at the current
// resolution), 1 inches, 2 centimetres. The kit's base answers the id, the window rule (one value
// whichever window is selected) and the disabled value; the model offers 0 .. 2 with the labels
// "Pixels", "Inches", "Centimeters" (and "Points" for 3, which it does not offer). Its default is
// the unit of the default page size's entry, inches when the list has no entry of that name.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/WindowTags.h"

class UnitsC : public PelmoTagC<UnitsBaseC, TagMember::Units> {
 public:
  // The kit's id and public answer.
  int32_t GetTagID() override { return UnitsBaseC::GetTagID(); }
  bool IsPublic() override { return UnitsBaseC::IsPublic(); }
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // The default page size's unit at every index.
  void SetDefaultOne() override;
  // A change clears the selected preset.
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};
using UnitsDrvC = PelmoTagDrvC<UnitsC>;
