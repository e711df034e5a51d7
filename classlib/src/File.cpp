/*
 * Wraps one Win32 file handle together with the name and opening parameters it is created from. A
 * caller adjusts the parameters, opens the file, works through the handle and closes it; closing
 * restores the default parameters but keeps the name. A null handle means closed, and reading, the
 * size and the last write time then go through a temporary object that opens the stored name for
 * that one call.
 */
#include "classlib/File.h"

#include <cstring>
#include <memory>
#include <new>

#include "classlib/ByteUtils.h"
#include "platform/errors.h"
#include "platform/handles.h"
#include "platform/timeapi.h"

namespace {

char* CopyName(LPCSTR name) {
  const size_t n = std::strlen(name) + 1;
  char* copy = new (std::nothrow) char[n];
  if (copy) std::memcpy(copy, name, n);
  return copy;
}

}  // namespace

CFile::CFile(LPCSTR lpszFileName) {
  SetDefaultParameters();
  if (lpszFileName) m_lpszFileName = CopyName(lpszFileName);
}

CFile::~CFile() {
  Close();
  delete[] m_lpszFileName;
}

void CFile::SetDefaultParameters() {
  m_dwDesiredAccess = GENERIC_READ | GENERIC_WRITE;
  m_dwShareMode = FILE_SHARE_READ;
  m_lpSecurityAttributes = nullptr;
  m_dwCreationDisposition = OPEN_ALWAYS;
  m_dwFlagsAndAttributes = FILE_ATTRIBUTE_NORMAL;
  m_hTemplateFile = nullptr;
}

BOOL CFile::Flush() { return FlushFileBuffers(m_hFile); }

// On a closed object each call opens the named file anew, so it reads from the beginning every
// time. A result of 0 can mean a failure as well as the end of the file.
DWORD CFile::Read(LPVOID lpBuffer, DWORD count) {
  if (!m_hFile) {
    if (!m_lpszFileName) return 0;
    CFile file;
    file.m_dwDesiredAccess = GENERIC_READ;
    file.m_dwCreationDisposition = OPEN_EXISTING;
    if (!file.Open(m_lpszFileName)) return 0;
    return file.Read(lpBuffer, count);
  }
  DWORD done = 0;
  return ReadFile(m_hFile, lpBuffer, count, &done, nullptr) ? done : 0;
}

DWORD CFile::Write(LPCVOID lpBuffer, DWORD count) {
  DWORD done = 0;
  return WriteFile(m_hFile, lpBuffer, count, &done, nullptr) ? done : 0;
}

DWORD CFile::GetPosition() { return SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT); }

DWORD CFile::Seek(DWORD distance, DWORD method) {
  LONG high = 0;  // the distance is unsigned: only forward moves
  const DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(distance), &high, method);
  return low;
}

BOOL CFile::SetEndOfFile() { return ::SetEndOfFile(m_hFile); }

// Cuts count bytes out by moving the tail down and truncating; returns the new size. With 100
// bytes, position 20 from the start and count 30, the 50 bytes from 50 on move to 20 and the file
// ends at 70.
DWORD CFile::RemoveRange(DWORD position, DWORD count, DWORD method) {
  constexpr DWORD kFailed = 0xFFFFFFFFu;
  if (!m_hFile) return kFailed;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size) || size.QuadPart > 0xFFFFFFFFll) return kFailed;
  const DWORD end = static_cast<DWORD>(size.QuadPart);
  // 0xFFFFFFFF is also a possible low half of a position, so only the last error, cleared
  // beforehand, tells a failed seek.
  SetLastError(NO_ERROR);
  const DWORD start = Seek(position, method);
  if (start == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return kFailed;
  if (start >= end) return end;
  // Clipping first keeps start + count within the file, so the sums below cannot overflow a DWORD.
  if (count > end - start) count = end - start;

  const DWORD tail = end - (start + count);
  std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[tail ? tail : 1]);
  if (!block) return kFailed;
  if (tail) {
    if (Seek(start + count, FILE_BEGIN) != start + count || Read(block.get(), tail) != tail)
      return kFailed;
  }
  if (Seek(start, FILE_BEGIN) != start) return kFailed;
  const DWORD written = tail ? Write(block.get(), tail) : 0;
  if (written != tail || !SetEndOfFile()) return kFailed;
  return start + written;
}

LPCSTR CFile::GetFileName() const { return m_lpszFileName; }

DWORD CFile::GetSize() {
  if (!m_hFile) {
    if (!m_lpszFileName) return 0;
    CFile file;
    file.m_dwDesiredAccess = GENERIC_READ;
    file.m_dwCreationDisposition = OPEN_EXISTING;
    if (!file.Open(m_lpszFileName)) return 0;
    return file.GetSize();
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_hFile, &size) || size.QuadPart > 0xFFFFFFFFll) return 0;
  return static_cast<DWORD>(size.QuadPart);
}

const SYSTEMTIME* CFile::GetLastWriteTime() {
  if (!m_hFile) {
    if (!m_lpszFileName) return nullptr;
    CFile file;
    file.m_dwDesiredAccess = GENERIC_READ;
    file.m_dwCreationDisposition = OPEN_EXISTING;
    if (!file.Open(m_lpszFileName)) return nullptr;
    const SYSTEMTIME* st = file.GetLastWriteTime();
    if (!st) return nullptr;
    // The temporary's time dies with it, so it is copied into this object. The returned pointer
    // refers to that member, which the next call may overwrite and Close clears.
    m_stLastWrite = *st;
    return &m_stLastWrite;
  }
  FILETIME ft;
  if (!GetFileTime(m_hFile, nullptr, nullptr, &ft)) return nullptr;
  return FileTimeToSystemTime(&ft, &m_stLastWrite) ? &m_stLastWrite : nullptr;
}

BOOL CFile::LockRange(DWORD offset, DWORD length) {
  if (!m_hFile) return FALSE;
  return LockFile(m_hFile, offset, 0, length, 0);
}

BOOL CFile::UnlockRange(DWORD offset, DWORD length) {
  if (!m_hFile) return FALSE;
  return UnlockFile(m_hFile, offset, 0, length, 0);
}

LPCSTR CFile::SetFileName(LPCSTR lpszFileName) {
  if (!lpszFileName) return nullptr;
  // Copied before the old name is freed: a failed allocation keeps the old name, and the argument
  // may be the stored name itself.
  char* copy = CopyName(lpszFileName);
  if (!copy) return nullptr;
  delete[] m_lpszFileName;
  m_lpszFileName = copy;
  return m_lpszFileName;
}

HANDLE CFile::Open(LPCSTR lpszFileName) {
  if (m_hFile) return nullptr;
  if (lpszFileName && !SetFileName(lpszFileName)) return nullptr;
  if (!m_lpszFileName) return nullptr;
  return CreateHandle();
}

HANDLE CFile::CreateHandle() {
  if (!m_lpszFileName) return nullptr;
  if (m_dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL)) {
    char folder[MAX_PATH];
    // Creates just the last folder level. The result is ignored because the folder may exist
    // already; if it is really unavailable, CreateFile fails.
    if (*GetFolder(folder, sizeof folder)) CreateDirectory(folder, nullptr);
  }
  HANDLE h = CreateFile(m_lpszFileName, m_dwDesiredAccess, m_dwShareMode, m_lpSecurityAttributes,
                        m_dwCreationDisposition, m_dwFlagsAndAttributes, m_hTemplateFile);
  // The other methods test for null, so CreateFile's own failure value must not be stored.
  m_hFile = h == INVALID_HANDLE_VALUE ? nullptr : h;
  return m_hFile;
}

void CFile::Close() {
  if (m_hFile) CloseHandle(m_hFile);
  m_hFile = nullptr;
  // Access and disposition set for one opening do not carry over; set them again before reopening.
  SetDefaultParameters();
  m_stLastWrite = SYSTEMTIME{};
}

LPSTR CFile::GetFolder(LPSTR out, DWORD outSize) const {
  if (!out || outSize == 0) return out;
  out[0] = '\0';
  const char* last = StrFindLastChar(m_lpszFileName, '\\');
  if (!last || last == m_lpszFileName) return out;
  // For C:\data\a.bin the last backslash is at index 7, so 7 characters plus the terminator are
  // asked for, less if the buffer is smaller.
  const DWORD n = static_cast<DWORD>(last - m_lpszFileName);
  StrCopy(out, n + 1 < outSize ? n + 1 : outSize, m_lpszFileName);
  return out;
}
