// Choice storage: the per-tag record of the host's choice modifications.
//
// CNodeListManager<T> keeps two lists: the first holds values removed from the tag's choices,
// the second, when not empty, the only values still allowed. Rationals match when they are
// equal as rationals (1/2 matches 2/4); text items match on their texts alone, exactly.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKRatC.h"

inline bool CNodeMatch(const SDKRatC& a, const SDKRatC& b) { return a == b; }
inline bool CNodeMatch(const SDKAsciiChoiceItemC& a, const SDKAsciiChoiceItemC& b) {
  return std::strcmp(a.GetText(), b.GetText()) == 0;
}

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
  }

  // Unlinks every matching node.
  virtual void Remove(const T& value) {
    CNode<T>** link = &m_pHead;
    while (*link) {
      CNode<T>* p = *link;
      if (CNodeMatch(p->m_Value, value)) {
        *link = std::exchange(p->m_pNext, nullptr);
        delete p;
        --m_iCount;
      } else {
        link = &p->m_pNext;
      }
    }
  }

  virtual void Clear() {
    delete std::exchange(m_pHead, nullptr);  // the node releases the rest of the chain
    m_iCount = 0;
  }

  virtual bool Find(const T& value) const {
    for (const CNode<T>* p = m_pHead; p; p = p->GetNext()) {
      if (CNodeMatch(p->GetValue(), value)) return true;
    }
    return false;
  }

  const CNode<T>* GetHead() const { return m_pHead; }
  int32_t GetCount() const { return m_iCount; }

 private:
  CNode<T>* m_pHead = nullptr;
  int32_t m_iCount = 0;
};

class CBaseChoiceManager {
 public:
  virtual ~CBaseChoiceManager() = default;
};

template <class T>
class CNodeListManager : public CBaseChoiceManager {
 public:
  // The host's modify flags 1 .. 6 map to these six operations in order.
  virtual void AddFirst(T value) { m_First.Add(value); }
  virtual void RemoveFirst(T value) { m_First.Remove(value); }
  virtual void ClearFirst() { m_First.Clear(); }
  virtual bool FindFirst(T value) const { return m_First.Find(value); }
  virtual void AddSecond(T value) { m_Second.Add(value); }
  virtual void RemoveSecond(T value) { m_Second.Remove(value); }
  virtual void ClearSecond() { m_Second.Clear(); }
  virtual bool FindSecond(T value) const { return m_Second.Find(value); }
  virtual bool HasSecond() const { return m_Second.GetHead() != nullptr; }
  virtual const CNodeList<T>& GetFirstList() const { return m_First; }
  virtual const CNodeList<T>& GetSecondList() const { return m_Second; }

 private:
  CNodeList<T> m_First;
  CNodeList<T> m_Second;
};

using CRatChoiceManager = CNodeListManager<SDKRatC>;
using CAsciiChoiceManager = CNodeListManager<SDKAsciiChoiceItemC>;
