// Which sanitizer a test program is built with. GCC names a sanitizer build with a macro, clang
// through __has_feature; both macros are 1 or 0, for #if and for code.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_TEST_ASAN 1
#endif
#endif
#ifndef KM_TEST_ASAN
#define KM_TEST_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define KM_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KM_TEST_TSAN 1
#endif
#endif
#ifndef KM_TEST_TSAN
#define KM_TEST_TSAN 0
#endif

// A sanitizer that keeps the heap's memory for itself (freed blocks held back, allocations
// padded): what a program's memory use shows differs from an optimised build's.
#define KM_TEST_SANITIZER_HEAP (KM_TEST_ASAN || KM_TEST_TSAN)
