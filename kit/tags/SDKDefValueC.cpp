// Lookups in the model's definition table.
#include "kit/tags/SDKDefValueC.h"

const SDKDefValueEntry* SDKDefValueC::Find(int32_t lKey) const {
  if (!m_pTable) return nullptr;
  int32_t lSection = SDK_DEFKEY_SECTION;
  // A marker row's lValue is the section of the rows after it, so the walk carries the current
  // section along. The first of two equal keys in a section wins, and the table must close with an
  // SDK_DEFKEY_END row.
  for (const SDKDefValueEntry* p = m_pTable; p->lKey != SDK_DEFKEY_END; ++p) {
    if (p->lKey == SDK_DEFKEY_SECTION) lSection = p->lValue;
    if (lSection == m_lSection && p->lKey == lKey) return p;
  }
  return nullptr;
}

int32_t SDKDefValueC::GetLong(int32_t lKey, int32_t lDefault) const {
  if (lKey <= 0) return lDefault;
  const SDKDefValueEntry* p = Find(lKey);
  return p ? p->lValue : lDefault;
}

const char* SDKDefValueC::GetAscii(int32_t lKey, const char* pszDefault) const {
  const int32_t lTextKey = static_cast<int32_t>(static_cast<uint32_t>(lKey) | SDK_DEFKEY_TEXTBIT);
  // Find would return the section's own marker row for SDK_DEFKEY_SECTION.
  if (lTextKey == SDK_DEFKEY_SECTION || lTextKey == SDK_DEFKEY_FREE) return pszDefault;
  const SDKDefValueEntry* p = Find(lTextKey);
  return p ? p->pszText : pszDefault;
}
