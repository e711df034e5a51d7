// CIPManager: its settings, the bar-code type list and the page tag set.
#include "kit/ipmanager/CIPManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"

namespace ip = km::ipcomp;

namespace {

// Keeps the settings a configuration run starts from and writes back: a bounded list of bar-code
// type ids, three texts and the values of the fixed steps. Masks and tags are filled by walking
// kBarcodeTypeTable, so the table's order, not the order of entry, decides the order of the ids a
// tag receives. The texts are heap copies owned by the manager, with null for none. Command
// brackets a run: 1 or 3 opens it, 2 closes it. The page tag set stands apart and wraps one image
// handle, which Open obtains and Close gives back.
constexpr int32_t kMaxBarcodeTypes = 32;
// The first type id component mode leaves out, with every id after it.
constexpr int32_t kComponentModeEnd = 31;

}  // namespace

// ---- The page tag set ----

int32_t CIPPageTagsC::Open() {
  // Releases the image of an earlier Open first; its handle would otherwise be overwritten and
  // lost.
  Close();
  return SDKRtPrepareImage(nullptr, &m_hPageTags);
}

int32_t CIPPageTagsC::SetTag(uint16_t wTag, uint32_t dwValue) { return SDKRtSetImageTag(m_hPageTags, wTag, dwValue); }

int32_t CIPPageTagsC::AddData(const void* pData, int32_t iLength) {
  return SDKRtAddImageData(m_hPageTags, pData, iLength);
}

int32_t CIPPageTagsC::Finish() { return SDKRtEndImage(m_hPageTags); }

int32_t CIPPageTagsC::GetTag(uint16_t wTag, int32_t lFallback) {
  int32_t value = 0;
  // A negative answer means the tag could not be read, and the caller's fallback is given instead.
  return SDKRtGetImageTag(m_hPageTags, wTag, &value) >= 0 ? value : lFallback;
}

int32_t CIPPageTagsC::Close() {
  if (!m_hPageTags) return 0;
  const int32_t answer = SDKRtReleaseImage(m_hPageTags);
  // Cleared whatever the release answered, so a second Close, or the one inside Open, does nothing
  // and gives 0.
  m_hPageTags = nullptr;
  return answer;
}

// ---- The manager ----

CIPManager::CIPManager(SDKDriverBaseC* pDriver) : m_pDriver(pDriver) { Command(0); }

CIPManager::~CIPManager() {
  delete[] m_pszProcessList;
  delete[] m_pszBarcodeSettings;
  delete[] m_pszPatchcodeSettings;
}

// Code 0 only resets the fields and releases nothing, which suits the constructor, where they hold
// no values yet. Component mode must stay the same between 1 or 3 and the closing 2, or the filter
// thread's begin and end no longer pair up.
void CIPManager::Command(int32_t iCode) {
  switch (iCode) {
    case 0:
      m_bModuleLoaded = false;
      m_pfnRelease = nullptr;
      m_hModule = nullptr;
      break;
    case 1:
    case 3:
      if (!m_bComponentMode) SDKRtFilterThreadBegin();
      break;
    case 2:
      // The release function is called while the module is still loaded. Clearing the fields
      // afterwards keeps a repeated 2 from releasing or freeing the module twice.
      if (m_pfnRelease) m_pfnRelease(0);
      if (m_bModuleLoaded && m_hModule) FreeLibrary(m_hModule);
      m_bModuleLoaded = false;
      m_pfnRelease = nullptr;
      m_hModule = nullptr;
      if (!m_bComponentMode) SDKRtFilterThreadEnd();
      break;
    default:
      break;
  }
}

// Expects a non-null text. The non-throwing new turns a failed allocation into ZON_ERR_NOMEM, the
// kind of error code the kit throws.
char* CIPManager::CopyText(const char* pszText) {
  const size_t n = std::strlen(pszText) + 1;
  char* copy = new (std::nothrow) char[n];
  if (!copy) throw ZON_ERR_NOMEM;
  std::memcpy(copy, pszText, n);
  return copy;
}

// ---- Bar-code types ----

std::vector<int32_t> CIPManager::GetBarcodeTypeIds() const {
  std::vector<int32_t> ids;
  for (const SDKBarcodeTypeEntry& row : kBarcodeTypeTable) {
    // Stops at a row rather than skipping it, so the ids given depend on the order of the table's
    // rows.
    if (row.lTypeId == 0 || (m_bComponentMode && row.lTypeId == kComponentModeEnd)) break;
    ids.push_back(row.lTypeId);
  }
  // The closing 0 is part of the answer: with no types the vector holds a single 0.
  ids.push_back(0);
  return ids;
}

// Does not look for duplicates. With 32 ids held, the next one is refused with false and the list
// stays as it was.
bool CIPManager::AddBarcodeType(int32_t lTypeId) {
  if (m_nBarcodeTypeCount >= kMaxBarcodeTypes) return false;
  m_anBarcodeTypes[m_nBarcodeTypeCount++] = lTypeId;
  return true;
}

bool CIPManager::HasBarcodeType(int32_t lTypeId) const {
  return std::find(m_anBarcodeTypes, m_anBarcodeTypes + m_nBarcodeTypeCount, lTypeId) !=
         m_anBarcodeTypes + m_nBarcodeTypeCount;
}

// Replaces the list; a mask of 0 leaves it empty.
void CIPManager::SetTypesFromMask(uint32_t dwMask) {
  ClearBarcodeTypes();
  for (const SDKBarcodeTypeEntry& row : kBarcodeTypeTable)
    if (row.lTypeId != 0 && (row.dwBit & dwMask)) AddBarcodeType(row.lTypeId);
}

// An id in the list without a row in the table adds no bit, so it does not survive a trip through
// the mask.
uint32_t CIPManager::GetTypeMask() const {
  uint32_t mask = 0;
  for (const SDKBarcodeTypeEntry& row : kBarcodeTypeTable)
    if (row.lTypeId != 0 && HasBarcodeType(row.lTypeId)) mask |= row.dwBit;
  return mask;
}

void CIPManager::LoadTypesFromTag(SDKTagBaseC* pTag) {
  // Set before the null test: a null tag unbinds the type tag and leaves the list as it is.
  m_bTypeTagBound = pTag != nullptr;
  if (!pTag) return;
  ClearBarcodeTypes();
  const int32_t n = pTag->GetLength();
  for (int32_t i = 0; i < n && m_nBarcodeTypeCount < kMaxBarcodeTypes; ++i) {
    const int32_t id = pTag->GetLong(i);
    // A 0 is skipped, not taken as the end, so ids after a gap are still read.
    if (id != 0 && id != kBarcodeTypeNoBit) AddBarcodeType(id);
  }
}

void CIPManager::StoreTypesToTag(SDKTagBaseC* pTag) {
  m_bTypeTagBound = pTag != nullptr;
  if (!pTag) return;
  bool hadNoBit = false;
  // Must run before the length changes and the values are overwritten. LoadTypesFromTag leaves
  // this id out of the list, so the tag itself is the only place to learn that it was set.
  for (int32_t i = 0, n = pTag->GetLength(); i < n; ++i) hadNoBit = hadNoBit || pTag->GetLong(i) == kBarcodeTypeNoBit;
  const int32_t defaults = pTag->GetDefaultCount();
  if (pTag->GetLength() != defaults) pTag->SetLength(defaults);
  // Only as many values as the tag now holds and its default count asks for.
  const int32_t room = std::min(defaults, pTag->GetLength());
  // Ids first, then the id without a bit, then zeros. With room for 5, two listed types and that
  // id present before, the tag gets type, type, kBarcodeTypeNoBit, 0, 0. What does not fit is
  // dropped.
  int32_t at = 0;
  for (const SDKBarcodeTypeEntry& row : kBarcodeTypeTable)
    if (row.lTypeId != 0 && row.lTypeId != kBarcodeTypeNoBit && HasBarcodeType(row.lTypeId) && at < room)
      pTag->SetLong(at++, row.lTypeId);
  if (hadNoBit && at < room) pTag->SetLong(at++, kBarcodeTypeNoBit);
  while (at < room) pTag->SetLong(at++, 0);
}

// ---- Texts ----

void CIPManager::SetProcessListText(const char* pszText) {
  delete[] m_pszProcessList;
  // Null before the copy, so a CopyText that throws leaves no freed pointer for the destructor to
  // delete again. The text passed in must not be the stored one, which is already gone here.
  m_pszProcessList = nullptr;
  if (pszText && *pszText) m_pszProcessList = CopyText(pszText);
}

void CIPManager::SetBarcodeSettings(const char* pszText) {
  delete[] m_pszBarcodeSettings;
  m_pszBarcodeSettings = nullptr;
  if (pszText && *pszText) m_pszBarcodeSettings = CopyText(pszText);
}

// Must test the version as BarcodeInterface does, so that class and interface match; a version
// other than 2 gives the first pair.
const CLSID& CIPManager::BarcodeClass() const {
  return m_nBarcodeVersion == 2 ? ip::CLSID_BarcodeDetectionV2 : ip::CLSID_BarcodeDetection;
}

const IID& CIPManager::BarcodeInterface() const {
  return m_nBarcodeVersion == 2 ? ip::IID_IIPBarcodeDetectionV2 : ip::IID_IIPBarcodeDetection;
}

// Without a stored text, asks a new component for its own settings and keeps them. If the
// component is missing or answers an empty text, the result is null and the next call asks again.
const char* CIPManager::GetBarcodeSettings() {
  if (!m_pszBarcodeSettings) {
    CoInitialize(nullptr);
    SDKComPtr<ip::IIPBarcodeDetection> code = SDKIPCreateFor<ip::IIPBarcodeDetection>(BarcodeClass(), BarcodeInterface());
    SDKBstrC text;
    if (code && code->GetSettings(text.Out()) >= 0) SetBarcodeSettings(text.Text().c_str());
    // Lets go of the component before CoUninitialize, since a COM pointer must not be released
    // after COM has been shut down on the thread.
    code = SDKComPtr<ip::IIPBarcodeDetection>();
    CoUninitialize();
  }
  return m_pszBarcodeSettings;
}

void CIPManager::SetPatchcodeSettings(bool bUseDefault, const char* pszText) {
  delete[] m_pszPatchcodeSettings;
  m_pszPatchcodeSettings = nullptr;
  if (pszText && *pszText) {
    m_pszPatchcodeSettings = CopyText(pszText);
    return;
  }
  // Reached only without a text. An empty answer from the component is still stored as a non-null
  // text, and ConfigureRun tests only the pointer before it adds the step.
  if (!bUseDefault) return;
  SDKComPtr<ip::IIPStep> patch = SDKIPCreateFor<ip::IIPStep>(ip::CLSID_PatchcodeDetection, ip::IID_IIPStep);
  SDKBstrC text;
  if (patch && patch->GetSettings(text.Out()) >= 0) m_pszPatchcodeSettings = CopyText(text.Text().c_str());
}

// ---- Fixed steps ----

void CIPManager::SetFixedStepValues(int32_t bDeskew, int32_t nDeskewFillColor, int32_t nDeskewDirection,
                                    int32_t bBlackBorder, int32_t nColorThreshold, int32_t nGreyThreshold,
                                    int32_t nColorContrast, int32_t nGreyContrast) {
  // Stored without a range check; InsertFixedSteps later narrows the thresholds and contrasts to
  // 16 bits.
  m_bDeskew = bDeskew;
  m_nDeskewFillColor = nDeskewFillColor;
  m_nDeskewDirection = nDeskewDirection;
  m_bBlackBorder = bBlackBorder;
  m_nBlackBorderColorThreshold = nColorThreshold;
  m_nBlackBorderGreyThreshold = nGreyThreshold;
  m_nBlackBorderColorContrast = nColorContrast;
  m_nBlackBorderGreyContrast = nGreyContrast;
}

void CIPManager::GetFixedStepValues(int32_t* pbDeskew, int32_t* pnDeskewFillColor, int32_t* pnDeskewDirection,
                                    int32_t* pbBlackBorder, int32_t* pnColorThreshold, int32_t* pnGreyThreshold,
                                    int32_t* pnColorContrast, int32_t* pnGreyContrast) const {
  // A null pointer skips its value, so a caller can ask for some of them only.
  if (pbDeskew) *pbDeskew = m_bDeskew;
  if (pnDeskewFillColor) *pnDeskewFillColor = m_nDeskewFillColor;
  if (pnDeskewDirection) *pnDeskewDirection = m_nDeskewDirection;
  if (pbBlackBorder) *pbBlackBorder = m_bBlackBorder;
  if (pnColorThreshold) *pnColorThreshold = m_nBlackBorderColorThreshold;
  if (pnGreyThreshold) *pnGreyThreshold = m_nBlackBorderGreyThreshold;
  if (pnColorContrast) *pnColorContrast = m_nBlackBorderColorContrast;
  if (pnGreyContrast) *pnGreyContrast = m_nBlackBorderGreyContrast;
}
