// CHistogram: how often each sample value occurs in an image, in a table of 2^bits 32-bit
// counters.
#pragma once

#include "classlib/ImageInfo.h"
#include "platform/types.h"

class CHistogram {
 public:
  static constexpr LONG kMaxBits = 16;

  // No table; a non-zero bits creates one.
  explicit CHistogram(LONG bits = 0);
  virtual ~CHistogram();
  CHistogram(const CHistogram&) = delete;
  CHistogram& operator=(const CHistogram&) = delete;

  // Stores a non-zero depth (0 keeps the stored one); returns the stored depth.
  LONG SetBits(LONG bits);
  // A zeroed table for 1..kMaxBits bits, replacing the old one; null for other depths or when
  // memory is short.
  DWORD* Create(LONG bits);
  DWORD Entries() const;
  DWORD TableBytes() const { return 4 * Entries(); }
  DWORD* GetCounts() const { return m_pCounts; }
  void Clear();
  // Counts every sample of the image into a table of bits bits (the image's depth for 0):
  // bits of bi-level images, bytes, packed 12-bit samples and 16-bit words, each value taken
  // modulo the table size (a 12-bit table over 16-bit samples counts their low 12 bits).
  // Every sample of a line is counted, all three of a colour pixel. Null without a table.
  DWORD* Build(const CImageInfo& image, LONG bits);
  // Copies min(count, TableBytes()) bytes of the table.
  void CopyTo(void* out, DWORD count) const;
  // Writes each counter as a signed decimal and a line feed, in table order.
  bool DumpToFile(LPCSTR path) const;

 private:
  DWORD* m_pCounts = nullptr;
  LONG m_nBits = 0;
};
