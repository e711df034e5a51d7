// Blank-page mark count, paper width and frame, outline and mask.
#include "Detections.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace km::ruvip {

namespace {

const BYTE* LineOf(const IMAGEINFOHEADER& image, const RowLayout& layout, int32_t y) {
  return image.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(layout.lineBytes);
}

// The line's dark pixels as bits (most significant first), columns outside [x0, x1) clear.
// darkSet: a 1-bit pixel is dark when set; grey: dark below level (darkLow) or above 255 - level.
void DarkBits(const IMAGEINFOHEADER& image, const RowLayout& layout, int32_t y, bool darkSet, int32_t level,
              int32_t x0, int32_t x1, BYTE* out) {
  const int32_t bytes = (layout.width + 7) / 8;
  const BYTE* line = LineOf(image, layout, y);
  if (layout.bps == 1) {
    for (int32_t i = 0; i < bytes; ++i) out[i] = darkSet ? line[i] : static_cast<BYTE>(~line[i]);
  } else {
    const int32_t step = layout.step;
    for (int32_t i = 0; i < bytes; ++i) {
      BYTE v = 0;
      const int32_t n = std::min(8, layout.width - 8 * i);
      for (int32_t k = 0; k < n; ++k) {
        const int32_t s = line[(8 * i + k) * step];
        const bool dark = darkSet ? s < level : s > 255 - level;
        v = static_cast<BYTE>(v | (dark ? 0x80 >> k : 0));
      }
      out[i] = v;
    }
  }
  // Columns outside the counted band.
  for (int32_t x = 0; x < std::min(x0, layout.width); ++x) out[x >> 3] = static_cast<BYTE>(out[x >> 3] & ~(0x80 >> (x & 7)));
  for (int32_t x = std::max(x1, 0); x < bytes * 8; ++x) out[x >> 3] = static_cast<BYTE>(out[x >> 3] & ~(0x80 >> (x & 7)));
}

// Rows of dark bits as CountMarks keeps them: kRowPad zero bytes before the first byte and from
// the last byte on to a whole word past it, so that a row is read in 64-bit words and a word's
// neighbours on either side are always there.
constexpr size_t kRowPad = 8;

size_t RowWords(int32_t bytes) { return (static_cast<size_t>(bytes) + 7) / 8; }

// Eight bytes of a row as one word, the first byte's first pixel in the top bit.
uint64_t PixelWord(const BYTE* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  return w;
}

// The set bits of a word by halves, quarters and bytes summed in place: plain arithmetic, where a
// bit-count builtin compiles into a library call per word on a processor without a popcnt
// instruction (the baseline x86-64 the library is built for).
DWORD BitsOfWord(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<DWORD>((v * 0x0101010101010101u) >> 56);
}

// The marks of one row d between the rows u above and b below (rows as kRowPad describes): its
// dark bits, or (neighboured) those with a dark one among the eight pixels around them.
DWORD RowMarks(const BYTE* u, const BYTE* d, const BYTE* b, size_t words, bool neighboured) {
  DWORD count = 0;
  if (!neighboured) {
    for (size_t k = 0; k < words; ++k) count += BitsOfWord(PixelWord(d + 8 * k));
    return count;
  }
  auto allOf = [&](size_t at) { return PixelWord(u + at) | PixelWord(d + at) | PixelWord(b + at); };
  uint64_t before = 0;  // the dark pixels of the three rows in the word to the left
  uint64_t all = allOf(0);
  for (size_t k = 0; k < words; ++k) {
    const size_t at = 8 * k;
    const uint64_t after = allOf(at + 8);
    if (const uint64_t dark = PixelWord(d + at)) {  // most words of a near-blank page have none
      const uint64_t around = PixelWord(u + at) | PixelWord(b + at);  // above and below
      const uint64_t fromLeft = (all >> 1) | (before << 63);
      const uint64_t fromRight = (all << 1) | (after >> 63);
      count += BitsOfWord(dark & (around | fromLeft | fromRight));
    }
    before = all;
    all = after;
  }
  return count;
}

int32_t LevelOr128(int32_t level) { return level > 0 && level < 256 ? level : 128; }

// Pixels of a length in thousandths of an inch at a resolution; the whole extent when the
// resolution is unknown.
int32_t MarginPixels(int32_t thousandths, int32_t resolution, int32_t extent) {
  if (resolution <= 0 || thousandths < 0) return extent;
  const int64_t px = static_cast<int64_t>(thousandths) * resolution / 1000;
  return static_cast<int32_t>(std::min<int64_t>(px, extent));
}

bool IsLight(const BYTE* line, const RowLayout& layout, int32_t x, int32_t threshold) {
  if (layout.bps == 1) return (line[x >> 3] & (0x80 >> (x & 7))) == 0;
  return line[x * layout.step] >= threshold;
}

// Light samples of a bi-level line count as paper only in a run of at least this many: a
// dithered backing is light in dots and short dashes (a dark grey is mostly dark, a middle grey
// alternates), where a sheet's margins are light for many samples together.
constexpr int32_t kPaperRun = 8;

// A sample of the paper rather than of the backing: light, and in a bi-level line part of a run
// of kPaperRun light samples (or a line of light samples narrower than that).
bool IsPaperLight(const BYTE* line, const RowLayout& layout, int32_t x, int32_t threshold) {
  if (!IsLight(line, layout, x, threshold)) return false;
  if (layout.bps != 1) return true;
  int32_t run = 1;
  for (int32_t i = x - 1; i >= 0 && run < kPaperRun && IsLight(line, layout, i, threshold); --i) ++run;
  for (int32_t i = x + 1; i < layout.width && run < kPaperRun && IsLight(line, layout, i, threshold); ++i) ++run;
  return run >= std::min(kPaperRun, layout.width);
}

// The first and last index in [0, n) for which paper(i) holds, paper looked for within margin of
// either end and assumed further in. False when none.
template <class Paper>
bool Edges(int32_t n, int32_t margin, Paper paper, int32_t& first, int32_t& last) {
  const int32_t band = std::min(margin, n);
  first = band;
  for (int32_t i = 0; i < band; ++i) {
    if (paper(i)) {
      first = i;
      break;
    }
  }
  last = n - 1 - band;
  for (int32_t i = n - 1; i >= n - band; --i) {
    if (paper(i)) {
      last = i;
      break;
    }
  }
  if (band * 2 >= n) {  // the bands meet: the middle is not assumed
    if (first == band) return false;
  }
  return first <= last;
}

struct Outline {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int32_t> left;   // per line; left > right: no paper on the line
  std::vector<int32_t> right;
};

struct OutlineTable {
  std::mutex lock;
  std::map<int32_t, Outline> outlines;
  int32_t next = 1;
};

OutlineTable& Outlines() {
  static OutlineTable table;
  return table;
}

}  // namespace

int32_t CountMarks(const IMAGEINFOHEADER& image, BlankPageParams& params) {
  const RowLayout layout = LayoutOf(image);
  if (layout.bps == 8 && layout.planes != 1 && layout.step == 1) throw BadFormat{};
  const bool usual = params.lPolarity != 0;
  const bool darkSet = usual;  // grey: dark below the level in the usual polarity
  const int32_t level = LevelOr128(params.lLevel);
  const int32_t x0 = params.wXPosition;
  const int32_t x1 = layout.width - x0;
  const int32_t edgeY = image.lYResolution > 0 ? image.lYResolution * 2 / 25 : 0;
  const int32_t y0 = edgeY;
  const int32_t y1 = image.lHeight - edgeY;
  const DWORD limit = params.wLimit;
  params.lEdgeX = x0;
  params.lEdgeY = edgeY;
  params.lMarks = 0;
  if ((params.lOptions & kBlankCountMarks) == 0 || x1 <= x0 || y1 <= y0) return 0;
  const bool neighboured = (params.lOptions & kBlankCountNeighboured) != 0;
  const int32_t bytes = (layout.width + 7) / 8;
  // Rows above, at and below the line, with zero bytes on either side.
  const size_t words = RowWords(bytes);
  std::vector<BYTE> rows[3];
  for (auto& r : rows) r.assign(kRowPad + 8 * words + kRowPad, 0);
  auto load = [&](std::vector<BYTE>& r, int32_t y) {
    if (y < y0 || y >= y1) {
      std::fill(r.begin(), r.end(), BYTE{0});
      return;
    }
    DarkBits(image, layout, y, darkSet, level, x0, x1, r.data() + kRowPad);
  };
  load(rows[1], y0);
  load(rows[2], y0 + 1);
  DWORD count = 0;
  for (int32_t y = y0; y < y1 && count < limit; ++y) {
    count += RowMarks(rows[0].data() + kRowPad, rows[1].data() + kRowPad, rows[2].data() + kRowPad, words,
                      neighboured);
    std::rotate(std::begin(rows), std::begin(rows) + 1, std::end(rows));
    load(rows[2], y + 2);
  }
  params.lMarks = std::min(count, limit);
  return 0;
}

bool FindPaper(const IMAGEINFOHEADER& image, DetectWidthParams& params, bool bFrame) {
  const RowLayout layout = LayoutOf(image);
  const int32_t threshold = LevelOr128(params.lThreshold);
  const int32_t w = layout.width;
  const int32_t h = image.lHeight;
  if (h <= 0) return false;
  std::vector<int32_t> columnLight(static_cast<size_t>(w), 0);
  std::vector<int32_t> lineLight(static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    const BYTE* line = LineOf(image, layout, y);
    int32_t n = 0;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t light = IsLight(line, layout, x, threshold) ? 1 : 0;
      columnLight[static_cast<size_t>(x)] += light;
      n += light;
    }
    lineLight[static_cast<size_t>(y)] = n;
  }
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  if (!Edges(w, MarginPixels(params.lMarginX, image.lXResolution, w),
             [&](int32_t x) { return columnLight[static_cast<size_t>(x)] * 2 > h; }, left, right)) {
    return false;
  }
  if (bFrame && !Edges(h, MarginPixels(params.lMarginY, image.lYResolution, h),
                       [&](int32_t y) { return lineLight[static_cast<size_t>(y)] * 2 > w; }, top, bottom)) {
    return false;
  }
  params.lX = left;
  params.lWidth = right - left + 1;
  params.lY = bFrame ? top : 0;
  params.lHeight = bFrame ? bottom - top + 1 : 0;
  return true;
}

void FindOutline(const IMAGEINFOHEADER& image, OutlineParams& params) {
  const RowLayout layout = LayoutOf(image);
  const int32_t threshold = LevelOr128(params.lSliceLevel);
  Outline outline;
  outline.width = layout.width;
  outline.height = image.lHeight;
  outline.left.assign(static_cast<size_t>(image.lHeight), 1);
  outline.right.assign(static_cast<size_t>(image.lHeight), 0);
  const int32_t mx = MarginPixels(params.lMarginX, image.lXResolution, layout.width);
  const int32_t my = MarginPixels(params.lMarginY, image.lYResolution, image.lHeight);
  const int32_t offset =
      image.lXResolution > 0 ? static_cast<int32_t>(static_cast<int64_t>(params.lOffset) * image.lXResolution / 25400) : 0;
  // The lines with light samples: the paper runs from the first to the last of them.
  int32_t firstLight = -1, lastLight = -1;
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const BYTE* line = LineOf(image, layout, y);
    int32_t l = 0, r = 0;
    if (!Edges(layout.width, layout.width, [&](int32_t x) { return IsPaperLight(line, layout, x, threshold); }, l, r))
      continue;
    if (firstLight < 0) firstLight = y;
    lastLight = y;
  }
  int32_t top = -1, bottom = -1;
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const BYTE* line = LineOf(image, layout, y);
    int32_t l = 0, r = 0;
    const bool inner = y >= my && y < image.lHeight - my;
    auto light = [&](int32_t x) { return IsPaperLight(line, layout, x, threshold); };
    // The line's first and last light samples bound the paper wherever it lies (a sheet much
    // narrower than the scan leaves backing well inside the margins); a line without any keeps
    // the paper assumed inside the margins when it lies between lines of paper (a dark band
    // printed across the sheet), and is backing beyond the sheet's first and last lines.
    bool paper = Edges(layout.width, layout.width, light, l, r);
    if (!paper && y > firstLight && y < lastLight) paper = Edges(layout.width, mx, light, l, r);
    if (paper && !inner) {
      // In the top and bottom bands a line is paper only where it has light samples.
      paper = IsPaperLight(line, layout, l, threshold) || IsPaperLight(line, layout, r, threshold);
    }
    if (!paper) continue;
    outline.left[static_cast<size_t>(y)] = std::max(0, l - offset);
    outline.right[static_cast<size_t>(y)] = std::min(layout.width - 1, r + offset);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) throw BadFormat{};
  ReleaseOutlineOf(params);
  OutlineTable& table = Outlines();
  std::lock_guard<std::mutex> guard(table.lock);
  const int32_t handle = table.next++;
  if (table.next <= 0) table.next = 1;
  table.outlines[handle] = std::move(outline);
  params.lHandle = handle;
  params.lTop = top;
  params.lBottom = bottom;
}

void MaskOutside(IMAGEINFOHEADER& image, const OutlineParams& params) {
  const RowLayout layout = LayoutOf(image);
  OutlineTable& table = Outlines();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.outlines.find(params.lHandle);
  if (it == table.outlines.end()) throw BadFormat{};
  const Outline& outline = it->second;
  if (outline.width != layout.width || outline.height != image.lHeight) throw BadFormat{};
  for (int32_t y = 0; y < image.lHeight; ++y) {
    const int32_t l = outline.left[static_cast<size_t>(y)];
    const int32_t r = outline.right[static_cast<size_t>(y)];
    for (int32_t p = 0; p < layout.planes; ++p) {
      BYTE* line = image.lpBuffer + static_cast<size_t>(y) * static_cast<size_t>(layout.lineBytes) +
                   static_cast<size_t>(p) * static_cast<size_t>(layout.sync);
      auto white = [&](int32_t from, int32_t to) {  // columns [from, to)
        if (from >= to) return;
        if (layout.bps == 1) {
          for (int32_t x = from; x < to; ++x) line[x >> 3] = static_cast<BYTE>(line[x >> 3] & ~(0x80 >> (x & 7)));
        } else {
          std::memset(line + static_cast<size_t>(from) * static_cast<size_t>(layout.step), 255,
                      static_cast<size_t>(to - from) * static_cast<size_t>(layout.step));
        }
      };
      if (l > r) {
        white(0, layout.width);
      } else {
        white(0, l);
        white(r + 1, layout.width);
      }
    }
  }
}

void ReleaseOutlineOf(OutlineParams& params) {
  if (params.lHandle == 0) return;
  OutlineTable& table = Outlines();
  std::lock_guard<std::mutex> guard(table.lock);
  table.outlines.erase(params.lHandle);
  params.lHandle = 0;
}

}  // namespace km::ruvip
