// List choice sets: the tag accepts the listed values.
//
// The items belong to the creator (typically a constant table of the tag class) unless flag A or
// flag B is set: then the set owns them and releases them with delete[]. A list built with the
// tag's choice manager is filtered at construction (Build): removed values are dropped, the
// second list (when not empty) keeps only its values, an emptied list keeps its middle item, and
// a default that did not survive is replaced by the first value kept. A filter that drops items
// gives the set its own copy of those kept; one that keeps every item leaves the set on its items.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKChoiceBaseC.h"

template <class T>
class SDKChoiceListC : public SDKChoiceBaseC {
 public:
  // A negative count, or items missing for a positive count, throws ZON_ERR_PARAM.
  SDKChoiceListC(int32_t iCount, const T* pItems, const T& defaultValue);
  ~SDKChoiceListC() override;

  int32_t GetCount() const override { return m_iCount; }
  uint32_t GetFlags() const override { return ZONCHOICEFLAG_LIST; }

  // Flag A: the set deletes its items as an array of values. Flag B: as plain storage.
  virtual void SetListFlagA(bool bFlag) { m_bFlagA = bFlag; }
  virtual void SetListFlagB(bool bFlag) { m_bFlagB = bFlag; }

  const T* GetItems() const { return m_pItems; }
  const T& GetDefault() const { return *m_pDefault; }

 protected:
  // Item at a choice index (special forms decoded); the step index and an index outside the
  // list throw ZON_ERR_PARAM.
  const T& ItemAt(int32_t index) const;

  // Keeps the items that pass the manager's lists. Key turns an item into the manager's value
  // type; SameAsDefault tells whether an item equals the default.
  template <class M, class Key, class SameAsDefault>
  void Filter(const M& manager, Key key, SameAsDefault sameAsDefault, bool bOwnAsValues);

  // A text list's default stays where it was given when that is one of the items (nearly
  // always), which spares a copy of its text for every list built; once the items it stood
  // among are released, and for any other default, the set keeps its own copy.
  static constexpr bool kDefaultInPlace = std::is_same_v<T, SDKAsciiChoiceItemC>;

  int32_t m_iCount;
  const T* m_pItems;
  T m_OwnDefault{};
  const T* m_pDefault = &m_OwnDefault;
  bool m_bFlagA = false;
  bool m_bFlagB = false;
};

class SDKChoiceListLongC : public SDKChoiceListC<SDKLongC> {
 public:
  SDKChoiceListLongC(int32_t iCount, const SDKLongC* pItems, SDKLongC defaultValue, CBaseChoiceManager* pManager);
  SDKLongC GetLong(int32_t index) const override { return ItemAt(index); }
  SDKLongC GetLongDefault(int32_t) const override { return *m_pDefault; }
  void Build(CBaseChoiceManager* pManager) override;
};

class SDKChoiceListRatC : public SDKChoiceListC<SDKRatC> {
 public:
  SDKChoiceListRatC(int32_t iCount, const SDKRatC* pItems, const SDKRatC& defaultValue,
                    CBaseChoiceManager* pManager);
  SDKRatC GetRational(int32_t index) const override { return ItemAt(index); }
  SDKRatC GetRationalDefault(int32_t) const override { return *m_pDefault; }
  void Build(CBaseChoiceManager* pManager) override;
};

class SDKChoiceListAsciiC : public SDKChoiceListC<SDKAsciiChoiceItemC> {
 public:
  SDKChoiceListAsciiC(int32_t iCount, const SDKAsciiChoiceItemC* pItems, const SDKAsciiChoiceItemC& defaultItem,
                      CBaseChoiceManager* pManager);
  const char* GetAscii(int32_t index) const override { return ItemAt(index).GetText(); }
  int32_t GetAsciiLen(int32_t index) const override;
  const char* GetAsciiDefault() const override { return m_pDefault->GetText(); }
  int32_t GetDefaultCount() const override;
  // First value of the first item whose text equals pszText exactly, its second value in
  // *plSecond; 0 and 0 when no item matches.
  int32_t FindAscii(const char* pszText, int32_t* plSecond) const override;
  void Build(CBaseChoiceManager* pManager) override;
  // The item at a choice index; the step index and an index outside the list throw ZON_ERR_PARAM.
  virtual const SDKAsciiChoiceItemC* GetItemChecked(int32_t index) const { return &ItemAt(index); }
};

extern template class SDKChoiceListC<SDKLongC>;
extern template class SDKChoiceListC<SDKRatC>;
extern template class SDKChoiceListC<SDKAsciiChoiceItemC>;
