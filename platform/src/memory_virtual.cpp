// Virtual memory: reservations are anonymous mappings without access; committing pages gives them
// access, decommitting replaces them by fresh inaccessible pages.
#include <sys/mman.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "memory_limits.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kGranularity = 65536;

struct Region {
  size_t size;
  DWORD protect;  // the protection last given to pages of the region
};

struct VirtualTable {
  std::mutex lock;
  std::map<uintptr_t, Region> regions;  // by base address
};

VirtualTable& Table() {
  static VirtualTable* table = new VirtualTable;
  return *table;
}

uintptr_t RoundDown(uintptr_t v, uintptr_t to) { return v & ~(to - 1); }
uintptr_t RoundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) & ~(to - 1); }

// The host protection of a PAGE_* value; -1 for an unknown value.
int HostProtection(DWORD protect) {
  switch (protect & ~(PAGE_GUARD | PAGE_NOCACHE)) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;
  }
}

// The region holding [begin, end), or regions.end().
std::map<uintptr_t, Region>::iterator RegionOf(VirtualTable& t, uintptr_t begin, uintptr_t end) {
  auto it = t.regions.upper_bound(begin);
  if (it == t.regions.begin()) return t.regions.end();
  --it;
  if (end > it->first + it->second.size) return t.regions.end();
  return it;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Maps `size` bytes without access at `address` (0: anywhere, aligned to the granularity).
void* Reserve(uintptr_t address, size_t size) {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  if (address) {
    void* p = mmap(reinterpret_cast<void*>(address), size, PROT_NONE, flags | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (reinterpret_cast<uintptr_t>(p) != address) {  // kernels that ignore the flag
      munmap(p, size);
      return nullptr;
    }
    return p;
  }
  void* p = mmap(nullptr, size + kGranularity, PROT_NONE, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = RoundUp(raw, kGranularity);
  if (base > raw) munmap(p, base - raw);
  const uintptr_t tail = raw + size + kGranularity - (base + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(base + size), tail);
  return reinterpret_cast<void*>(base);
}

// Replaces pages by fresh inaccessible ones (their contents are gone, as after a decommit).
bool Decommit(uintptr_t begin, uintptr_t end) {
  return mmap(reinterpret_cast<void*>(begin), end - begin, PROT_NONE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) != MAP_FAILED;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  const DWORD kinds = flAllocationType & (MEM_COMMIT | MEM_RESERVE | MEM_RESET);
  const int protection = HostProtection(flProtect);
  if (dwSize == 0 || kinds == 0 || (flAllocationType & ~(kinds | MEM_TOP_DOWN)) ||
      ((kinds & MEM_RESET) && kinds != MEM_RESET) || protection < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwSize >= km::platform::internal::kMaxAllocation) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);

  if ((kinds & MEM_RESERVE) || !address) {
    const uintptr_t base = RoundDown(address, kGranularity);
    const size_t size = RoundUp(address + dwSize, kPage) - base;
    void* p = Reserve(base, size);
    if (!p) {
      SetLastError(address ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if ((kinds & MEM_COMMIT) && mprotect(p, size, protection) != 0) {
      munmap(p, size);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    try {
      t.regions.emplace(reinterpret_cast<uintptr_t>(p), Region{size, flProtect});
    } catch (const std::bad_alloc&) {
      munmap(p, size);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return p;
  }

  // Commit (or reset) pages of an existing reservation.
  const uintptr_t begin = RoundDown(address, kPage);
  const uintptr_t end = RoundUp(address + dwSize, kPage);
  auto region = RegionOf(t, begin, end);
  if (region == t.regions.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  const int rc = kinds == MEM_RESET ? madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED)
                                    : mprotect(reinterpret_cast<void*>(begin), end - begin, protection);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (kinds != MEM_RESET) region->second.protect = flProtect;
  return reinterpret_cast<void*>(begin);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (dwFreeType == MEM_RELEASE) {
    if (dwSize != 0) return Fail(ERROR_INVALID_PARAMETER);
    auto it = t.regions.find(address);
    if (it == t.regions.end()) return Fail(ERROR_INVALID_ADDRESS);
    munmap(lpAddress, it->second.size);
    t.regions.erase(it);
    return TRUE;
  }
  if (dwFreeType != MEM_DECOMMIT) return Fail(ERROR_INVALID_PARAMETER);
  uintptr_t begin = RoundDown(address, kPage);
  uintptr_t end = RoundUp(address + dwSize, kPage);
  if (dwSize == 0) {
    auto it = t.regions.find(address);
    if (it == t.regions.end()) return Fail(ERROR_INVALID_ADDRESS);
    end = begin + it->second.size;
  }
  if (RegionOf(t, begin, end) == t.regions.end()) return Fail(ERROR_INVALID_ADDRESS);
  if (!Decommit(begin, end)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return TRUE;
}

BOOL VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, LPDWORD lpflOldProtect) {
  const int protection = HostProtection(flNewProtect);
  if (protection < 0 || dwSize == 0 || !lpflOldProtect) return Fail(ERROR_INVALID_PARAMETER);
  const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
  const uintptr_t begin = RoundDown(address, kPage);
  const uintptr_t end = RoundUp(address + dwSize, kPage);
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto region = RegionOf(t, begin, end);
  if (region == t.regions.end()) return Fail(ERROR_INVALID_ADDRESS);
  if (mprotect(reinterpret_cast<void*>(begin), end - begin, protection) != 0) {
    return Fail(ERROR_INVALID_ADDRESS);
  }
  *lpflOldProtect = region->second.protect;
  region->second.protect = flNewProtect;
  return TRUE;
}
