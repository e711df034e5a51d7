#include "classlib/DriverLog.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/LogFile.h"
#include "classlib/PrivateTemp.h"
#include "classlib/ShellFolders.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

constexpr const char* kDriverLogStem = "Pelmo_Driver";
constexpr size_t kLineChars = 1024;
constexpr size_t kHeldLines = 64;  // lines kept while the log is off

// The moment elapsed-time stamps count from, and the wall-clock time then.
struct LogTimeBase {
  SYSTEMTIME localTime{};
  LONGLONG counter = 0;
  LONGLONG frequency = 1;

  void Take() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    frequency = f.QuadPart > 0 ? f.QuadPart : 1;
    GetLocalTime(&localTime);
    QueryPerformanceCounter(&c);
    counter = c.QuadPart;
  }
  // Milliseconds since the base.
  LONGLONG ElapsedMs() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const LONGLONG ticks = now.QuadPart - counter;
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
  }
};

// Module-wide state, from first use to process exit. It is never destroyed, so that objects
// torn down late at exit can still log; a kept-open file is closed by the system then.
struct DriverLogState {
  std::atomic<WORD> writeLog{0};
  std::atomic<WORD> logTimeMode{0};
  std::atomic<WORD> writeImage{0};
  CLogFile driverLog;
  CLogFile errorLog;
  LogTimeBase timeBase;  // read and taken under the driver log's lock
  std::mutex dumpLock;
  std::string dumpName;  // the current raw-data dump file, empty when none

  DriverLogState() { timeBase.Take(); }
};

DriverLogState& State() {
  static DriverLogState* state = new DriverLogState;
  return *state;
}

// A thread tag: the thread's label, ':' and its id in eight hex digits.
constexpr size_t kTagChars = 63;
constexpr size_t kLabelChars = kTagChars - 9;  // what a tag shows of a label

// The calling thread's label, with the id of the thread it was given on: a thread that the
// platform reuses for a later routine has a new id, and starts unlabelled like a new thread.
// Held in place, so that a thread's end has nothing to free.
struct ThreadLabel {
  DWORD dwThreadId = 0;  // 0: none
  char szText[kLabelChars + 1] = "";
};
thread_local ThreadLabel t_threadLabel;

// The lines a driver's opening on this thread holds for its log, innermost opening last.
struct HeldLines {
  const void* scope = nullptr;
  std::deque<std::string> lines;
  size_t dropped = 0;  // older lines let go for the newer
};
thread_local std::vector<HeldLines> t_held;

// Made into the log's one thread-tag buffer: only a driver-log line's stamp makes a tag, and the
// line writer holds the driver log's lock while it makes the stamp.
const char* ThreadTag() {
  static char tag[kTagChars + 1];
  const DWORD id = GetCurrentThreadId();
  std::snprintf(tag, sizeof tag, "%s:%08x", t_threadLabel.dwThreadId == id ? t_threadLabel.szText : "unknown ",
                static_cast<unsigned>(id));
  return tag;
}

// Driver-log stamp: elapsed time or wall-clock time, then the thread tag.
std::string DriverStamp() {
  DriverLogState& s = State();
  const LONGLONG ms = s.timeBase.ElapsedMs();
  char stamp[MAX_PATH];
  if (s.logTimeMode.load()) {
    std::snprintf(stamp, sizeof stamp, "%8lld.%03d  [%s]  ", static_cast<long long>(ms / 1000),
                  static_cast<int>(ms % 1000), ThreadTag());
    return stamp;
  }
  // The base's local time advanced by the elapsed time.
  SYSTEMTIME t = s.timeBase.localTime;
  FILETIME ft;
  if (SystemTimeToFileTime(&t, &ft)) {
    const uint64_t v = km::platform::FileTimeValue(ft) + static_cast<uint64_t>(ms) * 10000;
    const FILETIME later = km::platform::MakeFileTime(v);
    FileTimeToSystemTime(&later, &t);
  }
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d.%03d  [%s]  ", t.wYear,
                t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
                ThreadTag());
  return stamp;
}

// Hardware-error-log stamp: the current local date in the user's short date form and the time in
// the system locale's own form (the user's overrides left out), each followed by two blanks.
std::string ErrorStamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char date[128] = "";
  char time[128] = "";
  GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof date);
  GetTimeFormat(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &t, nullptr, time, sizeof time);
  return std::string(date) + "  " + time + "  ";
}

std::string Format(const char* format, va_list args) {
  char text[kLineChars];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

// "<local application data>\Tarvex Imaging\Driver\", each level created when missing; false when
// the shell's folder library does not give the folder.
bool ErrorLogFolder(std::string& folder) {
  char path[MAX_PATH] = "";
  if (CallSHGetFolderPath(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path) < 0) return false;
  folder = path;
  for (const char* part : {"\\Tarvex Imaging", "\\Driver"}) {
    folder += part;
    if (!CreateDirectory(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  folder += '\\';
  return true;
}

}  // namespace

void SetWriteLogMode(WORD mode) { State().writeLog = mode; }
WORD GetWriteLogMode() { return State().writeLog; }
void SetLogTimeMode(WORD mode) { State().logTimeMode = mode; }
WORD GetLogTimeMode() { return State().logTimeMode; }
void SetWriteImage(WORD on) { State().writeImage = on; }
WORD GetWriteImage() { return State().writeImage; }

int WriteLog(const char* text) {
  DriverLogState& s = State();
  const WORD mode = s.writeLog;
  if (mode == 0) return 0;
  std::string folder;
  if (!GetPrivateTempFolder(folder)) return static_cast<int>(GetLastError());
  s.driverLog.WriteLine(folder, kDriverLogStem, text, mode, DriverStamp, true);
  return 0;
}

int LogPrintf(const char* format, ...) {
  if (State().writeLog == 0 || !format) return 0;
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  return WriteLog(text.c_str());
}

int WriteLogOrHold(const char* text) {
  if (!text) return 0;
  if (State().writeLog != 0) return WriteLog(text);
  if (t_held.empty()) return 0;  // no opening to hold it for: the log is off
  HeldLines& held = t_held.back();
  if (held.lines.size() == kHeldLines) {
    held.lines.pop_front();
    ++held.dropped;
  }
  held.lines.emplace_back(text);
  return 0;
}

void WriteHeldLogLines() {
  if (t_held.empty()) return;
  HeldLines held = std::move(t_held.back());
  t_held.back() = HeldLines{held.scope, {}, 0};
  if (State().writeLog == 0) return;
  if (held.dropped != 0) {
    WriteLog(("(" + std::to_string(held.dropped) + " earlier lines of the driver's opening were not kept)").c_str());
  }
  for (const std::string& line : held.lines) WriteLog(line.c_str());
}

HeldLogLinesScope::HeldLogLinesScope() { t_held.push_back(HeldLines{this, {}, 0}); }

// A scope ended on another thread than its own (a driver deleted elsewhere before it opened)
// leaves nothing of another's.
HeldLogLinesScope::~HeldLogLinesScope() {
  if (!t_held.empty() && t_held.back().scope == this) t_held.pop_back();
}

void CloseDriverLog() { State().driverLog.Close(); }

void ResetLogTime() {
  DriverLogState& s = State();
  if (s.logTimeMode) s.driverLog.Locked([&] { s.timeBase.Take(); });
}

void SetThreadLogName(const char* label) {
  if (!label) return;
  const size_t n = std::min(std::char_traits<char>::length(label), kLabelChars);
  std::char_traits<char>::copy(t_threadLabel.szText, label, n);
  t_threadLabel.szText[n] = '\0';
  t_threadLabel.dwThreadId = GetCurrentThreadId();
}

void ClearThreadLogName() { t_threadLabel.dwThreadId = 0; }

int WriteErrorLog(const char* stem, const char* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  std::string folder;
  if (!ErrorLogFolder(folder) && !GetPrivateTempFolder(folder))
    return static_cast<int>(GetLastError());
  State().errorLog.WriteLine(folder, stem, text.c_str(), CLogFile::kLinePerOpen, ErrorStamp, false);
  return 0;
}

void WriteBinaryImage(const void* data, DWORD count, bool close, bool jpeg) {
  DriverLogState& s = State();
  std::unique_lock<std::mutex> lock(s.dumpLock);
  if (s.dumpName.empty()) {
    std::string folder;
    char name[MAX_PATH];
    if (GetPrivateTempFolder(folder) && GetTempFileName(folder.c_str(), "Img", 0, name)) {
      DeleteFile(name);
      s.dumpName = name;
      if (jpeg) {
        s.dumpName += ".jpg";
      } else {
        LogPrintf("WriteBinaryImage save to %s", s.dumpName.c_str());
      }
    }
  }
  if (!s.dumpName.empty() && data && count) {
    HANDLE h = CreateFile(s.dumpName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER zero{};
      DWORD written = 0;
      if (SetFilePointerEx(h, zero, nullptr, FILE_END))
        WriteFile(h, data, count, &written, nullptr);
      CloseHandle(h);
    }
  }
  if (close) {
    if (!s.dumpName.empty()) LogPrintf("WriteBinaryImage close %s", s.dumpName.c_str());
    s.dumpName.clear();
  }
}

void ClearBinaryImageName() {
  DriverLogState& s = State();
  std::lock_guard<std::mutex> lock(s.dumpLock);
  s.dumpName.clear();
}

void WriteBinaryImageIfEnabled(const void* data, DWORD count, bool close, bool jpeg) {
  if (State().writeImage) WriteBinaryImage(data, count, close, jpeg);
}
