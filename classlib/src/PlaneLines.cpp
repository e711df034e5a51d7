// Plane-order colour lines into pixel order.
#include "classlib/PlaneLines.h"

#include <cstddef>

#include "ImageRowKernels.h"

namespace {

// The __restrict pointers promise that the output overlaps no plane, which lets the compiler use
// vectors; in-place use would break that.
template <class T>
inline void InterleaveRow(T* __restrict out, const T* __restrict r, const T* __restrict g, const T* __restrict b,
                          LONG width) {
  for (LONG x = 0; x < width; ++x) {
    out[3 * x] = r[x];
    out[3 * x + 1] = g[x];
    out[3 * x + 2] = b[x];
  }
}

KM_CLONES("avx2", "default")
void InterleaveRows8(BYTE* dst, const BYTE* src, LONG width, size_t plane, LONG lines) {
  // The source steps by whole planes, so padding between width and plane is skipped, while the
  // output rows are packed.
  for (LONG y = 0; y < lines; ++y, dst += 3 * static_cast<size_t>(width), src += 3 * plane) {
    InterleaveRow(dst, src, src + plane, src + 2 * plane, width);
  }
}

KM_CLONES("avx2", "default")
void InterleaveRows16(uint16_t* dst, const uint16_t* src, LONG width, size_t plane, LONG lines) {
  for (LONG y = 0; y < lines; ++y, dst += 3 * static_cast<size_t>(width), src += 3 * plane) {
    InterleaveRow(dst, src, src + plane, src + 2 * plane, width);
  }
}

}  // namespace

// sync is the distance in bytes from one colour's run to the next. For two-byte samples it is
// halved, as the pointers count samples: 16 bytes become a plane of 8.
void PlaneLinesToPixels(BYTE* dst, const BYTE* src, LONG width, LONG sync, LONG lines, LONG bytesPerSample) {
  if (!dst || !src || width <= 0 || lines <= 0) return;
  if (bytesPerSample == 2) {
    InterleaveRows16(reinterpret_cast<uint16_t*>(dst), reinterpret_cast<const uint16_t*>(src), width,
                     static_cast<size_t>(sync) / 2, lines);
  } else {
    InterleaveRows8(dst, src, width, static_cast<size_t>(sync), lines);
  }
}
