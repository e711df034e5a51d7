// CFile: a thin wrapper around a file handle that keeps its own copy of the file name and the
// parameters with which the file will be created, so a caller can adjust them before Open.
// Size, read and time queries also work on a closed object that knows its file name: they open
// the file for the duration of the call. No operation throws; failures show as a null handle,
// a count of 0, (DWORD)-1 from RemoveRange, null from GetLastWriteTime or FALSE.
#pragma once

#include "platform/files.h"
#include "platform/types.h"

class CFile {
 public:
  explicit CFile(LPCSTR lpszFileName = nullptr);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Flush();
  // Reads up to count bytes at the current position. A closed but named object reads from the
  // start of its file. Returns the number read, 0 on failure.
  virtual DWORD Read(LPVOID lpBuffer, DWORD count);
  // Writes at the current position; the number written, 0 on failure or when closed.
  virtual DWORD Write(LPCVOID lpBuffer, DWORD count);
  // The current position (low 32 bits).
  virtual DWORD GetPosition();
  // Moves the position by a forward distance from FILE_BEGIN, FILE_CURRENT or FILE_END; the new
  // position's low 32 bits (INVALID_SET_FILE_POINTER on failure).
  virtual DWORD Seek(DWORD distance, DWORD method);
  // Truncates or extends the file at the current position.
  virtual BOOL SetEndOfFile();
  // Cuts count bytes out of the file at position (taken by method); a count reaching past the end
  // cuts to the end. Returns the new end, or (DWORD)-1 when the file is not open, the tail cannot
  // be buffered or moving it fails.
  virtual DWORD RemoveRange(DWORD position, DWORD count, DWORD method);
  virtual LPCSTR GetFileName() const;
  // The file size (0 when 4 GB or more). A closed but named object opens its file for the call;
  // 0 when it cannot.
  virtual DWORD GetSize();
  // The last write time (UTC) in the object's record, or null when it cannot be read.
  virtual const SYSTEMTIME* GetLastWriteTime();
  // Lock or unlock a byte range below 4 GB; FALSE when no file is open.
  virtual BOOL LockRange(DWORD offset, DWORD length);
  virtual BOOL UnlockRange(DWORD offset, DWORD length);
  // Stores a copy of the name; null keeps the stored name and returns null.
  virtual LPCSTR SetFileName(LPCSTR lpszFileName);
  // Stores the name (null: keeps the stored one) and creates the handle. Null when a file is
  // already open, no name is known, or creation fails.
  virtual HANDLE Open(LPCSTR lpszFileName);
  // Creates or opens the named file with the stored parameters; when the access includes
  // writing, the file's folder (one level) is created first. Null on failure.
  virtual HANDLE CreateHandle();
  // Closes the file and restores the default parameters; the name is kept.
  virtual void Close();
  // The name up to, not including, its last backslash; empty without one or with only a
  // leading one. Cut to fit and always terminated. Returns out.
  virtual LPSTR GetFolder(LPSTR out, DWORD outSize) const;

  HANDLE GetHandle() const { return m_hFile; }
  bool IsOpen() const { return m_hFile != nullptr; }

  // Creation parameters, set by callers between construction and Open.
  DWORD m_dwDesiredAccess;
  DWORD m_dwShareMode;
  LPSECURITY_ATTRIBUTES m_lpSecurityAttributes;
  DWORD m_dwCreationDisposition;
  DWORD m_dwFlagsAndAttributes;
  HANDLE m_hTemplateFile;

 private:
  void SetDefaultParameters();

  HANDLE m_hFile = nullptr;
  char* m_lpszFileName = nullptr;
  SYSTEMTIME m_stLastWrite{};
};
