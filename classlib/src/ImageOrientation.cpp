// CImageInfo: mirroring, flipping and rotating whole images.
//
// Bi-level images (1 bit, 1 sample) and images of byte-sized samples (8 or 16 bits, grey or
// colour in either order) are handled. Quarter turns of byte samples walk the image in square
// tiles so that both the source columns and the result lines stay in the cache; single bytes go
// as 16 x 16 byte blocks, bi-level pixels as 64 x 64 bit blocks.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "ImageRowKernels.h"
#include "classlib/ByteUtils.h"
#include "classlib/ImageInfo.h"
#include "classlib/ImageKernels.h"
#include "classlib/PixelRuns.h"
#include "platform/memory.h"

using km::image::CopyElementsReversed;
using km::image::MirrorBitLines;
using km::image::ReverseBytesInPlace;
using km::image::SwapRows;
using km::image::TurnLines;

namespace {

// Bytes of one element that the byte-sample operations move as a whole: a sample in a plane
// line, a whole pixel in pixel order; 0 for layouts without byte-sized samples.
int64_t ElementBytes(LONG bps, LONG spp, LONG order) {
  if ((bps != 8 && bps != 16) || (spp != 1 && spp != 3)) return 0;
  if (spp == 3 && order != PIXEL_ORDER && order != PLANE_ORDER) return 0;
  return bps / 8 * (spp == 3 && order == PIXEL_ORDER ? 3 : 1);
}

bool IsBiLevel(LONG bps, LONG spp) { return bps == 1 && spp == 1; }

template <size_t Size>
void ReverseLines(BYTE* data, int64_t stride, int64_t lines, int64_t count, BYTE* scratch) {
  for (int64_t y = 0; y < lines; ++y) {
    BYTE* line = data + y * stride;
    std::memcpy(scratch, line, static_cast<size_t>(count) * Size);
    CopyElementsReversed<Size>(line, scratch, static_cast<size_t>(count));
  }
}

// Reverses count elements in each of lines lines, stride bytes apart. Compiled for 256-bit vectors
// and for byte shuffles (SSSE3) too, picked when the library loads.
KM_CLONES("avx2", "ssse3", "default")
void ReverseElementLines(BYTE* data, int64_t stride, int64_t lines, int64_t count, int64_t size,
                         BYTE* scratch) {
  switch (size) {
    case 1:
      for (int64_t y = 0; y < lines; ++y)
        ReverseBytesInPlace(data + y * stride, static_cast<size_t>(count));
      return;
    case 2: return ReverseLines<2>(data, stride, lines, count, scratch);
    case 3: return ReverseLines<3>(data, stride, lines, count, scratch);
    case 6: return ReverseLines<6>(data, stride, lines, count, scratch);
  }
}

// One plane of a half turn: result line r is source line height - 1 - r reversed. Compiled for
// 256-bit vectors and for byte shuffles (SSSE3) too, picked when the library loads.
template <size_t Size>
KM_CLONES("avx2", "ssse3", "default")
void TurnHalf(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride, int64_t width,
              int64_t height) {
  for (int64_t r = 0; r < height; ++r) {
    BYTE* line = to + r * toStride;
    const BYTE* source = from + (height - 1 - r) * fromStride;
    if constexpr (Size == 1) {
      CopyReversed(line + width, source, static_cast<DWORD>(width));
    } else {
      CopyElementsReversed<Size>(line, source, static_cast<size_t>(width));
    }
  }
}

// Copies count elements of Size bytes, step bytes apart in source, into one row. With
// readAhead, the byte after each source element may be read: 3-byte elements then go as 4-byte
// moves, each one's fourth byte rewritten by the next element.
template <size_t Size>
inline void CopyColumnToRow(BYTE* __restrict out, const BYTE* __restrict in, int64_t step,
                            int64_t count, bool readAhead) {
  int64_t c = 0;
  if (Size == 3 && readAhead) {
#pragma GCC unroll 8
    for (; c + 1 < count; ++c) {
      uint32_t v;
      std::memcpy(&v, in + c * step, 4);
      std::memcpy(out + c * 3, &v, 4);
    }
  }
#pragma GCC unroll 8
  for (; c < count; ++c) std::memcpy(out + c * int64_t{Size}, in + c * step, Size);
}

// One plane of a quarter turn. The result has width lines of height elements; clockwise, its
// element (r, c) is the source's (x = r, y = height - 1 - c), else (x = width - 1 - r, y = c).
// The plane goes by square tiles of kTile elements, small enough that the tile's source lines and
// result lines both stay in the first-level cache; each element is one fixed-size copy.
template <size_t Size>
void TurnQuarter(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride, int64_t width,
                 int64_t height, bool clockwise) {
  constexpr int64_t kTile = 32;
  constexpr int64_t kSize = Size;
  const auto [fromFirst, fromStep, toFirst, toStep] =
      TurnLines::Of(to, toStride, from, fromStride, width, height, clockwise);
  for (int64_t c0 = 0; c0 < height; c0 += kTile) {
    const int64_t c1 = std::min(height, c0 + kTile);
    for (int64_t x0 = 0; x0 < width; x0 += kTile) {
      const int64_t x1 = std::min(width, x0 + kTile);
      // The next tile's source bytes are fetched while this one is copied: read down the
      // columns, the lines would otherwise come from memory one at a time.
      if (x1 < width)
        for (int64_t c = c0; c < c1; ++c)
          for (int64_t b = 0; b < kTile * kSize; b += 64)
            __builtin_prefetch(fromFirst + c * fromStep + x1 * kSize + b);
      for (int64_t x = x0; x < x1; ++x)
        CopyColumnToRow<Size>(toFirst + x * toStep + c0 * kSize,
                              fromFirst + c0 * fromStep + x * kSize, fromStep, c1 - c0,
                              x + 1 < width);
    }
  }
}

// TurnQuarter for byte samples: 16 x 16 blocks, each sixteen source lines of 16 bytes transposed
// into 16 bytes of sixteen result lines, walked in square tiles so that a tile's result lines
// get whole cache lines; the elements outside whole blocks go one by one. Compiled for 256-bit
// vectors too, picked when the library loads.
KM_CLONES("avx2", "default")
void TurnQuarterBytes(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride,
                      int64_t width, int64_t height, bool clockwise) {
  constexpr int64_t kTile = 64;
  const int64_t w16 = width & ~int64_t{15}, h16 = height & ~int64_t{15};
  const auto [fromFirst, fromStep, toFirst, toStep] =
      TurnLines::Of(to, toStride, from, fromStride, width, height, clockwise);
  // A band of kTile source lines at a time, read along the lines, tile by tile.
  for (int64_t c0 = 0; c0 < h16; c0 += kTile) {
    const int64_t c1 = std::min(h16, c0 + kTile);
    for (int64_t x0 = 0; x0 < w16; x0 += kTile) {
      const int64_t x1 = std::min(w16, x0 + kTile);
      for (int64_t cb = c0; cb < c1; cb += 16) {
        const BYTE* lines = fromFirst + cb * fromStep;
        for (int64_t xb = x0; xb < x1; xb += 16) {
          km::image::v16u8 m[16];
          for (int k = 0; k < 16; ++k) std::memcpy(&m[k], lines + k * fromStep + xb, 16);
          km::image::TransposeBytes16x16(m);
          BYTE* out = toFirst + xb * toStep + cb;
          for (int j = 0; j < 16; ++j) std::memcpy(out + j * toStep, &m[j], 16);
        }
      }
    }
  }
  for (int64_t x = 0; x < width; ++x) {
    BYTE* out = toFirst + x * toStep;
    for (int64_t c = x < w16 ? h16 : 0; c < height; ++c) out[c] = fromFirst[c * fromStep + x];
  }
}

template <size_t Size>
void TurnPlane(BYTE* to, int64_t toStride, const BYTE* from, int64_t fromStride, int64_t width,
               int64_t height, int angle) {
  if (angle == 180)
    TurnHalf<Size>(to, toStride, from, fromStride, width, height);
  else if constexpr (Size == 1)
    TurnQuarterBytes(to, toStride, from, fromStride, width, height, angle == 90);
  else
    TurnQuarter<Size>(to, toStride, from, fromStride, width, height, angle == 90);
}

void TurnElementPlane(int64_t size, BYTE* to, int64_t toStride, const BYTE* from,
                      int64_t fromStride, int64_t width, int64_t height, int angle) {
  switch (size) {
    case 1: return TurnPlane<1>(to, toStride, from, fromStride, width, height, angle);
    case 2: return TurnPlane<2>(to, toStride, from, fromStride, width, height, angle);
    case 3: return TurnPlane<3>(to, toStride, from, fromStride, width, height, angle);
    case 6: return TurnPlane<6>(to, toStride, from, fromStride, width, height, angle);
  }
}

// Clears the bytes of each plane line of the image past its first `used` bytes.
void ClearLinePadding(CImageInfo& image, int64_t used) {
  const int64_t sync = image.Sync();
  if (used >= sync) return;
  const int64_t lines = static_cast<int64_t>(image.Height()) * (image.BytesPerLine() / std::max<int64_t>(sync, 1));
  for (int64_t k = 0; k < lines; ++k)
    std::memset(image.Buffer() + k * sync + used, 0, static_cast<size_t>(sync - used));
}

}  // namespace

bool CImageInfo::MirrorHorizontal() {
  const int64_t width = Width();
  if (width <= 0 || !Buffer()) return IsBiLevel(Bps(), Spp()) || ElementBytes(Bps(), Spp(), RGBOrder());
  if (IsBiLevel(Bps(), Spp())) {
    // Each line's bytes reversed with their bits, then moved left by its padding bits so that its
    // first pixel is again the leftmost bit: MirrorBitRow and ShiftRunBits on every line, by the
    // kernel that is MirrorBitRow's body, given all lines at once. Called line by line, its start
    // (the choice of the processor's code and the vector constants) made the mirror of an A4 page
    // at 300 dpi 1.5 times as long.
    MirrorBitLines(Buffer(), BytesPerLine(), Buffer(), BytesPerLine(), Height(), width);
    return true;
  }
  const int64_t size = ElementBytes(Bps(), Spp(), RGBOrder());
  if (size == 0) return false;
  std::unique_ptr<BYTE[]> scratch(new (std::nothrow) BYTE[static_cast<size_t>(width * size)]);
  if (!scratch) return false;
  ReverseElementLines(Buffer(), Sync(), PlaneLines(), width, size, scratch.get());
  return true;
}

bool CImageInfo::FlipVertical() {
  const int64_t bpl = BytesPerLine();
  const int64_t height = Height();
  const int64_t lines = bpl * height;
  if (lines < 0) return false;
  BYTE* const data = Buffer();
  if (!(m_bOwnBuffer && data)) {
    // A shared buffer stays as it is: the flipped lines go to a new own one.
    const size_t size = std::max<size_t>(BufferSize(), static_cast<size_t>(lines));
    BYTE* flipped = TryAllocate(size + static_cast<size_t>(bpl), true);
    if (!flipped) return false;
    for (int64_t y = 0; y < height; ++y)
      std::memcpy(flipped + y * bpl, data + (height - 1 - y) * bpl, static_cast<size_t>(bpl));
    AdoptBuffer(flipped, true);
    return true;
  }
  for (int64_t y = 0; y < height / 2; ++y)
    SwapRows(data + y * bpl, data + (height - 1 - y) * bpl, static_cast<size_t>(bpl));
  // Bytes the header counts beyond the lines read as zero, as in a new buffer.
  if (BufferSize() > static_cast<uint64_t>(lines))
    std::memset(data + lines, 0, BufferSize() - static_cast<size_t>(lines));
  return true;
}

std::unique_ptr<CImageInfo> CImageInfo::Rotate(LONG angle) const {
  int turn = static_cast<int>(angle % 360);
  if (turn < 0) turn += 360;
  if (turn != 90 && turn != 180 && turn != 270) return nullptr;
  const LONG bps = Bps(), spp = Spp();
  const int64_t size = ElementBytes(bps, spp, RGBOrder());
  if (!IsBiLevel(bps, spp) && size == 0) return nullptr;

  const bool half = turn == 180;
  const LONG order = spp == 1 ? PLANE_ORDER : RGBOrder();
  const LONG width = half ? Width() : Height(), height = half ? Height() : Width();
  // The turn writes every pixel of the result: its buffer is not cleared first, only each line's
  // bytes past its pixels are.
  const bool written = Width() > 0 && Height() > 0 && Buffer();
  auto result = written ? std::make_unique<CImageInfo>(width, height, bps, spp, order, kImageForOverwrite)
                        : std::make_unique<CImageInfo>(width, height, bps, spp, order);
  // A quarter turn makes the source's lines the result's columns, so the two resolutions change
  // places with the two sizes; kept unexchanged, a page of unequal resolutions would come out
  // stretched along one side and squeezed along the other.
  if (half)
    result->SetResolution(XResolution(), YResolution());
  else
    result->SetResolution(YResolution(), XResolution());
  result->m_bInverted = m_bInverted;
  if (Width() <= 0 || Height() <= 0 || !Buffer()) return result;

  if (IsBiLevel(bps, spp)) {
    if (half)
      Rotate180Into(*result);
    else
      RotateQuarterInto(*result, turn == 90);
    ClearLinePadding(*result, (static_cast<int64_t>(width) + 7) / 8);
    return result;
  }
  for (LONG p = 0; p < Planes(); ++p)
    TurnElementPlane(size, result->Buffer() + static_cast<int64_t>(p) * result->Sync(),
                     result->BytesPerLine(), Buffer() + static_cast<int64_t>(p) * Sync(),
                     BytesPerLine(), Width(), Height(), turn);
  ClearLinePadding(*result, width * size);
  return result;
}

void CImageInfo::Rotate180Into(CImageInfo& result) const {
  // Result line r is source line height - 1 - r mirrored: the lines copied in reverse order, their
  // bytes and bits reversed (MirrorBitRows) and each moved left by the bits it holds past the
  // width (ShiftLinesLeft). A band of lines at a time, kept in the first-level cache: the band's
  // source lines are copied as they lie and the band mirrored as one run, which reverses the order
  // of its lines with their bytes. The copy lands the bytes of whole padding late by their count,
  // so that the mirror leaves only the padding bits within the last byte to shift.
  constexpr int64_t kBand = 64;
  const int64_t fromBpl = BytesPerLine(), toBpl = result.BytesPerLine(), height = Height();
  const int64_t bytes = std::min<int64_t>((Width() + 7) / 8, toBpl);
  const int64_t lead = toBpl - bytes;  // whole bytes of padding in a result line
  const DWORD pad = static_cast<DWORD>(bytes * 8 - Width());
  for (int64_t r0 = 0; r0 < height; r0 += kBand) {
    const int64_t lines = std::min(kBand, height - r0);
    BYTE* const band = result.Buffer() + r0 * toBpl;
    const BYTE* const from = Buffer() + (height - r0 - lines) * fromBpl;
    const int64_t run = lines * toBpl;
    for (int64_t k = 0; k < lead; ++k) band[k] = 0;
    if (fromBpl == toBpl) {
      std::memcpy(band + lead, from, static_cast<size_t>(run - lead));
    } else {
      for (int64_t k = 0; k < lines; ++k) {
        BYTE* const line = band + lead + k * toBpl;
        std::memcpy(line, from + k * fromBpl, static_cast<size_t>(bytes));
        if (k + 1 < lines)
          for (int64_t b = bytes; b < toBpl; ++b) line[b] = 0;
      }
    }
    MirrorBitRows(band, static_cast<DWORD>(run), static_cast<DWORD>(run));
    if (pad == 0) continue;
    ShiftLinesLeft(band, pad, static_cast<DWORD>(toBpl), static_cast<DWORD>(lines));
    // The bits shifted in past the width came from the padding: cleared, as a new line has them.
    const BYTE keep = static_cast<BYTE>(0xFF << pad);
    for (int64_t k = 0; k < lines; ++k) band[k * toBpl + bytes - 1] &= keep;
  }
}

void CImageInfo::RotateQuarterInto(CImageInfo& result, bool clockwise) const {
  // A transposition alone would leave the page mirrored; the kernel reads the source's lines from
  // the bottom for a clockwise turn (and writes the result's lines from the end for the other),
  // which is the same as mirroring the result (or the source) after, without a second pass over
  // the page that would read and write every byte once more.
  km::image::TurnBitsQuarter(result.Buffer(), result.Sync(), Buffer(), Sync(), Width(), Height(),
                             clockwise);
}
