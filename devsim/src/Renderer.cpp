// Rendering a side of paper at a scan window: resampling, tone curves and sample packing.
#include "devsim/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "devsim/EdgeEmphasis.h"

namespace km::devsim {

namespace {

constexpr uint32_t kOne = 1u << 16;  // fixed-point weight of a whole source sample

// The source samples that make up each output sample along one axis, with their weights: a
// table of `taps` entries per output sample, entries it does not need weighing 0. Index -1
// stands for the backing (no paper there). The weights of an output sample sum to kOne, so an
// axis of one tap takes every output sample whole from one source sample or the backing.
struct Axis {
  int32_t taps = 0;
  std::vector<int32_t> index;
  std::vector<uint32_t> weight;
};

Axis BuildAxis(double start, double step, int32_t outCount, int32_t srcCount) {
  // Each output sample's taps, in the order they are found, laid out in the table at the end.
  std::vector<uint32_t> first;
  first.reserve(static_cast<size_t>(outCount) + 1);
  std::vector<int32_t> index;
  std::vector<uint32_t> weight;
  std::vector<std::pair<int32_t, double>> taps;
  for (int32_t o = 0; o < outCount; ++o) {
    taps.clear();
    auto add = [&](int64_t i, double w) {
      if (w <= 1e-9) return;
      const int32_t idx = (i < 0 || i >= srcCount) ? -1 : static_cast<int32_t>(i);
      for (auto& t : taps) {
        if (t.first == idx) {
          t.second += w;
          return;
        }
      }
      taps.emplace_back(idx, w);
    };
    if (step >= 1.0) {
      // Shrinking: the area each source sample shares with the output sample.
      const double lo = start + o * step, hi = lo + step;
      for (int64_t i = static_cast<int64_t>(std::floor(lo)); static_cast<double>(i) < hi; ++i) {
        const double overlap = std::min(hi, static_cast<double>(i + 1)) - std::max(lo, static_cast<double>(i));
        add(i, overlap / step);
      }
    } else {
      // Growing: bilinear between the two nearest source samples.
      const double c = start + (o + 0.5) * step - 0.5;
      const double i0 = std::floor(c);
      const double f = c - i0;
      add(static_cast<int64_t>(i0), 1.0 - f);
      add(static_cast<int64_t>(i0) + 1, f);
    }
    first.push_back(static_cast<uint32_t>(index.size()));
    uint32_t total = 0;
    size_t largest = index.size();
    for (const auto& [idx, w] : taps) {
      const uint32_t fw = static_cast<uint32_t>(std::lround(w * kOne));
      if (fw == 0) continue;
      if (largest == index.size() || fw > weight[largest]) largest = index.size();
      index.push_back(idx);
      weight.push_back(fw);
      total += fw;
    }
    if (largest < index.size()) {
      weight[largest] += kOne - total;  // the weights sum to exactly one
    } else {
      index.push_back(-1);
      weight.push_back(kOne);
    }
  }
  first.push_back(static_cast<uint32_t>(index.size()));

  Axis axis;
  for (int32_t o = 0; o < outCount; ++o) {
    axis.taps = std::max(axis.taps, static_cast<int32_t>(first[static_cast<size_t>(o) + 1] - first[static_cast<size_t>(o)]));
  }
  const size_t n = static_cast<size_t>(outCount) * static_cast<size_t>(axis.taps);
  axis.index.assign(n, -1);
  axis.weight.assign(n, 0);
  for (int32_t o = 0; o < outCount; ++o) {
    const size_t from = first[static_cast<size_t>(o)], count = first[static_cast<size_t>(o) + 1] - from;
    const size_t at = static_cast<size_t>(o) * static_cast<size_t>(axis.taps);
    std::copy_n(index.begin() + static_cast<std::ptrdiff_t>(from), count, axis.index.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy_n(weight.begin() + static_cast<std::ptrdiff_t>(from), count, axis.weight.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return axis;
}

struct RendererJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void RendererJpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<RendererJpegError*>(cinfo->err)->jump, 1);
}

}  // namespace

ToneTables ToneTables::Identity() {
  ToneTables t;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    t.grey[static_cast<size_t>(i)] = t.red[static_cast<size_t>(i)] = v;
    t.green[static_cast<size_t>(i)] = t.blue[static_cast<size_t>(i)] = v;
  }
  return t;
}

ToneTables ToneTables::ForWindow(const Window& window) {
  ToneTables t;
  // Brightness (0 or 128: neutral) shifts the levels; line art takes its brightness through the
  // threshold alone (WhiteSamples). Contrast (0 or 128: neutral) stretches them around 128, by
  // a factor from 1/2 at 1 to 2 at 255 that doubles every 127 steps, so that each step up makes
  // the page a little harsher and the lowest still shows the page, softly.
  const bool shifts = window.brightness != 0 && window.composition != 0;
  const int shift = shifts ? static_cast<int>(window.brightness) - 128 : 0;
  const double gain = window.contrast == 0 ? 1.0 : std::exp2((static_cast<int>(window.contrast) - 128) / 127.0);
  for (int i = 0; i < 256; ++i) {
    const int32_t v = static_cast<int32_t>(std::lround((i - 128) * gain)) + 128 + shift;
    t.grey[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  t.red = t.green = t.blue = t.grey;
  return t;
}

namespace {

// A stretch of an output line taken whole from one source line: `count` samples from `from`
// on, or the backing where `from` is -1.
struct CopyRun {
  int32_t at;
  int32_t from;
  int32_t count;
};

// The runs of an axis of one tap.
std::vector<CopyRun> CopyRuns(const Axis& ax, int32_t outCount) {
  std::vector<CopyRun> runs;
  const int32_t* index = ax.index.data();
  for (int32_t o = 0; o < outCount; ++o) {
    const int32_t from = index[o];
    if (!runs.empty()) {
      CopyRun& last = runs.back();
      const bool follows = last.from < 0 ? from < 0 : from == last.from + last.count;
      if (follows) {
        ++last.count;
        continue;
      }
    }
    runs.push_back(CopyRun{o, from < 0 ? -1 : from, 1});
  }
  return runs;
}

// An output line made of whole source samples (both axes of one tap): copies and backing.
void CopyLine(const std::vector<CopyRun>& runs, const uint8_t* src, int32_t ch, uint8_t backing, uint8_t* dst) {
  for (const CopyRun& run : runs) {
    uint8_t* d = dst + static_cast<size_t>(run.at) * static_cast<size_t>(ch);
    const size_t bytes = static_cast<size_t>(run.count) * static_cast<size_t>(ch);
    if (src && run.from >= 0) {
      std::memcpy(d, src + static_cast<size_t>(run.from) * static_cast<size_t>(ch), bytes);
    } else {
      std::memset(d, backing, bytes);
    }
  }
}

// The vertical pass of one output line: acc[i] = (add + sum of weight[t] * line[t][i]) >> 8,
// 8.8 fixed point per source sample.
void SumLines(const uint8_t* const* line, const uint32_t* weight, int32_t lines, uint32_t add, size_t count,
              uint32_t* acc) {
  if (lines == 0) {
    std::fill_n(acc, count, add >> 8);
    return;
  }
  const uint8_t* l0 = line[0];
  const uint32_t w0 = weight[0];
  if (lines == 1) {
    for (size_t i = 0; i < count; ++i) acc[i] = (add + w0 * l0[i]) >> 8;
    return;
  }
  const uint8_t* l1 = line[1];
  const uint32_t w1 = weight[1];
  if (lines == 2) {
    for (size_t i = 0; i < count; ++i) acc[i] = (add + w0 * l0[i] + w1 * l1[i]) >> 8;
    return;
  }
  for (size_t i = 0; i < count; ++i) acc[i] = add + w0 * l0[i] + w1 * l1[i];
  for (int32_t t = 2; t + 1 < lines; ++t) {
    const uint8_t* l = line[t];
    const uint32_t w = weight[t];
    for (size_t i = 0; i < count; ++i) acc[i] += w * l[i];
  }
  const uint8_t* last = line[lines - 1];
  const uint32_t wLast = weight[lines - 1];
  for (size_t i = 0; i < count; ++i) acc[i] = (acc[i] + wLast * last[i]) >> 8;
}

// The horizontal pass over one accumulated line: each output sample is
// (2^23 + sum of weight * acc[offset + channel]) >> 24 over its taps, `offset` holding each
// tap's place in `acc` (the backing's place past the line's samples), `taps` entries per output
// sample.
template <int Ch>
void ResampleRow(const uint32_t* offset, const uint32_t* weight, int32_t taps, const uint32_t* acc, int32_t outW,
                 uint8_t* dst) {
  for (int32_t ox = 0; ox < outW; ++ox, offset += taps, weight += taps, dst += Ch) {
    for (int k = 0; k < Ch; ++k) {
      uint32_t sum = 1u << 23;
      for (int32_t t = 0; t < taps; ++t) sum += acc[offset[t] + k] * weight[t];
      dst[k] = static_cast<uint8_t>(sum >> 24);
    }
  }
}

// The same for two taps, the bilinear filter of a growing axis.
template <int Ch>
void ResampleRowOfTwo(const uint32_t* offset, const uint32_t* weight, const uint32_t* acc, int32_t outW,
                      uint8_t* dst) {
  for (int32_t ox = 0; ox < outW; ++ox, offset += 2, weight += 2, dst += Ch) {
    const uint32_t* a0 = acc + offset[0];
    const uint32_t* a1 = acc + offset[1];
    const uint32_t w0 = weight[0], w1 = weight[1];
    for (int k = 0; k < Ch; ++k) dst[k] = static_cast<uint8_t>(((1u << 23) + a0[k] * w0 + a1[k] * w1) >> 24);
  }
}

template <int Ch>
void ResampleRowOf(const uint32_t* offset, const uint32_t* weight, int32_t taps, const uint32_t* acc, int32_t outW,
                   uint8_t* dst) {
  if (taps == 2) {
    ResampleRowOfTwo<Ch>(offset, weight, acc, outW, dst);
  } else {
    ResampleRow<Ch>(offset, weight, taps, acc, outW, dst);
  }
}

// The paper raster resampled to a window's grid, one output line at a time.
class LineResampler {
 public:
  LineResampler(const Image& src, UnitPoint origin, const Window& window, uint32_t divisor, uint8_t backing)
      : m_src(src), m_backing(backing), m_channels(src.channels == 3 ? 3 : 1) {
    m_width = std::max(window.PixelsPerLine(divisor), 0);
    m_height = std::max(window.Lines(divisor), 0);
    if (m_width == 0 || m_height == 0 || divisor == 0) {
      m_width = m_height = 0;
      return;
    }
    const double dpi = src.dpi > 0 ? src.dpi : 200;
    // Source position (in source samples) of the window's top-left corner, and the step per
    // output sample.
    const double x0 = static_cast<double>(window.x) * dpi / divisor - origin.x * dpi / 1200.0;
    const double y0 = static_cast<double>(window.y) * dpi / divisor - origin.y * dpi / 1200.0;
    m_ax = BuildAxis(x0, dpi / window.xResolution, m_width, src.width);
    m_ay = BuildAxis(y0, dpi / window.yResolution, m_height, src.height);
    if (m_ax.taps == 1 && m_ay.taps == 1) {
      m_runs = CopyRuns(m_ax, m_width);
      return;
    }
    // Weights are 16.16 fixed point; the vertical sums are kept as 8.8 so that the horizontal
    // sums fit 32 bits. The accumulated line ends with the backing's samples, where the
    // horizontal taps of index -1 point.
    const size_t srcStride = src.Stride();
    m_acc.assign(srcStride + static_cast<size_t>(m_channels), static_cast<uint32_t>(backing) << 8);
    m_offset.resize(m_ax.index.size());
    for (size_t t = 0; t < m_offset.size(); ++t) {
      const int32_t ix = m_ax.index[t];
      m_offset[t] = ix < 0 ? static_cast<uint32_t>(srcStride) : static_cast<uint32_t>(ix) * static_cast<uint32_t>(m_channels);
    }
    m_lines.resize(static_cast<size_t>(m_ay.taps));
    m_lineWeights.resize(static_cast<size_t>(m_ay.taps));
  }

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t Channels() const { return m_channels; }
  bool Empty() const { return m_width == 0; }

  // Output line `oy` (Width() * Channels() samples) into `dst`.
  void Line(int32_t oy, uint8_t* dst) {
    const size_t at = static_cast<size_t>(oy) * static_cast<size_t>(m_ay.taps);
    const int32_t* yIndex = m_ay.index.data() + at;
    const uint32_t* yWeight = m_ay.weight.data() + at;
    if (!m_runs.empty()) {
      // Every output sample is one source sample or the backing: copies.
      CopyLine(m_runs, *yIndex >= 0 ? m_src.Row(*yIndex) : nullptr, m_channels, m_backing, dst);
      return;
    }
    int32_t count = 0;
    uint32_t backingWeight = 0;
    for (int32_t t = 0; t < m_ay.taps; ++t) {
      if (yWeight[t] == 0) continue;
      if (yIndex[t] < 0) {
        backingWeight += yWeight[t];
      } else {
        m_lines[static_cast<size_t>(count)] = m_src.Row(yIndex[t]);
        m_lineWeights[static_cast<size_t>(count)] = yWeight[t];
        ++count;
      }
    }
    SumLines(m_lines.data(), m_lineWeights.data(), count, backingWeight * m_backing, m_src.Stride(), m_acc.data());
    if (m_channels == 3) {
      ResampleRowOf<3>(m_offset.data(), m_ax.weight.data(), m_ax.taps, m_acc.data(), m_width, dst);
    } else {
      ResampleRowOf<1>(m_offset.data(), m_ax.weight.data(), m_ax.taps, m_acc.data(), m_width, dst);
    }
  }

 private:
  const Image& m_src;
  uint8_t m_backing;
  int32_t m_channels;
  int32_t m_width = 0;
  int32_t m_height = 0;
  Axis m_ax;
  Axis m_ay;
  std::vector<CopyRun> m_runs;  // both axes of one tap
  std::vector<uint32_t> m_acc;
  std::vector<uint32_t> m_offset;
  std::vector<const uint8_t*> m_lines;
  std::vector<uint32_t> m_lineWeights;
};

}  // namespace

Image ResampleToWindow(const Image& src, UnitPoint origin, const Window& window,
                       uint32_t divisor, uint8_t backing) {
  const int32_t outW = window.PixelsPerLine(divisor);
  const int32_t outH = window.Lines(divisor);
  Image out(std::max(outW, 0), std::max(outH, 0), src.channels == 3 ? 3 : 1, window.xResolution, backing);
  if (out.Empty() || divisor == 0) return out;
  LineResampler resampler(src, origin, window, divisor, backing);
  for (int32_t oy = 0; oy < outH; ++oy) resampler.Line(oy, out.Row(oy));
  return out;
}

namespace {

// The lines of a page to code: its size and a function that hands out line y (0, 1, 2 ... in
// turn), valid until the next call.
struct JpegLines {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;
  int32_t dpi = 0;
  std::function<const uint8_t*(int32_t)> line;
};

// Baseline JPEG of the page's lines, then `extraLines` repeats of its last line; with a restart
// interval every component is sampled at full resolution (blocks of 8 x 8 make one MCU).
std::vector<uint8_t> EncodeJpegLines(const JpegLines& image, int quality, uint16_t restartInterval, int32_t extraLines) {
  std::vector<uint8_t> result;
  if (image.width <= 0 || image.height <= 0) return result;
  jpeg_compress_struct cinfo;
  RendererJpegError err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = RendererJpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height + extraLines);
  cinfo.input_components = image.channels;
  cinfo.in_color_space = image.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  if (restartInterval > 0) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.restart_interval = restartInterval;
  }
  cinfo.density_unit = 1;
  cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(image.dpi);
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW row = nullptr;
  while (cinfo.next_scanline < cinfo.image_height) {
    const auto y = static_cast<int32_t>(cinfo.next_scanline);
    if (y < image.height) row = const_cast<uint8_t*>(image.line(y));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  result.assign(buffer, buffer + size);
  std::free(buffer);
  return result;
}

}  // namespace

namespace {

JpegLines LinesOf(const Image& image) {
  return JpegLines{image.width, image.height, image.channels, image.dpi, [&image](int32_t y) { return image.Row(y); }};
}

std::vector<uint8_t> EncodeScannerJpegLines(const JpegLines& lines, int quality, uint16_t restartInterval) {
  // The scanner codes whole bands of 32 lines.
  const int32_t extra = restartInterval > 0 ? (32 - lines.height % 32) % 32 : 0;
  std::vector<uint8_t> jpeg = EncodeJpegLines(lines, quality, restartInterval, extra);
  MakeScannerStyleJpeg(jpeg);
  return jpeg;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) { return EncodeJpegLines(LinesOf(image), quality, 0, 0); }

std::vector<uint8_t> EncodeScannerJpeg(const Image& image, int quality, uint16_t restartInterval) {
  return EncodeScannerJpegLines(LinesOf(image), quality, restartInterval);
}

// What the scanner sends of a JPEG side: no JFIF header (APP0), and a frame header (SOF0) whose
// number of lines is 0, since the scanner writes the header before it knows the page's length.
void MakeScannerStyleJpeg(std::vector<uint8_t>& jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return;
  if (jpeg[2] == 0xFF && jpeg[3] == 0xE0 && jpeg.size() >= 6) {
    const size_t length = (static_cast<size_t>(jpeg[4]) << 8) | jpeg[5];
    if (4 + length <= jpeg.size())
      jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 2 + static_cast<std::ptrdiff_t>(length) + 2);
  }
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0;
      jpeg[i + 6] = 0;
      return;
    }
  }
}

namespace {

// The grey of a colour sample: 77 R + 150 G + 29 B over 256.
inline uint8_t GreyOf(const uint8_t* rgb) {
  return static_cast<uint8_t>((77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2] + 128u) >> 8);
}

// One line of grey samples through the grey tone curve, from grey or from colour samples.
// `dst` may be `src` itself: each sample is written at or before the place it is read from.
void ToneGreyLine(const uint8_t* src, int32_t channels, int32_t width, const uint8_t* tone, uint8_t* dst) {
  if (channels == 3) {
    for (int32_t x = 0; x < width; ++x, src += 3) dst[x] = tone[GreyOf(src)];
  } else {
    for (int32_t x = 0; x < width; ++x) dst[x] = tone[src[x]];
  }
}

// One line of RGB samples through the colour tone curves, from colour or from grey samples.
void ToneColourLine(const uint8_t* src, int32_t channels, int32_t width, const ToneTables& tones, uint8_t* dst) {
  const uint8_t* red = tones.red.data();
  const uint8_t* green = tones.green.data();
  const uint8_t* blue = tones.blue.data();
  if (channels == 3) {
    for (int32_t x = 0; x < width; ++x, src += 3, dst += 3) {
      dst[0] = red[src[0]];
      dst[1] = green[src[1]];
      dst[2] = blue[src[2]];
    }
  } else {
    for (int32_t x = 0; x < width; ++x, dst += 3) {
      dst[0] = red[src[x]];
      dst[1] = green[src[x]];
      dst[2] = blue[src[x]];
    }
  }
}

// Line art: 1 for the samples that come out white, at or above the slice level once through the
// tone curve. The threshold counts as brightness does, the higher the lighter: the slice level
// is 256 - threshold (1 .. 255; threshold 0, the scanner's own, slices at 128).
using WhiteTable = std::array<uint8_t, 256>;

int SliceLevel(uint8_t threshold) { return threshold ? std::clamp(256 - threshold, 1, 255) : 128; }

WhiteTable WhiteSamples(const Window& window, const uint8_t* tone) {
  const int slice = SliceLevel(window.threshold);
  WhiteTable white{};
  for (size_t v = 0; v < 256; ++v) white[v] = tone[v] >= slice ? 1 : 0;
  return white;
}

// The halftone of the KM-310 ("Error Diffusion"): each sample through the tone curve plus the
// error its neighbours passed on comes out white at or above the middle, and passes what it
// missed by on to the samples right of it and below (7, 3, 5 and 1 sixteenths, Floyd and
// Steinberg), line after line from the left.
class ErrorDiffusion {
 public:
  explicit ErrorDiffusion(int32_t width)
      : m_width(width), m_line(static_cast<size_t>(width) + 1, 0), m_next(static_cast<size_t>(width) + 1, 0) {}

  // One line of grey samples (before the tone curve) packed one bit a pixel as PackLine does.
  // The errors are kept in sixteenths; the error to the right and those of the line below still
  // to be added to ride along in locals, so each sample reads and writes memory once.
  void Line(const uint8_t* grey, const uint8_t* tone, bool rif, uint8_t* dst) {
    const int32_t* here = m_line.data() + 1;
    int32_t* below = m_next.data() + 1;  // below[-1] takes what falls left of the first sample
    int32_t right = 0, belowLeft = 0, belowHere = 0;
    uint32_t bits = 0;
    for (int32_t x = 0; x < m_width; ++x) {
      const int32_t v = tone[grey[x]] * 16 + here[x] + right;
      const int32_t white = v >= 128 * 16 ? 1 : 0;
      const int32_t e = (v - white * 255 * 16) >> 4;
      right = e * 7;
      below[x - 1] = belowLeft + e * 3;
      belowLeft = belowHere + e * 5;
      belowHere = e;
      bits = bits << 1 | static_cast<uint32_t>(white);
      if ((x & 7) == 7) {
        dst[x >> 3] = static_cast<uint8_t>(rif ? ~bits : bits);
        bits = 0;
      }
    }
    if (m_width > 0) below[m_width - 1] = belowLeft;
    if (const int32_t rest = m_width & 7) {
      const uint32_t used = 0xFFu << (8 - rest);
      dst[m_width >> 3] = static_cast<uint8_t>(((rif ? ~bits : bits) << (8 - rest)) & used);
    }
    std::swap(m_line, m_next);
  }

 private:
  int32_t m_width;
  std::vector<int32_t> m_line, m_next;  // the errors the current line and the next one receive
};

// One line of grey samples (before the tone curve) packed one bit a pixel, most significant
// bit first, from `white`; the bits turned over with RIF (the unused bits of the last byte
// staying 0).
void PackLine(const uint8_t* grey, int32_t width, const WhiteTable& white, bool rif, uint8_t* dst) {
  const uint8_t* w = white.data();
  const int32_t whole = width / 8;
  for (int32_t i = 0; i < whole; ++i, grey += 8) {
    const uint32_t bits = static_cast<uint32_t>(w[grey[0]] << 7 | w[grey[1]] << 6 | w[grey[2]] << 5 |
                                                w[grey[3]] << 4 | w[grey[4]] << 3 | w[grey[5]] << 2 |
                                                w[grey[6]] << 1 | w[grey[7]]);
    dst[i] = static_cast<uint8_t>(rif ? ~bits : bits);
  }
  const int32_t rest = width & 7;
  if (rest) {
    uint32_t bits = 0;
    for (int32_t j = 0; j < rest; ++j) bits |= static_cast<uint32_t>(w[grey[j]]) << (7 - j);
    const uint32_t used = 0xFF00u >> rest;
    dst[whole] = static_cast<uint8_t>((rif ? ~bits : bits) & used);
  }
}

// Whether a tone table leaves every level as it is.
bool IsIdentity(const std::array<uint8_t, 256>& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] != i) return false;
  }
  return true;
}

}  // namespace

// The window's lines, resampled one at a time into the line the step below hands over; edge
// emphasis (levels other than 0 and 3) works on the lines around each, so with it the whole page
// is resampled and emphasised first.
struct SideLines::Impl {
  Impl(const Image& side, UnitPoint origin, const Window& w, uint32_t divisor, uint8_t backing,
       const ToneTables& toneTables, uint8_t edgeLevel)
      : window(w), tones(toneTables), resampler(side, origin, w, divisor, backing) {
    if (resampler.Empty()) return;
    width = resampler.Width();
    lines = resampler.Height();
    channels = resampler.Channels();
    if (edgeLevel != 0 && edgeLevel != kEdgeLevelNeutral) {
      page = Image(width, lines, channels, w.xResolution);
      for (int32_t y = 0; y < lines; ++y) resampler.Line(y, page.Row(y));
      ApplyEdgeEmphasis(page, edgeLevel);
    }
    const size_t samples = static_cast<size_t>(width);
    buffer.resize(samples * static_cast<size_t>(channels));
    if (!w.IsBilevel()) {
      outChannels = w.IsColour() ? 3 : 1;
      bytesPerLine = width * outChannels;
      // Tone curves that change nothing leave a line of the output's samples as it is.
      toneAsIs = channels == outChannels &&
                 (outChannels == 3 ? IsIdentity(tones.red) && IsIdentity(tones.green) && IsIdentity(tones.blue)
                                   : IsIdentity(tones.grey));
      return;
    }
    bytesPerLine = (width + 7) / 8;
    white = WhiteSamples(w, tones.grey.data());
    if (w.composition == 1) diffusion.emplace(width);
    if (channels == 3) grey.resize(samples);
  }

  // Line y of the resampled (and emphasised) page: in `into`, or the page's own row.
  const uint8_t* LineAt(int32_t y, uint8_t* into) {
    if (!page.Empty()) return page.Row(y);
    resampler.Line(y, into);
    return into;
  }

  // Grey or colour samples through their tone curves: grey paper is spread over three samples in
  // colour, colour paper seen in grey. A line is resampled straight into its place when it has
  // the output's samples, and toned in place.
  void Toned(int32_t y, uint8_t* out) {
    const uint8_t* line = LineAt(y, channels == outChannels ? out : buffer.data());
    if (toneAsIs) {
      if (line != out) std::memcpy(out, line, static_cast<size_t>(bytesPerLine));
    } else if (outChannels == 3) {
      ToneColourLine(line, channels, width, tones, out);
    } else {
      ToneGreyLine(line, channels, width, tones.grey.data(), out);
    }
  }

  // Line art against one threshold, the halftone by error diffusion.
  void Bilevel(int32_t y, uint8_t* out) {
    const uint8_t* line = LineAt(y, buffer.data());
    if (channels == 3) {
      const uint8_t* rgb = line;
      for (int32_t x = 0; x < width; ++x, rgb += 3) grey[static_cast<size_t>(x)] = GreyOf(rgb);
      line = grey.data();
    }
    if (diffusion) {
      diffusion->Line(line, tones.grey.data(), window.rif, out);
    } else {
      PackLine(line, width, white, window.rif, out);
    }
  }

  Window window;
  ToneTables tones;
  LineResampler resampler;
  int32_t width = 0;
  int32_t lines = 0;
  int32_t channels = 1;
  int32_t outChannels = 1;
  int32_t bytesPerLine = 0;
  int32_t next = 0;
  bool toneAsIs = false;
  Image page;
  std::vector<uint8_t> buffer;
  WhiteTable white{};
  std::optional<ErrorDiffusion> diffusion;
  std::vector<uint8_t> grey;
};

SideLines::SideLines(const Image& side, UnitPoint origin, const Window& window, uint32_t divisor, uint8_t backing,
                     const ToneTables& tones, uint8_t edgeLevel)
    : m_impl(std::make_unique<Impl>(side, origin, window, divisor, backing, tones, edgeLevel)) {}

SideLines::~SideLines() = default;
SideLines::SideLines(SideLines&&) noexcept = default;
SideLines& SideLines::operator=(SideLines&&) noexcept = default;

int32_t SideLines::Lines() const { return m_impl->lines; }
int32_t SideLines::BytesPerLine() const { return m_impl->bytesPerLine; }
int32_t SideLines::NextLine() const { return m_impl->next; }

void SideLines::Next(uint8_t* dst) {
  Impl& s = *m_impl;
  if (s.next >= s.lines) return;
  if (s.window.IsBilevel()) {
    s.Bilevel(s.next, dst);
  } else {
    s.Toned(s.next, dst);
  }
  ++s.next;
}

Rendered RenderSide(const Image& side, UnitPoint origin, const Window& window, uint32_t divisor,
                    uint8_t backing, const ToneTables& tones, uint16_t jpegRestart, uint8_t edgeLevel) {
  SideLines lines(side, origin, window, divisor, backing, tones, edgeLevel);
  Rendered r;
  r.pixelsPerLine = std::max(window.PixelsPerLine(divisor), 0);
  r.lines = std::max(window.Lines(divisor), 0);
  if (lines.Lines() == 0) return r;
  const int32_t h = lines.Lines();
  const size_t stride = static_cast<size_t>(lines.BytesPerLine());
  if (window.compression == 0x80 && !window.IsBilevel()) {
    const int quality = window.compressionArgument ? window.compressionArgument : 80;
    std::vector<uint8_t> out(stride);
    const JpegLines jpeg{r.pixelsPerLine, h, window.IsColour() ? 3 : 1, window.xResolution, [&](int32_t) {
                           lines.Next(out.data());
                           return out.data();
                         }};
    r.bytes = EncodeScannerJpegLines(jpeg, quality, jpegRestart);
    return r;
  }
  r.bytesPerLine = static_cast<int32_t>(stride);
  r.bytes.resize(stride * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) lines.Next(r.bytes.data() + stride * static_cast<size_t>(y));
  return r;
}

}  // namespace km::devsim
