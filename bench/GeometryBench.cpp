// Page geometry on an A4 page at 300 dpi (2480 x 3508 pixels): the rotation library's
// straightening of a page skewed by 3.5 degrees (its mapping compiled in, grey and pixel-order
// colour) beside a plain per-pixel bilinear rotation; StretchImage at 1/2, 2/3 (boxes of one and
// two columns and lines, the general reduction) and 3/2 beside a per-pixel scalar stretch; and
// the detection library's "DetectWidth" and "DetectOutline" with "ImageMask" through the
// driver's binders (the library as built, installed into a root of the bench's own). Every row
// carries the CPU time of one memcpy of its larger page ("memcpy", seconds) and its own time as a
// multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "QuadMapping.h"
#include "classlib/ImageInfo.h"
#include "driver/imaging/DetectionBinders.h"
#include "driver/imaging/Geometry.h"

namespace {

constexpr LONG kWidth = 2480, kHeight = 3508;
constexpr double kSkewDegrees = 3.5;

void EnsureGeometryRoot() { static kmbench::MakerLibraryRoot root(KM_BENCH_MODULE_DIR, {"ruvip.so"}); }

std::unique_ptr<CImageInfo> NoisePage(LONG spp, LONG order) {
  auto page = std::make_unique<CImageInfo>(kWidth, kHeight, 8, spp, order);
  kmbench::FillNoise(page->Buffer(), page->BufferSize());
  page->SetResolution(300, 300);
  return page;
}

void SetCounters(benchmark::State& state, const std::string& label, const CImageInfo& yardstick) {
  state.SetLabel(label);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(yardstick.BufferSize()));
  const double memcpy = kmbench::MemcpySeconds(yardstick.Buffer(), yardstick.BufferSize());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The corners of a page of the scan's size turned by the skew about the scan's centre.
km::imgspin::Quad SkewedQuad() {
  const double a = kSkewDegrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = kWidth / 2.0, cy = kHeight / 2.0;
  auto at = [&](double x, double y) {
    return km::imgspin::Corner{cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c};
  };
  return {at(0, 0), at(kWidth, 0), at(0, kHeight), at(kWidth, kHeight)};
}

// Per pixel, as the rule reads: the source point by cosine and sine, four samples weighed in
// floating point.
KM_SCALAR_FN void ScalarRotate(const CImageInfo& src, CImageInfo& dst, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const LONG w = src.Width(), h = src.Height(), ch = src.Spp();
  const double cx = w / 2.0, cy = h / 2.0;
  for (LONG y = 0; y < h; ++y) {
    BYTE* out = dst.Buffer() + static_cast<size_t>(y) * dst.Sync();
    KM_SCALAR_LOOP
    for (LONG x = 0; x < w; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double sx = cx + dx * c - dy * s - 0.5, sy = cy + dx * s + dy * c - 0.5;
      const LONG x0 = static_cast<LONG>(std::floor(sx)), y0 = static_cast<LONG>(std::floor(sy));
      if (x0 < 0 || y0 < 0 || x0 + 1 >= w || y0 + 1 >= h) continue;
      const double fx = sx - x0, fy = sy - y0;
      const BYTE* p = src.Buffer() + static_cast<size_t>(y0) * src.Sync() + static_cast<size_t>(x0) * ch;
      const BYTE* q = p + src.Sync();
      for (LONG k = 0; k < ch; ++k) {
        const double top = p[k] * (1 - fx) + p[k + ch] * fx, bottom = q[k] * (1 - fx) + q[k + ch] * fx;
        out[x * ch + k] = static_cast<BYTE>(top * (1 - fy) + bottom * fy + 0.5);
      }
    }
  }
}

void BM_Deskew(benchmark::State& state) {
  const LONG spp = static_cast<LONG>(state.range(0));
  const bool scalar = state.range(1) != 0;
  auto src = NoisePage(spp, PIXEL_ORDER);
  CImageInfo dst(kWidth, kHeight, 8, spp, PIXEL_ORDER);
  const km::imgspin::Quad quad = SkewedQuad();
  km::imgspin::Plane from{src->Buffer(), kWidth, kHeight, src->BytesPerLine()};
  km::imgspin::Plane to{dst.Buffer(), kWidth, kHeight, dst.BytesPerLine()};
  for (auto _ : state) {
    if (scalar) {
      ScalarRotate(*src, dst, kSkewDegrees);
    } else {
      km::imgspin::MapQuad(from, to, 8 * spp, quad, kWidth, kHeight, kWidth, kHeight);
    }
    benchmark::DoNotOptimize(dst.Buffer());
  }
  SetCounters(state, std::string(spp == 1 ? "grey" : "colour") + (scalar ? " per-pixel scalar" : " fnImgRotate3"), *src);
}

// Per pixel: each output pixel's box found and averaged on its own.
KM_SCALAR_FN void ScalarStretch(const CImageInfo& src, CImageInfo& dst) {
  const LONG sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
  for (LONG y = 0; y < dh; ++y) {
    const LONG y0 = y * sh / dh, y1 = std::max(y0 + 1, (y + 1) * sh / dh);
    KM_SCALAR_LOOP
    for (LONG x = 0; x < dw; ++x) {
      const LONG x0 = x * sw / dw, x1 = std::max(x0 + 1, (x + 1) * sw / dw);
      uint32_t sum = 0;
      for (LONG yy = y0; yy < y1; ++yy)
        for (LONG xx = x0; xx < x1; ++xx) sum += src.Buffer()[static_cast<size_t>(yy) * src.Sync() + static_cast<size_t>(xx)];
      const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      dst.Buffer()[static_cast<size_t>(y) * dst.Sync() + static_cast<size_t>(x)] = static_cast<BYTE>((sum + n / 2) / n);
    }
  }
}

void BM_Stretch(benchmark::State& state) {
  const LONG num = static_cast<LONG>(state.range(0)), den = static_cast<LONG>(state.range(1));
  const bool scalar = state.range(2) != 0;
  auto src = NoisePage(1, PLANE_ORDER);
  CImageInfo dst(kWidth * num / den, kHeight * num / den, 8, 1, PLANE_ORDER);
  for (auto _ : state) {
    if (scalar) {
      ScalarStretch(*src, dst);
    } else {
      km::driver::imaging::StretchImage(dst, *src);
    }
    benchmark::DoNotOptimize(dst.Buffer());
  }
  const CImageInfo& larger = dst.BufferSize() > src->BufferSize() ? dst : *src;
  SetCounters(state, std::to_string(num) + "/" + std::to_string(den) + (scalar ? " per-pixel scalar" : " StretchImage"),
              larger);
}

// A grey page: white paper on a dark backing 150 pixels wide at either side.
std::unique_ptr<CImageInfo> PaperOnBacking() {
  auto page = NoisePage(1, PLANE_ORDER);
  for (LONG y = 0; y < kHeight; ++y) {
    BYTE* line = page->Buffer() + static_cast<size_t>(y) * page->Sync();
    for (LONG x = 0; x < kWidth; ++x) line[x] = x < 150 || x >= kWidth - 150 ? 20 : static_cast<BYTE>(200 + line[x] % 56);
  }
  return page;
}

void BM_DetectWidth(benchmark::State& state) {
  EnsureGeometryRoot();
  auto page = PaperOnBacking();
  CDetectWidthDll detect(true);
  detect.SetMargins(2000, 2000);
  detect.SetThreshold(128);
  for (auto _ : state) benchmark::DoNotOptimize(detect.Detect(page->GetHeader()));
  SetCounters(state, "DetectWidth", *page);
}

void BM_OutlineMask(benchmark::State& state) {
  EnsureGeometryRoot();
  auto original = PaperOnBacking();
  auto page = original->Clone();
  COutlineDll outline;
  outline.SetOutlineValues(2000, 2000);
  outline.SetOutlineParamA(50);
  outline.SetOutlineParamB(-800);
  for (auto _ : state) {
    // Each pass masks a page with its backing still dark.
    state.PauseTiming();
    std::memcpy(page->Buffer(), original->Buffer(), original->BufferSize());
    state.ResumeTiming();
    if (outline.DetectOutline(page->GetHeader())) outline.MaskImage(page->GetHeader());
    benchmark::DoNotOptimize(page->Buffer());
  }
  SetCounters(state, "DetectOutline + ImageMask", *page);
}

}  // namespace

BENCHMARK(BM_Deskew)->ArgsProduct({{1, 3}, {0, 1}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Stretch)
    ->Args({1, 2, 0})
    ->Args({1, 2, 1})
    ->Args({2, 3, 0})
    ->Args({2, 3, 1})
    ->Args({3, 2, 0})
    ->Args({3, 2, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_DetectWidth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_OutlineMask)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
