// Virtual memory: reservations are anonymous mappings without access; committing pages gives them
// access, decommitting replaces them by fresh inaccessible pages.
//
// Whole read/write regions (reserved and committed in one call, never changed since) are kept for
// reuse when released, the way a heap keeps freed blocks: a page buffer freed and asked for again
// costs a zeroing pass over memory that is already there instead of a new mapping whose every page
// faults in on first touch, and no unmapping (whose flush of the address translations costs far more
// than the zeroing). Small regions (image blocks, line buffers: below kSmallRegion) and large ones
// (pages) are kept in two lists, each bounded in regions and bytes, oldest out first, so that a
// stream of small blocks does not push the pages out nor the pages the blocks; a small region is
// reused only at its own size. A cached region is poisoned for AddressSanitizer, so a use after
// release is still reported in sanitizer builds. Regions of 2 MB and more are aligned and advised
// for huge pages. A caller that writes every byte may take a kept region without the zeroing
// (VirtualAllocForOverwrite). When a new mapping fails, the kept regions (and the kept blocks of
// memory_blocks.cpp) are given back and the mapping tried once more.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "memory_limits.h"
#include "platform/errors.h"
#include "platform/memory.h"

#define KM_PLATFORM_POISON_OVERWRITE (KM_PLATFORM_ASAN || KM_PLATFORM_TSAN)

namespace {

constexpr uintptr_t kPage = 4096;
constexpr uintptr_t kGranularity = 65536;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// Released regions kept for reuse: large ones (kSmallRegion bytes and more) at most
// kLargeRegions of at most kLargeBytes together, small ones at most kSmallRegions of at most
// kSmallBytes together.
constexpr size_t kSmallRegion = size_t{1} << 20;
constexpr size_t kLargeRegions = 8;
constexpr size_t kLargeBytes = size_t{256} << 20;
constexpr size_t kSmallRegions = 64;
constexpr size_t kSmallBytes = size_t{16} << 20;

struct Region {
  size_t size;
  DWORD protect;  // the protection last given to pages of the region
  bool reusable;  // reserved and committed read/write at once, and left so
};

struct CachedRegion {
  uintptr_t base;
  size_t size;
};

// Released regions of one list, oldest first.
struct RegionCache {
  size_t maxRegions;
  size_t maxBytes;
  std::vector<CachedRegion> regions;
  size_t bytes = 0;
};

struct VirtualTable {
  std::mutex lock;
  std::map<uintptr_t, Region> regions;  // by base address
  RegionCache small{kSmallRegions, kSmallBytes, {}};
  RegionCache large{kLargeRegions, kLargeBytes, {}};
};

VirtualTable& Regions() {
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

BOOL FailVirtual(DWORD error) {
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
  // Large regions start on a huge page so that the kernel can back them with huge pages.
  const uintptr_t alignment = size >= kHugePage ? kHugePage : kGranularity;
  void* p = mmap(nullptr, size + alignment, PROT_NONE, flags, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = RoundUp(raw, alignment);
  if (base > raw) munmap(p, base - raw);
  const uintptr_t tail = raw + size + alignment - (base + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(base + size), tail);
  return reinterpret_cast<void*>(base);
}

void* AsPointer(uintptr_t address) { return reinterpret_cast<void*>(address); }

// Unmaps a cached region (its poison lifted first: the addresses may be mapped again).
void UnmapCached(const CachedRegion& r) {
  ASAN_UNPOISON_MEMORY_REGION(AsPointer(r.base), r.size);
  munmap(AsPointer(r.base), r.size);
}

// Takes the cached regions that overlap [begin, end) out of the cache into `out`.
void TakeOverlapping(VirtualTable& t, uintptr_t begin, uintptr_t end,
                     std::vector<CachedRegion>& out) {
  for (RegionCache* c : {&t.small, &t.large}) {
    for (auto it = c->regions.begin(); it != c->regions.end();) {
      if (it->base < end && begin < it->base + it->size) {
        out.push_back(*it);
        c->bytes -= it->size;
        it = c->regions.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// A small read/write region of `size` bytes (a multiple of the page) that was released, the
// latest first (its lines are the likeliest still in the caches), or null. All its bytes are to
// be zeroed.
void* TakeSmall(VirtualTable& t, size_t size) {
  auto& cached = t.small.regions;
  for (auto it = cached.rbegin(); it != cached.rend(); ++it) {
    if (it->size != size) continue;
    const uintptr_t base = it->base;
    cached.erase(std::next(it).base());
    t.small.bytes -= size;
    ASAN_UNPOISON_MEMORY_REGION(AsPointer(base), size);
    return AsPointer(base);
  }
  return nullptr;
}

// A large read/write region of `size` bytes (a multiple of the page) made of a cached one, or
// null. A region of the same size is taken as it is; a larger one (up to twice the size) loses
// its tail; a smaller one (at least half the size) grows in a new place with its pages moved, not
// copied. Returns the number of leading bytes that held data before (to be zeroed) in `used`.
void* TakeLarge(VirtualTable& t, size_t size, size_t& used) {
  auto& cached = t.large.regions;
  auto best = cached.end();
  for (auto it = cached.begin(); it != cached.end(); ++it) {
    const bool fits = it->size >= size ? it->size / 2 <= size : it->size >= size / 2;
    if (!fits) continue;
    // Prefer the exact size, then the smallest larger region, then the largest smaller one.
    auto rank = [size](const CachedRegion& r) {
      return r.size >= size ? r.size - size : (size - r.size) * 4;
    };
    if (best == cached.end() || rank(*it) < rank(*best)) best = it;
  }
  if (best == cached.end()) return nullptr;
  const CachedRegion region = *best;
  cached.erase(best);
  t.large.bytes -= region.size;
  ASAN_UNPOISON_MEMORY_REGION(AsPointer(region.base), region.size);

  if (region.size >= size) {
    if (region.size > size) munmap(AsPointer(region.base + size), region.size - size);
    used = size;
    return AsPointer(region.base);
  }
  void* target = Reserve(0, size);
  if (target) {
    void* moved = mremap(AsPointer(region.base), region.size, size, MREMAP_MAYMOVE | MREMAP_FIXED,
                         target);
    if (moved != MAP_FAILED) {
      if (size >= kHugePage) madvise(moved, size, MADV_HUGEPAGE);
      used = region.size;
      return moved;
    }
    munmap(target, size);
  }
  munmap(AsPointer(region.base), region.size);
  return nullptr;
}

// Keeps a released region for reuse; the regions that no longer fit the bounds go to `evicted`.
bool CacheRegion(VirtualTable& t, uintptr_t base, size_t size, std::vector<CachedRegion>& evicted) {
  RegionCache& c = size < kSmallRegion ? t.small : t.large;
  if (size > c.maxBytes) return false;
  try {
    c.regions.reserve(c.maxRegions + 1);
    evicted.reserve(c.maxRegions + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ASAN_POISON_MEMORY_REGION(AsPointer(base), size);
  c.regions.push_back({base, size});
  c.bytes += size;
  while (c.regions.size() > c.maxRegions || c.bytes > c.maxBytes) {
    evicted.push_back(c.regions.front());
    c.bytes -= c.regions.front().size;
    c.regions.erase(c.regions.begin());
  }
  return true;
}

// Replaces pages by fresh inaccessible ones (their contents are gone, as after a decommit).
bool Decommit(uintptr_t begin, uintptr_t end) {
  return mmap(reinterpret_cast<void*>(begin), end - begin, PROT_NONE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) != MAP_FAILED;
}

// Reserves (and commits) as VirtualAlloc does; clearReused: a kept region taken again is zeroed.
LPVOID AllocateVirtual(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect, bool clearReused) {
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
  auto& t = Regions();
  std::unique_lock<std::mutex> g(t.lock);

  if ((kinds & MEM_RESERVE) || !address) {
    const uintptr_t base = RoundDown(address, kGranularity);
    const size_t size = RoundUp(address + dwSize, kPage) - base;
    const bool reusable = !address && (kinds & MEM_COMMIT) && flProtect == PAGE_READWRITE;
    size_t used = 0;  // leading bytes of a reused region that held data
    void* p = nullptr;
    if (reusable && size < kSmallRegion) {
      p = TakeSmall(t, size);
      if (p) used = size;
    } else if (reusable) {
      p = TakeLarge(t, size, used);
    }
    if (!p) {
      p = Reserve(base, size);
      if (!p && address) {  // the range may be held by released regions kept for reuse
        std::vector<CachedRegion> held;
        TakeOverlapping(t, base, base + size, held);
        for (const auto& r : held) UnmapCached(r);
        if (!held.empty()) p = Reserve(base, size);
      } else if (!p) {  // low on memory or address space: what is kept for reuse goes back first
        g.unlock();
        km::platform::TrimMemoryCaches();
        g.lock();
        p = Reserve(base, size);
      }
      if (!p) {
        SetLastError(address ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      if ((kinds & MEM_COMMIT) && mprotect(p, size, protection) != 0) {
        munmap(p, size);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      if (reusable && size >= kHugePage) madvise(p, size, MADV_HUGEPAGE);
    }
    try {
      t.regions.emplace(reinterpret_cast<uintptr_t>(p), Region{size, flProtect, reusable});
    } catch (const std::bad_alloc&) {
      munmap(p, size);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    g.unlock();
    // Committed pages read as zero: those of a reused region are cleared here, outside the lock,
    // unless the caller is to write them all. Sanitizer builds fill those with a pattern, so that
    // a caller reading a byte it did not write gives a result that differs from a cleared one.
    if (used && clearReused) std::memset(p, 0, used);
#if KM_PLATFORM_POISON_OVERWRITE
    if (used && !clearReused) std::memset(p, 0xA5, used);
#endif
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
  region->second.reusable = false;
  return reinterpret_cast<void*>(begin);
}

}  // namespace

void km::platform::internal::TrimVirtualRegions() {
  // Unmapped under the lock: this runs when memory is short, where a list of its own may not fit.
  auto& t = Regions();
  std::lock_guard<std::mutex> g(t.lock);
  for (RegionCache* c : {&t.small, &t.large}) {
    for (const auto& r : c->regions) UnmapCached(r);
    c->regions.clear();
    c->bytes = 0;
  }
}

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  return AllocateVirtual(lpAddress, dwSize, flAllocationType, flProtect, true);
}

LPVOID km::platform::VirtualAllocForOverwrite(SIZE_T dwSize) {
  return AllocateVirtual(nullptr, dwSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE, false);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
  auto& t = Regions();
  std::unique_lock<std::mutex> g(t.lock);
  if (dwFreeType == MEM_RELEASE) {
    if (dwSize != 0) return FailVirtual(ERROR_INVALID_PARAMETER);
    auto it = t.regions.find(address);
    if (it == t.regions.end()) return FailVirtual(ERROR_INVALID_ADDRESS);
    const Region region = it->second;
    t.regions.erase(it);
    std::vector<CachedRegion> evicted;
    if (!(region.reusable && CacheRegion(t, address, region.size, evicted))) {
      munmap(lpAddress, region.size);
      return TRUE;
    }
    g.unlock();
    for (const auto& r : evicted) UnmapCached(r);
    return TRUE;
  }
  if (dwFreeType != MEM_DECOMMIT) return FailVirtual(ERROR_INVALID_PARAMETER);
  uintptr_t begin = RoundDown(address, kPage);
  uintptr_t end = RoundUp(address + dwSize, kPage);
  if (dwSize == 0) {
    auto it = t.regions.find(address);
    if (it == t.regions.end()) return FailVirtual(ERROR_INVALID_ADDRESS);
    end = begin + it->second.size;
  }
  auto region = RegionOf(t, begin, end);
  if (region == t.regions.end()) return FailVirtual(ERROR_INVALID_ADDRESS);
  if (!Decommit(begin, end)) return FailVirtual(ERROR_NOT_ENOUGH_MEMORY);
  region->second.reusable = false;
  return TRUE;
}

BOOL VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, LPDWORD lpflOldProtect) {
  const int protection = HostProtection(flNewProtect);
  if (protection < 0 || dwSize == 0 || !lpflOldProtect) return FailVirtual(ERROR_INVALID_PARAMETER);
  const uintptr_t address = reinterpret_cast<uintptr_t>(lpAddress);
  const uintptr_t begin = RoundDown(address, kPage);
  const uintptr_t end = RoundUp(address + dwSize, kPage);
  auto& t = Regions();
  std::lock_guard<std::mutex> g(t.lock);
  auto region = RegionOf(t, begin, end);
  if (region == t.regions.end()) return FailVirtual(ERROR_INVALID_ADDRESS);
  if (mprotect(reinterpret_cast<void*>(begin), end - begin, protection) != 0) {
    return FailVirtual(ERROR_INVALID_ADDRESS);
  }
  *lpflOldProtect = region->second.protect;
  region->second.protect = flNewProtect;
  region->second.reusable = false;
  return TRUE;
}
