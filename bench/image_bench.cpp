// Whole-page image operations on an A4 page at 300 dpi (2480 x 3508 pixels) in the layouts the
// scanner delivers: bi-level, 8-bit grey, 24-bit colour in pixel and in plane order.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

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
  uint32_t state = 12345;
  BYTE* p = page->Buffer();
  for (DWORD i = 0; i < page->BufferSize(); ++i) {
    state = state * 1664525u + 1013904223u;
    p[i] = static_cast<BYTE>(state >> 24);
  }
  return page;
}

void SetLabel(benchmark::State& state, const Layout& layout, const CImageInfo& page) {
  state.SetLabel(layout.bps == 1 ? "1-bit" : layout.spp == 1 ? "8-bit" : layout.order == PIXEL_ORDER ? "24-bit pixel" : "24-bit plane");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * page.BufferSize());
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

}  // namespace

BENCHMARK_MAIN();
