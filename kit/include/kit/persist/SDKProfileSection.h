// A profile section held in memory: the writer collects "key=value" entries and writes them as a
// whole section at once; the reader loads a whole section and answers lookups from it.
//
// The writer's buffer has the layout the whole-section write takes: each entry zero-terminated,
// one more zero byte after the last. The reader keeps its entries last line first, so that of two
// entries with the same key the later one is found; it indexes the keys once per load, folded as
// strcasecmp folds them, so a lookup does not compare every key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SDKProfileSectionWriterC {
 public:
  static constexpr size_t kInitialSize = 8192;

  SDKProfileSectionWriterC();

  // Appends "key=value"; the buffer doubles while the entry and a margin of 20 bytes would not
  // fit. Throws ZON_ERR_NOMEM when it cannot grow.
  void Append(const char* pszKey, const char* pszValue);
  // Writes the collected entries as the whole section (replacing it) and empties the buffer.
  // ZON_ERR_WRITE when there is no buffer or the file cannot be written; the entries are then
  // kept, so nothing collected is lost silently.
  int32_t Flush(const char* pszSection, const char* pszFile);
  // Drops the collected entries.
  void Reset();

  size_t Used() const { return m_nUsed; }
  size_t Capacity() const { return m_Buffer.size(); }
  // The collected entries in the whole-section layout (for tests and traces).
  const char* Data() const { return m_Buffer.data(); }

 private:
  std::vector<char> m_Buffer;
  size_t m_nUsed = 0;
};

class SDKProfileSectionReaderC {
 public:
  static constexpr size_t kInitialSize = 8192;

  SDKProfileSectionReaderC() = default;
  // The entries point into the reader's own text: a copy would point into the original's.
  SDKProfileSectionReaderC(const SDKProfileSectionReaderC&) = delete;
  SDKProfileSectionReaderC& operator=(const SDKProfileSectionReaderC&) = delete;

  // Reads the whole section (the buffer doubling while the read fills it) and splits each line at
  // its first "="; lines without one are skipped. A missing file or section loads nothing.
  // Throws ZON_ERR_NOMEM when the buffer cannot grow.
  void Load(const char* pszSection, const char* pszFile);
  // Copies the value of the first entry whose key matches (case ignored), or pszDefault, cut to
  // iSize - 1 characters and terminated; answers the number of characters copied.
  int32_t Lookup(const char* pszKey, const char* pszDefault, char* pszBuffer, int32_t iSize) const;
  // The value of the first matching entry, or null.
  const char* Find(const char* pszKey) const;
  // Iteration in list order (last line first): Next answers false after the last entry.
  void Rewind() { m_nCursor = 0; }
  bool Next(const char*& pszKey, const char*& pszValue);

  // Whether some entry's key ends with the suffix (case ignored).
  bool AnyKeyEndsWith(const char* pszSuffix) const;

  size_t Count() const { return m_Entries.size(); }
  void Clear();

 private:
  // An entry's key and value, both terminated within m_Text.
  struct Entry {
    const char* pszKey;
    size_t nKeyLength;
    const char* pszValue;
    size_t nValueLength;
  };
  const Entry* FindEntry(const char* pszKey) const;

  // The section as read, each line's first "=" replaced by a terminator; kept from load to load
  // (a section far larger than the first buffer is let go at the next load).
  std::vector<char> m_Text;
  std::vector<Entry> m_Entries;  // last line first
  // Open addressing over the keys folded as strcasecmp folds them (the C library's tolower): an
  // entry's index + 1, 0 where free; a power of two at least twice the entries. Of the entries
  // of one key only the first in list order is indexed.
  std::vector<uint32_t> m_Slots;
  size_t m_nCursor = 0;
};
