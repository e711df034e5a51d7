// A 256-entry byte table applied to a run of bytes: out[i] = table[in[i]].
//
// The plain loop is the portable form; a lookup per byte does not vectorise. Where the processor
// has AVX-512 VBMI, four 64-byte permutes look up 64 bytes at a time from the same table, which
// gives the same bytes. in and out may be the same run.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#define KM_RUVIP_VBMI 1
#include <immintrin.h>
#else
#define KM_RUVIP_VBMI 0
#endif

namespace km::ruvip {

inline void MapBytesPortable(const uint8_t* in, uint8_t* out, size_t n, const uint8_t* table) {
  for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

#if KM_RUVIP_VBMI
inline bool HasByteTableVbmi() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void MapBytesVbmi(const uint8_t* in, uint8_t* out,
                                                                                   size_t n, const uint8_t* table) {
  const __m512i t0 = _mm512_loadu_si512(table);
  const __m512i t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128);
  const __m512i t3 = _mm512_loadu_si512(table + 192);
  // Bits 0-6 of an index pick one of 128 entries of each half; bit 7 picks the half.
#define KM_RUVIP_LOOK(idx)                                                                     \
  _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), _mm512_permutex2var_epi8(t0, (idx), t1), \
                         _mm512_permutex2var_epi8(t2, (idx), t3))
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i idx = _mm512_loadu_si512(in + i);
    _mm512_storeu_si512(out + i, KM_RUVIP_LOOK(idx));
  }
  if (i < n) {
    // The tail under a mask: the bytes past the run are neither read nor written.
    const __mmask64 m = (static_cast<uint64_t>(1) << (n - i)) - 1;
    const __m512i idx = _mm512_maskz_loadu_epi8(m, in + i);
    _mm512_mask_storeu_epi8(out + i, m, KM_RUVIP_LOOK(idx));
  }
#undef KM_RUVIP_LOOK
}
#endif

inline void MapBytes(const uint8_t* in, uint8_t* out, size_t n, const uint8_t* table) {
#if KM_RUVIP_VBMI
  if (HasByteTableVbmi()) {
    MapBytesVbmi(in, out, n, table);
    return;
  }
#endif
  MapBytesPortable(in, out, n, table);
}

}  // namespace km::ruvip
