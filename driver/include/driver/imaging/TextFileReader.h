// TextFileReader: the reader of tagged reference-data files (the shading cache). The file is a
// 32-bit file word, then records one after another, each a 13-byte header (id: 1 byte;
// resolution numerator and denominator: 32-bit signed; data length: 32-bit unsigned; little-
// endian, no padding) followed by its data. A record is found by its id and its resolution,
// resolutions compared as fractions.
//
// No operation throws: a read or seek that fails (the file ends) gives false or null.
#pragma once

#include <cstdint>

#include "classlib/File.h"
#include "platform/types.h"

class TextFileReader : public CFile {
 public:
  struct Key {
    BYTE id;
    int32_t lNumerator;
    int32_t lDenominator;
    DWORD dwLength;  // out: the record's data length
  };
  static constexpr DWORD kHeaderBytes = 13;

  explicit TextFileReader(LPCSTR lpszFileName = nullptr) : CFile(lpszFileName) {}

  // Opens the file (CFile) and reads the file word and the first record header.
  HANDLE Open(LPCSTR lpszFileName) override;
  // Finds the first record of the key from the file's start; the file then stands at its data.
  bool FindKey(Key& key);
  // The current record's data into buffer, at most size bytes: null when the record is longer
  // than size or the file ends before its data does.
  BYTE* ReadData(BYTE* buffer, DWORD size);
  // The file word and the first record header; the next record's header. False when the file is
  // not open or ends before the header does.
  bool ReadFirst();
  bool ReadNext();

  DWORD FileWord() const { return m_dwFileWord; }
  const Key& Current() const { return m_Current; }

 private:
  bool ReadHeader();

  DWORD m_dwFileWord = 0;
  Key m_Current{};
  DWORD m_dwDataPosition = 0;
};
