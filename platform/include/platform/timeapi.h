// Time: tick counts, the performance counter, system (UTC) and local time, file times.
//
// A FILETIME counts 100-nanosecond intervals since 1 January 1601 UTC. Tests may fix the clock
// (SetTestClock): every function here then reads the test clock instead of the host's.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

// Milliseconds since the host started; the 32-bit count wraps after 49.7 days, so compare tick
// counts by unsigned difference: (DWORD)(now - start) >= limit.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Counts of a fixed frequency (nanoseconds here); both always succeed.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// FALSE with ERROR_INVALID_PARAMETER for a file time beyond year 30827 or an invalid date/time
// (SystemTimeToFileTime ignores wDayOfWeek; FileTimeToSystemTime fills it in).
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Converts with the local time zone's current offset from UTC (as the system does), not the
// offset in force at the converted time.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

namespace km::platform {

// A fixed clock for tests: the UTC time as a file time, the tick count in milliseconds and the
// local time zone's offset from UTC in minutes (east positive).
struct TestClock {
  uint64_t fileTime = 0;
  uint64_t tickMs = 0;
  int32_t utcOffsetMinutes = 0;
};
void SetTestClock(const TestClock& clock);
// Moves the test clock forward (both the time and the tick count).
void AdvanceTestClock(uint64_t milliseconds);
void ClearTestClock();
// Whether a test clock is set.
bool IsTestClockSet();

// File time <-> Unix time in 100 ns units since 1970; shared with the file functions.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;
inline uint64_t FileTimeValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME MakeFileTime(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

}  // namespace km::platform
