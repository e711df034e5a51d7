// CLargeBuffer: a sequential byte store for whole page images. It keeps its contents in reserved
// virtual memory, committing pages as data arrives, until the stored size would pass the memory
// limit; then it moves everything to a spill file and continues there. Readers and writers
// address it like a file: a current offset, Write and Read that advance it, SetPointer to move it.
//
// The spill file is a delete-on-close temporary in the driver's private temporary folder
// (PrivateTemp.h). Failures throw the negative codes of ErrorCodes.h. Write, Read, Reset and
// Attach are serialised by the buffer's lock; the other operations are for the thread that uses
// the buffer at the time.
#pragma once

#include <map>

#include "classlib/CritSec.h"
#include "platform/types.h"

class CLargeBuffer {
 public:
  static constexpr DWORD kDefaultMemoryLimit = 0x100000;
  // File writes go out in pieces of at most this size.
  static constexpr DWORD kFileWritePiece = 0x800000;

  CLargeBuffer();
  ~CLargeBuffer();
  CLargeBuffer(const CLargeBuffer&) = delete;
  CLargeBuffer& operator=(const CLargeBuffer&) = delete;

  // Bytes that may be held in memory, also the size of the reservation made by the first write:
  // set it before then.
  void SetMemoryLimit(DWORD bytes) { m_dwMemoryLimit = bytes; }
  DWORD GetMemoryLimit() const { return m_dwMemoryLimit; }

  // Writes count bytes at the current offset, spilling to the file first when the stored size
  // would pass the limit. Afterwards the offset is 0 with rewind, else it advances by count.
  // Throws kErrNoMem, kErrBadHandle, kErrWrite or kErrSeek.
  const void* Write(const void* data, DWORD count, bool rewind = false);
  // Copies count bytes from the current offset and advances it. Throws kErrRead when any of the
  // bytes was never written (past the stored size, or in a gap a write left by starting beyond
  // it) or the file read fails, kErrBadHandle when spilled without a file.
  void* Read(void* buffer, DWORD count);
  // Moves the offset from the start (0), the current offset (1) or the end (2); the spill file
  // follows. The offset may pass the stored size; a result below 0 or beyond 32 bits, an unknown
  // method, or a failed file move throws kErrSeek. Returns the new offset.
  DWORD SetPointer(LONG distance, LONG* distanceHigh, DWORD method);
  DWORD GetPointer() const { return m_dwOffset; }
  DWORD GetSize() const { return m_dwSize; }
  bool IsSpilled() const { return m_bSpilled; }
  bool HasSpillFile() const;
  // The spill file's Windows path, empty without one.
  const char* GetSpillFileName() const { return m_szFileName; }

  // Offset and size 0, back in memory; memory and file contents stay for reuse.
  void Clear();
  // Size 0, back in memory, committed pages and the file's length given back; the offset stays.
  void Reset();
  // Takes a caller's block (never freed here) as the contents: size = size, offset 0. Writes
  // stay inside the block; one reaching past it spills.
  void Attach(void* data, DWORD size);
  // Spills now when newSize passes the limit and the buffer is still in memory.
  void SpillToFile(DWORD newSize);

 private:
  void CreateSpillFile();
  void ReleaseMemory();
  void Spill();
  void MoveFileTo(DWORD position);
  void RestoreFilePosition();
  bool WriteToFile(const void* data, DWORD count);
  // Bytes the memory image can hold: the limit, a smaller reservation made before the limit was
  // raised, or the size of a caller's block.
  DWORD MemoryRoom() const;
  void WriteToMemory(const void* data, DWORD count);
  void NoteWritten(DWORD begin, DWORD end);
  bool IsWritten(DWORD begin, DWORD end) const;

  BYTE* m_lpPointer = nullptr;  // memory image: own reservation or a caller's block
  bool m_bReserved = false;     // m_lpPointer is an own reservation
  SIZE_T m_cbReserved = 0;
  SIZE_T m_cbCommitted = 0;     // committed from the reservation's start
  DWORD m_dwAttachedBytes = 0;  // size of a caller's block
  DWORD m_dwOffset = 0;
  DWORD m_dwMemoryLimit = kDefaultMemoryLimit;
  DWORD m_dwSize = 0;
  HANDLE m_hFile;
  char m_szFileName[MAX_PATH] = {};
  bool m_bSpilled = false;
  // The spill file may hold bytes or have its pointer away from its start. False while it is
  // known empty at 0 (as made, or truncated by a reset since), and a reset then leaves it alone.
  bool m_bFileUsed = false;
  std::map<DWORD, DWORD> m_written;  // stored byte ranges, begin -> end, merged
  CCritSec m_csLock;
};
