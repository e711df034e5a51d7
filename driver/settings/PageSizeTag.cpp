// The PageSize setting: its list from the registry store (the standard sizes written first), the
// selection of a size with the scan area and the driver's maxima it sets, and the size arithmetic.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/flow/GeometryHelpers.h"
#include "driver/object/PageSizeDimensions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/OrientationSettings.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/settings/UserPreference.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceListC.h"
#include "platform/text.h"

namespace {

// The business-card size some hosts ask for at the head of the list: 51 x 89 mm.
constexpr char kPageSizeBusinessCard[] = "Business Card - 51 x 89 mm";
// Bit 0 of the host information's page-size word asks for the business card.
constexpr uint32_t kPageSizeBusinessCardBit = 0x1;

// "A4 ...", "B5 ...", "C6 ...": sizes shown in centimetres; the others in inches.
uint32_t PageSizeUnitsOf(const char* pszName) {
  // The digit keeps names that merely start with one of these letters in inches: "A4" gives 2,
  // "Business Card" gives 1. For a one-letter name pszName[1] is the terminating zero, which is no
  // digit.
  if (pszName && (pszName[0] == 'A' || pszName[0] == 'B' || pszName[0] == 'C') &&
      std::isdigit(static_cast<unsigned char>(pszName[1])))
    return 2;
  return 1;
}

uint32_t PageSizePackedInches(const SDKRatC& value) {
  return SDKPackRatio16(value.GetNumerator(), value.GetDenominator());
}

bool PageSizeQuarterTurned(int32_t lOrientation) { return lOrientation == 2 || lOrientation == 4; }

// The highest value a resolution setting offers; 0 when its choice has no last value.
SDKRatC PageSizeHighestResolution(SDKTagBaseC& tag) {
  try {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    return holder.Get() ? holder->GetRational(-2) : SDKRatC(0);
  } catch (int32_t) {
    // SyncStandardSizes reads 0 as unknown and then keeps the inch limit of the definitions for
    // that axis.
    return SDKRatC(0);
  }
}

}  // namespace

const char* LocalePageSize() {
  const int32_t lLanguage = SDKRtCurrentLanguage(0);
  return (lLanguage == 1033 || lLanguage == 4105) ? kPageSizeLetter : kPageSizeA4;
}

// ---- The list ----

void PageSizeC::EnsureList() {
  // m_nCount doubles as the mark of a loaded list: setting it to 0, as ResetAll does, is enough to
  // have the list built again at the next use.
  if (m_nCount > 0) return;
  // The store belongs to the model's driver; held by another, the setting offers the kit's list.
  if (!dynamic_cast<SDKDriverC*>(&Driver().KitBase())) return;
  // The order matters: the path is needed to reach the store, the standard sizes have to be
  // written before the list is read, and LoadList then picks up standard and custom sizes
  // together.
  BuildKeyPath();
  SyncStandardSizes();
  LoadList();
}

void PageSizeC::GetChoice(SDKChoiceHolderC& holder) {
  EnsureList();
  if (m_nCount == 0) {
    PageSizeBaseC::GetChoice(holder);
    return;
  }
  const char* def = Driver().IsTwainMode() ? LocalePageSize()
                                           : Driver().Tags().Member(TagMember::DefaultPageSize).UserGetAscii();
  int32_t d = FindItem(def);
  // The default may be missing from the list, for instance a turned size that LoadList left out;
  // the first entry then stands in for it.
  if (d < 0) d = 0;
  holder.Set(new SDKChoiceListAsciiC(m_nCount, m_pChoiceItem.get(), m_pChoiceItem[d], GetChoiceManager()));
}

// Brings the kit's standard sizes into the store, with the position in the kit's list as their
// index. The entry for the scanner's maximum first gets the size worked out from the model's
// definitions. Entries whose index and twin already match are not written again; the in-memory
// list is left to the caller.
void PageSizeC::SyncStandardSizes() {
  struct StandardSize {
    std::string name;
    uint32_t dwWidth, dwLength;
    SDKRatC width;
  };
  std::vector<StandardSize> sizes;
  {
    SDKChoiceHolderC holder;
    PageSizeBaseC::GetChoice(holder);
    const auto* list = dynamic_cast<const SDKChoiceListAsciiC*>(holder.Get());
    if (!list) return;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      const SDKAsciiChoiceItemC& item = list->GetItems()[i];
      const SDKRatC width = SDKUnpackInches16(item.GetFirst());
      sizes.push_back({item.GetText() ? item.GetText() : "", PageSizePackedInches(width),
                       PageSizePackedInches(SDKUnpackInches16(item.GetSecond())), width});
    }
  }
  if (sizes.empty()) return;

  // The scanner's largest area: its pixels at the highest X resolution offered, within the
  // inch limits of the definitions.
  SDKDriverC& model = Driver().ModelDriver();
  SDKRatC maxWidth, maxLength;
  km::driver::ParsePageSizeDimensions(km::driver::GetDefString(model, 3102, "0"),
                                      km::driver::GetDefString(model, 3106, "0"), maxWidth, maxLength);
  const SDKRatC xTop = PageSizeHighestResolution(Driver().Tags().Member(TagMember::XResolution));
  const SDKRatC yTop = PageSizeHighestResolution(Driver().Tags().Member(TagMember::YResolution));
  const int32_t lWidthPixels = km::driver::GetDefLong(model, 3103, 0);
  const int32_t lLengthPixels = km::driver::GetDefLong(model, 3107, 0);
  SDKRatC scannerWidth = maxWidth, scannerLength = maxLength;
  // Pixels divided by the highest resolution give inches: 5100 pixels at 600 dpi make 8.5. The
  // result may narrow the limit from the definitions but not exceed it. Without a resolution or a
  // pixel count that limit stands unchanged.
  if (xTop > SDKRatC(0) && lWidthPixels > 0) {
    scannerWidth = SDKRatC(lWidthPixels) / xTop;
    if (scannerWidth > maxWidth) scannerWidth = maxWidth;
  }
  if (yTop > SDKRatC(0) && lLengthPixels > 0) {
    scannerLength = SDKRatC(lLengthPixels) / yTop;
    if (scannerLength > maxLength) scannerLength = maxLength;
  }
  StandardSize& last = sizes.back();
  // Only the last entry is looked at, so the scanner's maximum gets its computed size when it
  // stands at the end of the kit's list.
  if (last.name == kPageSizeScannersMaximum) {
    last.dwWidth = PageSizePackedInches(scannerWidth);
    last.dwLength = PageSizePackedInches(scannerLength);
    last.width = scannerWidth;
  }

  int32_t i = 0;
  for (const StandardSize& s : sizes) {
    const char* alias = model.FindPageSizeAlias(s.name.c_str());
    int32_t lIndex = -1;
    char twin[256] = "";
    // An entry is skipped when it has an alias, is stored at this position and names that alias as
    // its twin; it then keeps its stored values. A size without an alias is written on each pass.
    // Both branches advance i, so the index stays the position in the kit's list.
    if (alias && ReadEntryInfo(s.name.c_str(), &lIndex, twin, sizeof(twin)) && lIndex == i &&
        std::strcmp(twin, alias) == 0) {
      ++i;
      continue;
    }
    PageSizeEntryInfo info;
    info.dwUnits = PageSizeUnitsOf(s.name.c_str());
    info.bCustom = 0;
    // A size wider than the scanner counts as turned: with a scanner width of 8.5 inches a size 11
    // inches wide gets 1, one 8.5 inches wide gets 0. LoadList drops entries marked 1 where the
    // model does not offer turned sizes.
    info.bRotation = scannerWidth < s.width ? 1 : 0;
    StoreEntry(s.name.c_str(), alias, s.dwWidth, s.dwLength, info, i);  // the list is loaded after them all
    ++i;
  }
}

// Rebuilds the list from the store and invalidates pointers into the old one. An empty store
// returns false and leaves the list empty, without the business card, so GetChoice falls back to
// the kit's list.
bool PageSizeC::LoadList() {
  m_pChoiceItem.reset();
  m_Info.clear();
  m_nCount = 0;
  BuildKeyPath();
  std::vector<PageSizeEntry> entries = ReadPageSizeEntries(m_szKeyPath);
  if (entries.empty()) return false;

  // One place more than the store has entries, for the business card that may be put in front.
  // Items and info grow together, so m_Info[i] describes m_pChoiceItem[i]; a new entry has to be
  // added to both.
  auto items = std::make_unique<SDKAsciiChoiceItemC[]>(entries.size() + 1);
  std::vector<ItemInfo> info;
  int32_t n = 0;
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (pRecord && (pRecord->m_AppInfo.Get(km::driver::AppInfo::PageSizeFlags) & kPageSizeBusinessCardBit)) {
    // Tenths of a millimetre over 254 give inches as a whole-number ratio: 51 mm is 510/254, about
    // 2.008 inches, and 89 mm is 890/254, about 3.504. With this entry in front, list positions
    // lie one above those without it.
    items[n++] = SDKAsciiChoiceItemC(kPageSizeBusinessCard, static_cast<int32_t>(SDKPackRatio16(510, 254)),
                                     static_cast<int32_t>(SDKPackRatio16(890, 254)));
    info.push_back({2, 0, 0, std::nullopt});
  }
  for (PageSizeEntry& e : entries) {
    // Turned sizes only where the model offers them (not the KM-310).
    if (e.bRotation != 0 && !(pRecord && pRecord->m_bRotatedSizesOffered)) continue;
    items[n++] = SDKAsciiChoiceItemC(e.name.c_str(), static_cast<int32_t>(e.dwWidth), static_cast<int32_t>(e.dwLength));
    info.push_back({e.dwUnits, e.bCustom, e.bRotation, std::move(e.vsName)});
  }
  m_pChoiceItem = std::move(items);
  m_Info = std::move(info);
  m_nCount = n;
  return true;
}

uint32_t PageSizeC::GetUnits(int32_t i) const {
  return i >= 0 && i < m_nCount ? m_Info[static_cast<size_t>(i)].dwUnits : 0;
}
bool PageSizeC::IsCustom(int32_t i) const { return i >= 0 && i < m_nCount && m_Info[static_cast<size_t>(i)].bCustom; }
// Answers false for a position outside the list, so the -1 of GetCurrentIndex can be passed in
// directly and counts as not turned.
bool PageSizeC::IsRotated(int32_t i) const {
  return i >= 0 && i < m_nCount && m_Info[static_cast<size_t>(i)].bRotation;
}

// Compares with case, unlike GetCurrentIndex: "a4" does not find "A4" here, while as the current
// value it would. Neither loads the list, so before EnsureList both return -1.
int32_t PageSizeC::FindItem(const char* pszName) const {
  if (!pszName) return -1;
  for (int32_t i = 0; i < m_nCount; ++i) {
    const char* text = m_pChoiceItem[i].GetText();
    if (text && std::strcmp(text, pszName) == 0) return i;
  }
  return -1;
}

int32_t PageSizeC::GetCurrentIndex() {
  const char* current = SDKTagAsciiC::GetAscii();
  for (int32_t i = 0; i < m_nCount; ++i) {
    const char* text = m_pChoiceItem[i].GetText();
    if (text && current && lstrcmpi(text, current) == 0) return i;
  }
  return -1;
}

// Searches the list as it is offered, which GetChoice loads if needed. Where the name is missing
// the last entry is taken; an empty choice gives -1.
int32_t PageSizeC::GetScannerMaximumIndex() {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const int32_t n = holder->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const char* text = holder->GetAscii(i);
    if (text && std::strcmp(text, kPageSizeScannersMaximum) == 0) return i;
  }
  return n - 1;
}

// Changes the size in memory, in the loaded list or, without one, in the kit's own. The registry
// is not touched, so the next LoadList brings the stored size back.
void PageSizeC::SetEntrySize(int32_t i, uint32_t dwWidth, uint32_t dwLength) {
  SDKDriverBaseC& kit = Driver().KitBase();
  SDKAsciiChoiceItemC* items = m_nCount > 0 ? m_pChoiceItem.get() : kit.m_pPageSizes.get();
  const int32_t n = m_nCount > 0 ? m_nCount : kit.m_nPageSizes;
  if (!items || i < 0 || i >= n) return;
  // The name is copied first because its text belongs to the item that is replaced on the next
  // line.
  const std::string name = items[i].GetText() ? items[i].GetText() : "";
  items[i] = SDKAsciiChoiceItemC(name.c_str(), dwWidth, dwLength);
}

// Tells whether a name is taken by a standard size or by the detection entry, in stored or
// localised form and without regard to case. Custom names are passed over, so an existing custom
// size does not count as reserved.
bool PageSizeC::IsReservedName(const char* pszName) {
  if (!pszName) return false;
  SDKContextGuardC context(&Driver().KitBase());
  for (int32_t i = 0; i < m_nCount; ++i) {
    if (IsCustom(i)) continue;
    const char* text = m_pChoiceItem[i].GetText();
    if (!text) continue;
    if (lstrcmpi(text, pszName) == 0 || lstrcmpi(SDKLocalise(text).c_str(), pszName) == 0) return true;
  }
  return lstrcmpi(kPageSizeAutoDetection, pszName) == 0 ||
         lstrcmpi(SDKLocalise(kPageSizeAutoDetection).c_str(), pszName) == 0;
}

// Switches between a size and its turned counterpart. The linked twin is preferred; without a link
// the first entry with the wanted rotation is taken. False means nothing was selected, because the
// current size already has that rotation or no candidate exists.
bool PageSizeC::SelectRotatedVariant(bool bRotated) {
  const int32_t current = GetCurrentIndex();
  if (IsRotated(current) == bRotated) return false;
  std::string target;
  if (current >= 0 && m_Info[static_cast<size_t>(current)].vsName)
    target = *m_Info[static_cast<size_t>(current)].vsName;
  if (target.empty()) {
    for (int32_t i = 0; i < m_nCount; ++i) {
      if (IsRotated(i) == bRotated) {
        target = m_pChoiceItem[i].GetText() ? m_pChoiceItem[i].GetText() : "";
        break;
      }
    }
  }
  if (target.empty()) return false;
  Driver().Tags().Member(TagMember::PageSize).SetAscii(target.c_str());
  return true;
}

const char* PageSizeC::GetChoiceText(int32_t n, uint32_t dwMask) {
  // Custom names are returned as stored. IsCustom is false for a position outside the list, so the
  // item access stays within it and other positions go to the base class.
  if (IsCustom(n)) return m_pChoiceItem[n].GetText();
  return PageSizeBaseC::GetChoiceText(n, dwMask);
}

// ---- Selecting a size ----

void PageSizeC::SetAscii(const char* pszText) {
  SDKDriverBaseC& kit = Driver().KitBase();
  // The kit's maxima are kept once, before ApplySize widens them for the first time. Taken again
  // at a later selection they would already be widened, and the limits would grow from size to
  // size.
  if (!m_bFirstSet) {
    m_lNominalMaxWidthPixels = kit.m_lMaxWidthPixels;
    m_NominalMaxWidth = kit.m_MaxWidth;
    m_lNominalMaxLengthPixels = kit.m_lMaxLengthPixels;
    m_NominalMaxLength = kit.m_MaxLength;
    m_bFirstSet = true;
  }
  const std::string before = SDKTagAsciiC::GetAscii();
  const std::string text = pszText ? pszText : "";
  PelmoTagSetC& tags = Driver().Tags();
  constexpr TagMember kArea[] = {TagMember::XPositionInch, TagMember::YPositionInch, TagMember::ImageWidthInch,
                                 TagMember::ImageLengthInch};
  // The area as it stood before, compared at the end: selecting the same text again still notifies
  // when one of the four values has moved, for example after the user had set a smaller area.
  SDKRatC areaBefore[4];
  for (size_t i = 0; i < 4; ++i) areaBefore[i] = tags.Member(kArea[i]).GetRational(0);
  // The kit resets the area to its defaults and the size is applied again, which for the size
  // already selected brings the area back where it was (a metric size lies off its default by
  // the rounding to 1/12000 inch): only a net change, or another size, leaves the preset.
  struct PresetHold {
    UserPreferenceC& presets;
    bool bWas;
    explicit PresetHold(UserPreferenceC& p) : presets(p), bWas(p.HoldClearOnChange()) {}
    ~PresetHold() { presets.ReleaseClearOnChange(bWas); }
  };
  bool changed = false;
  {
    PresetHold hold(tags.UserPreference);
    PageSizeBaseC::SetAscii(pszText ? text.c_str() : nullptr);
    changed = before != SDKTagAsciiC::GetAscii();
    if (changed) {
      for (TagMember m : kArea) {
        SDKTagBaseC& area = tags.Member(m);
        area.SetRational(0, area.GetRational(0));
      }
    }
    ApplySize();
  }
  for (size_t i = 0; i < 4 && !changed; ++i) changed = tags.Member(kArea[i]).GetRational(0) != areaBefore[i];
  // The hold has ended with the block above, so this notification runs with the preset's clearing
  // back in its earlier state.
  if (changed) NotifyChanged();
}

void PageSizeC::RestoreValue() {
  const std::string before = SDKTagAsciiC::GetAscii();
  PageSizeBaseC::RestoreValue();
  if (before != SDKTagAsciiC::GetAscii()) NotifyChanged();
  // Runs even when the restored text equals the one before, so the scan area and the maxima are
  // set from the size again in either case.
  ApplySize();
}

void PageSizeC::ApplySize() {
  try {
    // The maxima are updated before the area is applied, so a size beyond the old maxima meets
    // limits that already fit it.
    UpdateLimits();
    SDKRatC width, length;
    GetSize(width, length);
    PelmoTagSetC& tags = Driver().Tags();
    SDKTagBaseC& rotation = tags.Member(TagMember::TagRotationPage);
    DriverPrivateData* pRecord = Driver().SettingsRecord();
    if (pRecord) pRecord->m_bRotatedPageSizeSwitch = 0;
    // With the unit that turns pages, the page size decides TagRotationPage.
    if (tags.OptionUnit.IsOptionBit3Set()) {
      rotation.SetLong(0, IsRotated(GetCurrentIndex()) ? 1 : 0);
      // UpdateLimits above worked with the rotation of the previous size. Now that TagRotationPage
      // follows the new one, the limits are worked out again with the value read back from the
      // setting.
      WidenLimits(width, length, rotation.GetLong(0) != 0);
    } else {
      rotation.SetLong(0, 0);
    }
    // Swapped after the limits are done, because WidenLimits takes the size unturned. With
    // DataOrientation 2 or 4 a size of 8.5 by 11 sets an image width of 11 and a length of 8.5.
    if (PageSizeQuarterTurned(tags.Member(TagMember::DataOrientation).GetLong(0))) std::swap(width, length);
    SDKDriverC& model = Driver().ModelDriver();
    model.TagApplyToWindowsUserRational(tags.Member(TagMember::ImageWidthInch), 0, width, PELMO_SIDE_ALL);
    model.TagApplyToWindowsUserRational(tags.Member(TagMember::ImageLengthInch), 0, length, PELMO_SIDE_ALL);
  } catch (int32_t) {
    // The new text stays selected; the area keeps what was set before the failure.
  }
}

// ---- Sizes and limits ----

void PageSizeC::GetSize(SDKRatC& width, SDKRatC& length) {
  PageSizeBaseC::GetSize(&width, &length, false);
  width = km::driver::NormalizeRational(width);
  length = km::driver::NormalizeRational(length);
  if (!m_bFirstSet) return;
  // Held to the nominal maximum and not to the kit's current one, which may have been widened for
  // the size before. With a nominal width of 8.5 inches an 11 inch size gives 8.5; a nominal value
  // of 0 sets no bound.
  if (m_NominalMaxWidth > SDKRatC(0) && width > m_NominalMaxWidth) width = m_NominalMaxWidth;
  if (m_NominalMaxLength > SDKRatC(0) && length > m_NominalMaxLength) length = m_NominalMaxLength;
}

// Answers the table size that WidenLimits left, exchanged for DataOrientation 2 and 4. An
// orientation outside 1 to 4 gives 0 by 0.
void PageSizeC::GetTableSize(SDKRatC& width, SDKRatC& length) {
  const int32_t lOrientation = Driver().Tags().Member(TagMember::DataOrientation).GetLong(0);
  if (PageSizeQuarterTurned(lOrientation)) {
    width = m_TableLength;
    length = m_TableWidth;
  } else if (lOrientation == 1 || lOrientation == 3) {
    width = m_TableWidth;
    length = m_TableLength;
  } else {
    width = SDKRatC(0);
    length = SDKRatC(0);
  }
}

// Scales by the ratio of the selected size to the table size: with a selected width of 8 and a
// table width of 10, a value of 5 becomes 4. ScaleFromSelected goes the other way, from 4 back to
// 5. Where the model does not know the size, the value passes unchanged.
SDKRatC PageSizeC::ScaleToSelected(const SDKRatC& value) {
  if (!m_bKnown || m_TableWidth == SDKRatC(0)) return value;
  SDKRatC width, length;
  GetSize(width, length);
  const bool turned = PageSizeQuarterTurned(Driver().Tags().Member(TagMember::ScanOrientation).GetLong(0));
  return value * (turned ? length : width) / m_TableWidth;
}

SDKRatC PageSizeC::ScaleFromSelected(const SDKRatC& value) {
  if (!m_bKnown) return value;
  SDKRatC width, length;
  GetSize(width, length);
  const bool turned = PageSizeQuarterTurned(Driver().Tags().Member(TagMember::ScanOrientation).GetLong(0));
  const SDKRatC axis = turned ? length : width;
  // Guards the division below; a selected size of zero on this axis leaves the value unscaled.
  if (axis == SDKRatC(0)) return value;
  return value * m_TableWidth / axis;
}

void PageSizeC::UpdateLimits() {
  SDKRatC width, length;
  GetSize(width, length);
  PelmoTagSetC& tags = Driver().Tags();
  bool rotated = tags.Member(TagMember::TagRotationPage).GetLong(0) != 0;
  // With the page-turning unit a quarter turn of the scan cancels a turned page, and turns one
  // that is not: TagRotationPage 1 with ScanOrientation 2 gives false, 0 with 2 gives true.
  if (tags.OptionUnit.IsOptionBit3Set() &&
      PageSizeQuarterTurned(tags.Member(TagMember::ScanOrientation).GetLong(0)))
    rotated = !rotated;
  WidenLimits(width, length, rotated);
}

void PageSizeC::WidenLimits(const SDKRatC& width, const SDKRatC& length, bool bRotated) {
  // The maxima widen from the nominal ones, taken at the first selection.
  if (!m_bFirstSet) return;
  PelmoTagSetC& tags = Driver().Tags();
  // Pixels the size needs at the current resolution: 8.5 inches at 300 dpi are 2550. Below, the
  // pixel maxima take the larger of this and the nominal count, so a small size does not shrink
  // them.
  const int32_t lWidthPixels = (width * tags.Member(TagMember::XResolution).GetRational(0)).ToLong();
  const int32_t lLengthPixels = (length * tags.Member(TagMember::YResolution).GetRational(0)).ToLong();
  SDKRatC tableWidth, tableLength;
  const std::string current = SDKTagAsciiC::GetAscii();
  // m_bKnown and the table size have to be set before the inch maxima are worked out, because
  // ScaleToSelected reads them.
  m_bKnown = Driver().ModelDriver().FindPageSize(current.c_str(), tableWidth, tableLength);
  if (m_bKnown) {
    m_TableWidth = tableWidth;
    m_TableLength = tableLength;
  }
  SDKDriverBaseC& kit = Driver().KitBase();
  // Reads the kit's maxima afresh at each call, so the same function gives the state before and
  // after. Numerators and denominators are compared as they stand.
  const auto limits = [&] {
    return std::tuple(kit.m_lMaxWidthPixels, kit.m_lMaxLengthPixels, kit.m_MaxWidth.GetNumerator(),
                      kit.m_MaxWidth.GetDenominator(), kit.m_MaxLength.GetNumerator(), kit.m_MaxLength.GetDenominator());
  };
  const auto limitsBefore = limits();
  if (!bRotated) {
    kit.m_lMaxWidthPixels = std::max(lWidthPixels, m_lNominalMaxWidthPixels);
    kit.m_lMaxLengthPixels = std::max(lLengthPixels, m_lNominalMaxLengthPixels);
    kit.m_MaxWidth = ScaleToSelected(m_NominalMaxWidth);
    kit.m_MaxLength = ScaleToSelected(m_NominalMaxLength);
    // A size the model does not know is its own table size, so GetTableSize still has an answer
    // for it.
    if (!m_bKnown) {
      m_TableWidth = width;
      m_TableLength = length;
    }
  } else {
    // For a turned page the nominal maxima change places: with nominal maxima of 2550 by 4200
    // pixels the width may reach 4200, while the length starts from 2550. The table size of an
    // unknown name is exchanged in the same way.
    kit.m_lMaxWidthPixels = std::max(lWidthPixels, m_lNominalMaxLengthPixels);
    kit.m_lMaxLengthPixels = std::max(lLengthPixels, m_lNominalMaxWidthPixels);
    kit.m_MaxWidth = ScaleToSelected(m_NominalMaxLength);
    kit.m_MaxLength = ScaleToSelected(m_NominalMaxWidth);
    if (!m_bKnown) {
      m_TableWidth = length;
      m_TableLength = width;
    }
  }
  if (limits() != limitsBefore) SDKReadMemoC::StateChanged();  // the scan area's limits the settings read
}
