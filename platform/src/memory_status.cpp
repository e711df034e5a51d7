// The memory status: physical memory and swap of the host, the address space of the process.
#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/errors.h"
#include "platform/memory.h"

namespace {

// User address space of a 64-bit process (47 bits).
constexpr uint64_t kTotalVirtual = (uint64_t{1} << 47) - (uint64_t{1} << 16);

// An empty totalPhys means that the host's own figures are reported; the lock lets a test change
// it while other threads query.
struct TestMemory {
  std::mutex lock;
  std::optional<uint64_t> totalPhys;
};

TestMemory& Test() {
  static TestMemory* test = new TestMemory;
  return *test;
}

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
uint64_t AvailableFromMeminfo() {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return 0;
  char line[256];
  uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long value = 0;
    // Lines with another label convert nothing and are skipped. The value is in kilobytes, hence
    // the factor of 1024 on return.
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kb = value;
      break;
    }
  }
  std::fclose(f);
  return kb * 1024;
}

// Builds the full status for both public calls. If sysinfo fails and no test total is set, the
// physical and page file figures and the load stay 0.
MEMORYSTATUSEX Query() {
  MEMORYSTATUSEX s{};
  s.dwLength = sizeof s;
  struct sysinfo info{};
  if (sysinfo(&info) == 0) {
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    s.ullTotalPhys = info.totalram * unit;
    s.ullAvailPhys = AvailableFromMeminfo();
    // Free plus buffer memory stands in when MemAvailable could not be read or exceeds the total,
    // which would make the load calculation below wrap.
    if (s.ullAvailPhys == 0 || s.ullAvailPhys > s.ullTotalPhys) {
      s.ullAvailPhys = (info.freeram + info.bufferram) * unit;
    }
    s.ullTotalPageFile = s.ullTotalPhys + info.totalswap * unit;
    s.ullAvailPageFile = s.ullAvailPhys + info.freeswap * unit;
  }
  {
    auto& test = Test();
    std::lock_guard<std::mutex> g(test.lock);
    if (test.totalPhys) {
      s.ullTotalPhys = *test.totalPhys;
      // Half is reported as available, so a test total of 8 GB gives 4 GB and a load of 50.
      s.ullAvailPhys = *test.totalPhys / 2;
      s.ullTotalPageFile = s.ullTotalPhys;
      s.ullAvailPageFile = s.ullAvailPhys;
    }
  }
  s.ullTotalVirtual = kTotalVirtual;
  s.ullAvailVirtual = kTotalVirtual;
  // Guards the division. The quotient rounds down, so the load rounds up: 5 of 16 units available
  // gives 100 - 31 = 69.
  if (s.ullTotalPhys > 0) {
    s.dwMemoryLoad = static_cast<DWORD>(100 - s.ullAvailPhys * 100 / s.ullTotalPhys);
  }
  return s;
}

}  // namespace

void km::platform::SetTestPhysicalMemory(std::optional<uint64_t> totalBytes) {
  auto& test = Test();
  std::lock_guard<std::mutex> g(test.lock);
  test.totalPhys = totalBytes;
}

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  const MEMORYSTATUSEX s = Query();
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
  lpBuffer->dwMemoryLoad = s.dwMemoryLoad;
  lpBuffer->dwTotalPhys = s.ullTotalPhys;
  lpBuffer->dwAvailPhys = s.ullAvailPhys;
  lpBuffer->dwTotalPageFile = s.ullTotalPageFile;
  lpBuffer->dwAvailPageFile = s.ullAvailPageFile;
  lpBuffer->dwTotalVirtual = s.ullTotalVirtual;
  lpBuffer->dwAvailVirtual = s.ullAvailVirtual;
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
  // The caller must set dwLength before the call; GlobalMemoryStatus instead fills it in without
  // reading it.
  if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpBuffer = Query();
  return TRUE;
}
