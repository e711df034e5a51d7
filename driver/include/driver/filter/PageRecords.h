// The page's records of extra images: which image formats the page's steps asked for, the front
// and back image made for each, and which features (keys: the tag id that switches a feature on)
// hold each record. Features that ask for the same format share one record.
//
// PageRecord owns its two images. PageBufferList, the page's image-data object that the page
// chain hands its steps, owns its records: a record removed through the list is deleted with its
// images. A record lives while a key holds it, or until the list is emptied.
//
// Threads: none of it is locked; the page's filtering thread and the page flow take turns.
#pragma once

#include <cstdint>
#include <vector>

#include "classlib/PointerList.h"
#include "driver/filter/FilterSteps.h"

class PageRecord {
 public:
  // An all-zero request and no key.
  PageRecord();
  // Deletes the front and back images (traced).
  ~PageRecord();
  PageRecord(const PageRecord&) = delete;
  PageRecord& operator=(const PageRecord&) = delete;

  bool HasKey(int32_t lKey) const;
  // Adds a key (the same key may be held twice); false when there is no memory for it.
  bool AddKey(int32_t lKey);
  // Removes the first hold of the key; false when the record has none.
  bool RemoveKey(int32_t lKey);
  int32_t KeyCount() const { return static_cast<int32_t>(m_Keys.size()); }
  // A non-null image replaces (and deletes) that side's image; null leaves the side alone.
  void SetImages(CImageInfo* pFront, CImageInfo* pBack);
  CImageInfo* GetImage(bool bBack) const { return bBack ? m_Param.pPageBack : m_Param.pPage; }

  FILTERIMAGEREQUEST m_Param;

 private:
  std::vector<int32_t> m_Keys;
};

class PageBufferList : public SDKPtrListC<PageRecord> {
 public:
  PageBufferList() = default;
  // Deletes every record.
  ~PageBufferList() override;

  // Index-based operations count from the head; the index must be below GetCount().
  PageRecord* Find(DWORD dwIndex) const;
  void SetImages(DWORD dwIndex, CImageInfo* pFront, CImageInfo* pBack);
  CImageInfo* GetImage(DWORD dwIndex, bool bBack) const;
  bool HasFrontImage(DWORD dwIndex) const;
  bool RecordHasKey(DWORD dwIndex, int32_t lKey) const;
  int32_t KeyCount(DWORD dwIndex) const;

  // Whether any record holds the key.
  bool HasKey(int32_t lKey) const;
  // The front or back image of the first record that holds the key; null when none does.
  CImageInfo* GetImageByKey(int32_t lKey, bool bBack) const;
  // The key joins the first record whose request equals *pParam byte for byte, or a new record
  // at the tail holding a copy of the request. Nothing for a null request or key 0, or when no
  // memory can be had.
  void AddParam(const FILTERIMAGEREQUEST* pParam, int32_t lKey);
  // AddParam of the step's request and key when the step asks for an image.
  void AddFromSource(CFilterStepBase& source);
  // The first record holding the key gives one hold of it up; a record left without keys is
  // deleted with its images. Nothing when no record holds the key.
  void ReleaseKey(int32_t lKey);
  // Deletes every record and empties the list.
  void RemoveAll();
};
