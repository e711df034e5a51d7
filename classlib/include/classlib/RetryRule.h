// The memory retry rule: when memory is short, an allocation waits and tries again a number of
// times that depends on the machine's physical memory (fewer on a larger machine).
#pragma once

#include <cstdint>

#include "platform/threads.h"
#include "platform/types.h"

struct RetryPolicy {
  int attempts;  // 3 to 12
  DWORD waitMs;  // 5,000
};

// 12 below 128 MB, else 12 - (MB - 128) * 6 / 1920, kept within 3..12.
int RetryCountForMemory(uint64_t megabytes);
// The policy for this machine's total physical memory.
RetryPolicy GetRetryPolicy();

// Writes a line to the debugger output (the process's standard error here).
void DebugOutput(const char* text);

// Calls attempt() until it gives a non-null result, at most policy.attempts times; after each
// failure waits policy.waitMs and writes retryLine to the debugger output. Null when every
// attempt failed.
template <class Attempt>
auto RetryAllocation(const RetryPolicy& policy, Attempt&& attempt, const char* retryLine)
    -> decltype(attempt()) {
  for (int n = policy.attempts; n > 0; --n) {
    if (auto result = attempt()) return result;
    Sleep(policy.waitMs);
    DebugOutput(retryLine);
  }
  return nullptr;
}
