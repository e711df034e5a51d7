// A 256-entry byte table applied to a run of bytes: out[i] = table[in[i]].
//
// The plain loop is the portable form; a lookup per byte does not vectorise. Two vector forms
// give the same bytes, chosen once per process by what the processor has:
// - AVX-512 VBMI: four 64-byte permutes look up 64 bytes at a time;
// - AVX2: the table as sixteen 16-byte slices; a byte shuffle looks every byte up in each slice
//   by the index's low nibble, and the slice its high nibble names is kept (LookUp32): sixteen
//   shuffles, eight ORs and seven blends per 32 bytes.
// in and out may be the same run (each vector is read whole before it is written).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#define KM_RUVIP_VBMI 1
#define KM_RUVIP_AVX2 1
#include <immintrin.h>
#else
#define KM_RUVIP_VBMI 0
#define KM_RUVIP_AVX2 0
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

#if KM_RUVIP_AVX2
inline bool HasByteTableAvx2() { return __builtin_cpu_supports("avx2"); }

// The sixteen slices of a table, each in both 128-bit lanes (the byte shuffle looks up within a
// lane).
struct ByteTableSlices {
  __m256i slice[16];
};

__attribute__((target("avx2"))) inline void LoadByteTableSlices(ByteTableSlices& s, const uint8_t* table) {
  for (int k = 0; k < 16; ++k) {
    s.slice[k] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
  }
}

// 32 indexes looked up. The shuffle gives a zero where its index has the top bit set, so with
// bit 4 of the index (or its complement) as that bit, the two slices of each pair answer for
// their own indexes alone and one OR joins them: the eight pairs give 32j + bit 4 + the low
// nibble. Bits 5, 6 and 7 then pick among the eight by blends, whose selector is a byte's top
// bit (a 16-bit shift moves each byte's bit to its own top: the bits it brings in from the
// byte below are below the top).
__attribute__((target("avx2"))) inline __m256i LookUp32(const ByteTableSlices& s, __m256i x) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i even = _mm256_or_si256(_mm256_and_si256(x, nibble), _mm256_and_si256(_mm256_slli_epi16(x, 3), top));
  const __m256i odd = _mm256_xor_si256(even, top);
  __m256i pair[8];
  for (int j = 0; j < 8; ++j) {
    pair[j] = _mm256_or_si256(_mm256_shuffle_epi8(s.slice[2 * j], even), _mm256_shuffle_epi8(s.slice[2 * j + 1], odd));
  }
  const __m256i bit5 = _mm256_slli_epi16(x, 2);
  const __m256i q0 = _mm256_blendv_epi8(pair[0], pair[1], bit5);
  const __m256i q1 = _mm256_blendv_epi8(pair[2], pair[3], bit5);
  const __m256i q2 = _mm256_blendv_epi8(pair[4], pair[5], bit5);
  const __m256i q3 = _mm256_blendv_epi8(pair[6], pair[7], bit5);
  const __m256i bit6 = _mm256_slli_epi16(x, 1);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(q0, q1, bit6), _mm256_blendv_epi8(q2, q3, bit6), x);
}

__attribute__((target("avx2"))) inline void MapBytesAvx2(const uint8_t* in, uint8_t* out, size_t n,
                                                         const uint8_t* table) {
  ByteTableSlices s;
  LoadByteTableSlices(s, table);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), LookUp32(s, x));
  }
  MapBytesPortable(in + i, out + i, n - i, table);  // the last 31 bytes at most
}
#endif

// The form MapBytes takes on this processor, for the benchmarks to name.
enum class ByteTablePath { Portable, Avx2, Vbmi };

inline ByteTablePath ChooseByteTablePath() {
#if KM_RUVIP_VBMI
  if (HasByteTableVbmi()) return ByteTablePath::Vbmi;
#endif
#if KM_RUVIP_AVX2
  if (HasByteTableAvx2()) return ByteTablePath::Avx2;
#endif
  return ByteTablePath::Portable;
}

inline ByteTablePath ActiveByteTablePath() {
  static const ByteTablePath path = ChooseByteTablePath();
  return path;
}

inline const char* ByteTablePathName(ByteTablePath path) {
  switch (path) {
    case ByteTablePath::Vbmi: return "AVX-512 VBMI";
    case ByteTablePath::Avx2: return "AVX2";
    case ByteTablePath::Portable: break;
  }
  return "portable";
}

// One run through the table by the given form; the caller makes sure the processor has it.
inline void MapBytesBy(ByteTablePath path, const uint8_t* in, uint8_t* out, size_t n, const uint8_t* table) {
  switch (path) {
#if KM_RUVIP_VBMI
    case ByteTablePath::Vbmi: MapBytesVbmi(in, out, n, table); return;
#endif
#if KM_RUVIP_AVX2
    case ByteTablePath::Avx2: MapBytesAvx2(in, out, n, table); return;
#endif
    default: break;
  }
  MapBytesPortable(in, out, n, table);
}

inline void MapBytes(const uint8_t* in, uint8_t* out, size_t n, const uint8_t* table) {
  MapBytesBy(ActiveByteTablePath(), in, out, n, table);
}

}  // namespace km::ruvip
