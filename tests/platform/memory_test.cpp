#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/memory.h"
#include "testsupport/Sanitizers.h"

namespace {

bool AllZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i]) return false;
  }
  return true;
}

TEST(GlobalMemory, FixedBlockIsItsOwnAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 100);
  ASSERT_NE(h, nullptr);
  void* p = GlobalLock(h);
  EXPECT_EQ(p, h);
  EXPECT_TRUE(AllZero(p, 100));
  EXPECT_EQ(GlobalFlags(h), 0u);  // fixed blocks keep no lock count
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalFree(h), nullptr);

  HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);  // a real, if empty, block
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  GlobalFree(empty);
}

TEST(GlobalMemory, MovableBlockCountsLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h), 0u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, h);
  EXPECT_TRUE(AllZero(p, 64));
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);

  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  SetLastError(1234);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(h), nullptr);

  // A freed handle is unknown from then on.
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, EmptyMovableBlockIsDiscardedUntilReallocated) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDED);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalReAlloc(h, 16, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalFlags(h), 0u);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 16));
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);  // discards again
  EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDED);
  EXPECT_EQ(GlobalSize(h), 0u);
  GlobalFree(h);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroesTheGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  std::memcpy(GlobalLock(h), "ABCDEFGH", 8);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_ZEROINIT), h);  // same handle, maybe new address
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "ABCDEFGH", 8), 0);
  EXPECT_TRUE(AllZero(p + 8, (1 << 20) - 8));
  EXPECT_EQ(GlobalSize(h), size_t{1} << 20);

  // Locked, it may not move without GMEM_MOVEABLE; shrinking stays in place.
  EXPECT_EQ(GlobalReAlloc(h, 4 << 20, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalSize(h), size_t{1} << 20);
  EXPECT_EQ(GlobalReAlloc(h, 4, 0), h);
  EXPECT_EQ(GlobalLock(h), p);
  GlobalFree(h);
}

TEST(GlobalMemory, ModifyTurnsAFixedBlockMovable) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 32);
  std::memcpy(fixed, "data", 5);
  HGLOBAL movable = GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  ASSERT_NE(movable, nullptr);
  EXPECT_NE(movable, fixed);
  EXPECT_EQ(GlobalLock(movable), fixed);  // the data did not move
  EXPECT_EQ(GlobalFlags(movable) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalHandle(fixed), movable);
  GlobalUnlock(movable);
  GlobalFree(movable);
}

TEST(GlobalMemory, HugeRequestsFailWithoutThrowing) {
  for (UINT flags : {GMEM_FIXED, GMEM_MOVEABLE}) {
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(flags, SIZE_MAX / 2), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  }
  HLOCAL h = LocalAlloc(LHND, 4);
  EXPECT_EQ(LocalReAlloc(h, SIZE_MAX / 2, LMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(LocalSize(h), 4u);
  EXPECT_EQ(LocalFree(h), nullptr);
}

TEST(VirtualMemory, ReserveThenCommitPages) {
  const size_t size = 1 << 20;
  auto* base = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);

  // Commit a page in the middle (address rounded down to its page).
  char* page = static_cast<char*>(VirtualAlloc(base + 8192 + 10, 100, MEM_COMMIT, PAGE_READWRITE));
  EXPECT_EQ(page, base + 8192);
  EXPECT_TRUE(AllZero(page, 4096));
  std::memset(page, 0x5A, 4096);
  // Committing again keeps the contents.
  EXPECT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
  EXPECT_EQ(page[4095], 0x5A);
  DWORD old = 0;
  EXPECT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(old, PAGE_READWRITE);
  EXPECT_EQ(page[0], 0x5A);
  EXPECT_TRUE(VirtualProtect(page, 4096, PAGE_READWRITE, &old));

  // Decommitted pages come back zeroed.
  EXPECT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
  EXPECT_EQ(VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE), page);
  EXPECT_TRUE(AllZero(page, 4096));

  // Outside the reservation, or a release that is not of the whole reservation.
  SetLastError(0);
  EXPECT_EQ(VirtualAlloc(base + size, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_FALSE(VirtualFree(base, size, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VirtualFree(page, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualMemory, CommitWithoutAddressReservesToo) {
  auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, 10000, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 10000));
  p[9999] = 1;
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

// A released read/write region is kept for reuse: whatever it held, the region handed out next
// reads as zero over its whole size, whether it is smaller or larger than the one released.
TEST(VirtualMemory, ReusedRegionsReadAsZeroWhateverTheirSize) {
  const size_t sizes[] = {3 << 20, 3 << 20, (2 << 20) + 12345, (3 << 20) + 4096 * 7, 200000, 150000,
                          12288, 12288, 10000, 4096, 69632, 69632};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 65536, 0u);
    EXPECT_TRUE(AllZero(p, size));
    std::memset(p, 0xA5, size);  // dirty it for the next round
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  }
}

// A region asked for to be overwritten is not cleared when it is a kept one: it comes back with
// what it held (the sanitizer builds fill it instead); the next ordinary request still reads as
// zero. Nothing is handed out for 0 bytes.
TEST(VirtualMemory, RegionsForOverwriteAreNotCleared) {
  for (size_t size : {size_t{20480}, (size_t{2} << 20) + 3 * 4096}) {
    SCOPED_TRACE(size);
    auto* p = static_cast<unsigned char*>(km::platform::VirtualAllocForOverwrite(size));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x11, size);
    ASSERT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    auto* q = static_cast<unsigned char*>(km::platform::VirtualAllocForOverwrite(size));
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(AllZero(q, size)) << "a kept region, not cleared";
    std::memset(q, 0x22, size);
    ASSERT_TRUE(VirtualFree(q, 0, MEM_RELEASE));
    auto* r = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(AllZero(r, size));
    EXPECT_TRUE(VirtualFree(r, 0, MEM_RELEASE));
  }
  SetLastError(0);
  EXPECT_EQ(km::platform::VirtualAllocForOverwrite(0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A range whose region was released can be reserved again at its address.
TEST(VirtualMemory, ReleasedRangeCanBeReservedAtItsAddress) {
  const size_t size = 1 << 20;
  void* p = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, size);
  ASSERT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  void* again = VirtualAlloc(p, size, MEM_RESERVE, PAGE_NOACCESS);
  EXPECT_EQ(again, p);
  auto* page = static_cast<unsigned char*>(VirtualAlloc(p, 4096, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_EQ(page, p);
  EXPECT_TRUE(AllZero(page, 4096));
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  // Released regions are gone for every call that names them.
  DWORD old = 0;
  EXPECT_FALSE(VirtualProtect(p, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

// Whether any page of [p, p + size) is mapped.
bool Mapped(const void* p, size_t size) {
  std::vector<unsigned char> pages((size + 4095) / 4096);
  return mincore(const_cast<void*>(p), size, pages.data()) == 0 || errno != ENOMEM;
}

// Kept regions are unmapped when the caches are trimmed.
TEST(VirtualMemory, TrimUnmapsKeptRegions) {
  for (size_t size : {size_t{1} << 20, size_t{12288}}) {
    void* p = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_TRUE(Mapped(p, size)) << size << ": kept for reuse";
    km::platform::TrimMemoryCaches();
    EXPECT_FALSE(Mapped(p, size)) << size;
  }
}

// Size of the process's address space in bytes (the first figure of /proc/self/statm, in pages).
size_t AddressSpaceBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
  std::fclose(f);
  return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Keeps 24 MB of released regions, limits the address space to what is mapped plus 16 MB and asks
// for a region of 32 MB: exits with 0 when it was given.
[[noreturn]] void MapBeyondALimit() {
  void* kept[3];
  for (void*& p : kept) p = VirtualAlloc(nullptr, size_t{8} << 20, MEM_COMMIT, PAGE_READWRITE);
  for (void* p : kept) VirtualFree(p, 0, MEM_RELEASE);
  const size_t mapped = AddressSpaceBytes();
  const rlimit limit{mapped + (size_t{16} << 20), mapped + (size_t{16} << 20)};
  if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
  _exit(VirtualAlloc(nullptr, size_t{32} << 20, MEM_COMMIT, PAGE_READWRITE) ? 0 : 1);
}

// When memory runs short, a mapping that fails gives the kept regions back and is tried again.
// Run in a child: the limit stays there.
TEST(VirtualMemoryDeathTest, KeptRegionsGoBackWhenAMappingFails) {
  EXPECT_EXIT(MapBeyondALimit(), ::testing::ExitedWithCode(0), "");
}

#if KM_TEST_ASAN
// A region or block kept for reuse is still reported when touched after its release.
TEST(VirtualMemoryDeathTest, UseAfterReleaseIsReported) {
  for (size_t size : {size_t{1} << 20, size_t{12288}}) {
    auto* p = static_cast<volatile char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(VirtualFree(const_cast<char*>(p), 0, MEM_RELEASE));
    EXPECT_DEATH(p[100] = 1, "use-after-poison") << size;
  }
  // Recycled blocks: the oldest kept is handed out first, so the latest released stays poisoned.
  using namespace km::platform;
  const size_t size = size_t{1} << 20;
  TrimMemoryCaches();
  void* older = AllocateRecycledBlock(size);
  auto* latest = static_cast<volatile char*>(AllocateRecycledBlock(size));
  ASSERT_NE(older, nullptr);
  ASSERT_NE(latest, nullptr);
  FreeRecycledBlock(older, size);
  FreeRecycledBlock(const_cast<char*>(latest), size);
  void* again = AllocateRecycledBlock(size);
  EXPECT_EQ(again, older);
  EXPECT_DEATH(latest[100] = 1, "use-after-poison");
  FreeRecycledBlock(again, size);
  TrimMemoryCaches();
}
#endif

// Blocks of a recycled size come back for a request of the same size, as they were left; other
// sizes, and blocks too small to be worth keeping, come from the general allocator.
TEST(RecycledBlocks, ComeBackAtTheirOwnSize) {
  using namespace km::platform;
  TrimMemoryCaches();
  const size_t size = size_t{1} << 20;
  auto* a = static_cast<unsigned char*>(AllocateRecycledBlock(size));
  ASSERT_NE(a, nullptr);
  std::memset(a, 0x5A, size);
  FreeRecycledBlock(a, size);
  EXPECT_EQ(RecycledBlockBytes(), size);

  void* other = AllocateRecycledBlock(size + 64);
  EXPECT_NE(other, a);
  EXPECT_EQ(RecycledBlockBytes(), size) << "another size leaves the kept block alone";
  auto* again = static_cast<unsigned char*>(AllocateRecycledBlock(size));
  EXPECT_EQ(again, a);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[size - 1], 0x5A);
  EXPECT_EQ(RecycledBlockBytes(), 0u);
  FreeRecycledBlock(again, size);
  FreeRecycledBlock(other, size + 64);
  EXPECT_EQ(RecycledBlockBytes(), 2 * size + 64);

  const size_t small = kMinRecycledBlock - 1;
  FreeRecycledBlock(AllocateRecycledBlock(small), small);
  EXPECT_EQ(RecycledBlockBytes(), 2 * size + 64) << "a small block is not kept";
  FreeRecycledBlock(nullptr, size);
  TrimMemoryCaches();
  EXPECT_EQ(RecycledBlockBytes(), 0u);
}

// The blocks kept are bounded in number (16) and bytes (32 MB), the oldest given back first; a
// block larger than the whole bound is never kept.
TEST(RecycledBlocks, KeptBlocksAreBounded) {
  using namespace km::platform;
  struct Case {
    size_t size;
    int count;
    size_t kept;
  } cases[] = {
      {size_t{1} << 20, 20, size_t{16} << 20},
      {size_t{12} << 20, 4, size_t{24} << 20},
      {size_t{33} << 20, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TrimMemoryCaches();
    std::vector<void*> blocks;
    for (int i = 0; i < c.count; ++i) {
      blocks.push_back(AllocateRecycledBlock(c.size));
      ASSERT_NE(blocks.back(), nullptr);
    }
    for (void* b : blocks) FreeRecycledBlock(b, c.size);
    EXPECT_EQ(RecycledBlockBytes(), c.kept);
    // The latest released are the ones kept.
    if (c.kept > 0) {
      void* again = AllocateRecycledBlock(c.size);
      const auto latest = blocks.end() - static_cast<std::ptrdiff_t>(c.kept / c.size);
      EXPECT_NE(std::find(latest, blocks.end(), again), blocks.end());
      FreeRecycledBlock(again, c.size);
    }
  }
  TrimMemoryCaches();
}

TEST(VirtualMemory, RefusesBadArguments) {
  struct Case {
    SIZE_T size;
    DWORD type, protect, error;
  } cases[] = {
      {0, MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {4096, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {4096, MEM_COMMIT, 0x3, ERROR_INVALID_PARAMETER},
      {4096, MEM_COMMIT | MEM_DECOMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {SIZE_MAX / 2, MEM_RESERVE, PAGE_NOACCESS, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(nullptr, c.size, c.type, c.protect), nullptr) << c.type;
    EXPECT_EQ(GetLastError(), c.error) << c.type;
  }
}

TEST(Heaps, BlocksBelongToTheirHeap) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 100));
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  std::memset(p, 7, 100);
  p = static_cast<char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 5000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[99], 7);
  EXPECT_TRUE(AllZero(p + 100, 4900));

  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, p));  // not the process heap's block
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(HeapFree(heap, 0, p));
  EXPECT_FALSE(HeapFree(heap, 0, p));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));

  HeapAlloc(heap, 0, 10);  // HeapDestroy frees what is left
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(HeapAlloc(heap, 0, 10), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
}

TEST(Heaps, MaximumSizeAndInPlaceReallocation) {
  HANDLE heap = HeapCreate(0, 0, 1000);
  void* a = HeapAlloc(heap, 0, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(HeapReAlloc(heap, 0, a, 1001), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, a, 10), a);
  EXPECT_NE(HeapAlloc(heap, 0, 900), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));

  void* b = HeapAlloc(GetProcessHeap(), 0, 16);
  EXPECT_EQ(HeapReAlloc(GetProcessHeap(), HEAP_REALLOC_IN_PLACE_ONLY, b, 1 << 20), nullptr);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, b));
}

TEST(MemoryStatus, ReportsPhysicalMemory) {
  MEMORYSTATUSEX ex{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&ex));  // length not set
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ex.dwLength = sizeof ex;
  EXPECT_EQ(sizeof ex, 64u);
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_GT(ex.ullTotalPhys, uint64_t{16} << 20);
  EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
  EXPECT_LE(ex.dwMemoryLoad, 100u);

  MEMORYSTATUS plain{};
  GlobalMemoryStatus(&plain);
  EXPECT_EQ(plain.dwLength, sizeof plain);
  EXPECT_EQ(plain.dwTotalPhys, ex.ullTotalPhys);

  km::platform::SetTestPhysicalMemory(uint64_t{256} << 20);
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_EQ(ex.ullTotalPhys, uint64_t{256} << 20);
  km::platform::SetTestPhysicalMemory(std::nullopt);
}

}  // namespace
