// CLogFile: the line writer behind the driver log and the hardware-error log. It serialises its
// writers with its own critical section, puts a stamp before each line and rotates old files by
// renaming: <stem>.LOG becomes <stem>0.LOG, 0 becomes 1, ..., 9 becomes 10, and 10 is deleted.
#pragma once

#include <functional>
#include <string>

#include "classlib/CritSec.h"
#include "platform/types.h"

class CLogFile {
 public:
  enum LineMode : int {
    kOff = 0,
    kLinePerOpen = 1,  // open, append and close for every line
    kKeepOpen = 2,     // the file stays open from the first line on
  };
  static constexpr DWORD kDefaultRotateBytes = 0x80000;  // 512 KiB
  static constexpr int kDefaultCheckInterval = 100;      // lines between size checks
  static constexpr int kKeptFiles = 11;                  // <stem>0.LOG to <stem>10.LOG

  explicit CLogFile(DWORD rotateBytes = kDefaultRotateBytes,
                    int checkInterval = kDefaultCheckInterval);
  ~CLogFile();
  CLogFile(const CLogFile&) = delete;
  CLogFile& operator=(const CLogFile&) = delete;

  // Appends one line to "<folder><stem>.LOG": the stamp (asked for under the lock) and the text,
  // then CR LF; without text an empty line. With rotation checks on, a line-per-open log is
  // measured every checkInterval + 1 lines and rotated once it has reached rotateBytes; a
  // kept-open log is rotated when it is first opened. A file that cannot be opened loses the
  // line. Never throws.
  void WriteLine(const std::string& folder, const char* stem, const char* text, int lineMode,
                 const std::function<std::string()>& stamp, bool rotationCheck);
  // Closes a kept-open file.
  void Close();

  // Runs f under the log's lock (for state that the stamps read).
  template <class F>
  void Locked(F&& f) {
    CCritSecLock lock(m_csLock);
    f();
  }

 private:
  void Rotate(const std::string& base);

  const DWORD m_dwRotateBytes;
  const int m_nCheckInterval;
  HANDLE m_hFile;
  int m_nLines = 0;
  CCritSec m_csLock;
};
