// SDKPtrListC: the list of 32-bit values.
#include "kit/pipeline/SDKPtrListC.h"

#include <new>

// Keeps 32-bit values in a doubly linked list that owns its nodes and frees them here.
SDKPtrListC::~SDKPtrListC() {
  while (m_pHead) {
    Node* next = m_pHead->pNext;
    delete m_pHead;
    m_pHead = next;
  }
}

void SDKPtrListC::AddHead(uint32_t dwValue) {
  Node* node = new (std::nothrow) Node{nullptr, m_pHead, dwValue};
  if (!node) return;
  // The first node of an empty list has to become both head and tail.
  if (m_pHead) m_pHead->pPrev = node;
  else m_pTail = node;
  m_pHead = node;
  ++m_lCount;
}

void SDKPtrListC::AddTail(uint32_t dwValue) {
  Node* node = new (std::nothrow) Node{m_pTail, nullptr, dwValue};
  if (!node) return;
  if (m_pTail) m_pTail->pNext = node;
  else m_pHead = node;
  m_pTail = node;
  ++m_lCount;
}
