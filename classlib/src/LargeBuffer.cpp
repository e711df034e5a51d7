#include "classlib/LargeBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "classlib/ErrorCodes.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RetryRule.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/memory.h"

using namespace km::classlib;

namespace {

constexpr uint64_t kPage = 0x1000;

uint64_t RoundUpToPage(uint64_t n) { return (n + kPage - 1) / kPage * kPage; }

}  // namespace

CLargeBuffer::CLargeBuffer() : m_hFile(INVALID_HANDLE_VALUE) { CreateSpillFile(); }

CLargeBuffer::~CLargeBuffer() {
  ReleaseMemory();
  if (HasSpillFile()) CloseHandle(m_hFile);
  if (m_szFileName[0]) DeleteFile(m_szFileName);
}

void CLargeBuffer::CreateSpillFile() {
  std::string folder;
  if (!GetPrivateTempFolder(folder)) return;
  if (!GetTempFileName(folder.c_str(), "CA", 0, m_szFileName)) {
    m_szFileName[0] = '\0';
    return;
  }
  m_hFile = CreateFile(
      m_szFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

bool CLargeBuffer::HasSpillFile() const { return m_hFile != INVALID_HANDLE_VALUE && m_hFile; }

void CLargeBuffer::ReleaseMemory() {
  if (m_lpPointer && m_bReserved) VirtualFree(m_lpPointer, 0, MEM_RELEASE);
  m_lpPointer = nullptr;
  m_bReserved = false;
  m_cbReserved = 0;
  m_cbCommitted = 0;
  m_dwAttachedBytes = 0;
}

void CLargeBuffer::MoveFileTo(DWORD position) {
  m_bFileUsed = true;
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(position), &high, FILE_BEGIN);
  if (low != position || high != 0) throw kErrSeek;
}

// After a partial transfer the file goes back to the offset, as far as it can.
void CLargeBuffer::RestoreFilePosition() {
  try {
    MoveFileTo(m_dwOffset);
  } catch (int) {
    // the failure being reported matters more
  }
}

bool CLargeBuffer::WriteToFile(const void* data, DWORD count) {
  if (!HasSpillFile()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  m_bFileUsed = true;
  const BYTE* p = static_cast<const BYTE*>(data);
  while (count > 0) {
    const DWORD piece = std::min(count, kFileWritePiece);
    DWORD written = 0;
    // A write that reports success but writes nothing counts as a failure.
    if (!WriteFile(m_hFile, p, piece, &written, nullptr) || written == 0) return false;
    p += written;
    count -= std::min(written, count);
  }
  return true;
}

void CLargeBuffer::Spill() {
  MoveFileTo(0);
  if (m_dwSize && !WriteToFile(m_lpPointer, m_dwSize)) throw kErrWrite;
  SetEndOfFile(m_hFile);  // drops what an earlier spill left beyond the stored size
  ReleaseMemory();
  m_bSpilled = true;
  MoveFileTo(m_dwOffset);
}

DWORD CLargeBuffer::MemoryRoom() const {
  if (m_lpPointer && !m_bReserved) return m_dwAttachedBytes;  // a caller's block: its own bytes
  if (m_lpPointer)  // the limit may have grown after the reservation
    return static_cast<DWORD>(std::min<uint64_t>(m_dwMemoryLimit, m_cbReserved));
  return m_dwMemoryLimit;
}

void CLargeBuffer::WriteToMemory(const void* data, DWORD count) {
  const uint64_t end = static_cast<uint64_t>(m_dwOffset) + count;
  // Past the room there is no memory: without a spill file this is out of memory.
  if (end > MemoryRoom()) throw kErrNoMem;
  if (m_lpPointer && !m_bReserved) {
    std::memcpy(m_lpPointer + m_dwOffset, data, count);
    return;
  }
  if (!m_lpPointer) {
    const SIZE_T reserve = RoundUpToPage(m_dwMemoryLimit);
    auto* base = RetryAllocation(
        GetRetryPolicy(),
        [&] {
          return static_cast<BYTE*>(VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS));
        },
        "retry CLargeBuffer::Write\r\n");
    if (!base) throw kErrNoMem;
    m_lpPointer = base;
    m_bReserved = true;
    m_cbReserved = reserve;
    m_cbCommitted = 0;
  }
  // Pages are committed from the start of the reservation on, so every byte below the end of
  // the last write is readable memory (zero where nothing was written).
  const uint64_t commitEnd = std::min<uint64_t>(RoundUpToPage(end), m_cbReserved);
  if (commitEnd > m_cbCommitted) {
    if (!VirtualAlloc(m_lpPointer + m_cbCommitted, commitEnd - m_cbCommitted, MEM_COMMIT,
                      PAGE_READWRITE))
      throw kErrNoMem;
    m_cbCommitted = commitEnd;
  }
  std::memcpy(m_lpPointer + m_dwOffset, data, count);
}

const void* CLargeBuffer::Write(const void* data, DWORD count, bool rewind) {
  CCritSecLock lock(m_csLock);
  if (count > 0) {
    const uint64_t end = static_cast<uint64_t>(m_dwOffset) + count;
    if (end > 0xFFFFFFFFu) throw kErrWrite;  // the stored size is 32 bits
    if (!m_bSpilled && HasSpillFile() && std::max<uint64_t>(m_dwSize, end) > MemoryRoom()) Spill();
    if (m_bSpilled) {
      if (!HasSpillFile()) throw kErrBadHandle;
      if (!WriteToFile(data, count)) {
        RestoreFilePosition();
        throw kErrWrite;
      }
    } else {
      WriteToMemory(data, count);
    }
    m_dwSize = std::max(m_dwSize, static_cast<DWORD>(end));
    NoteWritten(m_dwOffset, static_cast<DWORD>(end));
  }
  if (rewind) {
    m_dwOffset = 0;
    if (m_bSpilled && HasSpillFile()) MoveFileTo(0);
  } else {
    m_dwOffset += count;
  }
  return data;
}

void* CLargeBuffer::Read(void* buffer, DWORD count) {
  CCritSecLock lock(m_csLock);
  if (count == 0) return buffer;
  const uint64_t end = static_cast<uint64_t>(m_dwOffset) + count;
  if (end > m_dwSize || !IsWritten(m_dwOffset, static_cast<DWORD>(end))) throw kErrRead;
  if (m_bSpilled) {
    if (!HasSpillFile()) throw kErrBadHandle;
    DWORD done = 0;
    if (!ReadFile(m_hFile, buffer, count, &done, nullptr) || done != count) {
      RestoreFilePosition();
      throw kErrRead;
    }
  } else {
    std::memcpy(buffer, m_lpPointer + m_dwOffset, count);
  }
  m_dwOffset += count;
  return buffer;
}

DWORD CLargeBuffer::SetPointer(LONG distance, LONG* distanceHigh, DWORD method) {
  // The distance is 64 bits with a high part, else the signed 32-bit distance.
  const int64_t move =
      distanceHigh
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                 static_cast<DWORD>(distance))
          : distance;
  int64_t base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = m_dwOffset;
      break;
    case FILE_END:
      base = m_dwSize;
      break;
    default:
      throw kErrSeek;
  }
  if (move > 0xFFFFFFFFll || move < -0xFFFFFFFFll) throw kErrSeek;
  const int64_t target = base + move;
  if (target < 0 || target > 0xFFFFFFFFll) throw kErrSeek;
  if (m_bSpilled) {
    if (!HasSpillFile()) throw kErrSeek;
    MoveFileTo(static_cast<DWORD>(target));
  }
  m_dwOffset = static_cast<DWORD>(target);
  if (distanceHigh) *distanceHigh = 0;
  return m_dwOffset;
}

void CLargeBuffer::Clear() {
  m_dwOffset = 0;
  m_dwSize = 0;
  m_bSpilled = false;
  m_written.clear();
}

void CLargeBuffer::Reset() {
  CCritSecLock lock(m_csLock);
  // A reservation with nothing committed and a spill file left empty at its start since the
  // last reset are as a reset leaves them: neither is touched again.
  if (m_lpPointer && m_bReserved) {
    if (m_cbCommitted) VirtualFree(m_lpPointer, 0, MEM_DECOMMIT);
    m_cbCommitted = 0;
  } else {
    m_lpPointer = nullptr;
    m_dwAttachedBytes = 0;
  }
  if (HasSpillFile() && m_bFileUsed) {
    const bool atStart = SetFilePointer(m_hFile, 0, nullptr, FILE_BEGIN) == 0;
    m_bFileUsed = !(SetEndOfFile(m_hFile) && atStart);
  }
  m_bSpilled = false;
  m_dwSize = 0;
  m_written.clear();
}

void CLargeBuffer::Attach(void* data, DWORD size) {
  CCritSecLock lock(m_csLock);
  ReleaseMemory();
  m_lpPointer = static_cast<BYTE*>(data);
  m_dwAttachedBytes = data ? size : 0;
  m_dwSize = m_dwAttachedBytes;
  m_dwOffset = 0;
  m_bSpilled = false;
  m_written.clear();
  NoteWritten(0, m_dwSize);
}

void CLargeBuffer::SpillToFile(DWORD newSize) {
  if (newSize <= m_dwMemoryLimit || m_bSpilled) return;
  Spill();
}

void CLargeBuffer::NoteWritten(DWORD begin, DWORD end) {
  if (begin >= end) return;
  // Merge with every range that overlaps or touches [begin, end).
  auto it = m_written.upper_bound(begin);
  if (it != m_written.begin() && std::prev(it)->second >= begin) --it;
  while (it != m_written.end() && it->first <= end) {
    begin = std::min(begin, it->first);
    end = std::max(end, it->second);
    it = m_written.erase(it);
  }
  m_written.emplace(begin, end);
}

bool CLargeBuffer::IsWritten(DWORD begin, DWORD end) const {
  auto it = m_written.upper_bound(begin);
  if (it == m_written.begin()) return false;
  --it;
  return it->first <= begin && end <= it->second;
}
