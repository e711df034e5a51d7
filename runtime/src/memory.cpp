// Memory blocks for the chain (1/3) and for tables (2/4).
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "runtime/vn1.h"

namespace km::runtime {
namespace {

enum class Pool { Chain, Table };

struct Block {
  Pool pool;
  uint32_t flags;  // as the caller asked
};

// Each block handed out and not yet freed has one entry in live, keyed by its address.
struct Blocks {
  std::mutex lock;
  std::unordered_map<const void*, Block> live;
};

Blocks& BlocksData() {
  static Blocks* b = new Blocks;
  return *b;
}

void* Allocate(uint32_t size, Pool pool, uint32_t flags) {
  // Size 0 still takes one byte, so the caller gets a block of its own that can be freed. calloc
  // hands it out zeroed.
  void* block = std::calloc(size ? size : 1, 1);
  if (!block) return nullptr;
  auto& s = BlocksData();
  std::lock_guard<std::mutex> g(s.lock);
  s.live.emplace(block, Block{pool, flags});
  return block;
}

int32_t Release(void* block, Pool pool) {
  if (!block) return 0;
  auto& s = BlocksData();
  {
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.live.find(block);
    // A block that isn't live, or that came from the other pool, is refused untouched: a
    // ChainAlloc block passed to TableFree stays live.
    if (it == s.live.end() || it->second.pool != pool) return kErrParam;
    // Erased before the memory is freed: afterwards calloc may give another thread the same
    // address, and emplace doesn't replace an old entry.
    s.live.erase(it);
  }
  std::free(block);
  return 0;
}

}  // namespace

void* ChainAlloc(uint32_t size, uint32_t flags) { return Allocate(size, Pool::Chain, flags); }
int32_t ChainFree(void* block) { return Release(block, Pool::Chain); }
void* TableAlloc(uint32_t size, uint32_t flags) { return Allocate(size, Pool::Table, flags); }
int32_t TableFree(void* block) { return Release(block, Pool::Table); }

// 0 can mean an unknown block or one allocated with flags 0.
uint32_t BlockFlags(const void* block) {
  auto& s = BlocksData();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.live.find(block);
  return it == s.live.end() ? 0 : it->second.flags;
}

size_t OutstandingBlocks() {
  auto& s = BlocksData();
  std::lock_guard<std::mutex> g(s.lock);
  return s.live.size();
}

}  // namespace km::runtime
