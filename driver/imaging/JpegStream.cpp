// Finding JPEG streams, their markers and frames in page buffers, and patching the frame size.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/imaging/JpegStream.h"

namespace km::driver::imaging {

namespace {

void PutBig16(BYTE* p, int32_t value) {
  p[0] = static_cast<BYTE>((value >> 8) & 0xFF);
  p[1] = static_cast<BYTE>(value & 0xFF);
}

#if defined(__SSE2__)
// Bit i set where p[i] is 0xFF, for the 64 bytes at p.
uint64_t MarkerBytes64(const BYTE* p) {
  const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ff)))) << (16 * k);
  }
  return mask;
}
#endif

}  // namespace

bool IsEmptyOrFilled(const BYTE* data, int32_t length) {
  if (static_cast<uint32_t>(length) < 2 || !data) return true;
  return data[0] == 0xFF && data[1] == 0xFF;
}

const BYTE* FindMarker(const BYTE* data, int32_t length, BYTE code) {
  if (!data || length < 2) return nullptr;
  const BYTE* p = data;
  const BYTE* last = data + length - 1;  // a marker's 0xFF lies before the range's last byte
#if defined(__SSE2__)
  // 64 bytes at a time, every 0xFF of them in turn (coded data hold one every few hundred bytes).
  for (; last - p >= 64; p += 64) {
    for (uint64_t mask = MarkerBytes64(p); mask != 0; mask &= mask - 1) {
      const BYTE* f = p + __builtin_ctzll(mask);
      if (f[1] == code) return f;
      if (f[1] == kJpegEOI) return nullptr;
    }
  }
#endif
  while (p < last) {
    p = static_cast<const BYTE*>(std::memchr(p, 0xFF, static_cast<size_t>(last - p)));
    if (!p) return nullptr;
    if (p[1] == code) return p;
    if (p[1] == kJpegEOI) return nullptr;
    ++p;
  }
  return nullptr;
}

BYTE* FindMarker(BYTE* data, int32_t length, BYTE code) {
  return const_cast<BYTE*>(FindMarker(static_cast<const BYTE*>(data), length, code));
}

int32_t JpegStreamLength(const BYTE* data, int32_t length) {
  if (length <= 0) return -1;
  if (IsEmptyOrFilled(data, length)) return length;
  const BYTE* p = FindMarker(data, length, kJpegSOI);
  if (!p) return -1;
  const BYTE* q = FindMarker(p, length - static_cast<int32_t>(p - data), kJpegEOI);
  if (!q) return -1;
  return static_cast<int32_t>(q - p) + 2;
}

BYTE* FindJpegStream(BYTE* data, int32_t& length) {
  BYTE* p = FindMarker(data, length, kJpegSOI);
  if (!p) return nullptr;
  const int32_t rest = length - static_cast<int32_t>(p - data);
  if (rest <= 2) return nullptr;
  BYTE* q = FindMarker(p + 2, rest - 2, kJpegEOI);
  if (!q) return nullptr;
  length = static_cast<int32_t>(q - p) + 2;
  return p;
}

BYTE* FindFrameInStream(BYTE* data, int32_t length) {
  if (length < 1) return nullptr;
  BYTE* p = FindJpegStream(data, length);
  return p ? FindMarker(p, length, kJpegSOF0) : nullptr;
}

int32_t JpegPatchSOF0Size(BYTE* data, int32_t length, int32_t width, int32_t height, bool inStream) {
  if (!data || length < 2) return 0;
  if (data[0] == 0xFF && data[1] == 0xFF) return 1;
  BYTE* p = inStream ? FindFrameInStream(data, length) : FindMarker(data, length, kJpegSOF0);
  // The height and width bytes (5 to 8 of the segment) lie within the data.
  if (!p || p + 9 > data + length) return 0;
  if (height > 0) PutBig16(p + 5, height);
  if (width > 0) PutBig16(p + 7, width);
  return 1;
}

}  // namespace km::driver::imaging
