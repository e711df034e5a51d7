// The list of saved tag values.
#include "driver/settings/TagValueList.h"

// Keeps tag value records in a doubly linked list that owns its nodes: Add appends at the tail,
// Remove unlinks and deletes one, RemoveAll empties from the tail.
TagValueRecord TagValueList::Add(const TagValueRecord& record) {
  auto* pNode = new TagValueNode;
  pNode->record = record;
  pNode->pPrev = m_pTail;
  if (m_pTail) {
    m_pTail->pNext = pNode;
  } else {
    m_pHead = pNode;
  }
  m_pTail = pNode;
  ++m_nCount;
  return pNode->record;
}

void TagValueList::Remove(TagValueNode* pNode) {
  if (m_nCount == 0 || !pNode) return;
  // Both ends are moved before the delete, so neither is left on a freed node.
  if (pNode == m_pHead) m_pHead = pNode->pNext;
  if (pNode == m_pTail) m_pTail = pNode->pPrev;
  if (pNode->pPrev) pNode->pPrev->pNext = pNode->pNext;
  if (pNode->pNext) pNode->pNext->pPrev = pNode->pPrev;
  delete pNode;
  --m_nCount;
}

void TagValueList::RemoveAll() {
  while (m_pTail) Remove(m_pTail);
}
