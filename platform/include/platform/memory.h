// Memory: global and local memory blocks, virtual memory (reserve and commit), heaps and the
// memory status. Every allocation failure returns null with ERROR_NOT_ENOUGH_MEMORY; nothing here
// throws.
//
// A fixed global block's handle is its address. A movable block's handle is an opaque value that
// GlobalLock turns into the block's address while a lock count (0..255) is kept; an unlocked
// movable block may move when it is reallocated.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/errors.h"
#include "platform/types.h"

using DWORDLONG = uint64_t;

// ---- Global and local memory. ----

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
// GlobalFlags results: the lock count in the low byte, plus these bits.
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_DISCARDED 0x4000u
#define GMEM_INVALID_HANDLE 0x8000u

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LMEM_MODIFY 0x0080u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LMEM_LOCKCOUNT 0x00FFu
#define LMEM_DISCARDED 0x4000u
#define LMEM_INVALID_HANDLE 0x8000u

// A movable block of 0 bytes is created discarded: it has a handle but no memory yet.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// With GMEM_MODIFY only the movable flag changes (a fixed block becomes movable); otherwise the
// block is resized, keeping its contents (new bytes zeroed with GMEM_ZEROINIT). A locked or fixed
// block moves only with GMEM_MOVEABLE. Returns the (possibly new) handle, or null.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// The block's address (lock count raised for a movable block); null for a discarded block.
LPVOID GlobalLock(HGLOBAL hMem);
// Nonzero while still locked; FALSE with NO_ERROR when the count reached zero, FALSE with
// ERROR_NOT_LOCKED when the block was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// Null on success; the handle itself (ERROR_INVALID_HANDLE) on failure.
HGLOBAL GlobalFree(HGLOBAL hMem);
// Lock count and GMEM_DISCARDED / GMEM_DISCARDABLE; GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL hMem);
// The size asked for; 0 (with ERROR_INVALID_HANDLE) for an unknown handle.
SIZE_T GlobalSize(HGLOBAL hMem);
// The handle of the block at an address that GlobalLock returned; null when there is none.
HGLOBAL GlobalHandle(LPCVOID pMem);

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
LPVOID LocalLock(HLOCAL hMem);
BOOL LocalUnlock(HLOCAL hMem);
HLOCAL LocalFree(HLOCAL hMem);
UINT LocalFlags(HLOCAL hMem);
SIZE_T LocalSize(HLOCAL hMem);
HLOCAL LocalHandle(LPCVOID pMem);

// ---- Virtual memory. ----

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define MEM_RESET 0x00080000u
#define MEM_TOP_DOWN 0x00100000u

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u
#define PAGE_EXECUTE_WRITECOPY 0x80u
#define PAGE_GUARD 0x100u
#define PAGE_NOCACHE 0x200u

// MEM_RESERVE takes an address range (64 KB granularity) without memory; MEM_COMMIT gives pages
// (4 KB) of a reserved range memory, zero-filled when first committed. Committing with a null
// address reserves and commits at once. Errors: ERROR_INVALID_PARAMETER (flags, protection),
// ERROR_INVALID_ADDRESS (commit outside a reserved range), ERROR_NOT_ENOUGH_MEMORY.
LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
// MEM_RELEASE frees a whole reservation (address = its base, size 0); MEM_DECOMMIT returns the
// pages of a range (size 0: the whole reservation) and leaves it reserved.
BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
BOOL VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, LPDWORD lpflOldProtect);

// ---- Heaps. ----

#define HEAP_NO_SERIALIZE 0x00000001u
#define HEAP_GENERATE_EXCEPTIONS 0x00000004u
#define HEAP_ZERO_MEMORY 0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010u

// A heap's blocks are its own: HeapFree of another heap's block fails, HeapDestroy frees them all.
// A heap with a maximum size (dwMaximumSize != 0) refuses blocks beyond it.
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
BOOL HeapDestroy(HANDLE hHeap);
HANDLE GetProcessHeap();
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// (SIZE_T)-1 for a block the heap does not own.
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// ---- Memory status (physical memory and swap of the host; the address space of a process). ----

typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
// FALSE with ERROR_INVALID_PARAMETER unless dwLength is sizeof(MEMORYSTATUSEX).
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);

namespace km::platform {
// Makes the memory status report this total physical memory (tests of code that scales with the
// machine's memory); nullopt goes back to the host's figures.
void SetTestPhysicalMemory(std::optional<uint64_t> totalBytes);

// Reserves and commits dwSize bytes of read/write memory, as VirtualAlloc(nullptr, dwSize,
// MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) does, for a caller that writes every byte before it
// reads any: a region kept from an earlier release comes back with what it held instead of
// cleared (a new mapping still reads as zero). Released with VirtualFree(p, 0, MEM_RELEASE).
// Null, with ERROR_NOT_ENOUGH_MEMORY or ERROR_INVALID_PARAMETER, as VirtualAlloc fails.
LPVOID VirtualAllocForOverwrite(SIZE_T dwSize);

// Blocks of a size that a caller makes and frees over and over (a data message's buffer of a
// megabyte): blocks of kMinRecycledBlock bytes and more are kept when freed, a bounded few, and
// handed out again, with what they held, for a request of the same size; smaller ones come from
// and go to the general allocator at once. A block is not cleared; a kept one is poisoned for
// AddressSanitizer. Null when there is no memory (the kept blocks and regions are given back and
// the request tried once more). A block is freed with FreeRecycledBlock and the size it was
// asked with.
inline constexpr size_t kMinRecycledBlock = size_t{128} << 10;
void* AllocateRecycledBlock(size_t size) noexcept;
void FreeRecycledBlock(void* block, size_t size) noexcept;
// Bytes of the blocks kept for reuse.
size_t RecycledBlockBytes();

// Gives what is kept for reuse (released blocks and virtual memory regions) back to the system;
// the allocators do so themselves before they report that there is no memory.
void TrimMemoryCaches();
}  // namespace km::platform
