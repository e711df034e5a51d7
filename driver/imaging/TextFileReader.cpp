// Reading tagged reference-data files.
#include "driver/imaging/TextFileReader.h"

namespace {

// Walks a file made of one four-byte word followed by a chain of records, each a header and its
// data, with numbers stored low byte first. ReadFirst and ReadNext make a record current by
// filling m_Current and m_dwDataPosition, which the search and the data read then share. ReadData
// therefore needs a header to have been read successfully before it.
int32_t Le32(const BYTE* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

HANDLE TextFileReader::Open(LPCSTR lpszFileName) {
  HANDLE h = CFile::Open(lpszFileName);
  if (h) ReadFirst();
  return h;
}

bool TextFileReader::ReadHeader() {
  BYTE header[kHeaderBytes];
  if (Read(header, kHeaderBytes) != kHeaderBytes) return false;
  m_Current.id = header[0];
  m_Current.lNumerator = Le32(header + 1);
  m_Current.lDenominator = Le32(header + 5);
  m_Current.dwLength = static_cast<DWORD>(Le32(header + 9));
  m_dwDataPosition = GetPosition();
  return true;
}

bool TextFileReader::ReadFirst() {
  if (!IsOpen()) return false;
  if (Seek(0, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  BYTE word[4];
  if (Read(word, 4) != 4) return false;
  m_dwFileWord = static_cast<DWORD>(Le32(word));
  return ReadHeader();
}

bool TextFileReader::ReadNext() {
  // The sum is kept in 64 bits so that a large length cannot wrap back into the file, and the
  // limit keeps the offset below 0xFFFFFFFF, the value of INVALID_SET_FILE_POINTER.
  const uint64_t next = static_cast<uint64_t>(m_dwDataPosition) + m_Current.dwLength;
  if (next > 0xFFFFFFFEull || next + kHeaderBytes > GetSize()) return false;
  if (Seek(static_cast<DWORD>(next), FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
  return ReadHeader();
}

bool TextFileReader::FindKey(Key& key) {
  if (!ReadFirst()) return false;
  auto same = [&] {
    // Ratios are compared by cross products, so 1/2 matches 2/4 (1 * 4 == 2 * 2) without division
    // or rounding.
    return m_Current.id == key.id && static_cast<int64_t>(m_Current.lNumerator) * key.lDenominator ==
                                         static_cast<int64_t>(m_Current.lDenominator) * key.lNumerator;
  };
  while (!same()) {
    if (!ReadNext()) return false;
  }
  key.dwLength = m_Current.dwLength;
  return true;
}

BYTE* TextFileReader::ReadData(BYTE* buffer, DWORD size) {
  if (!buffer || !IsOpen() || m_Current.dwLength > size) return nullptr;
  if (static_cast<uint64_t>(m_dwDataPosition) + m_Current.dwLength > GetSize()) return nullptr;
  if (Seek(m_dwDataPosition, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return nullptr;
  if (m_Current.dwLength && Read(buffer, m_Current.dwLength) != m_Current.dwLength) return nullptr;
  return buffer;
}
