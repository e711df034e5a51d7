// What every bench program shares: a page of noise, the thread's CPU clock, and the yardstick
// each row is printed beside: one memcpy of the same number of bytes.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The scalar yardsticks (a per-pixel loop the compiler must not vectorise): KM_SCALAR_FN on the
// function, KM_SCALAR_LOOP before its loop.
#if defined(__clang__)
#define KM_SCALAR_FN
#define KM_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define KM_SCALAR_FN __attribute__((optimize("no-tree-vectorize")))
#define KM_SCALAR_LOOP
#endif

namespace kmbench {

// Fills with the same pseudo-random bytes on every run.
inline void FillNoise(uint8_t* p, size_t n) {
  uint32_t state = 12345;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    p[i] = static_cast<uint8_t>(state >> 24);
  }
}

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The median CPU time of nine memcpys of size bytes from the source into a buffer already in
// memory.
inline double MemcpySeconds(const void* from, size_t size) {
  std::vector<uint8_t> to(size, 1);
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    const double start = ThreadSeconds();
    std::memcpy(to.data(), from, size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    times.push_back(ThreadSeconds() - start);
  }
  std::nth_element(times.begin(), times.begin() + 4, times.end());
  return times[4];
}

}  // namespace kmbench
