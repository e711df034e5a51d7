// The settings of the page-size dialog, where the user adds a page size of their own:
//   - CustomPageSize: the new size's name; a plain text.
//   - CustomPageWidthInch, CustomPageLengthInch: its width and length in inches. A set keeps the
//     value within the limits the dialog loads (SetLimits), both 0 until then; the texts show and
//     read the value in the host's unit (Units: pixels at the X (Y) resolution, inches, cm).
//   - AddPageSizeEnabled: offered while the page-size list holds fewer entries than it may
//     ("CustomPageSizeMaxCount", standard sizes included).
//   - DeletePageSizeEnabled: offered while the selected page size is one the user added (never
//     "Scanner's Maximum", nor while TagAutoSize is on).
// None is public; the two switches' values mean nothing, only their availability.
//
// AddCustomPageSize stores the size the dialog holds under its name: the store step of the
// dialog's exit.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "platform/types.h"

class PelmoTagDriverC;

class CustomPageSizeC : public PelmoTagC<SDKTagAsciiC, TagMember::CustomPageSize> {};
using CustomPageSizeDrvC = PelmoTagDrvC<CustomPageSizeC>;

template <TagMember M, bool bLength>
class CustomPageInchC : public PelmoTagC<SDKTagRatC, M> {
 public:
  // Above the maximum stores the maximum, then below the minimum the minimum.
  void SetRational(int32_t index, const SDKRatC& value) override;
  // In the unit of Units: pixels at the resolution (truncated), else the unit's text; the
  // locale's decimal separator.
  const char* GetValueText(int32_t index, uint32_t dwMask) override;
  // A text in the unit of Units (a bare number) or its own, set at every index.
  void SetText(const char* pszText, uint32_t dwMask) override;

  void SetLimits(const SDKRatC& minimum, const SDKRatC& maximum) {
    m_Minimum = minimum;
    m_Maximum = maximum;
  }
  const SDKRatC& GetMinimum() const { return m_Minimum; }
  const SDKRatC& GetMaximum() const { return m_Maximum; }

 private:
  SDKRatC m_Maximum{0, 1};
  SDKRatC m_Minimum{0, 1};
  // The value text handed out, per tag rather than one buffer for the process: another driver's
  // (or thread's) text would overwrite it while its caller reads it.
  std::string m_Text;
};
class CustomPageWidthInchC : public CustomPageInchC<TagMember::CustomPageWidthInch, false> {};
class CustomPageLengthInchC : public CustomPageInchC<TagMember::CustomPageLengthInch, true> {};
using CustomPageWidthInchDrvC = PelmoTagDrvC<CustomPageWidthInchC>;
using CustomPageLengthInchDrvC = PelmoTagDrvC<CustomPageLengthInchC>;

class AddPageSizeEnabledC : public PelmoTagC<SDKTagLongC, TagMember::AddPageSizeEnabled> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};
using AddPageSizeEnabledDrvC = PelmoTagDrvC<AddPageSizeEnabledC>;

class DeletePageSizeEnabledC : public PelmoTagC<SDKTagLongC, TagMember::DeletePageSizeEnabled> {
 public:
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};
using DeletePageSizeEnabledDrvC = PelmoTagDrvC<DeletePageSizeEnabledC>;

namespace km::driver {

// The name the page-size dialog holds: CustomPageSize's text cut to 32 characters, blanks trimmed
// at both ends.
std::string CustomPageSizeName(PelmoTagDriverC& driver);
// Whether a size the user adds may take the name: not empty, without "\", not a standard size's
// (reserved) name.
bool IsCustomPageSizeNameAccepted(PelmoTagDriverC& driver, const std::string& name);
// Stores CustomPageWidthInch x CustomPageLengthInch as a size the user added, under the name, in
// the unit of Units, after every entry there is. The platform's code; 87 for a name not accepted.
// A size of the name (or of its turned name) is the caller's to ask about and delete first.
LONG AddCustomPageSize(PelmoTagDriverC& driver, const std::string& name);
// PageSizeEx's list built again, and the size selected.
void SelectCustomPageSize(PelmoTagDriverC& driver, const std::string& name);

}  // namespace km::driver
