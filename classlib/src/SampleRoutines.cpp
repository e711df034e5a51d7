// Byte tables, two-channel splits, 12-bit unpacking and the machine string read.
#include "classlib/SampleRoutines.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "platform/clones.h"
#include "platform/errors.h"
#include "platform/registry.h"

void ReplicateBytes(BYTE* dst, const BYTE* src, DWORD count, DWORD times) {
  for (DWORD i = 0; i < count; ++i) std::memset(dst + static_cast<size_t>(i) * times, src[i], times);
}

int32_t IntPower(int32_t base, uint32_t exponent) {
  uint32_t result = 1;
  for (uint32_t i = 0; i < exponent; ++i) result *= static_cast<uint32_t>(base);
  return static_cast<int32_t>(result);
}

namespace {

template <class T>
void SplitLine(const T* in, T* even, T* odd, DWORD half) {
  for (DWORD k = 0; k < half; ++k) {
    even[k] = in[2 * k];
    odd[k] = in[2 * k + 1];
  }
}

template <class T>
bool SplitInPlace(T* data, DWORD lineSamples, DWORD lines) {
  const DWORD half = lineSamples / 2;
  std::unique_ptr<T[]> temp(new (std::nothrow) T[half ? half : 1]);
  if (!temp) return false;
  for (DWORD y = 0; y < lines; ++y) {
    T* line = data + static_cast<size_t>(y) * lineSamples;
    // Position k never lies beyond 2k, so the compaction reads nothing it overwrote.
    for (DWORD k = 0; k < half; ++k) {
      const T odd = line[2 * k + 1];
      line[k] = line[2 * k];
      temp[k] = odd;
    }
    std::memcpy(line + half, temp.get(), half * sizeof(T));
  }
  LogPrintf("SampleRoutines(%d) : delete [] lpTemp 0x%08x", __LINE__, LoggedAddress(temp.get()));
  return true;
}

}  // namespace

bool SplitEvenOddWords(WORD* dst, const WORD* src, DWORD lineSamples, DWORD lines) {
  const DWORD half = lineSamples / 2;
  for (DWORD y = 0; y < lines; ++y) {
    const WORD* in = src + static_cast<size_t>(y) * lineSamples;
    WORD* out = dst + static_cast<size_t>(y) * lineSamples;
    SplitLine(in, out, out + half, half);
    if (lineSamples & 1) out[lineSamples - 1] = in[lineSamples - 1];
  }
  return true;
}

bool SplitEvenOddBytesInPlace(BYTE* data, DWORD lineBytes, DWORD lines) {
  return SplitInPlace(data, lineBytes, lines);
}

bool SplitEvenOddWordsInPlace(WORD* data, DWORD lineSamples, DWORD lines) {
  return SplitInPlace(data, lineSamples, lines);
}

namespace {

// The pairs of a line into two separate runs (stride 1). Eight pairs (24 bytes) at a time: the
// low words (bytes 0-1 of each pair) and the high words (bytes 1-2) gathered by two byte
// shuffles of two 16-byte loads, which reach 8 bytes past the pairs; the rest one by one.
#if (defined(__GNUC__) || defined(__clang__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
typedef uint8_t UnpackBytes16 __attribute__((vector_size(16)));
typedef uint16_t UnpackWords8 __attribute__((vector_size(16)));
#if defined(__clang__)
#define KM_PAIR_WORDS(a, b, o) \
  __builtin_shufflevector(a, b, o, o + 1, o + 3, o + 4, o + 6, o + 7, o + 9, o + 10, o + 12, o + 13, o + 15, o + 16, \
                          o + 18, o + 19, o + 21, o + 22)
#else
#define KM_PAIR_WORDS(a, b, o)                                                                                    \
  __builtin_shuffle(a, b,                                                                                          \
                    UnpackBytes16{o, o + 1, o + 3, o + 4, o + 6, o + 7, o + 9, o + 10, o + 12, o + 13, o + 15, o + 16, \
                                  o + 18, o + 19, o + 21, o + 22})
#endif
#define KM_UNPACK_VECTORS 1
#else
#define KM_UNPACK_VECTORS 0
#endif

KM_CLONES("avx2", "ssse3", "default")
void UnpackPairsApart(const BYTE* __restrict packed, DWORD pairs, WORD* __restrict first, WORD* __restrict second) {
  DWORD k = 0;
#if KM_UNPACK_VECTORS
  for (; k + 11 <= pairs; k += 8) {
    UnpackBytes16 a, b;
    std::memcpy(&a, packed + 3 * static_cast<size_t>(k), 16);
    std::memcpy(&b, packed + 3 * static_cast<size_t>(k) + 16, 16);
    const UnpackBytes16 low = KM_PAIR_WORDS(a, b, 0);
    const UnpackBytes16 high = KM_PAIR_WORDS(a, b, 1);
    UnpackWords8 f, s;
    std::memcpy(&f, &low, 16);
    std::memcpy(&s, &high, 16);
    f &= 0x0FFF;
    s >>= 4;
    std::memcpy(first + k, &f, 16);
    std::memcpy(second + k, &s, 16);
  }
#endif
  for (; k < pairs; ++k) {
    const BYTE* p = packed + 3 * static_cast<size_t>(k);
    first[k] = static_cast<WORD>((p[0] | (p[1] << 8)) & 0xFFF);
    second[k] = static_cast<WORD>((p[1] | (p[2] << 8)) >> 4);
  }
}

}  // namespace

void Unpack12Bits(const BYTE* packed, DWORD count, WORD* first, WORD* second, DWORD stride) {
  const DWORD pairs = count / 2;
  // Runs apart (the split) when they cannot meet: second starts at or past first's end.
  const uintptr_t a = reinterpret_cast<uintptr_t>(first), b = reinterpret_cast<uintptr_t>(second);
  const uintptr_t run = static_cast<uintptr_t>(pairs) * sizeof(WORD);
  if (stride == 1 && (b >= a + run || b + run <= a)) {
    UnpackPairsApart(packed, pairs, first, second);
  } else {
    for (DWORD k = 0; k < pairs; ++k) {
      const BYTE* p = packed + 3 * static_cast<size_t>(k);
      first[k * stride] = static_cast<WORD>((p[0] | (p[1] << 8)) & 0xFFF);
      second[k * stride] = static_cast<WORD>((p[1] | (p[2] << 8)) >> 4);
    }
  }
  if (count & 1) {
    const BYTE* p = packed + 3 * static_cast<size_t>(pairs);
    // The last byte of an odd count holds only the low byte's partner half.
    first[pairs * stride] = static_cast<WORD>((p[0] | (p[1] << 8)) & 0xFFF);
  }
}

LONG ReadMachineString(char* buffer, const char* subKey, const char* valueName, DWORD* size) {
  // Created or opened: a key that was missing is left behind, empty, and answers path-not-found.
  HKEY hKey = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                               &hKey, &disposition);
  if (result != ERROR_SUCCESS) return result;
  if (disposition == REG_CREATED_NEW_KEY) {
    result = ERROR_PATH_NOT_FOUND;
  } else {
    DWORD type = 0;
    result = RegQueryValueEx(hKey, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), size);
    if (result == ERROR_SUCCESS && type != REG_SZ) result = -1;
  }
  RegCloseKey(hKey);
  return result;
}
