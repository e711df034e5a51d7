// Code built a second time for AVX2 processors, chosen at run time, beside the baseline build of
// the same lines (a file of plain loops included once in each of two namespaces):
//
//   #if KM_TARGET_AVX2
//   KM_TARGET_AVX2_BEGIN
//   namespace avx2 {
//   #include "Lines.inc"
//   }  // namespace avx2
//   KM_TARGET_AVX2_END
//   #endif
//
// and __builtin_cpu_supports("avx2") deciding which of the two runs.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KM_TARGET_AVX2 1
#if defined(__clang__)
#define KM_TARGET_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define KM_TARGET_AVX2_END _Pragma("clang attribute pop")
#else
#define KM_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define KM_TARGET_AVX2_END _Pragma("GCC pop_options")
#endif
#else
#define KM_TARGET_AVX2 0
#endif
