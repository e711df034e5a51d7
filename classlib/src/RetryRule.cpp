/*
 * Derives a retry count from the machine's physical memory: the more there is, the fewer the
 * retries.
 */
#include "classlib/RetryRule.h"

#include <cstdio>

#include "platform/memory.h"

int RetryCountForMemory(uint64_t megabytes) {
  if (megabytes < 128) return 12;
  // One retry less per 320 MB above 128: 1024 MB gives 12 - 2 = 10, and from 3008 MB on it stays
  // at 3.
  const uint64_t less = (megabytes - 128) * 6 / 1920;
  return less >= 9 ? 3 : static_cast<int>(12 - less);
}

RetryPolicy GetRetryPolicy() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  uint64_t totalBytes;
  if (GlobalMemoryStatusEx(&status)) {
    totalBytes = status.ullTotalPhys;
  } else {
    MEMORYSTATUS old{};
    old.dwLength = sizeof old;
    GlobalMemoryStatus(&old);
    totalBytes = old.dwTotalPhys;
  }
  return RetryPolicy{RetryCountForMemory(totalBytes / 1024 / 1024), 5000};
}

void DebugOutput(const char* text) {
  if (text) std::fputs(text, stderr);
}
