// SDKDriverBaseC: construction, the tag table, the control list, the chain records and the
// owner-thread test.
#include "kit/base/SDKDriverBaseC.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/memory.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "runtime/hostobjects.h"
#include "runtime/vn1.h"

namespace {

// The index of the entry GetTag found last, shared by every driver of the process. It is only a
// hint: the entry is compared before it is used.
std::atomic<int32_t> g_lastTagIndex{0};

bool IsAsciiText(const char* psz) {
  for (; *psz; ++psz)
    if (static_cast<unsigned char>(*psz) >= 0x80) return false;
  return true;
}

char FoldAsciiCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a name equals an ASCII text under lstrcmpi. For an ASCII text that comparison weighs a
// letter as its lower-case form and every other character as itself, and no character outside
// ASCII weighs the same as one inside, so the names equal exactly when their bytes match with
// A-Z folded to a-z.
bool SameNameAsAscii(const char* pszName, const char* pszAscii) {
  if (!pszName) return false;
  for (; *pszAscii; ++pszName, ++pszAscii)
    if (FoldAsciiCase(*pszName) != FoldAsciiCase(*pszAscii)) return false;
  return *pszName == '\0';
}

// FNV-1a of a name with A-Z folded to a-z, so that names equal under SameNameAsAscii hash alike.
uint32_t FoldedNameHash(const char* psz) {
  uint32_t h = 2166136261u;
  for (; *psz; ++psz) h = (h ^ static_cast<unsigned char>(FoldAsciiCase(*psz))) * 16777619u;
  return h;
}

}  // namespace

// ---- The list of live controls ----

void SDKControlListNodeC::LinkAfter(SDKControlListNodeC* pHead) {
  Unlink();
  if (!pHead) return;
  m_pPrev = pHead;
  m_pNext = pHead->m_pNext;
  pHead->m_pNext->m_pPrev = this;
  pHead->m_pNext = this;
}

void SDKControlListNodeC::Unlink() {
  m_pPrev->m_pNext = m_pNext;
  m_pNext->m_pPrev = m_pPrev;
  m_pNext = m_pPrev = this;
}

// ---- Construction ----

SDKDriverBaseC::SDKDriverBaseC() {
  SDKPrint(SDK_TRACE_UNKNOWN, "SDKDriverBaseC init\n");
  m_nContextDepth = 0;
  SDKGetModuleName(m_szModuleName);
  CharUpper(m_szModuleName);
}

SDKDriverBaseC::~SDKDriverBaseC() {
  // A modeless sheet still open goes with its driver (its host, going too, is not told).
  if (m_pSheetEngine) {
    std::vector<HWND> sheets;
    for (const auto& run : m_pSheetEngine->m_ModelessRuns) {
      if (!run->pParams) continue;
      if (run->pParams->IsModeless()) static_cast<SDKModelessDlgParamsC&>(*run->pParams).m_pHostRecord = nullptr;
      if (run->pParams->m_hwndSheet) sheets.push_back(run->pParams->m_hwndSheet);
    }
    for (HWND sheet : sheets)
      if (IsWindow(sheet)) DestroyWindow(sheet);
  }
  delete[] m_pTags;
  m_pTags = nullptr;
  m_nTags = 0;
  // Controls that outlive the driver forget it.
  while (m_ControlList.IsLinked()) {
    auto* control = static_cast<SDKCustCtrlC*>(m_ControlList.m_pNext);
    control->m_pDriver = nullptr;
    control->Unlink();
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "SDKDriverBaseC destroyed\n");
}

// ---- Tag table ----

void SDKDriverBaseC::AddTag(SDKTagBaseC* pTag) {
  size_t count = static_cast<size_t>(m_nTags) + 1;
  SDKAllocationNoticeC notice(sizeof(SDKTagEntry) * count);
  SDKTagEntry* table = new (std::nothrow) SDKTagEntry[count];
  if (!table) {
    notice.Failed();
    return;
  }
  if (m_nTags) std::memcpy(table, m_pTags, sizeof(SDKTagEntry) * static_cast<size_t>(m_nTags));
  table[m_nTags] = SDKTagEntry{pTag, 0};
  delete[] m_pTags;
  m_pTags = table;
  ++m_nTags;
  m_nIndexedTags.store(-1, std::memory_order_release);  // the next lookup reads every name again
}

SDKTagBaseC* SDKDriverBaseC::GetTag(uint16_t wTagID) {
  int32_t cached = g_lastTagIndex.load(std::memory_order_relaxed);
  if (cached >= 0 && cached < m_nTags && m_pTags[cached].wTagID == wTagID) return m_pTags[cached].pTag;
  for (int32_t i = 0; i < m_nTags; ++i) {
    if (m_pTags[i].wTagID == wTagID) {
      g_lastTagIndex.store(i, std::memory_order_relaxed);
      return m_pTags[i].pTag;
    }
  }
  throw ZON_ERR_NOTAG;
}

SDKTagBaseC* SDKDriverBaseC::FindTag(uint16_t wTagID) {
  for (int32_t i = 0; i < m_nTags; ++i)
    if (m_pTags[i].wTagID == wTagID) return m_pTags[i].pTag;
  return nullptr;
}

void SDKDriverBaseC::BuildNameIndex() {
  std::lock_guard<std::mutex> lock(m_NameIndexLock);
  const int32_t count = m_nTags;
  if (m_nIndexedTags.load(std::memory_order_relaxed) == count) return;  // built by another thread
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(count)) size *= 2;
  m_NameSlots.assign(size, 0);
  const size_t mask = size - 1;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = m_pTags[i].pTag->GetName();
    // A name outside ASCII never equals an ASCII one; the linear comparison finds such tags.
    if (!name || !IsAsciiText(name)) continue;
    size_t slot = FoldedNameHash(name) & mask;
    bool taken = false;  // an earlier entry has the name: it is the one found
    for (; m_NameSlots[slot] != 0 && !taken; slot = (slot + 1) & mask)
      taken = SameNameAsAscii(m_pTags[m_NameSlots[slot] - 1].pTag->GetName(), name);
    if (!taken) m_NameSlots[slot] = i + 1;
  }
  m_nIndexedTags.store(count, std::memory_order_release);
}

SDKTagBaseC* SDKDriverBaseC::FindTagByName(const char* pszName) {
  if (!pszName) return nullptr;
  // Names are looked up many times per request: an ASCII name, as every tag's is, is found
  // through the index and compared byte by byte instead of through the linguistic comparison.
  if (IsAsciiText(pszName)) {
    if (m_nIndexedTags.load(std::memory_order_acquire) != m_nTags) BuildNameIndex();
    const size_t mask = m_NameSlots.size() - 1;
    for (size_t slot = FoldedNameHash(pszName) & mask; m_NameSlots[slot] != 0; slot = (slot + 1) & mask) {
      SDKTagBaseC* tag = m_pTags[m_NameSlots[slot] - 1].pTag;
      if (SameNameAsAscii(tag->GetName(), pszName)) return tag;
    }
    return nullptr;
  }
  for (int32_t i = 0; i < m_nTags; ++i)
    if (lstrcmpi(m_pTags[i].pTag->GetName(), pszName) == 0) return m_pTags[i].pTag;
  return nullptr;
}

SDKTagBaseC* SDKDriverBaseC::GetTagByName(const char* pszName) {
  if (SDKTagBaseC* tag = FindTagByName(pszName)) return tag;
  throw ZON_ERR_NOTAG;
}

void SDKDriverBaseC::FixUpTagIDs() {
  SDKPrint(SDK_TRACE_OPAL_MSG, "SDriver fixing up tag IDs");
  for (int32_t i = 0; i < m_nTags; ++i) {
    uint16_t id = m_pTags[i].pTag->GetTagID16();
    if (id != m_pTags[i].wTagID) SDKPrint(SDK_TRACE_OPAL_MSG, "SDriver fixing up tag ID: %x", id);
    m_pTags[i].wTagID = id;
  }
}

bool SDKDriverBaseC::IsOwnerThread() { return GetCurrentThreadId() == m_dwOwnerThreadId.load(); }

void SDKDriverBaseC::TagTrace(const char* pszLine) { SDKPrint(SDK_TRACE_UNKNOWN, "%s", pszLine); }

// ---- Controls ----

void SDKDriverBaseC::UpdateControls(int32_t iFlag) {
  RefreshProfileList();
  m_bRefreshing = iFlag != 0;
  try {
    for (SDKControlListNodeC* c = m_ControlList.m_pNext; c != &m_ControlList; c = c->m_pNext)
      static_cast<SDKCustCtrlC*>(c)->Update();
  } catch (int32_t) {
    m_bRefreshing = false;
    throw;
  }
  m_bRefreshing = false;
}

int32_t SDKDriverBaseC::ControlCount() const {
  int32_t n = 0;
  for (const SDKControlListNodeC* c = m_ControlList.m_pNext; c != &m_ControlList; c = c->m_pNext) ++n;
  return n;
}

// ---- Chain ----

namespace {

// The message function behind a runtime handle; throws ZON_ERR_PARAM for an unknown one.
km::runtime::ZonMessageProc ResolveFunction(uint32_t dwFunction) {
  auto proc = km::runtime::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      dwFunction, km::runtime::HostObjectKind::MessageFunction);
  if (!proc) throw ZON_ERR_PARAM;
  return proc;
}

}  // namespace

int32_t SDKDriverBaseC::ForwardMessage(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "HandleMessage(iMessage=0x%04x lParam1=0x%08lx lParam2=0x%08lx)\n", wCode,
           static_cast<unsigned long>(lParam1), static_cast<unsigned long>(lParam2));
  const SDKNextElement& next = m_Next[m_nLevel];
  if (next.dwHandle == 0 || next.dwFunction == 0) return 0;
  return ResolveFunction(next.dwFunction)(next.dwHandle, wCode & 0xFFF, lParam1, lParam2);
}

int32_t SDKDriverBaseC::SendToNext(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  const SDKNextElement& next = m_Next[m_nLevel];
  if (next.dwFunction == 0) return 0;
  return ResolveFunction(next.dwFunction)(next.dwHandle, wCode, lParam1, lParam2);
}

namespace {

// Sets a flag of the instance for a scope.
class SDKFlagScope {
 public:
  explicit SDKFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~SDKFlagScope() { m_flag = false; }
  SDKFlagScope(const SDKFlagScope&) = delete;
  SDKFlagScope& operator=(const SDKFlagScope&) = delete;

 private:
  bool& m_flag;
};

}  // namespace

int32_t SDKDriverBaseC::SendRequestToNext(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  const SDKFlagScope sending(m_bChainRequest);
  return SendToNext(wCode, lParam1, lParam2);
}

void SDKDriverBaseC::RefuseFromChain(const char* pszOperation) const {
  if (!m_bChainRequest) return;
  SDKPrint(SDK_TRACE_OPAL_MSG, "%s refused: sent from the next element while it handles a request of the instance\n",
           pszOperation);
  throw ZON_ERR_PARAM;
}

// A new stack, page or zone: the instance starts itself at the new level through the host's
// message function, then the next element opens the level and fills the record one level up
// with its own, which the sends of that level use.
//
// One level opens at a time. The host's start of the level may send the instance messages of its
// own; a "new" message among them is refused, and a level that moved meanwhile (an end sent from
// there) is not raised: the record the next element fills is the one above the level this call
// began at, checked against the records' bound where it is handed out. While the next element
// opens its level, any level or data request it sends the instance is refused.
int32_t SDKDriverBaseC::NewLevel(uintptr_t, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  RefuseFromChain("NewLevel");
  // The records hold levels 0 to 3: a deeper nesting has no record for the next element.
  if (m_nLevel + 1 >= SDK_CHAIN_LEVELS) throw ZON_ERR_PARAM;
  if (m_bOpeningLevel) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "NewLevel refused: a level is being opened\n");
    throw ZON_ERR_PARAM;
  }
  const SDKFlagScope opening(m_bOpeningLevel);
  const int32_t level = m_nLevel;
  int32_t result = 0;
  DriverInstanceBlock* block = m_pContextBlock;
  HGLOBAL memory = block ? block->hMemory : nullptr;
  if (memory) GlobalLock(memory);
  try {
    if (block) {
      const SDKNextElement own{block->dwHostMessageFunction, block->dwHostValue1, block->dwSelfHandle,
                               block->dwHostValue2};
      if (auto* record = reinterpret_cast<SDKNextElement*>(lParam2)) *record = own;
      if (own.dwFunction != 0)
        result = ResolveFunction(own.dwFunction)(own.dwHandle, static_cast<uint16_t>(wCode + 0x10), 0, 0);
    }
    if (result >= 0 && m_nLevel != level) {
      SDKPrint(SDK_TRACE_OPAL_MSG, "NewLevel refused: the level moved from %d to %d\n", static_cast<int>(level),
               static_cast<int>(m_nLevel));
      throw ZON_ERR_PARAM;
    }
    if (result >= 0 && m_Next[level].dwHandle != 0) {
      const int32_t next = level + 1;
      if (next >= SDK_CHAIN_LEVELS) throw ZON_ERR_PARAM;
      result = SendRequestToNext(wCode, lParam1, reinterpret_cast<uintptr_t>(&m_Next[next]));
      if (result >= 0) m_nLevel = next;
    }
  } catch (...) {
    if (memory) GlobalUnlock(memory);
    throw;
  }
  if (memory) GlobalUnlock(memory);
  return result;
}

// New data: the next element first; unless it fails, the instance starts the data itself. New
// data is started once at a time: new data sent the instance while it starts some (by the next
// element, or from the data's start) is refused, as is a level request of the next element.
int32_t SDKDriverBaseC::NewData(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "NewData\n");
  RefuseFromChain("NewData");
  if (m_bStartingData) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "NewData refused: data is being started\n");
    throw ZON_ERR_PARAM;
  }
  const SDKFlagScope starting(m_bStartingData);
  if (m_Next[m_nLevel].dwFunction != 0) {
    const int32_t result = SendRequestToNext(wCode, lParam1, lParam2);
    if (result < 0) return result;
  }
  return HandleMessage(hHandle, ZON_DRV_SDATA, lParam1, lParam2);
}

void SDKDriverBaseC::SendThroughRuntime(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  SDKRtChainSend(OwnHandle(), wCode, lParam1, lParam2);
}

void SDKDriverBaseC::SetNext(const SDKNextElement* pRecord) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "SetNext\n");
  SDKNextElement& next = m_Next[m_nLevel];
  if (pRecord) {
    next = *pRecord;
  } else {
    next.dwFunction = 0;
    next.dwHandle = 0;
  }
}

void SDKDriverBaseC::GetNext(SDKNextElement* pRecord) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "GetNext\n");
  if (pRecord) *pRecord = m_Next[m_nLevel];
}

HMODULE SDKDriverBaseC::GetModuleHandle() { return SDKGetModuleInstance(); }

void SDKDriverBaseC::LockDeviceForMessage() {
  try {
    LockDeviceThrow();
  } catch (int32_t) {
    try {
      UnlockDeviceThrow();
    } catch (int32_t) {
    }
    throw;
  }
  m_bUnlockAfterMessage = true;
}
