// SDKPtrListC: a doubly linked list of pointers to elements of one type. The nodes belong to the
// list; the elements do not (removing a node never deletes its element).
#pragma once

#include <new>

#include "platform/types.h"

template <class T>
class SDKPtrListC {
 public:
  struct Node {
    Node* pPrev;
    Node* pNext;
    T* pElement;
  };

  SDKPtrListC() = default;
  virtual ~SDKPtrListC() { RemoveAll(); }
  SDKPtrListC(const SDKPtrListC&) = delete;
  SDKPtrListC& operator=(const SDKPtrListC&) = delete;

  virtual DWORD GetCount() const { return m_nCount; }
  virtual bool IsEmpty() const { return GetCount() == 0; }

  // Insert before the head / after the tail. When no node can be had, nothing is added.
  // Both return the element.
  T* AddHead(T* element) {
    Node* node = new (std::nothrow) Node{nullptr, m_pHead, element};
    if (!node) return element;
    (m_pHead ? m_pHead->pPrev : m_pTail) = node;
    m_pHead = node;
    ++m_nCount;
    return element;
  }
  T* AddTail(T* element) {
    Node* node = new (std::nothrow) Node{m_pTail, nullptr, element};
    if (!node) return element;
    (m_pTail ? m_pTail->pNext : m_pHead) = node;
    m_pTail = node;
    ++m_nCount;
    return element;
  }

  // Unlinks and frees a node of this list (nothing for null or an empty list).
  void Remove(Node* node) {
    if (!node || !m_pHead) return;
    if (node == m_pHead) m_pHead = node->pNext;
    if (node == m_pTail) m_pTail = node->pPrev;
    if (node->pPrev) node->pPrev->pNext = node->pNext;
    if (node->pNext) node->pNext->pPrev = node->pPrev;
    delete node;
    --m_nCount;
  }
  void RemoveAll() {
    while (m_pTail) Remove(m_pTail);
  }

  Node* GetHead() const { return m_pHead; }
  Node* GetTail() const { return m_pTail; }

 private:
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  DWORD m_nCount = 0;
};
