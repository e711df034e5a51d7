// TagValueRecord and TagValueList: saved values of tags, with which the driver exchanges the
// values of two scan windows (one record per tag: a text tag with its text, a long tag with its
// long, a rational tag with its rational).
#pragma once

#include <cstdint>

#include "kit/tags/SDKAsciiC.h"
#include "kit/tags/SDKRatC.h"

class SDKTagBaseC;

// One saved value of one tag. Copies keep a text of their own.
struct TagValueRecord {
  SDKTagBaseC* pTag = nullptr;
  int32_t lValue = 0;  // a long tag's value, else 0
  SDKRatC ratValue;    // a rational tag's value
  SDKAsciiC textValue;  // a text tag's value, else empty
};

// One node of the list: the neighbours, then a copy of the record given to Add.
struct TagValueNode {
  TagValueNode* pPrev = nullptr;
  TagValueNode* pNext = nullptr;
  TagValueRecord record;
};

// A doubly linked list of records that owns its nodes.
class TagValueList {
 public:
  TagValueList() = default;
  TagValueList(const TagValueList&) = delete;
  TagValueList& operator=(const TagValueList&) = delete;
  virtual ~TagValueList() { RemoveAll(); }

  virtual int32_t GetCount() const { return m_nCount; }
  virtual bool IsEmpty() const { return GetCount() == 0; }

  // Appends a copy of the record at the tail and answers a copy of it.
  TagValueRecord Add(const TagValueRecord& record);
  // Unlinks and destroys a node of this list; nothing while the list is empty.
  void Remove(TagValueNode* pNode);
  // Removes the tail node until the list is empty.
  void RemoveAll();

  TagValueNode* GetHead() const { return m_pHead; }
  TagValueNode* GetTail() const { return m_pTail; }

 private:
  TagValueNode* m_pHead = nullptr;
  TagValueNode* m_pTail = nullptr;
  int32_t m_nCount = 0;
};
