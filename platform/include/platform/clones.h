// Kernels compiled once per instruction set.
//
// KM_CLONES("avx2", "ssse3", "default"): with GCC the kernel is compiled for each instruction set
// named, and the loader picks one (SSSE3 where byte shuffles pay on processors without AVX2).
// The pick runs before ThreadSanitizer's runtime starts, so that build keeps the one plain
// kernel, as does Clang, whose clones a caller must declare as clones too. Every clone is the
// same source, so every clone gives the same bytes.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && defined(__x86_64__)
#define KM_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#else
#define KM_CLONES(...)
#endif
