// Choice storage: the per-tag record of the host's choice modifications.
//
// CNodeListManager<T> keeps two lists: the first holds values removed from the tag's choices,
// the second, when not empty, the only values still allowed. Rationals match when they are
// equal as rationals (1/2 matches 2/4); text items match on their texts alone, exactly.
//
// A text list also keeps the set of its texts (views of the nodes' own texts), so that finding a
// text takes no walk of the chain: a text choice list's filter asks once for each of its items.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKRatC.h"

inline bool CNodeMatch(const SDKRatC& a, const SDKRatC& b) { return a == b; }
inline bool CNodeMatch(const SDKAsciiChoiceItemC& a, const SDKAsciiChoiceItemC& b) {
  return std::strcmp(a.GetText(), b.GetText()) == 0;
}

// The text a lookup set holds for a text item.
inline std::string_view CNodeText(const SDKAsciiChoiceItemC& item) { return item.GetText(); }

// The lookup set's hash: the standard one for texts, named so that even a small set is found
// through its buckets (the standard hash of a text is walked item by item below 20 items).
struct CNodeTextHash {
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class T>
class CNode {
 public:
  CNode(const T& value, CNode* pNext) : m_Value(value), m_pNext(pNext) {}
  // Releases the chain behind the node too, one node at a time.
  ~CNode() {
    CNode* p = std::exchange(m_pNext, nullptr);
    while (p) {
      CNode* next = std::exchange(p->m_pNext, nullptr);
      delete p;
      p = next;
    }
  }
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  const T& GetValue() const { return m_Value; }
  const CNode* GetNext() const { return m_pNext; }

 private:
  template <class U>
  friend class CNodeList;
  T m_Value;
  CNode* m_pNext;
};

template <class T>
class CNodeList {
 public:
  CNodeList() = default;
  virtual ~CNodeList() { Clear(); }
  CNodeList(const CNodeList&) = delete;
  CNodeList& operator=(const CNodeList&) = delete;

  // Adds a copy in front unless a matching value is already held.
  virtual void Add(const T& value) {
    if (Find(value)) return;
    m_pHead = new CNode<T>(value, m_pHead);
    ++m_iCount;
    if constexpr (kTextSet) m_Texts.insert(CNodeText(m_pHead->m_Value));
  }

  // Unlinks every matching node.
  virtual void Remove(const T& value) {
    CNode<T>** link = &m_pHead;
    while (*link) {
      CNode<T>* p = *link;
      if (CNodeMatch(p->m_Value, value)) {
        if constexpr (kTextSet) m_Texts.erase(CNodeText(p->m_Value));  // before the node's text goes
        *link = std::exchange(p->m_pNext, nullptr);
        delete p;
        --m_iCount;
      } else {
        link = &p->m_pNext;
      }
    }
  }

  virtual void Clear() {
    if constexpr (kTextSet) m_Texts.clear();
    delete std::exchange(m_pHead, nullptr);  // the node releases the rest of the chain
    m_iCount = 0;
  }

  virtual bool Find(const T& value) const {
    if constexpr (kTextSet) {
      return m_Texts.count(CNodeText(value)) != 0;
    } else {
      for (const CNode<T>* p = m_pHead; p; p = p->GetNext()) {
        if (CNodeMatch(p->GetValue(), value)) return true;
      }
      return false;
    }
  }

  const CNode<T>* GetHead() const { return m_pHead; }
  int32_t GetCount() const { return m_iCount; }

 private:
  static constexpr bool kTextSet = std::is_same_v<T, SDKAsciiChoiceItemC>;
  struct NoTexts {};

  CNode<T>* m_pHead = nullptr;
  int32_t m_iCount = 0;
  // The texts of the nodes, each once (Add keeps a list free of repeats).
  [[no_unique_address]] std::conditional_t<kTextSet, std::unordered_set<std::string_view, CNodeTextHash>, NoTexts> m_Texts;
};

template <class T>
class CNodeListManager;

class CBaseChoiceManager {
 public:
  virtual ~CBaseChoiceManager() = default;
  // The manager as one of rationals or of text items, or null: what a dynamic_cast to that
  // class answers, without the cast's walk of the class names for every choice set built.
  virtual const CNodeListManager<SDKRatC>* Rationals() const { return nullptr; }
  virtual const CNodeListManager<SDKAsciiChoiceItemC>* Texts() const { return nullptr; }
};

template <class T>
class CNodeListManager : public CBaseChoiceManager {
 public:
  // What the lookups take: a rational as a copy, which normalises it (SDKRatC's copy
  // constructor) before the comparisons; a text item as it is, since copying it copies its text.
  using FindArg = std::conditional_t<std::is_same_v<T, SDKAsciiChoiceItemC>, const T&, T>;

  // The host's modify flags 1 .. 6 map to these six operations in order.
  virtual void AddFirst(T value) { m_First.Add(value); }
  virtual void RemoveFirst(T value) { m_First.Remove(value); }
  virtual void ClearFirst() { m_First.Clear(); }
  virtual bool FindFirst(FindArg value) const { return m_First.Find(value); }
  virtual void AddSecond(T value) { m_Second.Add(value); }
  virtual void RemoveSecond(T value) { m_Second.Remove(value); }
  virtual void ClearSecond() { m_Second.Clear(); }
  virtual bool FindSecond(FindArg value) const { return m_Second.Find(value); }
  virtual bool HasSecond() const { return m_Second.GetHead() != nullptr; }
  virtual const CNodeList<T>& GetFirstList() const { return m_First; }
  virtual const CNodeList<T>& GetSecondList() const { return m_Second; }

  const CNodeListManager<SDKRatC>* Rationals() const final {
    if constexpr (std::is_same_v<T, SDKRatC>) {
      return this;
    } else {
      return nullptr;
    }
  }
  const CNodeListManager<SDKAsciiChoiceItemC>* Texts() const final {
    if constexpr (std::is_same_v<T, SDKAsciiChoiceItemC>) {
      return this;
    } else {
      return nullptr;
    }
  }

 private:
  CNodeList<T> m_First;
  CNodeList<T> m_Second;
};

using CRatChoiceManager = CNodeListManager<SDKRatC>;
using CAsciiChoiceManager = CNodeListManager<SDKAsciiChoiceItemC>;
