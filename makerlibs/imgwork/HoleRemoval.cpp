// The punch-hole remover: dark discs near the edges of a 1-bit page filled with white.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/interfaces/imgwork.h"
#include "platform/modules.h"

namespace {

using km::imgwork::Hole1Params;
using km::imgwork::Hole2Params;
using km::imgwork::HoleImage;

bool Usable(const HoleImage* p) {
  return p && p->pPixels && p->lWidth > 0 && p->lHeight > 0 && p->lBitsPerPixel == 1 &&
         static_cast<int64_t>(p->lSync) * 8 >= p->lWidth &&
         static_cast<int64_t>(p->lSize) >= static_cast<int64_t>(p->lSync) * p->lHeight;
}

inline bool Bit(const HoleImage& img, int32_t x, int32_t y) {
  return (img.pPixels[static_cast<size_t>(y) * static_cast<size_t>(img.lSync) + static_cast<size_t>(x >> 3)] &
          (0x80 >> (x & 7))) != 0;
}

inline void Clear(HoleImage& img, int32_t x, int32_t y) {
  BYTE& b = img.pPixels[static_cast<size_t>(y) * static_cast<size_t>(img.lSync) + static_cast<size_t>(x >> 3)];
  b = static_cast<BYTE>(b & ~(0x80 >> (x & 7)));
}

// Fills the discs of the edge bands (left and right, and top and bottom when allFour); with a
// mask, only discs that lie wholly on its set bits. Answers the discs filled.
int32_t FillHoles(HoleImage& img, const HoleImage* mask, bool allFour) {
  const double perMm = (img.lResolution > 0 ? img.lResolution : 100) / 25.4;
  const int32_t band = static_cast<int32_t>(25 * perMm);
  const int32_t minD = std::max(2, static_cast<int32_t>(4 * perMm));
  const int32_t maxD = static_cast<int32_t>(10 * perMm) + 1;
  const int32_t w = img.lWidth, h = img.lHeight;
  auto inBand = [&](int32_t x, int32_t y) {
    return x < band || x >= w - band || (allFour && (y < band || y >= h - band));
  };
  std::vector<BYTE> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<int32_t> stack;
  std::vector<int32_t> pixels;
  int32_t filled = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!inBand(x, y) || seen[static_cast<size_t>(y) * w + x] || !Bit(img, x, y)) continue;
      // The shape of (x, y): its pixels (up to a disc's largest box), its box.
      int32_t x0 = x, x1 = x, y0 = y, y1 = y;
      bool tooLarge = false;
      pixels.clear();
      stack.assign(1, y * w + x);
      seen[static_cast<size_t>(y) * w + x] = 1;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        const int32_t px = p % w, py = p / w;
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        if (x1 - x0 >= maxD || y1 - y0 >= maxD) tooLarge = true;
        if (!tooLarge) pixels.push_back(p);
        const int32_t nx[4] = {px - 1, px + 1, px, px};
        const int32_t ny[4] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
          BYTE& s = seen[static_cast<size_t>(ny[k]) * w + nx[k]];
          if (s || !Bit(img, nx[k], ny[k])) continue;
          s = 1;
          stack.push_back(ny[k] * w + nx[k]);
        }
      }
      if (tooLarge) continue;
      const int32_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
      if (bw < minD || bh < minD || bw * 4 < bh * 3 || bh * 4 < bw * 3) continue;
      const double fill = static_cast<double>(pixels.size()) / (static_cast<double>(bw) * bh);
      if (fill < 0.6 || fill > 0.92) continue;
      // Near an edge: the box lies within a band.
      const bool nearEdge = x1 < band || x0 >= w - band || (allFour && (y1 < band || y0 >= h - band));
      if (!nearEdge) continue;
      if (mask) {
        bool allowed = true;
        for (int32_t p : pixels) {
          const int32_t px = p % w, py = p / w;
          if (px >= mask->lWidth || py >= mask->lHeight || !Bit(*mask, px, py)) {
            allowed = false;
            break;
          }
        }
        if (!allowed) continue;
      }
      for (int32_t p : pixels) Clear(img, p % w, p / w);
      ++filled;
    }
  }
  return filled;
}

int32_t ImgDeleteHole1(HoleImage* pImage, int32_t, Hole1Params* pParams) {
  if (!Usable(pImage) || !pParams || pParams->dwSize < sizeof(Hole1Params)) return -1;
  try {
    return FillHoles(*pImage, nullptr, pParams->lMode == 1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t ImgDeleteHole2(HoleImage* pDst, int32_t, HoleImage* pSrc, Hole2Params* pParams) {
  if (!Usable(pDst) || !Usable(pSrc) || !pParams || pParams->dwSize < sizeof(Hole2Params)) return -1;
  const HoleImage* mask = nullptr;
  if (pParams->lMasked == 1) {
    mask = pParams->pMask;
    if (!Usable(mask)) return -1;
  }
  if (pDst->lWidth > pSrc->lWidth || pDst->lHeight > pSrc->lHeight) return -1;
  if (pDst->pPixels != pSrc->pPixels) {
    const size_t bytes = static_cast<size_t>((pDst->lWidth + 7) / 8);
    for (int32_t y = 0; y < pDst->lHeight; ++y)
      std::memcpy(pDst->pPixels + static_cast<size_t>(y) * pDst->lSync, pSrc->pPixels + static_cast<size_t>(y) * pSrc->lSync,
                  bytes);
  }
  try {
    return FillHoles(*pDst, mask, true);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("ImgDeleteHole1", &ImgDeleteHole1), Export("ImgDeleteHole2", &ImgDeleteHole2))
