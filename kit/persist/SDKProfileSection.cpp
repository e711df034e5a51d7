// The in-memory profile section writer and reader.
#include "kit/persist/SDKProfileSection.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "kit/base/ZonCodes.h"
#include "platform/profile.h"

// ---- Writer ----

SDKProfileSectionWriterC::SDKProfileSectionWriterC() : m_Buffer(kInitialSize, '\0') {}

void SDKProfileSectionWriterC::Append(const char* pszKey, const char* pszValue) {
  const size_t keyLength = std::strlen(pszKey);
  const size_t valueLength = std::strlen(pszValue);
  constexpr size_t kLargest = size_t{1} << 30;
  try {
    while (keyLength + valueLength + 20 >= m_Buffer.size() - m_nUsed) {
      if (m_Buffer.size() >= kLargest) throw ZON_ERR_NOMEM;
      m_Buffer.resize(m_Buffer.size() * 2, '\0');
    }
  } catch (const std::bad_alloc&) {
    throw ZON_ERR_NOMEM;
  }
  char* p = m_Buffer.data() + m_nUsed;
  std::memcpy(p, pszKey, keyLength);
  p[keyLength] = '=';
  std::memcpy(p + keyLength + 1, pszValue, valueLength);
  p[keyLength + 1 + valueLength] = '\0';
  m_nUsed += keyLength + 1 + valueLength + 1;
}

int32_t SDKProfileSectionWriterC::Flush(const char* pszSection, const char* pszFile) {
  if (m_Buffer.empty()) return ZON_ERR_WRITE;
  if (!WritePrivateProfileSection(pszSection, m_Buffer.data(), pszFile)) return ZON_ERR_WRITE;
  Reset();
  return 0;
}

void SDKProfileSectionWriterC::Reset() {
  std::memset(m_Buffer.data(), 0, m_Buffer.size());
  m_nUsed = 0;
}

// ---- Reader ----

void SDKProfileSectionReaderC::Clear() {
  m_Entries.clear();
  m_nCursor = 0;
}

void SDKProfileSectionReaderC::Load(const char* pszSection, const char* pszFile) {
  Clear();
  std::vector<char> buffer;
  DWORD got = 0;
  try {
    size_t size = kInitialSize;
    for (;;) {
      buffer.assign(size, '\0');
      got = GetPrivateProfileSection(pszSection, buffer.data(), static_cast<DWORD>(size), pszFile);
      if (got != size - 2) break;
      if (size >= (size_t{1} << 30)) throw ZON_ERR_NOMEM;
      size *= 2;
    }
    const char* p = buffer.data();
    const char* end = buffer.data() + got;
    while (p < end && *p) {
      const size_t length = std::strlen(p);
      if (const char* equals = std::strchr(p, '=')) {
        m_Entries.push_back({std::string(p, equals), std::string(equals + 1)});
      }
      p += length + 1;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    throw ZON_ERR_NOMEM;
  }
  // Last line first.
  std::vector<Entry>(m_Entries.rbegin(), m_Entries.rend()).swap(m_Entries);
}

const char* SDKProfileSectionReaderC::Find(const char* pszKey) const {
  for (const Entry& e : m_Entries) {
    if (strcasecmp(e.key.c_str(), pszKey) == 0) return e.value.c_str();
  }
  return nullptr;
}

int32_t SDKProfileSectionReaderC::Lookup(const char* pszKey, const char* pszDefault, char* pszBuffer,
                                         int32_t iSize) const {
  if (!pszBuffer || iSize <= 0) return 0;
  const char* value = Find(pszKey);
  if (!value) value = pszDefault ? pszDefault : "";
  const size_t length = std::min(std::strlen(value), static_cast<size_t>(iSize - 1));
  std::memcpy(pszBuffer, value, length);
  pszBuffer[length] = '\0';
  return static_cast<int32_t>(length);
}

bool SDKProfileSectionReaderC::Next(const char*& pszKey, const char*& pszValue) {
  if (m_nCursor >= m_Entries.size()) return false;
  pszKey = m_Entries[m_nCursor].key.c_str();
  pszValue = m_Entries[m_nCursor].value.c_str();
  ++m_nCursor;
  return true;
}
