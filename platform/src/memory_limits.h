// Limits shared by the memory sources, and which sanitizer a build runs under.
#pragma once

#include <cstddef>

// The sanitizer builds (GCC names them with macros, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define KM_PLATFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_PLATFORM_ASAN 1
#endif
#endif
#ifndef KM_PLATFORM_ASAN
#define KM_PLATFORM_ASAN 0
#endif
#if defined(__SANITIZE_THREAD__)
#define KM_PLATFORM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KM_PLATFORM_TSAN 1
#endif
#endif
#ifndef KM_PLATFORM_TSAN
#define KM_PLATFORM_TSAN 0
#endif

namespace km::platform::internal {

// Larger requests fail with ERROR_NOT_ENOUGH_MEMORY before reaching the allocator (1 TB: far beyond
// any block the calling code asks for, and below what the host allocator refuses outright).
constexpr size_t kMaxAllocation = size_t{1} << 40;

// Unmaps the released virtual memory regions kept for reuse.
void TrimVirtualRegions();

}  // namespace km::platform::internal
