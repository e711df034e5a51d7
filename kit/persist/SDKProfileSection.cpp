// The in-memory profile section writer and reader.
#include "kit/persist/SDKProfileSection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "kit/base/ZonCodes.h"
#include "platform/profile.h"

// ---- Writer ----

SDKProfileSectionWriterC::SDKProfileSectionWriterC() : m_Buffer(kInitialSize, '\0') {}

// The buffer doubles until the line fits. Bytes past m_nUsed are always zero, and the 20 spare
// bytes exceed the two that '=' and the terminator take, so a zero byte follows the last line and
// ends the list Flush writes.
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
  // Taken only after the growth loop, since a resize can move the storage.
  char* p = m_Buffer.data() + m_nUsed;
  std::memcpy(p, pszKey, keyLength);
  p[keyLength] = '=';
  std::memcpy(p + keyLength + 1, pszValue, valueLength);
  p[keyLength + 1 + valueLength] = '\0';
  m_nUsed += keyLength + 1 + valueLength + 1;
}

// A failed write leaves the lines in place, so the caller can flush again; only a successful one
// empties the writer.
int32_t SDKProfileSectionWriterC::Flush(const char* pszSection, const char* pszFile) {
  if (m_Buffer.empty()) return ZON_ERR_WRITE;
  if (!WritePrivateProfileSection(pszSection, m_Buffer.data(), pszFile)) return ZON_ERR_WRITE;
  Reset();
  return 0;
}

// Zeroes the whole buffer, not just the count: otherwise a shorter next section would run on into
// old lines.
void SDKProfileSectionWriterC::Reset() {
  std::memset(m_Buffer.data(), 0, m_Buffer.size());
  m_nUsed = 0;
}

// ---- Reader ----

namespace {

// The cast matters: tolower is undefined for a negative char other than EOF.
int FoldedChar(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Folds case exactly as FoldedEqual does, so keys that compare equal start at the same slot.
uint32_t FoldedHash(const char* pszKey, size_t nLength) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < nLength; ++i) {
    hash ^= static_cast<uint32_t>(FoldedChar(pszKey[i]));
    hash *= 16777619u;
  }
  return hash;
}

// Reads nLength characters of both texts, so callers compare or check the lengths first.
bool FoldedEqual(const char* a, const char* b, size_t nLength) {
  for (size_t i = 0; i < nLength; ++i) {
    if (FoldedChar(a[i]) != FoldedChar(b[i])) return false;
  }
  return true;
}

// A text buffer this much larger than the first read's is not kept for the next load.
constexpr size_t kKeptTextMax = SDKProfileSectionReaderC::kInitialSize * 16;

}  // namespace

// m_Slots keeps its old numbers; FindEntry tests m_Entries before it looks there.
void SDKProfileSectionReaderC::Clear() {
  m_Entries.clear();
  m_nCursor = 0;
}

// Entries point into m_Text, so pointers given out by Find or Next hold only until the next Load.
void SDKProfileSectionReaderC::Load(const char* pszSection, const char* pszFile) {
  Clear();
  if (m_Text.size() > kKeptTextMax) std::vector<char>().swap(m_Text);
  DWORD got = 0;
  try {
    size_t size = std::max(kInitialSize, m_Text.size());
    for (;;) {
      if (m_Text.size() < size) m_Text.resize(size);
      got = GetPrivateProfileSection(pszSection, m_Text.data(), static_cast<DWORD>(size), pszFile);
      // A result of size - 2 means the text was cut off: 1022 from a 1024-byte buffer leads to a
      // second read with 2048.
      if (got != size - 2) break;
      if (size >= (size_t{1} << 30)) throw ZON_ERR_NOMEM;
      size *= 2;
    }
    // The lines are terminated within the part read; entries are numbered last line first.
    char* const begin = m_Text.data();
    char* const end = begin + got;
    size_t count = 0;
    for (const char* p = begin; p < end && *p; p += std::strlen(p) + 1) {
      if (std::strchr(p, '=')) ++count;
    }
    m_Entries.resize(count);
    size_t at = count;
    for (char* p = begin; p < end && *p;) {
      // Measured before '=' becomes a terminator, as the step to the next line needs the full
      // length.
      const size_t length = std::strlen(p);
      if (char* equals = std::strchr(p, '=')) {
        *equals = '\0';
        const size_t keyLength = static_cast<size_t>(equals - p);
        // Filled from the back, so "a=1", "b=2", "a=3" become a=3, b=2, a=1. The split is at the
        // first '=', so a value may contain more of them.
        m_Entries[--at] = {p, keyLength, equals + 1, length - keyLength - 1};
      }
      p += length + 1;
    }
    // A power of two lets the mask wrap the index, and at least half the slots stay empty, so
    // every probe ends. 20 entries get 64 slots.
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    m_Slots.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t i = 0; i < count; ++i) {
      const Entry& e = m_Entries[i];
      for (size_t slot = FoldedHash(e.pszKey, e.nKeyLength) & mask;; slot = (slot + 1) & mask) {
        if (m_Slots[slot] == 0) {
          // Stored as index plus one, because 0 marks an empty slot.
          m_Slots[slot] = static_cast<uint32_t>(i + 1);
          break;
        }
        const Entry& held = m_Entries[m_Slots[slot] - 1];
        // A repeated key gets no slot, so lookups find the line nearest the end of the section.
        // The earlier one stays in m_Entries, where Next still returns it.
        if (held.nKeyLength == e.nKeyLength && FoldedEqual(held.pszKey, e.pszKey, e.nKeyLength)) break;
      }
    }
  } catch (const std::bad_alloc&) {
    Clear();
    throw ZON_ERR_NOMEM;
  }
}

// Probes from the same start and in the same steps as Load; an empty slot proves the key absent.
const SDKProfileSectionReaderC::Entry* SDKProfileSectionReaderC::FindEntry(const char* pszKey) const {
  if (!pszKey || m_Entries.empty()) return nullptr;
  const size_t length = std::strlen(pszKey);
  const size_t mask = m_Slots.size() - 1;
  for (size_t slot = FoldedHash(pszKey, length) & mask; m_Slots[slot] != 0; slot = (slot + 1) & mask) {
    const Entry& e = m_Entries[m_Slots[slot] - 1];
    if (e.nKeyLength == length && FoldedEqual(e.pszKey, pszKey, length)) return &e;
  }
  return nullptr;
}

const char* SDKProfileSectionReaderC::Find(const char* pszKey) const {
  const Entry* e = FindEntry(pszKey);
  return e ? e->pszValue : nullptr;
}

// Returns the characters copied, without the terminator: "12345" with iSize 4 gives "123" and 3. A
// key present with an empty value yields that, not the default.
int32_t SDKProfileSectionReaderC::Lookup(const char* pszKey, const char* pszDefault, char* pszBuffer,
                                         int32_t iSize) const {
  if (!pszBuffer || iSize <= 0) return 0;
  const char* value = pszDefault ? pszDefault : "";
  size_t valueLength = 0;
  if (const Entry* e = FindEntry(pszKey)) {
    value = e->pszValue;
    valueLength = e->nValueLength;
  } else {
    valueLength = std::strlen(value);
  }
  const size_t length = std::min(valueLength, static_cast<size_t>(iSize - 1));
  std::memcpy(pszBuffer, value, length);
  pszBuffer[length] = '\0';
  return static_cast<int32_t>(length);
}

// An empty suffix matches as soon as there is one entry.
bool SDKProfileSectionReaderC::AnyKeyEndsWith(const char* pszSuffix) const {
  const size_t length = std::strlen(pszSuffix);
  for (const Entry& e : m_Entries) {
    if (e.nKeyLength >= length && FoldedEqual(e.pszKey + e.nKeyLength - length, pszSuffix, length)) return true;
  }
  return false;
}

// Runs from the section's last line to its first; at the end both outputs stay unchanged.
bool SDKProfileSectionReaderC::Next(const char*& pszKey, const char*& pszValue) {
  if (m_nCursor >= m_Entries.size()) return false;
  pszKey = m_Entries[m_nCursor].pszKey;
  pszValue = m_Entries[m_nCursor].pszValue;
  ++m_nCursor;
  return true;
}
