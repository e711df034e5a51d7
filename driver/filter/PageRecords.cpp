// The page's records of extra images and the list that owns them.
#include "driver/filter/PageRecords.h"

#include <cstring>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/ImageInfo.h"

namespace {

// Widened to unsigned long long so that the %llx in the log lines fits on 32-bit and 64-bit builds
// alike.
unsigned long long AddressOf(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

// The deletes are logged with the source position in front, as the driver's deletes are.
void DeleteImage(CImageInfo*& pImage, const char* pszName, int iLine) {
  // A null image leaves no log line. The caller's pointer is cleared after the delete, so a second
  // call on the same field does nothing.
  if (!pImage) return;
  LogPrintf("pagerecords(%d) : delete %s 0x%08llx", iLine, pszName, AddressOf(pImage));
  delete pImage;
  pImage = nullptr;
}

// The pointer comes by value, so the caller's copy dangles afterwards: RemoveAll clears the node's
// element and ReleaseKey removes the node at once.
void DeleteRecord(PageRecord* pRecord, int iLine) {
  if (!pRecord) return;
  LogPrintf("pagerecords(%d) : delete node->tData 0x%08llx", iLine, AddressOf(pRecord));
  delete pRecord;
}

}  // namespace

// ---- PageRecord ----

PageRecord::PageRecord() { std::memset(&m_Param, 0, sizeof(m_Param)); }

// Images still in m_Param go with the record. Code that gives up a record without owning its
// images must null both fields first, as AddParam does.
PageRecord::~PageRecord() {
  DeleteImage(m_Param.pPage, "m_Param.pPage", __LINE__);
  DeleteImage(m_Param.pPageBack, "m_Param.pPageBack", __LINE__);
}

bool PageRecord::HasKey(int32_t lKey) const {
  for (int32_t key : m_Keys)
    if (key == lKey) return true;
  return false;
}

// Duplicates are not filtered: a key added twice needs two RemoveKey calls. When memory runs out
// the keys stay as they were and the result is false.
bool PageRecord::AddKey(int32_t lKey) {
  try {
    m_Keys.push_back(lKey);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool PageRecord::RemoveKey(int32_t lKey) {
  for (auto it = m_Keys.begin(); it != m_Keys.end(); ++it) {
    if (*it == lKey) {
      // The erase invalidates the iterator, so the search ends here, with one entry removed.
      m_Keys.erase(it);
      return true;
    }
  }
  return false;
}

// Takes ownership of the images passed in. Null keeps the image already held, and passing the held
// image again must not delete it.
void PageRecord::SetImages(CImageInfo* pFront, CImageInfo* pBack) {
  if (pFront && pFront != m_Param.pPage) {
    delete m_Param.pPage;
    m_Param.pPage = pFront;
  }
  if (pBack && pBack != m_Param.pPageBack) {
    delete m_Param.pPageBack;
    m_Param.pPageBack = pBack;
  }
}

// ---- PageBufferList ----

PageBufferList::~PageBufferList() { RemoveAll(); }

// Zero-based position from the head, null past the end. Removing a record shifts the index of
// those behind it.
PageRecord* PageBufferList::Find(DWORD dwIndex) const {
  Node* node = GetHead();
  for (DWORD i = 0; node && i < dwIndex; ++i) node = node->pNext;
  return node ? node->pElement : nullptr;
}

void PageBufferList::SetImages(DWORD dwIndex, CImageInfo* pFront, CImageInfo* pBack) {
  if (PageRecord* pRecord = Find(dwIndex)) pRecord->SetImages(pFront, pBack);
}

CImageInfo* PageBufferList::GetImage(DWORD dwIndex, bool bBack) const {
  const PageRecord* pRecord = Find(dwIndex);
  return pRecord ? pRecord->GetImage(bBack) : nullptr;
}

bool PageBufferList::HasFrontImage(DWORD dwIndex) const { return GetImage(dwIndex, false) != nullptr; }

bool PageBufferList::RecordHasKey(DWORD dwIndex, int32_t lKey) const {
  const PageRecord* pRecord = Find(dwIndex);
  return pRecord && pRecord->HasKey(lKey);
}

int32_t PageBufferList::KeyCount(DWORD dwIndex) const {
  const PageRecord* pRecord = Find(dwIndex);
  return pRecord ? pRecord->KeyCount() : 0;
}

bool PageBufferList::HasKey(int32_t lKey) const {
  for (Node* node = GetHead(); node; node = node->pNext)
    if (node->pElement && node->pElement->HasKey(lKey)) return true;
  return false;
}

CImageInfo* PageBufferList::GetImageByKey(int32_t lKey, bool bBack) const {
  // The first record with the key decides, even when the image asked for is null there.
  for (Node* node = GetHead(); node; node = node->pNext)
    if (node->pElement && node->pElement->HasKey(lKey)) return node->pElement->GetImage(bBack);
  return nullptr;
}

void PageBufferList::AddParam(const FILTERIMAGEREQUEST* pParam, int32_t lKey) {
  if (!pParam || lKey == 0) return;
  for (Node* node = GetHead(); node; node = node->pNext) {
    // Byte comparison of the whole request, image pointers included. Equal requests under keys 5
    // and 7 share one record holding both keys; once SetImages has changed a pointer, the original
    // request no longer matches.
    if (node->pElement && std::memcmp(&node->pElement->m_Param, pParam, sizeof(*pParam)) == 0) {
      node->pElement->AddKey(lKey);
      return;
    }
  }
  auto* pRecord = new (std::nothrow) PageRecord;
  if (!pRecord) return;
  std::memcpy(&pRecord->m_Param, pParam, sizeof(*pParam));
  const DWORD dwBefore = GetCount();
  // AddTail's success is read from the count, so the count is taken beforehand. AddTail runs only
  // after the key was stored.
  if (!pRecord->AddKey(lKey) || (AddTail(pRecord), GetCount() == dwBefore)) {
    // The record does not own the caller's images.
    pRecord->m_Param.pPage = pRecord->m_Param.pPageBack = nullptr;
    delete pRecord;
  }
}

void PageBufferList::AddFromSource(CFilterStepBase& source) {
  if (source.HasImageRequest()) AddParam(source.GetImageRequest(), source.GetTagId());
}

void PageBufferList::ReleaseKey(int32_t lKey) {
  for (Node* node = GetHead(); node; node = node->pNext) {
    PageRecord* pRecord = node->pElement;
    if (!pRecord || !pRecord->RemoveKey(lKey)) continue;
    // A shared record lives until its last key goes: with keys 5 and 7, releasing 5 keeps it and
    // releasing 7 deletes it and its images.
    if (pRecord->KeyCount() == 0) {
      DeleteRecord(pRecord, __LINE__);
      Remove(node);
    }
    return;
  }
}

void PageBufferList::RemoveAll() {
  while (Node* node = GetHead()) {
    DeleteRecord(node->pElement, __LINE__);
    node->pElement = nullptr;
    Remove(node);
  }
}
