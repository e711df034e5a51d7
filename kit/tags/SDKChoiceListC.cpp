// List choice sets and their filtering through the tag's choice manager.
#include "kit/tags/SDKChoiceListC.h"

#include <cstring>
#include <functional>
#include <memory>

// Holds an array of items with one default and narrows both to what the tag's choice manager lets
// through. The typed constructors store the array as given, then call Build, which runs the shared
// Filter with a lookup key and a test for the default. The array stays the caller's, and must
// outlive the set, unless an ownership flag is set or filtering puts a new array in its place. A
// default that lies inside the array may be pointed at there; otherwise a copy is kept.
template <class T>
SDKChoiceListC<T>::SDKChoiceListC(int32_t iCount, const T* pItems, const T& defaultValue)
    : m_iCount(iCount), m_pItems(pItems) {
  if (iCount < 0 || (iCount > 0 && !pItems)) throw ZON_ERR_PARAM;
  const std::less<const T*> before;
  if (kDefaultInPlace && iCount > 0 && !before(&defaultValue, pItems) && before(&defaultValue, pItems + iCount)) {
    m_pDefault = &defaultValue;
  } else {
    m_OwnDefault = T(defaultValue);  // made as a copy is made (a rational's normalises)
  }
}

template <class T>
SDKChoiceListC<T>::~SDKChoiceListC() {
  // Either flag means the array belongs to this set; with neither set it is left to its owner.
  if (m_bFlagA || m_bFlagB) delete[] m_pItems;
}

template <class T>
const T& SDKChoiceListC<T>::ItemAt(int32_t index) const {
  const int64_t i = DecodeIndex(index, m_iCount);
  // A list has no step, and the step marker must not be used as a subscript.
  if (i == kStepIndex) throw ZON_ERR_PARAM;
  return m_pItems[i];
}

// Counts the passing items first, so a list that passes whole needs no new array. Otherwise a
// second pass copies the passing items, in their order, into an array the set owns.
template <class T>
template <class M, class Key, class SameAsDefault>
void SDKChoiceListC<T>::Filter(const M& manager, Key key, SameAsDefault sameAsDefault, bool bOwnAsValues) {
  if (m_iCount <= 0) return;  // nothing to filter, and no middle item to fall back on
  const bool bHasSecond = manager.HasSecond();
  // Most tags' hosts remove nothing: no item is then looked up in an empty list.
  const bool bRemoves = manager.GetFirstList().GetHead() != nullptr;
  auto passes = [&](const T& item) {
    const auto& value = key(item);
    // With a second list of 1, 2, 3 and a first list of 2, the items 1 to 4 leave 1 and 3.
    return (!bHasSecond || manager.FindSecond(value)) && !(bRemoves && manager.FindFirst(value));
  };
  int32_t n = 0;
  bool bDefaultKept = false;
  for (int32_t i = 0; i < m_iCount; ++i) {
    if (!passes(m_pItems[i])) continue;
    ++n;
    if (!bDefaultKept && sameAsDefault(m_pItems[i])) bDefaultKept = true;
  }
  if (n == m_iCount) {
    // Every item passes: the set keeps the items it was given, owned as they were.
    if (!bDefaultKept) {
      // The default was filtered out or never listed, so the first item replaces it. Pointing into
      // the array works here because this path keeps the array.
      if constexpr (kDefaultInPlace) {
        m_pDefault = &m_pItems[0];
      } else {
        m_OwnDefault = m_pItems[0];
      }
    }
    return;
  }

  // One slot is made even when nothing passes, for the fallback item below.
  std::unique_ptr<T[]> kept(new T[static_cast<size_t>(n > 0 ? n : 1)]);
  int32_t k = 0;
  for (int32_t i = 0; i < m_iCount; ++i) {
    if (passes(m_pItems[i])) kept[k++] = m_pItems[i];
  }
  // If none of five items passes, item 2 alone stays, so filtering never empties a list.
  if (k == 0) kept[k++] = m_pItems[m_iCount / 2];
  // A default among the items released goes on as the set's own copy.
  if (!bDefaultKept) {
    m_OwnDefault = kept[0];
    m_pDefault = &m_OwnDefault;
  } else if (m_pDefault != &m_OwnDefault) {
    // The default may point into the old array, so it must be copied before that array is deleted.
    m_OwnDefault = *m_pDefault;
    m_pDefault = &m_OwnDefault;
  }

  if (m_bFlagA || m_bFlagB) delete[] m_pItems;
  m_pItems = kept.release();
  m_iCount = k;
  // Exactly one flag ends up set, which makes the destructor free the new array.
  m_bFlagA = bOwnAsValues;
  m_bFlagB = !bOwnAsValues;
}

template class SDKChoiceListC<SDKLongC>;
template class SDKChoiceListC<SDKRatC>;
template class SDKChoiceListC<SDKAsciiChoiceItemC>;

// ---- longs --------------------------------------------------------------------------------

SDKChoiceListLongC::SDKChoiceListLongC(int32_t iCount, const SDKLongC* pItems, SDKLongC defaultValue,
                                       CBaseChoiceManager* pManager)
    : SDKChoiceListC(iCount, pItems, defaultValue) {
  SDKChoiceListLongC::Build(pManager);
}

void SDKChoiceListLongC::Build(CBaseChoiceManager* pManager) {
  const CRatChoiceManager* manager = pManager ? pManager->Rationals() : nullptr;
  // Without a manager the list stays as given. A caller can therefore construct with null, set an
  // ownership flag, and call Build with the real manager afterwards.
  if (!manager) return;
  const int32_t lDefault = *m_pDefault;
  // The manager looks numbers up as rationals, so each long is converted for the lookup, while the
  // default is compared as a 32-bit value.
  Filter(
      *manager, [](const SDKLongC& item) { return SDKRatC(static_cast<int32_t>(item)); },
      [lDefault](const SDKLongC& item) { return static_cast<int32_t>(item) == lDefault; }, false);
}

// ---- rationals ----------------------------------------------------------------------------

SDKChoiceListRatC::SDKChoiceListRatC(int32_t iCount, const SDKRatC* pItems, const SDKRatC& defaultValue,
                                     CBaseChoiceManager* pManager)
    : SDKChoiceListC(iCount, pItems, defaultValue) {
  SDKChoiceListRatC::Build(pManager);
}

void SDKChoiceListRatC::Build(CBaseChoiceManager* pManager) {
  const CRatChoiceManager* manager = pManager ? pManager->Rationals() : nullptr;
  if (!manager) return;
  const SDKRatC ratDefault = *m_pDefault;
  Filter(
      *manager, [](const SDKRatC& item) -> const SDKRatC& { return item; },
      [&ratDefault](const SDKRatC& item) { return item == ratDefault; }, false);
}

// ---- texts --------------------------------------------------------------------------------

SDKChoiceListAsciiC::SDKChoiceListAsciiC(int32_t iCount, const SDKAsciiChoiceItemC* pItems,
                                         const SDKAsciiChoiceItemC& defaultItem, CBaseChoiceManager* pManager)
    : SDKChoiceListC(iCount, pItems, defaultItem) {
  SDKChoiceListAsciiC::Build(pManager);
}

int32_t SDKChoiceListAsciiC::GetAsciiLen(int32_t index) const {
  return static_cast<int32_t>(std::strlen(GetAscii(index)) + 1);
}

// For a text the count is its length with the terminator: "Page" gives 5.
int32_t SDKChoiceListAsciiC::GetDefaultCount() const {
  return static_cast<int32_t>(std::strlen(m_pDefault->GetText()) + 1);
}

// Returns the first number of the first item whose text matches exactly, case included, and hands
// its second number out through plSecond if that is given. Null is searched for as an empty text.
// No match gives 0 for both, the same answer as an item that holds zeros.
int32_t SDKChoiceListAsciiC::FindAscii(const char* pszText, int32_t* plSecond) const {
  const char* text = pszText ? pszText : "";
  for (int32_t i = 0; i < m_iCount; ++i) {
    if (std::strcmp(m_pItems[i].GetText(), text) == 0) {
      if (plSecond) *plSecond = m_pItems[i].GetSecond();
      return m_pItems[i].GetFirst();
    }
  }
  if (plSecond) *plSecond = 0;
  return 0;
}

void SDKChoiceListAsciiC::Build(CBaseChoiceManager* pManager) {
  const CAsciiChoiceManager* manager = pManager ? pManager->Texts() : nullptr;
  if (!manager) return;
  // The filter sets the default only after its last comparison with it.
  const char* textDefault = m_pDefault->GetText();
  Filter(
      *manager, [](const SDKAsciiChoiceItemC& item) -> const SDKAsciiChoiceItemC& { return item; },
      [textDefault](const SDKAsciiChoiceItemC& item) { return std::strcmp(item.GetText(), textDefault) == 0; },
      true);
}
