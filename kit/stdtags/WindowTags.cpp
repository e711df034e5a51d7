// The window selector tags.
#include "kit/stdtags/WindowTags.h"

#include <string>

#include "ScanTagSupport.h"

using namespace sdk_stdtags;

namespace {

// Builds the choice sets of the window, sub-window, units and snap tags, and keeps the sub-window
// in step with the window. Storing a window also puts the driver's sub-window tag back to 0. The
// count tag takes its upper limit from the last choice of that same tag. Lists keep a pointer to
// the value arrays below, so these need static storage.
constexpr SDKLongC kSubWindowValues[] = {0};
constexpr SDKLongC kUnitsValues[] = {0, 1, 2, 3};
constexpr SDKLongC kSnapValues[] = {0, 1};
constexpr size_t kAreaTextMax = 255;

// The localised format with its first "%d" replaced by the number. Only that one conversion is
// filled: a translated format never reaches printf.
std::string FormatArea(const char* pszFormat, int32_t lValue) {
  std::string text(pszFormat);
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(lValue));
  return text;
}

}  // namespace

void WindowBaseC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  // The driver's SubWindow tag (the kit driver's standard tag; none for another driver).
  SDKTagDriverC* driver = GetDriver();
  if (SDKTagBaseC* subWindow = driver ? driver->GetSubWindowTag() : nullptr) subWindow->SetLong(0, 0);
}

void SubWindowBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(1, kSubWindowValues, 0, GetChoiceManager()));
}

const char* SubWindowBaseC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t lValue = holder->GetLong(n);
  // Value 0 reads "Scan Area" and 3 reads "Settings Area 3", before localising. The text lives in
  // a member, so the returned pointer holds only until a later call replaces it.
  m_AreaText = lValue == 0 ? std::string(Localise(*this, "Scan Area"))
                           : FormatArea(Localise(*this, "Settings Area %d"), lValue);
  if (m_AreaText.size() > kAreaTextMax) m_AreaText.resize(kAreaTextMax);
  return m_AreaText.c_str();
}

void SubWindowCountBaseC::GetChoice(SDKChoiceHolderC& holder) {
  int32_t lMaximum = 0;
  if (SDKTagBaseC* subWindow = KitStdTag(*this, StdTagSubWindow)) {
    SDKChoiceHolderC sub;
    subWindow->GetChoice(sub);
    // A last choice of 4 gives the range 0 to 4; without a sub-window tag the range is 0 to 0.
    lMaximum = sub->GetLong(ZON_CHOICE_INDEX_LAST);
    if (lMaximum < 0) lMaximum = 0;
  }
  SetLongRange(holder, 0, lMaximum, 0, GetChoiceManager());
}

SDKIndexTagPair* SubWindowCountBaseC::GetIndexTags(int32_t& iCount) {
  iCount = 1;
  return m_IndexTags;
}

void UnitsBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(4, kUnitsValues, 1, GetChoiceManager()));
}

bool SnapCoordsBaseC::IsAvailable() {
  SDKTagBaseC* units = KitStdTag(*this, StdTagUnits);
  // A missing units tag makes this one unavailable, just as unit 0 does.
  return units && units->GetLong(0) != 0;
}

void SnapCoordsBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(2, kSnapValues, 1, GetChoiceManager()));
}
