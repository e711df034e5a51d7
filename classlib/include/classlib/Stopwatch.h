// CStopwatch: times a step with the high-resolution performance counter.
#pragma once

#include <cstdint>

class CStopwatch {
 public:
  void Start();
  void Stop();
  // (stop - start) in microseconds; with bStop the watch is stopped first.
  int64_t ElapsedMicroseconds(bool bStop);

 private:
  int64_t m_llStart = 0;
  int64_t m_llStop = 0;
};
