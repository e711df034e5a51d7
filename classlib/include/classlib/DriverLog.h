// The driver log and the hardware-error log.
//
// The driver log, "Pelmo_Driver.LOG", is a plain-text trace of the driver's work in the driver's
// private temporary folder (PrivateTemp.h). Each line carries a time stamp and the writing
// thread's label and id:
//   "2024/02/29 13:45:30.250  [SCAN    :00000104]  text"  (wall clock)
//   "       1.250  [SCAN    :00000104]  text"              (elapsed time, "LogTimeMode" on)
// It is rotated by size into Pelmo_Driver0.LOG ... Pelmo_Driver10.LOG (LogFile.h).
//
// The hardware-error log, "<module>.LOG" under the local application-data folder's
// "Tarvex Imaging\Driver", gets one line per scanner hardware fault and is never rotated.
//
// Both logs are module-wide services: any thread may log, lines never interleave, and logging
// never throws nor reports to the host.
#pragma once

#include "platform/types.h"

// ---- Switches, set when a driver instance opens from the model's options. ----

// "WriteLog": 0 off, 1 open-append-close per line, 2 keep the file open.
void SetWriteLogMode(WORD mode);
WORD GetWriteLogMode();
// "LogTimeMode": 0 wall-clock stamps, non-zero elapsed-time stamps.
void SetLogTimeMode(WORD mode);
WORD GetLogTimeMode();
// "WriteImage": the raw scan-data dump is on.
void SetWriteImage(WORD on);
WORD GetWriteImage();

// ---- The driver log. ----

// Writes one line when the log is on. Returns 0, or the system error when the temporary folder
// is unavailable.
int WriteLog(const char* text);
// Formats into 1,024 characters (longer output is cut to 1,023) and calls WriteLog.
int LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A debug report of a condition the code expects and goes on without: "name(line) : assertion
// failed: condition", the name and line those of the report's place.
inline int LogAssertion(const char* pszSource, int iLine, const char* pszCondition) {
  return LogPrintf("%s(%d) : assertion failed: %s", pszSource, iLine, pszCondition);
}
// An address as the log shows it ("0x%08x"): its low 32 bits.
inline unsigned LoggedAddress(const void* pObject) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pObject));
}
// Lines of what a driver reads before its log switches are read (the host profile, the language,
// the switches themselves) belong to that driver's log. While a HeldLogLinesScope lives on a
// thread (a driver's opening), WriteLogOrHold writes a line when the log is on and else keeps it
// for the scope (the last 64 lines, the older ones counted); WriteHeldLogLines, once the driver
// has read its switches, writes the scope's lines when its log is on (a line first counting those
// not kept) and forgets them either way; the scope's end forgets what is left. Outside a scope a
// line goes to the log when it is on and nowhere else, as every log line does; so no line held
// for one driver is written as another's, nor at a later moment than its driver's opening.
int WriteLogOrHold(const char* text);
void WriteHeldLogLines();
class HeldLogLinesScope {
 public:
  HeldLogLinesScope();
  ~HeldLogLinesScope();
  HeldLogLinesScope(const HeldLogLinesScope&) = delete;
  HeldLogLinesScope& operator=(const HeldLogLinesScope&) = delete;
};
// Closes a kept-open driver log (unload; tests).
void CloseDriverLog();
// With elapsed-time stamps on, the elapsed time starts again from now (each page start).
void ResetLogTime();

// The calling thread's label in the driver log: eight characters, blank-padded ("APPLI   ",
// "SCAN    ", "FILTER  ", "STITHRD "). A thread without one is "unknown ".
void SetThreadLogName(const char* label);
void ClearThreadLogName();

// ---- The hardware-error log. ----

// Formats into 1,024 characters and writes one line to "<stem>.LOG" under the local
// application-data folder's "Tarvex Imaging\Driver" (created when missing), or in the private
// temporary folder when that folder is unavailable. Returns 0, or the system error when neither
// folder is available.
int WriteErrorLog(const char* stem, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Raw scan-data dump. ----

// Appends data to the current dump file ("Img....TMP" in the private temporary folder, with
// ".jpg" appended for JPEG data), starting a new one after a call with close set.
void WriteBinaryImage(const void* data, DWORD count, bool close, bool jpeg);
// WriteBinaryImage when "WriteImage" is on.
void WriteBinaryImageIfEnabled(const void* data, DWORD count, bool close, bool jpeg);
// Forgets the current dump file's name (a dump left open by an earlier page or driver): the next
// data goes to a new file.
void ClearBinaryImageName();
