// The step base, the wrapper base's line counter and the names of the filter-object table.
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/filter/FilterSteps.h"
#include "driver/filter/PageRecords.h"

// Holds the shared ground of the filter steps: an image request with its "not set" values, the tie
// between a step and an image in the page's buffer list, and a line counter for the wrappers. A
// step takes its image with AttachFilterImage, which notes list and key, and its destructor gives
// that key back.
void ResetFilterImageRequest(FILTERIMAGEREQUEST& request) {
  // Clearing comes first, since the fields not set to -1 below are to stay 0.
  std::memset(&request, 0, sizeof(request));
  request.lBitsPerSample = request.lSamplesPerPixel = request.lField5 = -1;
  request.lXResolution = request.lYResolution = request.lDitherMode = -1;
  request.alField9To22[0] = request.alField9To22[1] = -1;      // words 9 and 10
  for (int i = 10; i < 14; ++i) request.alField9To22[i] = -1;  // words 19 to 22
}

// ---- CFilterStepBase ----

CFilterStepBase::CFilterStepBase() { ResetFilterImageRequest(m_Request); }

// The list must outlive the step, because the key is released through the stored pointer.
CFilterStepBase::~CFilterStepBase() {
  if (m_bRegistered && m_pList) m_pList->ReleaseKey(m_lKey);
}

bool CFilterStepBase::HasImageRequest() { return false; }

// Each call resets the same member, so values written through an earlier pointer are lost.
FILTERIMAGEREQUEST* CFilterStepBase::GetImageRequest() {
  ResetFilterImageRequest(m_Request);
  return &m_Request;
}

int32_t CFilterStepBase::GetTagId() { return 0; }

CImageInfo* CFilterStepBase::AttachFilterImage(PageBufferList* pList) {
  if (m_pFilterImage) WriteLog("CFilterStepBase : assertion m_pFilterImage == NULL");
  if (!pList) return nullptr;
  const int32_t lKey = GetTagId();
  CImageInfo* pImage = pList->GetImageByKey(lKey, false);
  // Only an image that was found is registered; otherwise the destructor would release a key this
  // step does not hold.
  if (pImage) {
    m_pFilterImage = pImage;
    m_pList = pList;
    m_bRegistered = 1;
    m_lKey = lKey;
  }
  return pImage;
}

// ---- RuvCFilter ----

int32_t RuvCFilter::SetLines(int32_t n) {
  m_lLines = n;
  return GetLines();
}

int32_t RuvCFilter::GetLines() { return m_lLines; }

// Returns the new count and not the lines added: 5 added to 3 gives 8.
int32_t RuvCFilter::AddLines(int32_t n) { return SetLines(GetLines() + n); }

int32_t RuvCFilter::FilterStart(CImageInfo&, CImageInfo&) { return 0; }
int32_t RuvCFilter::FilterContinue(CImageInfo&, CImageInfo&) { return 0; }
int32_t RuvCFilter::FilterFinish(CImageInfo&, CImageInfo&) { return 0; }
int32_t RuvCFilter::Filter(CImageInfo&, CImageInfo&) { return 0; }

// ---- The table ----

const char* km::driver::FilterSlotName(FilterSlot slot) {
  // The names stand in the order of FilterSlot; a new slot needs its name at the same place, or
  // its entry is null.
  static constexpr const char* kNames[kFilterSlots] = {
      "m_cfFilter",         "m_cfBin",  "m_cfBinOcr", "m_cfEdge",      "m_cfGmm",   "m_cfBinFilter",
      "m_cfIsolateEraseEx", "m_cfHist", "m_cfMedian", "m_cfAvgFilter", "m_cfAddon", "m_cfShading"};
  return slot >= 0 && slot < kFilterSlots ? kNames[slot] : "?";
}
