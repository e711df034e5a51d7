// Recycled blocks: large blocks of one size that a caller makes and frees over and over (a data
// message with a buffer of a megabyte, one or more per page).
//
// The general allocator maps a block this large afresh and unmaps it when it is freed (the
// address sanitizer's allocator always does; the C library's does until its threshold has moved
// up): every page of it faults in on first touch, and the unmapping flushes the address
// translations of every processor that runs a thread of the process. A released block is kept
// here instead, at most kMaxBlocks of at most kMaxBytes together, oldest out first, and handed
// out again for a request of the same size, as it is (the caller writes what it reads). A kept
// block is poisoned for AddressSanitizer, so a use after release is still reported in sanitizer
// builds (which hand out the oldest kept block, not the latest, to keep each one poisoned the
// longest); it stays a block of the general allocator, so a leaked one is still reported as a
// leak. The kept blocks are given back when an allocation fails and at exit.
#include <sanitizer/asan_interface.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "memory_limits.h"
#include "platform/memory.h"

namespace {

constexpr bool kPoisoned = KM_PLATFORM_ASAN != 0;
constexpr size_t kMaxBlocks = 16;
constexpr size_t kMaxBytes = size_t{32} << 20;

struct KeptBlock {
  void* block;
  size_t size;
};

struct BlockStore {
  std::mutex lock;
  std::vector<KeptBlock> kept;  // oldest first; room for kMaxBlocks + 1 reserved at the start
  size_t bytes = 0;
  bool closed = false;  // at exit: blocks are freed at once
};

void FreeBlock(const KeptBlock& k) {
  ASAN_UNPOISON_MEMORY_REGION(k.block, k.size);
  ::operator delete(k.block);
}

// Gives the kept blocks back when the process ends; blocks released after that are freed at once.
struct BlockStoreCloser {
  ~BlockStoreCloser();
};

BlockStore& Store() {
  static BlockStore* store = [] {
    auto* s = new BlockStore;
    s->kept.reserve(kMaxBlocks + 1);
    return s;
  }();
  static BlockStoreCloser closer;
  return *store;
}

// Takes every kept block out of the store (and closes it when `close`).
std::vector<KeptBlock> TakeAll(bool close) {
  auto& s = Store();
  std::vector<KeptBlock> taken;
  std::lock_guard<std::mutex> g(s.lock);
  taken.swap(s.kept);
  s.bytes = 0;
  if (close) s.closed = true;
  try {
    s.kept.reserve(kMaxBlocks + 1);
  } catch (const std::bad_alloc&) {
    s.closed = true;  // no room for the list: blocks are no longer kept
  }
  return taken;
}

BlockStoreCloser::~BlockStoreCloser() {
  for (const auto& k : TakeAll(true)) FreeBlock(k);
}

}  // namespace

void* km::platform::AllocateRecycledBlock(size_t size) noexcept {
  if (size >= internal::kMaxAllocation) return nullptr;
  if (size >= kMinRecycledBlock) {
    auto& s = Store();
    std::unique_lock<std::mutex> g(s.lock);
    // The latest released first, its lines the likeliest still in the processor's caches; the
    // oldest in sanitizer builds, where a block stays poisoned the longer, so that a use after
    // release is caught over the most releases.
    auto take = [&](auto it) {
      void* block = it->block;
      s.kept.erase(it);
      s.bytes -= size;
      g.unlock();
      ASAN_UNPOISON_MEMORY_REGION(block, size);
      return block;
    };
    if constexpr (kPoisoned) {
      for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
        if (it->size == size) return take(it);
      }
    } else {
      for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it) {
        if (it->size == size) return take(std::next(it).base());
      }
    }
  }
  if (void* block = ::operator new(size ? size : 1, std::nothrow)) return block;
  // Low on memory: what is kept for reuse goes back first.
  TrimMemoryCaches();
  return ::operator new(size ? size : 1, std::nothrow);
}

void km::platform::FreeRecycledBlock(void* block, size_t size) noexcept {
  if (!block) return;
  if (size >= kMinRecycledBlock && size <= kMaxBytes) {
    auto& s = Store();
    std::array<KeptBlock, kMaxBlocks + 1> evicted;
    size_t out = 0;
    {
      std::lock_guard<std::mutex> g(s.lock);
      if (!s.closed) {
        ASAN_POISON_MEMORY_REGION(block, size);
        s.kept.push_back({block, size});  // within the room reserved
        s.bytes += size;
        while (s.kept.size() - out > kMaxBlocks || s.bytes > kMaxBytes) {
          s.bytes -= s.kept[out].size;
          evicted[out] = s.kept[out];
          ++out;
        }
        s.kept.erase(s.kept.begin(), s.kept.begin() + static_cast<std::ptrdiff_t>(out));
        block = nullptr;
      }
    }
    for (size_t i = 0; i < out; ++i) FreeBlock(evicted[i]);
    if (!block) return;
  }
  ::operator delete(block);
}

size_t km::platform::RecycledBlockBytes() {
  auto& s = Store();
  std::lock_guard<std::mutex> g(s.lock);
  return s.bytes;
}

void km::platform::TrimMemoryCaches() {
  for (const auto& k : TakeAll(false)) FreeBlock(k);
  internal::TrimVirtualRegions();
}
