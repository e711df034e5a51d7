// What the filter chains and their steps share: the position flags of a block, the image request
// a step states for the page flow, the step base (CFilterStepBase) with its prepared image taken
// from the page's records, the wrapper base with its line counter (RuvCFilter), and the table of
// filter objects one filter index keeps from BeginFilterProcess to EndFilterProcess.
//
// Threads: a filter object belongs to the thread of its filter index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "driver/vscan/DllLoader.h"
#include "platform/types.h"

class CImageInfo;
class PageBufferList;

namespace km::driver {

// The position word a step gets with its block.
inline constexpr int32_t kFilterFirstBlock = 1;  // the page's first block
inline constexpr int32_t kFilterLastBlock = 2;   // the page's last block
inline constexpr int32_t kFilterWholePage = 4;   // the image is the whole page
inline constexpr int32_t kFilterPagePosition = kFilterFirstBlock | kFilterLastBlock | kFilterWholePage;

}  // namespace km::driver

// The image a step needs of the page, beside the page itself: its front and back images once the
// page flow made them, then twenty signed words of format; -1 places no requirement on a word.
// An in-memory record (the two images are pointer-sized); requests are compared byte for byte.
struct FILTERIMAGEREQUEST {
  CImageInfo* pPage;      // front side, owned by the page record that holds the request
  CImageInfo* pPageBack;  // back side, likewise
  int32_t lBitsPerSample;
  int32_t lSamplesPerPixel;
  int32_t lField5;
  int32_t lXResolution;  // dpi
  int32_t lYResolution;
  int32_t lDitherMode;
  int32_t alField9To22[14];
};
static_assert(sizeof(FILTERIMAGEREQUEST) == 2 * sizeof(void*) + 20 * sizeof(int32_t));

// Every word 0, then the format words 3 to 10 and 19 to 22 -1 (no requirement).
void ResetFilterImageRequest(FILTERIMAGEREQUEST& request);

// An object of the filter-object table, deleted through this base.
class CFilterObject {
 public:
  CFilterObject() = default;
  CFilterObject(const CFilterObject&) = delete;
  CFilterObject& operator=(const CFilterObject&) = delete;
  virtual ~CFilterObject() = default;
};

// What a step tells the page flow about itself, and the prepared image it takes from the page's
// records. A step that took its image gives the key back when it goes, which deletes the record
// (and the image) once no other step holds it.
class CFilterStepBase : public CFilterObject {
 public:
  CFilterStepBase();
  ~CFilterStepBase() override;

  // Whether the step asks for an image of its own; false here.
  virtual bool HasImageRequest();
  // The step's own request record, reset (ResetFilterImageRequest); a step that asks for a
  // format fills words after the reset.
  virtual FILTERIMAGEREQUEST* GetImageRequest();
  // The id of the setting that switches the step on; 0 here.
  virtual int32_t GetTagId();

  // The front image of the first record of the list held under GetTagId(), kept as the step's
  // image (and the key registered) when there is one; null for a null list or no such record.
  // A step attaches once.
  CImageInfo* AttachFilterImage(PageBufferList* pList);
  CImageInfo* GetFilterImage() const { return m_pFilterImage; }
  bool IsRegistered() const { return m_bRegistered != 0; }

 protected:
  CImageInfo* m_pFilterImage = nullptr;  // owned by the page record
  PageBufferList* m_pList = nullptr;
  BYTE m_bRegistered = 0;
  int32_t m_lKey = 0;

 private:
  // The request GetImageRequest hands out. Per step object, not one record shared by every step:
  // the filter thread and a detection pass on the scan thread ask their steps at the same time,
  // and one thread's reset and fill would overwrite the request the other is reading.
  FILTERIMAGEREQUEST m_Request;
};

// The base of the detection binders: a step of the page flow (CFilterStepBase) that binds the
// maker's general image-processing library without taking part in the block-filter protocol. A
// binder loads the library (Load(nullptr)) and binds its functions when constructed; the library
// is freed with the binder.
class CStepDll : public virtual CDllLoader, public CFilterStepBase {
 public:
  CStepDll() = default;
  const char* GetLibName() override { return "RUVIP.DLL"; }
};

// The base of the image-library wrappers as the filter chains use them: a line counter and the
// block-by-block filter protocol, which does nothing here (0). A bare RuvCFilter, bound to no
// library, is the page's line counter of the block chain.
class RuvCFilter : public CFilterStepBase {
 public:
  RuvCFilter() = default;

  virtual const char* GetClassName() { return "RuvCFilter"; }
  // No library is held by the bare counter.
  virtual bool IsLibraryMissing() { return true; }
  // Stores n; returns GetLines().
  virtual int32_t SetLines(int32_t n);
  virtual int32_t GetLines();
  // SetLines(GetLines() + n).
  virtual int32_t AddLines(int32_t n);
  // The first, a middle and the last block of a page, and a page that is one block.
  virtual int32_t FilterStart(CImageInfo& dst, CImageInfo& src);
  virtual int32_t FilterContinue(CImageInfo& dst, CImageInfo& src);
  virtual int32_t FilterFinish(CImageInfo& dst, CImageInfo& src);
  virtual int32_t Filter(CImageInfo& dst, CImageInfo& src);

 private:
  int32_t m_lLines = 0;
};

namespace km::driver {

// The entries of one filter index's table, in the order EndFilterProcess deletes them.
enum FilterSlot : int {
  kSlotFilter,  // the block chain's line counter (a RuvCFilter)
  kSlotBin,
  kSlotBinOcr,
  kSlotEdge,
  kSlotGmm,
  kSlotBinFilter,
  kSlotIsolateEraseEx,
  kSlotHist,
  kSlotMedian,
  kSlotAvgFilter,
  kSlotAddon,
  kSlotShading,
  kFilterSlots
};

// The entry's name in traces ("m_cfFilter" ...).
const char* FilterSlotName(FilterSlot slot);

// One filter index's objects; each entry owns what it holds.
struct FilterObjectTable {
  std::array<std::unique_ptr<CFilterObject>, kFilterSlots> entries;

  CFilterObject* Get(FilterSlot slot) const { return entries[slot].get(); }
  template <class T>
  T* GetAs(FilterSlot slot) const {
    return static_cast<T*>(entries[slot].get());
  }
  RuvCFilter* LineCounter() const { return GetAs<RuvCFilter>(kSlotFilter); }
};

// One entry of the table lent to a step body as its own unique_ptr, put back when the step ends
// (whatever the body made, or nothing).
template <class T>
class SlotLoan {
 public:
  SlotLoan(FilterObjectTable& table, FilterSlot slot)
      : m_Entry(table.entries[slot]), m_Held(static_cast<T*>(m_Entry.release())) {}
  ~SlotLoan() { m_Entry.reset(m_Held.release()); }
  SlotLoan(const SlotLoan&) = delete;
  SlotLoan& operator=(const SlotLoan&) = delete;
  std::unique_ptr<T>& Get() { return m_Held; }

 private:
  std::unique_ptr<CFilterObject>& m_Entry;
  std::unique_ptr<T> m_Held;
};

// The table of a page's filter index (0 or 1); another index is the caller's fault and throws
// ZON_ERR_SOFTWARE (-4433).
inline FilterObjectTable& TableOf(FilterObjectTable (&tables)[2], int32_t nFilterIndex) {
  if (nFilterIndex != 0 && nFilterIndex != 1) throw int32_t{-4433};
  return tables[nFilterIndex];
}

}  // namespace km::driver
