// SDKDriverBaseC: what its tags and the host's tag requests ask of the driver (localised texts,
// the read cache, the tag table, the chain, trace and runtime memory).
#include <memory>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/stdtags/ConnectionTags.h"
#include "kit/tags/SDKTagBaseC.h"

const char* SDKDriverBaseC::LocaliseText(const char* pszText) {
  if (!pszText) return pszText;
  std::string localised;
  {
    SDKContextGuardC guard(this);
    localised = SDKLocalise(pszText);
  }
  char* buffer = SDKNextTextBuffer();
  return SDKCopyText(buffer, localised.c_str(), SDK_TEXT_BUFFER_SIZE);
}

void SDKDriverBaseC::EnableTagCache() {
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->EnableCache();
  m_bTagCache = true;
}

void SDKDriverBaseC::DisableTagCache() {
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->DisableCache();
  m_bTagCache = false;
}

SDKTagBaseC* SDKDriverBaseC::GetTagEntry(int32_t i, uint16_t& wId) {
  wId = m_pTags[i].wTagID;
  return m_pTags[i].pTag;
}

// The flag belongs to the connection tag's own class; a driver without one has nothing to clear.
void SDKDriverBaseC::ClearConnectionAnyText() {
  SDKTagBaseC* tag = StdTag(StdTagConfig_1);
  if (!tag) tag = FindTag(TAG_CONFIG_1);
  if (auto* connection = dynamic_cast<Config_1BaseC*>(tag)) connection->ClearAnyText();
}

void SDKDriverBaseC::DiscardConnectionList() {
  if (auto* connection = dynamic_cast<Config_1BaseC*>(StdTag(StdTagConfig_1))) connection->DiscardList();
}

void SDKDriverBaseC::SetCounterValue(int32_t i, int32_t lValue) {
  if (i >= 0 && i < 4) m_lCounterValues[i] = lValue;
}

bool SDKDriverBaseC::SendToNextElement(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2, int32_t& lAnswer) {
  if (m_Next[m_nLevel].dwFunction == 0) return false;
  lAnswer = SendToNext(wCode, lParam1, lParam2);
  return true;
}

void SDKDriverBaseC::TraceRequest(const char* pszLine) { SDKPrint(SDK_TRACE_OPAL_MSG, "%s", pszLine); }
void SDKDriverBaseC::TracePageHandOver(const char* pszLine) { SDKPrint(SDK_TRACE_SCAN_APP, "%s", pszLine); }

void* SDKDriverBaseC::AllocRuntimeBlock(uint32_t dwSize) { return SDKRtChainAlloc(dwSize); }
void SDKDriverBaseC::FreeRuntimeBlock(void* pBlock) { SDKRtChainFree(pBlock); }
