// The kit's diagnostic trace: one line per event, each under a category, written to the trace
// file or, without one, to the debugger output.
//
// The settings come from the section "Scanner" of the kit settings file, read once when the
// trace writes its first line: "SDKDebug" (category mask; -1 everything, -2 everything and a
// flush after each line, 0 nothing), "SDKDebugFile" (empty: debugger output), "SDKDebugAppend"
// and "SDKDebugMaxLogging" (hex dumps never shortened).
//
// A line reads "%4d.%03d t%-5x %-9s " (seconds and milliseconds since the trace began, thread id,
// category name), the message without its trailing line ends, and "\r\n".
//
// The trace is one object per process with a lock around each line; every thread may trace.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/types.h"

// Categories.
inline constexpr int32_t SDK_TRACE_UNKNOWN = 1;
inline constexpr int32_t SDK_TRACE_SCSI_CMD = 2;
inline constexpr int32_t SDK_TRACE_SCSI_DATA = 4;
inline constexpr int32_t SDK_TRACE_OPAL_MSG = 8;
inline constexpr int32_t SDK_TRACE_SCAN_APP = 16;
inline constexpr int32_t SDK_TRACE_SCAN_THRD = 32;
inline constexpr int32_t SDK_TRACE_FILT_THRD = 64;
inline constexpr int32_t SDK_TRACE_TWAIN_API = 128;
inline constexpr int32_t SDK_TRACE_TWAIN = 256;
inline constexpr int32_t SDK_TRACE_NETWORK = 512;
inline constexpr int32_t SDK_TRACE_POST_THRD = 1024;
inline constexpr int32_t SDK_TRACE_XML_STRM = 2048;
inline constexpr int32_t SDK_TRACE_PROFILE = 4096;
// Every category (start and end lines); a line under 0 is written only under the mask -2.
inline constexpr int32_t SDK_TRACE_ALL = -1;
inline constexpr int32_t SDK_TRACE_MASK_FLUSH = -2;

// The name a category is written under.
const char* SDKTraceCategoryName(int32_t lCategory);

struct SDKTraceSettings {
  int32_t lMask = 0;
  std::string strFile;  // empty: debugger output
  bool bAppend = false;
  bool bMaxLogging = false;
};
// The settings as the kit settings file holds them.
SDKTraceSettings SDKReadTraceSettings();

class SDKTraceC {
 public:
  using SettingsReader = std::function<SDKTraceSettings()>;
  using DebugOutput = std::function<void(const char* pszText)>;

  // The settings are read by `reader` when the first line is written.
  explicit SDKTraceC(SettingsReader reader = SDKReadTraceSettings);
  ~SDKTraceC();
  SDKTraceC(const SDKTraceC&) = delete;
  SDKTraceC& operator=(const SDKTraceC&) = delete;

  void Print(int32_t lCategory, const char* pszFormat, ...) __attribute__((format(printf, 3, 4)));
  void PrintV(int32_t lCategory, const char* pszFormat, va_list args);
  // A hex dump: a description line, dashes, rows of 16 bytes, dashes.
  void PrintHex(int32_t lCategory, const char* pszDescription, const void* pData, int32_t iLength);
  // Writes "Driver unloaded on ..." and closes the trace file; later lines are dropped.
  void End();
  // After an end: the next line starts the trace again, as a library loaded again starts it
  // (settings read anew, the file opened anew). Nothing while the trace has not ended.
  void Restart();
  // True when a line of the category would be written (starts the trace).
  bool IsOn(int32_t lCategory);

  // Where lines go without a trace file (default: the process's standard error).
  void SetDebugOutput(DebugOutput output);

 private:
  void Start();
  void WriteLine(int32_t lCategory, const char* pszMessage);
  void Emit(const char* pszText, size_t length);

  SettingsReader m_Reader;
  std::mutex m_StartLock;  // around a start and an end; never held while a line is written
  // Set once the start has run (cleared by a restart after the end): every trace call asks it
  // first, without a lock.
  std::atomic<bool> m_bStarted{false};
  // Set by each start (a restart after the end sets them again while other threads may trace):
  // read without a lock.
  std::atomic<int32_t> m_lMask{0};
  DWORD m_dwOrigin = 0;        // tick count at the start
  HANDLE m_hFile = nullptr;    // null: debugger output
  std::atomic<bool> m_bMaxLogging{false};
  bool m_bEnded = false;
  std::mutex m_Lock;           // around every line; always the innermost lock
  DebugOutput m_DebugOutput;
};

// The process's trace.
SDKTraceC& SDKTrace();
void SDKPrint(int32_t lCategory, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
void SDKPrintGeneral(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void SDKPrintHex(int32_t lCategory, const char* pszDescription, const void* pData, int32_t iLength);
// Ends the process's trace with its "Driver unloaded on" line; called when the library is
// unloaded (by the host, or as the process ends). A trace that was never used starts first.
void SDKTraceEnd();
// Lets an ended trace start again; called when the library is loaded (a library unloaded and
// loaded again whose code stayed in the process keeps its ended trace otherwise).
void SDKTraceRestart();
