// The trace: settings, line format, output and hex dumps.
#include "kit/base/SDKTrace.h"

#include <cstdio>
#include <cstring>

#include "kit/base/SDKBoundedNumbers.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/modules.h"
#include "platform/threads.h"
#include "platform/timeapi.h"

namespace {

// Writes trace lines by category to a file or, when none is open, to a replaceable debug output.
// The trace starts itself on first use: it reads its settings, opens the file and writes a start
// line, after which the mask decides which categories pass. The global functions share one
// process-wide trace, whose PrintV and PrintHex format the text and hand it to WriteLine for
// prefix and output. m_StartLock serialises start, end and restart, while m_Lock guards the file,
// the output and the time origin. Where both are held, m_StartLock is taken first.
constexpr size_t kLineSize = 1024;
constexpr char kDashes[] = "----------------------------------------------------------";  // 58
static_assert(sizeof(kDashes) == 59);

// The local time in the 24-character calendar form "Wed Jan  2 02:03:55 1980".
std::string CalendarTime() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char text[64];
  // The width of 3 includes the separating space, so day 2 prints as "Jan  2". Months count from
  // 1: (1 + 11) % 12 gives index 0 for January and (12 + 11) % 12 gives 11 for December.
  snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[t.wDayOfWeek % 7],
           kMonths[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
  return text;
}

void StandardError(const char* pszText) { fputs(pszText, stderr); }

}  // namespace

const char* SDKTraceCategoryName(int32_t lCategory) {
  switch (lCategory) {
    case SDK_TRACE_SCSI_CMD: return "SCSI_CMD";
    case SDK_TRACE_SCSI_DATA: return "SCSI_DATA";
    case SDK_TRACE_OPAL_MSG: return "OPAL_MSG";
    case SDK_TRACE_SCAN_APP: return "SCAN_APP";
    case SDK_TRACE_SCAN_THRD: return "SCAN_THRD";
    case SDK_TRACE_FILT_THRD: return "FILT_THRD";
    case SDK_TRACE_TWAIN_API: return "TWAIN_API";
    case SDK_TRACE_TWAIN: return "TWAIN";
    case SDK_TRACE_NETWORK: return "NETWORK";
    case SDK_TRACE_POST_THRD: return "POST_THRD";
    case SDK_TRACE_XML_STRM: return "XML_STRM";
    case SDK_TRACE_PROFILE: return "PROFILE";
    default: return "UNKNOWN";
  }
}

SDKTraceSettings SDKReadTraceSettings() {
  SDKTraceSettings s;
  s.lMask = SDKIniGetNumber("Scanner", "SDKDebug");
  s.bAppend = SDKIniGetNumber("Scanner", "SDKDebugAppend") != 0;
  char file[MAX_PATH + 1] = "";
  SDKIniGetString("Scanner", "SDKDebugFile", "", file, sizeof(file));
  s.strFile = file;
  s.bMaxLogging = SDKIniGetNumber("Scanner", "SDKDebugMaxLogging") != 0;
  return s;
}

SDKTraceC::SDKTraceC(SettingsReader reader) : m_Reader(std::move(reader)), m_DebugOutput(StandardError) {}

SDKTraceC::~SDKTraceC() {
  if (m_hFile) CloseHandle(m_hFile);
}

void SDKTraceC::SetDebugOutput(DebugOutput output) {
  std::lock_guard<std::mutex> g(m_Lock);
  // An empty function restores standard error, so an output is always set.
  m_DebugOutput = output ? std::move(output) : DebugOutput(StandardError);
}

void SDKTraceC::Start() {
  // Once started, this check costs no lock; its acquire pairs with the release store at the end,
  // so the settings are visible. The second check, under the lock, is for a thread that waited
  // while another did the start.
  if (m_bStarted.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> start(m_StartLock);
  if (m_bStarted.load(std::memory_order_acquire)) return;
  {
    // The reader runs with m_StartLock held, so it must not trace through this object: that would
    // enter Start again and lock the same mutex twice.
    SDKTraceSettings s = m_Reader ? m_Reader() : SDKTraceSettings{};
    HANDLE file = nullptr;
    if (!s.strFile.empty()) {
      file = CreateFile(s.strFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        s.bAppend ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      // A file that cannot be opened leaves the handle null, and Emit then uses the debug output.
      if (file == INVALID_HANDLE_VALUE) {
        file = nullptr;
      } else if (s.bAppend) {
        // OPEN_ALWAYS keeps the old content but leaves the position at the start, so without this
        // move new lines would overwrite it.
        SetFilePointer(file, 0, nullptr, FILE_END);
      }
    }
    {
      std::lock_guard<std::mutex> g(m_Lock);
      m_bEnded = false;
      m_lMask.store(s.lMask, std::memory_order_relaxed);
      m_dwOrigin = GetTickCount();
      m_hFile = file;
      m_bMaxLogging.store(s.bMaxLogging, std::memory_order_relaxed);
    }
    char path[MAX_PATH] = "";
    GetModuleFileName(SDKGetModuleInstance(), path, sizeof(path));
    std::string line = std::string("Driver ") + path + " loaded on " + CalendarTime();
    // Goes to WriteLine directly, since Print would call Start again under the held lock.
    WriteLine(SDK_TRACE_ALL, line.c_str());
    // Set last, so other threads wait in Start and cannot write a line ahead of the start line.
    m_bStarted.store(true, std::memory_order_release);
  }
}

bool SDKTraceC::IsOn(int32_t lCategory) {
  Start();
  const int32_t mask = m_lMask.load(std::memory_order_relaxed);
  // The flush mask is compared as a whole value: it lets every category through and makes
  // WriteLine flush the file after each line.
  return (lCategory & mask) != 0 || mask == SDK_TRACE_MASK_FLUSH;
}

// The caller holds m_Lock. The debug output receives no length, so the text must also be
// null-terminated.
void SDKTraceC::Emit(const char* pszText, size_t length) {
  if (m_hFile) {
    DWORD written = 0;
    WriteFile(m_hFile, pszText, static_cast<DWORD>(length), &written, nullptr);
  } else if (m_DebugOutput) {
    m_DebugOutput(pszText);
  }
}

void SDKTraceC::WriteLine(int32_t lCategory, const char* pszMessage) {
  const int32_t mask = m_lMask.load(std::memory_order_relaxed);
  // Checked again because the start and end lines arrive here without passing IsOn.
  if ((lCategory & mask) == 0 && mask != SDK_TRACE_MASK_FLUSH) return;
  std::lock_guard<std::mutex> g(m_Lock);
  if (m_bEnded) return;
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 it gives
  // 0x200, printed as 0.512 seconds.
  DWORD elapsed = GetTickCount() - m_dwOrigin;
  char prefix[64];
  // The longest prefix is 32 characters, so it is not cut and n is its true length.
  int n = snprintf(prefix, sizeof(prefix), "%4d.%03d t%-5x %-9s ", static_cast<int>(elapsed / 1000),
                   static_cast<int>(elapsed % 1000), static_cast<unsigned>(GetCurrentThreadId()),
                   SDKTraceCategoryName(lCategory));
  Emit(prefix, static_cast<size_t>(n));
  // Exactly large enough: at most 1023 characters of message plus the three bytes of line end and
  // terminator.
  char line[kLineSize + 2];
  size_t length = strnlen(pszMessage, kLineSize - 1);
  memcpy(line, pszMessage, length);
  while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) --length;
  // Trailing line ends of the message are dropped first, so "abc" and "abc\n" give the same single
  // line.
  memcpy(line + length, "\r\n", 3);
  Emit(line, length + 2);
  if (m_hFile && mask == SDK_TRACE_MASK_FLUSH) FlushFileBuffers(m_hFile);
}

void SDKTraceC::PrintV(int32_t lCategory, const char* pszFormat, va_list args) {
  // Starts the trace if needed and spares the formatting when the category is off.
  if (!IsOn(lCategory)) return;
  char message[kLineSize];
  vsnprintf(message, sizeof(message), pszFormat ? pszFormat : "", args);
  WriteLine(lCategory, message);
}

void SDKTraceC::Print(int32_t lCategory, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  PrintV(lCategory, pszFormat, args);
  va_end(args);
}

void SDKTraceC::PrintHex(int32_t lCategory, const char* pszDescription, const void* pData, int32_t iLength) {
  if (!IsOn(lCategory)) return;
  Print(lCategory, "Description: %s, Len %d\n", pszDescription ? pszDescription : "", iLength);
  WriteLine(lCategory, kDashes);
  const auto* bytes = static_cast<const uint8_t*>(pData);
  int32_t length = pData && iLength > 0 ? iLength : 0;
  // Unless full logging is set, more than 512 bytes are cut to the first 64: 600 bytes print four
  // rows and the "etc" line, while 512 print in full.
  bool shortened = !m_bMaxLogging.load(std::memory_order_relaxed) && length > 512;
  int32_t shown = shortened ? 64 : length;
  int32_t position = 0;
  // Runs at least once, so empty or null data still shows one row at position 0.
  do {
    std::string row;
    char cell[16];
    snprintf(cell, sizeof(cell), "%3d - ", position);
    row += cell;
    for (int32_t i = 0; i < 16; ++i) {
      if (position + i < shown) {
        snprintf(cell, sizeof(cell), "%02x ", bytes[position + i]);
        row += cell;
      } else {
        // Blank cells keep the character column aligned: for 20 bytes, the second row has 4 values
        // and 12 blanks.
        row += "   ";
      }
    }
    for (int32_t i = 0; i < 16 && position + i < shown; ++i) {
      uint8_t c = bytes[position + i];
      row += c >= 0x20 && c <= 0x7F ? static_cast<char>(c) : '.';
    }
    WriteLine(lCategory, row.c_str());
    position += 16;
  } while (position < shown);
  if (shortened) WriteLine(lCategory, "      ...etc...\n");
  WriteLine(lCategory, kDashes);
}

void SDKTraceC::End() {
  // Must come before m_StartLock is taken, because Start locks it as well. It also gives the end
  // line a start line to follow.
  Start();
  std::lock_guard<std::mutex> start(m_StartLock);
  std::string line = "Driver unloaded on " + CalendarTime();
  // WriteLine takes m_Lock itself, so the lock is acquired here only afterwards, to close the
  // file. On a second End the line is dropped because m_bEnded is set.
  WriteLine(SDK_TRACE_ALL, line.c_str());
  std::lock_guard<std::mutex> g(m_Lock);
  if (m_hFile) CloseHandle(m_hFile);
  m_hFile = nullptr;
  m_bEnded = true;
}

void SDKTraceC::Restart() {
  std::lock_guard<std::mutex> start(m_StartLock);
  {
    std::lock_guard<std::mutex> g(m_Lock);
    // A trace that has not ended keeps running untouched.
    if (!m_bEnded) return;
  }
  // Only the mark is cleared. The next use goes through Start, which reads the settings anew,
  // reopens the file and lifts m_bEnded.
  m_bStarted.store(false, std::memory_order_release);
}

namespace {

// The process's trace once something traced or ended it (null before): a restart touches only a
// trace that was made.
std::atomic<SDKTraceC*>& MadeTrace() {
  static std::atomic<SDKTraceC*> made{nullptr};
  return made;
}

}  // namespace

SDKTraceC& SDKTrace() {
  // The static is initialised once even if several threads arrive together. Publishing the pointer
  // lets the end and restart functions find the trace without creating it.
  static SDKTraceC* trace = [] {
    auto* made = new SDKTraceC;  // lives until the process ends
    MadeTrace().store(made, std::memory_order_release);
    return made;
  }();
  return *trace;
}

void SDKPrint(int32_t lCategory, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  SDKTrace().PrintV(lCategory, pszFormat, args);
  va_end(args);
}

void SDKPrintGeneral(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  SDKTrace().PrintV(SDK_TRACE_UNKNOWN, pszFormat, args);
  va_end(args);
}

void SDKPrintHex(int32_t lCategory, const char* pszDescription, const void* pData, int32_t iLength) {
  SDKTrace().PrintHex(lCategory, pszDescription, pData, iLength);
}

// The library's end. A trace that was never used starts here, so that its end line has its start
// line before it (with the mask 0 neither is written): as a trace of its own, which the library
// does not keep, for nothing made now may outlive the library's unloading.
void SDKTraceEnd() {
  if (SDKTraceC* trace = MadeTrace().load(std::memory_order_acquire)) {
    trace->End();
    return;
  }
  SDKTraceC().End();
}
void SDKTraceRestart() {
  if (SDKTraceC* trace = MadeTrace().load(std::memory_order_acquire)) trace->Restart();
}
