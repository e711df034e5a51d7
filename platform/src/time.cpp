// Tick counts, performance counter, system and local time, file time conversions.
#include "platform/timeapi.h"

#include <time.h>

#include <mutex>

#include "platform/errors.h"

namespace km::platform {
namespace {

// Answers the tick, counter and calendar calls from the operating system's clocks, or from one
// test clock while it is set. Readings ask CurrentTestClock first, so a test clock replaces
// monotonic time, wall time and the zone offset together. Times travel as a 64-bit count of 100 ns
// units from 1 January 1601; ToSystemTime and FromSystemTime turn that count into calendar fields
// and back, and the public conversions add pointer checks and the last error. The test clock is
// the one state threads share, and it is read and written under its lock.
struct ClockState {
  std::mutex lock;
  std::optional<TestClock> test;
};

// Allocated once and never deleted, so the clock can still be read while static objects are
// destroyed at exit.
ClockState& Clocks() {
  static ClockState* state = new ClockState;
  return *state;
}

// Hands out a copy, so the caller uses it without the lock and its fields belong to one moment
// even if another thread advances the clock.
std::optional<TestClock> CurrentTestClock() {
  auto& c = Clocks();
  std::lock_guard<std::mutex> g(c.lock);
  return c.test;
}

uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Seconds scale by 10,000,000 and nanoseconds divide by 100: 1 s and 250 ns give
// kFileTimeUnixEpoch + 10,000,002.
uint64_t NowFileTime() {
  if (auto test = CurrentTestClock()) return test->fileTime;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kFileTimeUnixEpoch + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// The local zone's offset from UTC now, in 100 ns units.
int64_t LocalOffset() {
  // Widened first because the product passes the range of int from 4 minutes on; 60 minutes give
  // 36,000,000,000.
  if (auto test = CurrentTestClock()) return int64_t{test->utcOffsetMinutes} * 60 * 10000000;
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return int64_t{local.tm_gmtoff} * 10000000;
}

constexpr uint64_t kTicksPerDay = 864000000000ull;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}
// Days from 1 January 1601 to 1 January of `year`.
constexpr int64_t DaysBeforeYear(int year) {
  // 1601 starts a 400-year cycle, so plain divisions count the leap days: for 1605, y is 4 and the
  // result 1460 + 1, the extra day being 29 February 1604.
  int64_t y = year - 1601;
  return y * 365 + y / 4 - y / 100 + y / 400;
}
// 1 January 30828 00:00, the first time a SYSTEMTIME cannot hold.
constexpr uint64_t kMaxFileTime = static_cast<uint64_t>(DaysBeforeYear(30828)) * kTicksPerDay;

// On false, `st` is left untouched.
bool ToSystemTime(uint64_t value, SYSTEMTIME* st) {
  if (value >= kMaxFileTime) return false;
  int64_t days = static_cast<int64_t>(value / kTicksPerDay);
  uint64_t rest = value % kTicksPerDay;
  // No year is longer than 366 days, so this guess is never too late and the loop only moves
  // forward: day 365 guesses 1601 and steps to 1602.
  int year = 1601 + static_cast<int>(days / 366);
  while (DaysBeforeYear(year + 1) <= days) ++year;
  int64_t dayOfYear = days - DaysBeforeYear(year);
  int month = 1;
  while (dayOfYear >= DaysInMonth(year, month)) dayOfYear -= DaysInMonth(year, month++);
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(dayOfYear + 1);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
  // `rest` is less than a day, so the hour needs no modulus. Anything below a millisecond is
  // dropped.
  st->wHour = static_cast<WORD>(rest / 36000000000ull);
  st->wMinute = static_cast<WORD>(rest / 600000000ull % 60);
  st->wSecond = static_cast<WORD>(rest / 10000000ull % 60);
  st->wMilliseconds = static_cast<WORD>(rest / 10000ull % 1000);
  return true;
}

// Ignores wDayOfWeek and writes `*value` only on success.
bool FromSystemTime(const SYSTEMTIME& st, uint64_t* value) {
  // The month is tested before the day because DaysInMonth uses it as a table index.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999) {
    return false;
  }
  // 1 March 1604 gives 1095 + 0, then 31 and 29 for the months before it: day 1155.
  int64_t days = DaysBeforeYear(st.wYear) + st.wDay - 1;
  for (int m = 1; m < st.wMonth; ++m) days += DaysInMonth(st.wYear, m);
  *value = static_cast<uint64_t>(days) * kTicksPerDay + st.wHour * 36000000000ull +
           st.wMinute * 600000000ull + st.wSecond * 10000000ull + st.wMilliseconds * 10000ull;
  return true;
}

}  // namespace

// Time then stands still until AdvanceTestClock moves it.
void SetTestClock(const TestClock& clock) {
  auto& c = Clocks();
  std::lock_guard<std::mutex> g(c.lock);
  c.test = clock;
}

// Moves wall time and ticks under one lock, so no reading sees one without the other; without a
// test clock it does nothing.
void AdvanceTestClock(uint64_t milliseconds) {
  auto& c = Clocks();
  std::lock_guard<std::mutex> g(c.lock);
  if (!c.test) return;
  c.test->fileTime += milliseconds * 10000;
  c.test->tickMs += milliseconds;
}

bool IsTestClockSet() { return CurrentTestClock().has_value(); }

void ClearTestClock() {
  auto& c = Clocks();
  std::lock_guard<std::mutex> g(c.lock);
  c.test.reset();
}

}  // namespace km::platform

using namespace km::platform;

ULONGLONG GetTickCount64() {
  if (auto test = CurrentTestClock()) return test->tickMs;
  return MonotonicNs() / 1000000;
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto test = CurrentTestClock();
  // Counts nanoseconds, the unit QueryPerformanceFrequency reports; a test tick of 5 ms becomes
  // 5,000,000.
  lpPerformanceCount->QuadPart = static_cast<LONGLONG>(test ? test->tickMs * 1000000 : MonotonicNs());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  lpFrequency->QuadPart = 1000000000;
  return TRUE;
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) { ToSystemTime(NowFileTime(), lpSystemTime); }

// The sum is signed because zones west of UTC have a negative offset.
void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  ToSystemTime(static_cast<uint64_t>(static_cast<int64_t>(NowFileTime()) + LocalOffset()), lpSystemTime);
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  *lpSystemTimeAsFileTime = MakeFileTime(NowFileTime());
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  if (!lpFileTime || !lpSystemTime || !ToSystemTime(FileTimeValue(*lpFileTime), lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  uint64_t value = 0;
  if (!lpSystemTime || !lpFileTime || !FromSystemTime(*lpSystemTime, &value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = MakeFileTime(value);
  return TRUE;
}

namespace {
BOOL ShiftFileTime(const FILETIME* from, LPFILETIME to, int64_t offset) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t value = static_cast<int64_t>(FileTimeValue(*from));
  // Checked before adding, since signed overflow is undefined: with an offset of -36,000,000,000,
  // a value of 35,999,999,999 is refused rather than going below zero.
  if (value < 0 || (offset < 0 && value < -offset) || (offset > 0 && value > INT64_MAX - offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *to = MakeFileTime(static_cast<uint64_t>(value + offset));
  return TRUE;
}
}  // namespace

// Uses the zone's offset now, not the one in force at the given time.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  return ShiftFileTime(lpFileTime, lpLocalFileTime, LocalOffset());
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  return ShiftFileTime(lpLocalFileTime, lpFileTime, -LocalOffset());
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  const uint64_t a = FileTimeValue(*lpFileTime1);
  const uint64_t b = FileTimeValue(*lpFileTime2);
  return a < b ? -1 : (a > b ? 1 : 0);
}
