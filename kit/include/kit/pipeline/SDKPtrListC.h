// SDKPtrListC: a doubly linked list of 32-bit values.
#pragma once

#include <cstdint>

class SDKPtrListC {
 public:
  struct Node {
    Node* pPrev;
    Node* pNext;
    uint32_t dwValue;
  };

  SDKPtrListC() = default;
  ~SDKPtrListC();
  SDKPtrListC(const SDKPtrListC&) = delete;
  SDKPtrListC& operator=(const SDKPtrListC&) = delete;

  // Add a value at the front or the back; without memory the list is left as it was.
  void AddHead(uint32_t dwValue);
  void AddTail(uint32_t dwValue);

  Node* GetHead() const { return m_pHead; }
  Node* GetTail() const { return m_pTail; }
  int32_t GetCount() const { return m_lCount; }

 private:
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  int32_t m_lCount = 0;
};
