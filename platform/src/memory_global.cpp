// Global and local memory blocks: fixed blocks named by their address, movable blocks named by an
// opaque handle with a lock count.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "memory_limits.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace {

// One allocation, fixed or movable. A fixed block keeps its data non-null for its whole life,
// because that address is also its handle; a movable one can lose its data and keep its handle.
struct Block {
  void* data = nullptr;  // null while a movable block is discarded
  size_t size = 0;
  bool movable = false;
  bool discardable = false;
  // Raised by GlobalLock for movable blocks only. Above zero it bars a discard, and also a move
  // unless the caller passes GMEM_MOVEABLE.
  UINT locks = 0;
};

// A movable block's handle is the address of its Block; a fixed block's handle is its data.
struct GlobalTable {
  // Guards both maps and the fields of the blocks in them; the helpers that take a GlobalTable
  // expect the caller to hold it.
  std::mutex lock;
  std::unordered_map<const void*, Block*> byHandle;
  // Leads from a movable block's data back to the block, for GlobalHandle; a discarded block has
  // no entry here.
  std::unordered_map<const void*, Block*> movableByData;
};

GlobalTable& Globals() {
  static GlobalTable* table = new GlobalTable;
  return *table;
}

const void* HandleOf(const Block* block) { return block->movable ? block : block->data; }

Block* Find(GlobalTable& t, HGLOBAL handle) {
  auto it = t.byHandle.find(handle);
  return it == t.byHandle.end() ? nullptr : it->second;
}

// Allocates `size` bytes (at least one), zeroed when asked.
void* AllocateData(size_t size, bool zero) {
  const size_t n = size ? size : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

// Enters a block in the table; false (nothing entered) when the table cannot grow.
bool Enter(GlobalTable& t, Block* block) {
  try {
    t.byHandle.emplace(HandleOf(block), block);
    if (block->movable && block->data) t.movableByData.emplace(block->data, block);
    return true;
  } catch (const std::bad_alloc&) {
    // Either insertion may have thrown; erasing undoes the first one when only the second failed.
    t.byHandle.erase(HandleOf(block));
    return false;
  }
}

// Both keys are computed from the block's current state, so this must run before `movable` or
// `data` changes, or the old entries would stay behind.
void Remove(GlobalTable& t, Block* block) {
  t.byHandle.erase(HandleOf(block));
  if (block->movable && block->data) t.movableByData.erase(block->data);
}

HGLOBAL NoMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

HGLOBAL BadHandle() {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Resizes a block's data; `mayMove` allows a new address. False when it cannot.
bool Resize(Block* block, size_t size, bool zero, bool mayMove) {
  if (!block->data) {
    block->data = AllocateData(size, zero);
    if (!block->data) return false;
  } else if (size > malloc_usable_size(block->data)) {
    // Reached only when the allocator's real block is too small. Growth within its slack, and any
    // shrink, keeps the address and only changes the recorded size.
    if (!mayMove) return false;
    void* moved = std::realloc(block->data, size);
    if (!moved) return false;
    block->data = moved;
  }
  // Starts at the recorded size, not the allocated one: a block of 100 bytes cut to 40 and then
  // grown to 80 with zeroing has bytes 40 to 79 cleared.
  if (zero && size > block->size) std::memset(static_cast<char*>(block->data) + block->size, 0, size - block->size);
  block->size = size;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (dwBytes >= km::platform::internal::kMaxAllocation) return NoMemory();
  auto* block = new (std::nothrow) Block;
  if (!block) return NoMemory();
  block->movable = (uFlags & GMEM_MOVEABLE) != 0;
  block->discardable = (uFlags & GMEM_DISCARDABLE) != 0;
  block->size = dwBytes;
  if (!block->movable || dwBytes > 0) {  // a movable block of 0 bytes starts discarded
    block->data = AllocateData(dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
    if (!block->data) {
      delete block;
      return NoMemory();
    }
  }
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  if (!Enter(t, block)) {
    std::free(block->data);
    delete block;
    return NoMemory();
  }
  return const_cast<void*>(HandleOf(block));
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* block = Find(t, hMem);
  if (!block) return BadHandle();

  // GMEM_MODIFY changes attributes only and ignores dwBytes. Making a fixed block movable changes
  // its handle from the data address to the Block address, so the caller must go on with the
  // returned value.
  if (uFlags & GMEM_MODIFY) {
    if (uFlags & GMEM_DISCARDABLE) block->discardable = true;
    if ((uFlags & GMEM_MOVEABLE) && !block->movable) {
      Remove(t, block);
      block->movable = true;
      if (!Enter(t, block)) {
        block->movable = false;
        Enter(t, block);  // the entry just removed: room is there
        return NoMemory();
      }
    }
    return const_cast<void*>(HandleOf(block));
  }
  if (dwBytes >= km::platform::internal::kMaxAllocation) return NoMemory();

  if (block->movable && dwBytes == 0) {  // discard
    if (block->locks > 0) return NoMemory();
    // Removed while `data` is still set, so that the movableByData entry goes too. The handle
    // survives the discard because it is the Block's address.
    Remove(t, block);
    std::free(block->data);
    block->data = nullptr;
    block->size = 0;
    Enter(t, block);
    return hMem;
  }
  const bool mayMove = (block->movable && block->locks == 0) || (uFlags & GMEM_MOVEABLE);
  // A realloc may free the old address, which is a key, so the entries leave the maps first. They
  // are made again even when the resize failed, which puts the unchanged block back under its old
  // handle.
  Remove(t, block);
  const bool resized = Resize(block, dwBytes, (uFlags & GMEM_ZEROINIT) != 0, mayMove);
  if (!Enter(t, block)) {  // only the entries just removed, under a new address: rare
    std::free(block->data);
    delete block;
    return NoMemory();
  }
  if (!resized) return NoMemory();
  return const_cast<void*>(HandleOf(block));
}

LPVOID GlobalLock(HGLOBAL hMem) {
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* block = Find(t, hMem);
  if (!block) return BadHandle();
  if (!block->data) return nullptr;  // discarded
  if (block->movable && block->locks < GMEM_LOCKCOUNT) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* block = Find(t, hMem);
  if (!block) {
    BadHandle();
    return FALSE;
  }
  if (!block->movable) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // FALSE here means that the last lock is gone, not a failure; the last error tells the two
  // apart. After two locks, the first unlock gives TRUE, the second FALSE with NO_ERROR, a third
  // FALSE with ERROR_NOT_LOCKED.
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

// Returns null on success and the handle itself on failure. The lock count is not consulted, so a
// locked block is freed too.
HGLOBAL GlobalFree(HGLOBAL hMem) {
  if (!hMem) return nullptr;
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* block = Find(t, hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  Remove(t, block);
  std::free(block->data);
  delete block;
  return nullptr;
}

UINT GlobalFlags(HGLOBAL hMem) {
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* block = Find(t, hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return GMEM_INVALID_HANDLE;
  }
  UINT flags = block->locks;
  if (block->discardable) flags |= GMEM_DISCARDABLE;
  if (block->movable && !block->data) flags |= GMEM_DISCARDED;
  return flags;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  Block* block = Find(t, hMem);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return block->size;
}

HGLOBAL GlobalHandle(LPCVOID pMem) {
  auto& t = Globals();
  std::lock_guard<std::mutex> g(t.lock);
  if (auto it = t.movableByData.find(pMem); it != t.movableByData.end()) return it->second;
  Block* block = Find(t, const_cast<void*>(pMem));
  // A movable block's handle is also a key of byHandle, but it is not a data pointer, so it is
  // refused here.
  if (block && !block->movable) return block->data;
  return BadHandle();
}

// The local calls share the global table, so a handle from either family works with both.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return GlobalAlloc(uFlags, uBytes); }
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) { return GlobalReAlloc(hMem, uBytes, uFlags); }
LPVOID LocalLock(HLOCAL hMem) { return GlobalLock(hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return GlobalUnlock(hMem); }
HLOCAL LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }
UINT LocalFlags(HLOCAL hMem) { return GlobalFlags(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return GlobalSize(hMem); }
HLOCAL LocalHandle(LPCVOID pMem) { return GlobalHandle(pMem); }
