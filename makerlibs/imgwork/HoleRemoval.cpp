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

// One disc found: its box and its pixels (as y * width + x of the image it was found in).
struct Disc {
  int32_t x0, y0, x1, y1;
  std::vector<int32_t> pixels;
};

// The discs of the edge bands (left and right, and top and bottom when allFour) for which
// allowed(pixels) holds.
template <typename Allowed>
std::vector<Disc> FindHoles(const HoleImage& img, bool allFour, Allowed allowed) {
  const double perMm = (img.lResolution > 0 ? img.lResolution : 100) / 25.4;
  const int32_t band = static_cast<int32_t>(25 * perMm);
  const int32_t minD = std::max(2, static_cast<int32_t>(4 * perMm));
  const int32_t maxD = static_cast<int32_t>(10 * perMm) + 1;
  const int32_t w = img.lWidth, h = img.lHeight;
  auto inBand = [&](int32_t x, int32_t y) {
    return x < band || x >= w - band || (allFour && (y < band || y >= h - band));
  };
  std::vector<Disc> found;
  std::vector<BYTE> seen(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  std::vector<int32_t> stack;
  std::vector<int32_t> pixels;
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
      if (!nearEdge || !allowed(pixels)) continue;
      found.push_back(Disc{x0, y0, x1, y1, pixels});
    }
  }
  return found;
}

// The disc's pixels whose four neighbours belong to it too: its body without the rim, which a
// scan at another resolution draws a pixel wider or narrower.
std::vector<int32_t> Interior(const std::vector<int32_t>& pixels, int32_t w) {
  std::vector<int32_t> sorted = pixels;
  std::sort(sorted.begin(), sorted.end());
  auto in = [&](int32_t p) { return std::binary_search(sorted.begin(), sorted.end(), p); };
  std::vector<int32_t> body;
  for (int32_t p : pixels) {
    const int32_t x = p % w;
    if (x > 0 && x + 1 < w && in(p - 1) && in(p + 1) && in(p - w) && in(p + w)) body.push_back(p);
  }
  return body;
}

// Fills the discs of the edge bands with white; with a mask, only discs whose body lies wholly
// on its set bits. Answers the discs filled.
int32_t FillHoles(HoleImage& img, const HoleImage* mask, bool allFour) {
  const int32_t w = img.lWidth;
  const std::vector<Disc> discs = FindHoles(img, allFour, [&](const std::vector<int32_t>& pixels) {
    if (!mask) return true;
    for (int32_t p : Interior(pixels, w)) {
      const int32_t px = p % w, py = p / w;
      if (px >= mask->lWidth || py >= mask->lHeight || !Bit(*mask, px, py)) return false;
    }
    return true;
  });
  for (const Disc& disc : discs)
    for (int32_t p : disc.pixels) Clear(img, p % w, p / w);
  return static_cast<int32_t>(discs.size());
}

// A destination the source does not stand for pixel by pixel: 1, 8 or 24 bits per pixel at any
// resolution. Its lines hold their samples together, or (planar) one plane line after another.
bool UsableTarget(const HoleImage* p) {
  if (!p || !p->pPixels || p->lWidth <= 0 || p->lHeight <= 0 || p->lSync <= 0) return false;
  if (p->lBitsPerPixel != 1 && p->lBitsPerPixel != 8 && p->lBitsPerPixel != 24) return false;
  const int64_t lineBits = p->lPlanar && p->lBitsPerPixel == 24 ? int64_t{8} * p->lWidth
                                                                 : int64_t{p->lBitsPerPixel} * p->lWidth;
  return static_cast<int64_t>(p->lSync) * 8 >= lineBits &&
         static_cast<int64_t>(p->lSize) >= static_cast<int64_t>(p->lSync) * p->lHeight;
}

// The holes found in the source (the punched page as a 1-bit image, often at a lower
// resolution) erased from the destination at its own scale: the part of the destination that a
// disc, grown by one source pixel, covers takes the mean colour of the paper just around it (a
// 1-bit destination is cleared to white). With a mask (in the destination's geometry) only discs
// whose body lies wholly on its set bits. Answers the discs erased.
int32_t EraseScaledHoles(HoleImage& dst, const HoleImage& src, const HoleImage* mask) {
  const int64_t num = dst.lResolution > 0 && src.lResolution > 0 ? dst.lResolution : dst.lWidth;
  const int64_t den = dst.lResolution > 0 && src.lResolution > 0 ? src.lResolution : src.lWidth;
  const int32_t sw = src.lWidth;
  auto toDst = [&](int64_t v) { return static_cast<int32_t>(v * num / den); };
  auto toSrc = [&](int64_t v) { return static_cast<int32_t>(v * den / num); };
  const std::vector<Disc> discs = FindHoles(src, true, [&](const std::vector<int32_t>& pixels) {
    if (!mask) return true;
    for (int32_t p : Interior(pixels, sw)) {
      const int32_t px = toDst(p % sw), py = toDst(p / sw);
      if (px >= mask->lWidth || py >= mask->lHeight || !Bit(*mask, px, py)) return false;
    }
    return true;
  });
  const int32_t channels = dst.lBitsPerPixel == 24 ? 3 : 1;
  const bool planar = dst.lPlanar != 0 && channels == 3;
  auto sample = [&](int32_t x, int32_t y, int32_t c) -> BYTE& {
    const size_t line = planar ? static_cast<size_t>(y) * 3 + static_cast<size_t>(c) : static_cast<size_t>(y);
    const size_t at = planar ? static_cast<size_t>(x) : static_cast<size_t>(x) * channels + static_cast<size_t>(c);
    return dst.pPixels[line * static_cast<size_t>(dst.lSync) + at];
  };
  const int32_t margin = std::max<int32_t>(2, toDst(2));
  for (const Disc& disc : discs) {
    // The disc grown by one source pixel, on a grid of its box and one pixel around it.
    const int32_t gx0 = disc.x0 - 1, gy0 = disc.y0 - 1;
    const int32_t gw = disc.x1 - disc.x0 + 3, gh = disc.y1 - disc.y0 + 3;
    std::vector<BYTE> grown(static_cast<size_t>(gw) * static_cast<size_t>(gh), 0);
    for (int32_t p : disc.pixels) {
      const int32_t gx = p % sw - gx0, gy = p / sw - gy0;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) grown[static_cast<size_t>(gy + dy) * gw + static_cast<size_t>(gx + dx)] = 1;
    }
    // Its box in the destination, and the ring of paper around that box.
    const int32_t bx0 = std::max(0, toDst(gx0)), by0 = std::max(0, toDst(gy0));
    const int32_t bx1 = std::min(dst.lWidth - 1, toDst(int64_t{gx0} + gw) + 1);
    const int32_t by1 = std::min(dst.lHeight - 1, toDst(int64_t{gy0} + gh) + 1);
    if (bx0 > bx1 || by0 > by1) continue;
    const int32_t rx0 = std::max(0, bx0 - margin), ry0 = std::max(0, by0 - margin);
    const int32_t rx1 = std::min(dst.lWidth - 1, bx1 + margin), ry1 = std::min(dst.lHeight - 1, by1 + margin);
    BYTE paper[3] = {0, 0, 0};
    if (dst.lBitsPerPixel != 1) {
      for (int32_t c = 0; c < channels; ++c) {
        int64_t sum = 0, count = 0;
        for (int32_t y = ry0; y <= ry1; ++y) {
          const bool edgeLine = y == ry0 || y == ry1;
          for (int32_t x = rx0; x <= rx1; x += edgeLine || x == rx1 ? 1 : rx1 - rx0) {
            sum += sample(x, y, c);
            ++count;
          }
        }
        paper[c] = static_cast<BYTE>(count ? sum / count : 0);
      }
    }
    for (int32_t y = by0; y <= by1; ++y) {
      const int32_t gy = toSrc(y) - gy0;
      if (gy < 0 || gy >= gh) continue;
      for (int32_t x = bx0; x <= bx1; ++x) {
        const int32_t gx = toSrc(x) - gx0;
        if (gx < 0 || gx >= gw || !grown[static_cast<size_t>(gy) * gw + static_cast<size_t>(gx)]) continue;
        if (dst.lBitsPerPixel == 1) {
          Clear(dst, x, y);
        } else {
          for (int32_t c = 0; c < channels; ++c) sample(x, y, c) = paper[c];
        }
      }
    }
  }
  return static_cast<int32_t>(discs.size());
}

int32_t ImgDeleteHole1(HoleImage* pImage, int32_t, Hole1Params* pParams) {
  if (!Usable(pImage) || !pParams || pParams->dwSize < sizeof(Hole1Params)) return -1;
  try {
    // A sheet fed turned has its holes at the top or bottom edge: all four bands whatever the
    // mode, which only tells a dithered page (its discs come out as solid as a thresholded one's).
    return FillHoles(*pImage, nullptr, true);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t ImgDeleteHole2(HoleImage* pDst, int32_t, HoleImage* pSrc, Hole2Params* pParams) {
  if (!Usable(pSrc) || !pParams || pParams->dwSize < sizeof(Hole2Params)) return -1;
  const HoleImage* mask = nullptr;
  if (pParams->lMasked == 1) {
    mask = pParams->pMask;
    if (!Usable(mask)) return -1;
  }
  try {
    // The source stands for the destination pixel by pixel: copied in and cleaned there.
    if (Usable(pDst) && pDst->lResolution == pSrc->lResolution && pDst->lWidth <= pSrc->lWidth &&
        pDst->lHeight <= pSrc->lHeight) {
      if (pDst->pPixels != pSrc->pPixels) {
        const size_t bytes = static_cast<size_t>((pDst->lWidth + 7) / 8);
        for (int32_t y = 0; y < pDst->lHeight; ++y)
          std::memcpy(pDst->pPixels + static_cast<size_t>(y) * pDst->lSync,
                      pSrc->pPixels + static_cast<size_t>(y) * pSrc->lSync, bytes);
      }
      return FillHoles(*pDst, mask, true);
    }
    if (!UsableTarget(pDst)) return -1;
    return EraseScaledHoles(*pDst, *pSrc, mask);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("ImgDeleteHole1", &ImgDeleteHole1), Export("ImgDeleteHole2", &ImgDeleteHole2))
