// The high-resolution stopwatch.
#include "classlib/Stopwatch.h"

#include "platform/timeapi.h"

namespace {

// Measures an interval as the difference of two raw performance-counter readings, converted to
// time only when the result is asked for.
int64_t StopwatchReading() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

void CStopwatch::Start() { m_llStart = StopwatchReading(); }

void CStopwatch::Stop() { m_llStop = StopwatchReading(); }

// With bStop false the last stored stop reading is used. Multiplying before dividing keeps
// sub-second precision: 25 ticks at 10000000 per second give 2.
int64_t CStopwatch::ElapsedMicroseconds(bool bStop) {
  if (bStop) Stop();
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart <= 0) return 0;
  return (m_llStop - m_llStart) * 1000000 / frequency.QuadPart;
}
