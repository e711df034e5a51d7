/*
 * Appends lines to a log file and shifts older logs into numbered files. The line mode decides
 * whether the file is opened and closed around each line or stays open between calls; WriteLine
 * rotates before opening, on size in the first case and on each fresh open in the second. The lock
 * must be re-entrant, since WriteLine holds it while calling Close.
 */
#include "classlib/LogFile.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"

CLogFile::CLogFile(DWORD rotateBytes, int checkInterval)
    : m_dwRotateBytes(rotateBytes),
      m_nCheckInterval(checkInterval),
      m_hFile(INVALID_HANDLE_VALUE) {}

CLogFile::~CLogFile() { Close(); }

void CLogFile::Close() {
  CCritSecLock lock(m_csLock);
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

// The current log is n = -1, with no number: base.LOG becomes base0.LOG. Renaming runs from the
// oldest down, so each target name is already free.
void CLogFile::Rotate(const std::string& base) {
  auto name = [&](int n) { return base + (n < 0 ? std::string() : std::to_string(n)) + ".LOG"; };
  DeleteFile(name(kKeptFiles - 1).c_str());
  for (int n = kKeptFiles - 2; n >= 0; --n) MoveFile(name(n).c_str(), name(n + 1).c_str());
  MoveFile(name(-1).c_str(), name(0).c_str());
}

void CLogFile::WriteLine(const std::string& folder, const char* stem, const char* text,
                         int lineMode, const std::function<std::string()>& stamp,
                         bool rotationCheck) {
  if (lineMode == kOff) return;
  CCritSecLock lock(m_csLock);
  // Joined without a separator, so folder has to end with its own.
  const std::string base = folder + (stem ? stem : "");
  const std::string path = base + ".LOG";
  ++m_nLines;
  const bool open = m_hFile != INVALID_HANDLE_VALUE;
  // With an interval of 100, the 101st line counted triggers the size check.
  if ((rotationCheck && m_nLines > m_nCheckInterval && lineMode == kLinePerOpen) ||
      (lineMode == kKeepOpen && !open)) {
    m_nLines = 0;
    bool rotate = lineMode == kKeepOpen;
    if (lineMode == kLinePerOpen) {
      HANDLE probe = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size;
        rotate = GetFileSizeEx(probe, &size) && size.QuadPart >= m_dwRotateBytes;
        CloseHandle(probe);
      }
    }
    if (rotate) {
      Close();  // an open file could not be renamed
      Rotate(base);
    }
  }

  if (lineMode == kLinePerOpen || !open) {
    Close();
    m_hFile = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) return;
  }

  std::string line;
  if (text) {
    if (stamp) line = stamp();
    line += text;
  }
  line += "\r\n";
  LARGE_INTEGER zero{};
  // OPEN_ALWAYS keeps existing content but starts at offset 0, so without this seek old lines
  // would be overwritten.
  if (SetFilePointerEx(m_hFile, zero, nullptr, FILE_END)) {
    DWORD written = 0;
    WriteFile(m_hFile, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  if (lineMode == kLinePerOpen) Close();
}
