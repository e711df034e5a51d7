// Whole-page image operations on an A4 page at 300 dpi (2480 x 3508 pixels) in the layouts the
// scanner delivers: bi-level, 8-bit grey, 24-bit colour in pixel and in plane order.
//
// Every row carries the CPU time of one memcpy of the same page ("memcpy", seconds) measured in
// the same run, and its own time per iteration as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchPage.h"
#include "classlib/Histogram.h"
#include "classlib/ImageFiles.h"
#include "classlib/ImageInfo.h"

namespace {

constexpr LONG kWidth = 2480, kHeight = 3508;

struct Layout {
  LONG bps, spp, order;
};
constexpr Layout kLayouts[] = {{1, 1, PLANE_ORDER}, {8, 1, PLANE_ORDER}, {8, 3, PIXEL_ORDER},
                               {8, 3, PLANE_ORDER}};

std::unique_ptr<CImageInfo> Page(const Layout& layout) {
  auto page = std::make_unique<CImageInfo>(kWidth, kHeight, layout.bps, layout.spp, layout.order);
  kmbench::FillNoise(page->Buffer(), page->BufferSize());
  return page;
}

using kmbench::ThreadSeconds;

double MemcpySeconds(const CImageInfo& page) { return kmbench::MemcpySeconds(page.Buffer(), page.BufferSize()); }

void SetLabel(benchmark::State& state, const Layout& layout, const CImageInfo& page) {
  state.SetLabel(layout.bps == 1 ? "1-bit" : layout.spp == 1 ? "8-bit" : layout.order == PIXEL_ORDER ? "24-bit pixel" : "24-bit plane");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.BufferSize());
  const double memcpy = MemcpySeconds(page);
  state.counters["memcpy"] = memcpy;
  // CPU seconds / (iterations x memcpy): the time of one iteration in memcpy's.
  state.counters["x_memcpy"] = benchmark::Counter(
      memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Rotate(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) benchmark::DoNotOptimize(page->Rotate(static_cast<LONG>(state.range(1))));
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Rotate)->ArgsProduct({{0, 1, 2, 3}, {90, 180, 270}})->Unit(benchmark::kMillisecond);

void BM_Mirror(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) benchmark::DoNotOptimize(page->MirrorHorizontal());
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Mirror)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Flip(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) benchmark::DoNotOptimize(page->FlipVertical());
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Flip)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_CropLeft(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) {
    state.PauseTiming();
    page->SetWidth(kWidth);
    state.ResumeTiming();
    page->CropLeft(17);
  }
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_CropLeft)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ConvertToBinary(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) benchmark::DoNotOptimize(ConvertToBinary(*page));
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_ConvertToBinary)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

void BM_Invert(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) page->Invert();
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Invert)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  CHistogram histogram;
  for (auto _ : state) benchmark::DoNotOptimize(histogram.Build(*page, 0));
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Histogram)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_Compare(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  auto copy = page->Clone();
  for (auto _ : state) benchmark::DoNotOptimize(page->Compare(*copy));
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Compare)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The floor of every operation that makes a new page (flip, rotate): a fresh own buffer of the
// page's size, written once.
void BM_FreshPage(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  for (auto _ : state) {
    CImageInfo fresh(kWidth, kHeight, layout.bps, layout.spp, layout.order);
    std::memset(fresh.Buffer(), 1, fresh.BufferSize());
    benchmark::DoNotOptimize(fresh.Buffer());
  }
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_FreshPage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One memcpy of the page, the yardstick of the rows above.
void BM_Memcpy(benchmark::State& state) {
  const Layout& layout = kLayouts[state.range(0)];
  auto page = Page(layout);
  std::vector<BYTE> to(page->BufferSize(), 1);
  for (auto _ : state) {
    std::memcpy(to.data(), page->Buffer(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetLabel(state, layout, *page);
}
BENCHMARK(BM_Memcpy)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
