// A large block made, written and freed, as a batch does for every page or message: a 1 MB data
// message, an A4 page at 300 dpi bi-level (1.1 MB) and grey (8.7 MB). Each way of getting the
// block: a fresh mapping every time (its pages fault in on the first write and it is unmapped
// when freed), a released virtual memory region taken again (cleared by VirtualAlloc, or not by
// VirtualAllocForOverwrite) and a recycled block (the data messages' memory), and the general
// allocator. The block's first write touches every page once, so that a fresh mapping pays its
// page faults and a cleared region its clearing, and nothing else.
//
// Every row carries the CPU time of one memcpy of the same number of bytes ("memcpy", seconds)
// and its own time per iteration as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <vector>

#include "BenchPage.h"
#include "platform/memory.h"

namespace {

constexpr size_t kSizes[] = {0x100000 + 64, 310 * 3508, 2480 * 3508};

void TouchPages(void* p, size_t size) {
  auto* bytes = static_cast<volatile uint8_t*>(p);
  for (size_t i = 0; i < size; i += 4096) bytes[i] = 1;
}

void SetCounters(benchmark::State& state, size_t size) {
  std::vector<uint8_t> from(size, 7);
  const double memcpy = kmbench::MemcpySeconds(from.data(), size);
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] = benchmark::Counter(
      memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// A new mapping for every block: what kept nothing costs.
void BM_FreshRegion(benchmark::State& state) {
  const size_t size = kSizes[state.range(0)];
  km::platform::TrimMemoryCaches();
  for (auto _ : state) {
    void* p = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (!p) return state.SkipWithError("VirtualAlloc failed");
    TouchPages(p, size);
    VirtualFree(p, 0, MEM_RELEASE);
    km::platform::TrimMemoryCaches();
  }
  SetCounters(state, size);
}
BENCHMARK(BM_FreshRegion)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A released region taken again: cleared (VirtualAlloc) or not (VirtualAllocForOverwrite).
void BM_KeptRegion(benchmark::State& state) {
  const size_t size = kSizes[state.range(0)];
  const bool cleared = state.range(1) != 0;
  km::platform::TrimMemoryCaches();
  for (auto _ : state) {
    void* p = cleared ? VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE)
                      : km::platform::VirtualAllocForOverwrite(size);
    if (!p) return state.SkipWithError("VirtualAlloc failed");
    TouchPages(p, size);
    VirtualFree(p, 0, MEM_RELEASE);
  }
  state.SetLabel(cleared ? "cleared" : "for overwrite");
  SetCounters(state, size);
}
BENCHMARK(BM_KeptRegion)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMicrosecond);

// A recycled block, as a large data message takes it.
void BM_RecycledBlock(benchmark::State& state) {
  const size_t size = kSizes[state.range(0)];
  km::platform::TrimMemoryCaches();
  for (auto _ : state) {
    void* p = km::platform::AllocateRecycledBlock(size);
    if (!p) return state.SkipWithError("no memory");
    TouchPages(p, size);
    km::platform::FreeRecycledBlock(p, size);
  }
  SetCounters(state, size);
}
BENCHMARK(BM_RecycledBlock)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The general allocator (the C library's keeps blocks this large in its heap once its threshold
// has risen, the address sanitizer's maps each one afresh).
void BM_GeneralAllocator(benchmark::State& state) {
  const size_t size = kSizes[state.range(0)];
  for (auto _ : state) {
    void* p = ::operator new(size);
    TouchPages(p, size);
    ::operator delete(p);
  }
  SetCounters(state, size);
}
BENCHMARK(BM_GeneralAllocator)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
