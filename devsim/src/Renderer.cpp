// Rendering a side of paper at a scan window: resampling, tone curves and sample packing.
#include "devsim/Renderer.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

#include "devsim/EdgeEmphasis.h"

namespace km::devsim {

namespace {

constexpr uint32_t kOne = 1u << 16;  // fixed-point weight of a whole source sample

// The source samples that make up each output sample along one axis, with their weights.
// Index -1 stands for the backing (no paper there).
struct Axis {
  std::vector<uint32_t> first;  // per output sample: position of its first tap; plus an end mark
  std::vector<int32_t> index;
  std::vector<uint32_t> weight;
};

Axis BuildAxis(double start, double step, int32_t outCount, int32_t srcCount) {
  Axis axis;
  axis.first.reserve(static_cast<size_t>(outCount) + 1);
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
    axis.first.push_back(static_cast<uint32_t>(axis.index.size()));
    uint32_t total = 0;
    size_t largest = axis.index.size();
    for (const auto& [idx, w] : taps) {
      const uint32_t fw = static_cast<uint32_t>(std::lround(w * kOne));
      if (fw == 0) continue;
      if (largest == axis.index.size() || fw > axis.weight[largest]) largest = axis.index.size();
      axis.index.push_back(idx);
      axis.weight.push_back(fw);
      total += fw;
    }
    if (largest < axis.index.size()) {
      axis.weight[largest] += kOne - total;  // the weights sum to exactly one
    } else {
      axis.index.push_back(-1);
      axis.weight.push_back(kOne);
    }
  }
  axis.first.push_back(static_cast<uint32_t>(axis.index.size()));
  return axis;
}

const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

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
  // Brightness (0 or 128: neutral) shifts, contrast (0 or 128: neutral) stretches around 128.
  const int shift = window.brightness == 0 ? 0 : static_cast<int>(window.brightness) - 128;
  const int gain = window.contrast == 0 ? 128 : window.contrast;
  for (int i = 0; i < 256; ++i) {
    const int v = (i - 128) * gain / 128 + 128 + shift;
    t.grey[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  t.red = t.green = t.blue = t.grey;
  return t;
}

namespace {

// Horizontal pass over one accumulated row (8.8 fixed point per source sample).
template <int Ch>
void ResampleRow(const Axis& ax, const uint32_t* acc, uint32_t backingAcc, int32_t outW,
                 uint8_t* dst) {
  for (int32_t ox = 0; ox < outW; ++ox) {
    uint32_t sum[Ch];
    for (int k = 0; k < Ch; ++k) sum[k] = 1u << 23;
    const uint32_t end = ax.first[static_cast<size_t>(ox) + 1];
    for (uint32_t t = ax.first[static_cast<size_t>(ox)]; t < end; ++t) {
      const int32_t ix = ax.index[t];
      const uint32_t w = ax.weight[t];
      if (ix < 0) {
        for (int k = 0; k < Ch; ++k) sum[k] += backingAcc * w;
      } else {
        const uint32_t* a = acc + static_cast<size_t>(ix) * Ch;
        for (int k = 0; k < Ch; ++k) sum[k] += a[k] * w;
      }
    }
    for (int k = 0; k < Ch; ++k) dst[ox * Ch + k] = static_cast<uint8_t>(sum[k] >> 24);
  }
}

}  // namespace

Image ResampleToWindow(const Image& src, UnitPoint origin, const Window& window,
                       uint32_t divisor, uint8_t backing) {
  const int32_t outW = window.PixelsPerLine(divisor);
  const int32_t outH = window.Lines(divisor);
  const int ch = src.channels == 3 ? 3 : 1;
  Image out(std::max(outW, 0), std::max(outH, 0), ch, window.xResolution, backing);
  if (out.Empty() || divisor == 0) return out;
  const double dpi = src.dpi > 0 ? src.dpi : 200;
  // Source position (in source samples) of the window's top-left corner, and the step per
  // output sample.
  const double x0 = static_cast<double>(window.x) * dpi / divisor - origin.x * dpi / 1200.0;
  const double y0 = static_cast<double>(window.y) * dpi / divisor - origin.y * dpi / 1200.0;
  const Axis ax = BuildAxis(x0, dpi / window.xResolution, outW, src.width);
  const Axis ay = BuildAxis(y0, dpi / window.yResolution, outH, src.height);

  // Weights are 16.16 fixed point; the vertical sums are kept as 8.8 so that the horizontal
  // sums fit 32 bits.
  const size_t srcStride = src.Stride();
  std::vector<uint32_t> acc(srcStride);
  const uint32_t backingAcc = static_cast<uint32_t>(backing) << 8;
  for (int32_t oy = 0; oy < outH; ++oy) {
    std::fill(acc.begin(), acc.end(), 0u);
    uint32_t backingWeight = 0;
    for (uint32_t t = ay.first[static_cast<size_t>(oy)]; t < ay.first[static_cast<size_t>(oy) + 1]; ++t) {
      const uint32_t w = ay.weight[t];
      if (ay.index[t] < 0) {
        backingWeight += w;
        continue;
      }
      const uint8_t* row = src.Row(ay.index[t]);
      uint32_t* a = acc.data();
      for (size_t i = 0; i < srcStride; ++i) a[i] += w * row[i];
    }
    const uint32_t add = backingWeight * backing;
    uint32_t* a = acc.data();
    for (size_t i = 0; i < srcStride; ++i) a[i] = (a[i] + add) >> 8;
    if (ch == 3) {
      ResampleRow<3>(ax, acc.data(), backingAcc, outW, out.Row(oy));
    } else {
      ResampleRow<1>(ax, acc.data(), backingAcc, outW, out.Row(oy));
    }
  }
  return out;
}

namespace {

// Baseline JPEG of the image's lines, then `extraLines` repeats of its last line; with a restart
// interval every component is sampled at full resolution (blocks of 8 x 8 make one MCU).
std::vector<uint8_t> EncodeJpegLines(const Image& image, int quality, uint16_t restartInterval, int32_t extraLines) {
  std::vector<uint8_t> result;
  if (image.Empty()) return result;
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
  while (cinfo.next_scanline < cinfo.image_height) {
    const int32_t y = std::min(static_cast<int32_t>(cinfo.next_scanline), image.height - 1);
    JSAMPROW row = const_cast<uint8_t*>(image.Row(y));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  result.assign(buffer, buffer + size);
  std::free(buffer);
  return result;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) { return EncodeJpegLines(image, quality, 0, 0); }

std::vector<uint8_t> EncodeScannerJpeg(const Image& image, int quality, uint16_t restartInterval) {
  // The scanner codes whole bands of 32 lines.
  const int32_t extra = restartInterval > 0 ? (32 - image.height % 32) % 32 : 0;
  std::vector<uint8_t> jpeg = EncodeJpegLines(image, quality, restartInterval, extra);
  MakeScannerStyleJpeg(jpeg);
  return jpeg;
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

Rendered RenderSide(const Image& side, UnitPoint origin, const Window& window, uint32_t divisor,
                    uint8_t backing, const ToneTables& tones, uint16_t jpegRestart, uint8_t edgeLevel) {
  Image img = ResampleToWindow(side, origin, window, divisor, backing);
  ApplyEdgeEmphasis(img, edgeLevel);
  Rendered r;
  r.pixelsPerLine = img.width;
  r.lines = img.height;
  if (img.Empty()) return r;
  const int32_t w = img.width, h = img.height;

  if (window.IsColour()) {
    // Colour paper takes its tone curves in place; grey paper is spread over three samples.
    const bool fromColour = img.channels == 3;
    Image rgb = fromColour ? std::move(img) : Image(w, h, 3, img.dpi);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = rgb.Row(y);
      if (fromColour) {
        for (int32_t x = 0; x < w; ++x) {
          d[3 * x] = tones.red[d[3 * x]];
          d[3 * x + 1] = tones.green[d[3 * x + 1]];
          d[3 * x + 2] = tones.blue[d[3 * x + 2]];
        }
      } else {
        const uint8_t* s = img.Row(y);
        for (int32_t x = 0; x < w; ++x) {
          d[3 * x] = tones.red[s[x]];
          d[3 * x + 1] = tones.green[s[x]];
          d[3 * x + 2] = tones.blue[s[x]];
        }
      }
    }
    if (window.compression == 0x80) {
      r.bytes = EncodeScannerJpeg(rgb, window.compressionArgument ? window.compressionArgument : 80, jpegRestart);
    } else {
      r.bytesPerLine = w * 3;
      r.bytes = std::move(rgb.pixels);
    }
    return r;
  }

  // Grey samples (colour paper seen in grey: 77 R + 150 G + 29 B over 256).
  Image grey(w, h, 1, img.dpi);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = img.Row(y);
    uint8_t* d = grey.Row(y);
    if (img.channels == 3) {
      for (int32_t x = 0; x < w; ++x) {
        d[x] = tones.grey[(77u * s[3 * x] + 150u * s[3 * x + 1] + 29u * s[3 * x + 2] + 128u) >> 8];
      }
    } else {
      for (int32_t x = 0; x < w; ++x) d[x] = tones.grey[s[x]];
    }
  }
  if (!window.IsBilevel()) {
    if (window.compression == 0x80) {
      r.bytes = EncodeScannerJpeg(grey, window.compressionArgument ? window.compressionArgument : 80, jpegRestart);
    } else {
      r.bytesPerLine = w;
      r.bytes = std::move(grey.pixels);
    }
    return r;
  }

  const int32_t rowBytes = (w + 7) / 8;
  r.bytesPerLine = rowBytes;
  r.bytes.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 0);
  const uint8_t threshold = window.threshold ? window.threshold : 128;
  const uint8_t invert = window.rif ? 0xFF : 0x00;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = grey.Row(y);
    uint8_t* d = r.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t t = window.composition == 1
                            ? static_cast<uint8_t>(kBayer[y & 3][x & 3] * 16 + 8)
                            : threshold;
      if (s[x] >= t) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
    }
    for (int32_t i = 0; i < rowBytes; ++i) d[i] ^= invert;
    if (window.rif && (w & 7)) d[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - (w & 7)));
  }
  return r;
}

}  // namespace km::devsim
