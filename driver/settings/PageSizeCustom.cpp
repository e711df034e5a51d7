// The page-size dialog's settings and the store of a size the user adds.
#include <cstring>
#include <string>
#include <vector>

#include "driver/object/TextHelpers.h"
#include "driver/settings/PageSizeCustomTags.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKUnitText.h"
#include "platform/errors.h"

namespace {

// Holds a custom page's width and length within their limits, converts them to and from the text a
// user edits, and stores them as a named page size. Adding a size runs in steps: the name is cut
// and trimmed, checked, written with the current custom dimensions, and then selected. Two
// availability checks tell whether the list has room for another size and whether the selected one
// may be deleted.
constexpr SDKLongC kPageSizeCustomOffOn[] = {0, 1};
// The most characters of a custom page size's name.
constexpr size_t kCustomPageSizeNameMax = 32;

SDKRatC CustomPageResolution(PelmoTagDriverC& driver, bool bLength) {
  PelmoTagSetC& tags = driver.Tags();
  return bLength ? tags.YResolution.GetRational(0) : tags.XResolution.GetRational(0);
}

}  // namespace

// ---- CustomPageWidthInch, CustomPageLengthInch ----

template <TagMember M, bool bLength>
void CustomPageInchC<M, bLength>::SetRational(int32_t index, const SDKRatC& value) {
  SDKRatC r = value;
  // Out-of-range values are pulled to the nearest limit, not refused. The minimum is applied last,
  // so it wins if the limits ever cross.
  if (r > m_Maximum) r = m_Maximum;
  if (r < m_Minimum) r = m_Minimum;
  SDKTagRatC::SetRational(index, r);
}

template <TagMember M, bool bLength>
const char* CustomPageInchC<M, bLength>::GetValueText(int32_t index, uint32_t) {
  PelmoTagDriverC& driver = this->Driver();
  const SDKRatC value = this->UserGetRational(index);
  const int32_t lUnits = driver.Tags().Units.GetLong(0);
  // Units 0 shows whole pixels instead of a decimal length: 8.5 inches at 300 dpi reads 2550.
  if (lUnits == 0) {
    m_Text = std::to_string((value * CustomPageResolution(driver, bLength)).ToLong());
  } else {
    m_Text = km::driver::WithLocaleDecimal(SDKRationalToUnitText(value, lUnits));
  }
  // The pointer leads into m_Text, so the next call on this setting may overwrite the text or
  // invalidate the pointer.
  return m_Text.c_str();
}

template <TagMember M, bool bLength>
void CustomPageInchC<M, bLength>::SetText(const char* pszText, uint32_t) {
  if (!pszText) return;
  PelmoTagDriverC& driver = this->Driver();
  // The decimal sign is replaced in place, so this works on a writable copy; the + 1 takes the
  // terminator along.
  std::vector<char> copy(pszText, pszText + std::strlen(pszText) + 1);
  km::driver::ReplaceLocaleDecimalWithDot(copy.data());
  const SDKRatC value =
      SDKTextToRational(copy.data(), driver.Tags().Units.GetLong(0), CustomPageResolution(driver, bLength));
  this->SetAllRational(value);
}

template class CustomPageInchC<TagMember::CustomPageWidthInch, false>;
template class CustomPageInchC<TagMember::CustomPageLengthInch, true>;

// ---- AddPageSizeEnabled, DeletePageSizeEnabled ----

bool AddPageSizeEnabledC::IsAvailable() {
  PageSizeDrvC& pageSize = Driver().Tags().PageSize;
  SDKChoiceHolderC holder;
  pageSize.GetChoice(holder);
  const int32_t n = holder.Get() ? holder->GetCount() : 0;
  // The list must be below its maximum: with a maximum of 100, 99 entries still leave room and 100
  // do not. A missing list counts as empty.
  return n < pageSize.GetMaxCount();
}

void AddPageSizeEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageSizeCustomOffOn, 0, GetChoiceManager());
}

bool DeletePageSizeEnabledC::IsAvailable() {
  PelmoTagSetC& tags = Driver().Tags();
  if (tags.TagAutoSize.GetLong(0) == 1) return false;
  const char* current = tags.PageSize.GetAscii();
  const std::string text = std::string(current ? current : "").substr(0, 255);
  if (text == kPageSizeScannersMaximum) return false;
  SDKChoiceHolderC holder;
  tags.PageSize.GetChoice(holder);
  const int32_t n = holder.Get() ? holder->GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const char* entry = holder->GetAscii(i);
    // The first entry with exactly this name decides; a name that is not in the list cannot be
    // deleted.
    if (entry && text == entry) return tags.PageSize.IsCustom(i);
  }
  return false;
}

void DeletePageSizeEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPageSizeCustomOffOn, 0, GetChoiceManager());
}

// ---- Adding a custom size ----

std::string km::driver::CustomPageSizeName(PelmoTagDriverC& driver) {
  const char* text = driver.Tags().CustomPageSize.GetAscii();
  // The cut comes before the trimming, so leading blanks use up part of the 32 characters: 4
  // blanks and 30 letters leave 28 letters.
  std::string cut = std::string(text ? text : "").substr(0, kCustomPageSizeNameMax);
  std::vector<char> name(cut.begin(), cut.end());
  name.push_back('\0');
  km::driver::StripLeadingBlanks(name.data());
  km::driver::StripTrailingBlanks(name.data());
  return name.data();
}

bool km::driver::IsCustomPageSizeNameAccepted(PelmoTagDriverC& driver, const std::string& name) {
  return !name.empty() && !km::driver::HasBackslash(name.c_str()) &&
         !driver.Tags().PageSize.IsReservedName(name.c_str());
}

LONG km::driver::AddCustomPageSize(PelmoTagDriverC& driver, const std::string& name) {
  // Checked here too, so a caller that skipped the check gets an error code and nothing is
  // written.
  if (!IsCustomPageSizeNameAccepted(driver, name)) return ERROR_INVALID_PARAMETER;
  PelmoTagSetC& tags = driver.Tags();
  PageSizeEntryInfo info;
  info.dwUnits = static_cast<uint32_t>(tags.Units.GetLong(0));
  info.bCustom = 1;
  info.bRotation = 0;
  // The dimensions are read from the live settings, so this must run before a dialog restores the
  // values it saved.
  const SDKRatC width = tags.CustomPageWidthInch.GetRational(0);
  const SDKRatC length = tags.CustomPageLengthInch.GetRational(0);
  return tags.PageSize.WriteEntry(name.c_str(), nullptr, SDKPackRatio16(width.GetNumerator(), width.GetDenominator()),
                                  SDKPackRatio16(length.GetNumerator(), length.GetDenominator()), info, -1);
}

void km::driver::SelectCustomPageSize(PelmoTagDriverC& driver, const std::string& name) {
  PelmoTagSetC& tags = driver.Tags();
  // The list is rebuilt first so that it can hold the new entry when the name is selected.
  tags.PageSizeEx.BuildList();
  tags.PageSize.SetAscii(name.c_str());
}
