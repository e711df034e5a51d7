// Heaps: each heap knows its blocks, so that it frees only its own and can free all at once.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "memory_limits.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace {

struct Heap {
  explicit Heap(size_t maximum) : maximum(maximum) {}
  ~Heap() {
    for (auto& [block, size] : blocks) std::free(block);
  }
  std::mutex lock;
  // Maps each block to the size asked for, not the allocator's rounded size. `used` is the sum of
  // these, so a 0-byte block counts as 0.
  std::unordered_map<void*, size_t> blocks;
  const size_t maximum;  // 0: no limit
  size_t used = 0;
};

// `live` holds the valid handles. Find releases this lock before its caller takes the heap's own,
// so a long operation in one heap does not hold up the others.
struct Heaps {
  std::mutex lock;
  std::unordered_set<Heap*> live;
  Heap* process = nullptr;
};

Heaps& AllHeaps() {
  static Heaps* heaps = [] {
    auto* h = new Heaps;
    h->process = new Heap(0);
    h->live.insert(h->process);
    return h;
  }();
  return *heaps;
}

// The heap behind a handle, or null with ERROR_INVALID_HANDLE. Heaps are destroyed only by
// HeapDestroy, which the caller does not race with its own use of the heap.
Heap* Find(HANDLE handle) {
  auto& heaps = AllHeaps();
  std::lock_guard<std::mutex> g(heaps.lock);
  // The pointer is only compared, not dereferenced, until the set confirms it, so an arbitrary
  // value can be tested.
  auto* heap = static_cast<Heap*>(handle);
  if (!heaps.live.count(heap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap;
}

// With a maximum of 100 and 70 used, a request of 30 fits and 31 does not. Comparing with the
// remainder avoids a sum that could overflow, and the min keeps the remainder from wrapping below
// zero.
bool Fits(const Heap& heap, size_t used, size_t more) {
  return more < km::platform::internal::kMaxAllocation &&
         (heap.maximum == 0 || more <= heap.maximum - std::min(used, heap.maximum));
}

LPVOID HeapNoMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

}  // namespace

// A maximum of 0 gives an unlimited heap; the options and the initial size are ignored.
HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
  auto* heap = new (std::nothrow) Heap(dwMaximumSize);
  if (!heap) return HeapNoMemory();
  auto& heaps = AllHeaps();
  std::lock_guard<std::mutex> g(heaps.lock);
  try {
    heaps.live.insert(heap);
  } catch (const std::bad_alloc&) {
    delete heap;
    return HeapNoMemory();
  }
  return heap;
}

BOOL HeapDestroy(HANDLE hHeap) {
  auto& heaps = AllHeaps();
  std::lock_guard<std::mutex> g(heaps.lock);
  auto* heap = static_cast<Heap*>(hHeap);
  // The process heap gets the same refusal as an unknown handle, since GetProcessHeap keeps
  // handing it out.
  if (!heaps.live.count(heap) || heap == heaps.process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  heaps.live.erase(heap);
  delete heap;
  return TRUE;
}

HANDLE GetProcessHeap() { return AllHeaps().process; }

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heap* heap = Find(hHeap);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> g(heap->lock);
  if (!Fits(*heap, heap->used, dwBytes)) return HeapNoMemory();
  // malloc(0) may return null, which would look like a failure, so at least one byte is requested.
  const size_t n = dwBytes ? dwBytes : 1;
  void* block = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, n) : std::malloc(n);
  if (!block) return HeapNoMemory();
  try {
    heap->blocks.emplace(block, dwBytes);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return HeapNoMemory();
  }
  heap->used += dwBytes;
  return block;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  Heap* heap = Find(hHeap);
  if (!heap) return nullptr;
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(lpMem);
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t old = it->second;
  // The block's old size is given back before the test: with a maximum of 100, 80 used and a block
  // of 50, the block may grow to 70.
  if (!Fits(*heap, heap->used - old, dwBytes)) return HeapNoMemory();
  void* block = lpMem;
  if (dwBytes > malloc_usable_size(lpMem)) {
    if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) return HeapNoMemory();
    block = std::realloc(lpMem, dwBytes);
    // A failed realloc leaves the old block valid, and its entry has not been touched yet, so the
    // caller can keep using it.
    if (!block) return HeapNoMemory();
    heap->blocks.erase(it);
    heap->blocks.emplace(block, dwBytes);  // reuses the room of the erased entry
  } else {
    it->second = dwBytes;
  }
  if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old) std::memset(static_cast<char*>(block) + old, 0, dwBytes - old);
  heap->used = heap->used - old + dwBytes;
  return block;
}

BOOL HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  Heap* heap = Find(hHeap);
  if (!heap) return FALSE;
  // Null is accepted only after the handle has been checked, so a bad heap still gives FALSE.
  if (!lpMem) return TRUE;
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(lpMem);
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  heap->used -= it->second;
  heap->blocks.erase(it);
  std::free(lpMem);
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  Heap* heap = Find(hHeap);
  if (!heap) return static_cast<SIZE_T>(-1);
  std::lock_guard<std::mutex> g(heap->lock);
  auto it = heap->blocks.find(const_cast<void*>(lpMem));
  if (it == heap->blocks.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Not 0, which is the valid size of a block allocated with 0 bytes.
    return static_cast<SIZE_T>(-1);
  }
  return it->second;
}
