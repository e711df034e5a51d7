// The simulated scanner's own work on an A4 page at 300 dpi (2480 x 3508 pixels):
// - BM_RenderSide/case: one side rendered for an A4 window at 300 dpi as the scanner sends it
//   (RenderSide): line art, grey, colour and JPEG from a page generated at 300 dpi (the window's
//   grid is the paper's), line art and colour from a page generated at 200 dpi (the simulator's
//   default paper, grown to the window), grey shrunk to 150 dpi, and grey with the sharpest edge
//   emphasis.
// - BM_SideLines/case: the same side's lines made one at a time into one line's buffer, as the
//   scanner makes them for the READs that take them (SideLines): the simulator's own work on a
//   side, without a page held whole.
// - BM_GeneratePage/kind: one page generated at 300 dpi (GeneratePage): text (the print of its
//   font, glyph by glyph), punch holes, colour, grey ramp, a skewed page and a sheet of text fed
//   turned a quarter.
// Every row carries the CPU time of one memcpy of its output ("memcpy", seconds: the rendered
// bytes, or the generated raster) and its own time as a multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"

namespace {

constexpr int32_t kRenderA4Width = 9921, kRenderA4Length = 14031;  // 1/1200 inch
constexpr int32_t kRenderDpi = 300;

void SetRenderCounters(benchmark::State& state, const uint8_t* output, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  const double memcpy = kmbench::MemcpySeconds(output, bytes);
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

km::devsim::PageRecipe A4Recipe(km::devsim::PageKind kind, double angle = 0.0) {
  km::devsim::PageRecipe recipe;
  recipe.kind = kind;
  recipe.widthUnits = kRenderA4Width;
  recipe.lengthUnits = kRenderA4Length;
  recipe.angleDegrees = angle;
  return recipe;
}

struct RenderBenchCase {
  km::devsim::PageKind paper;
  int32_t paperDpi;
  uint16_t resolution;
  uint8_t composition;  // 0 line art, 1 halftone, 2 grey, 5 colour
  bool jpeg;
  uint8_t edgeLevel;
};

// An A4 window for the case.
km::devsim::Window RenderWindow(const RenderBenchCase& c) {
  km::devsim::Window window;
  window.width = kRenderA4Width;
  window.length = kRenderA4Length;
  window.xResolution = window.yResolution = c.resolution;
  window.composition = c.composition;
  window.bitsPerPixel = c.composition == 5 ? 24 : (c.composition <= 1 ? 1 : 8);
  window.compression = c.jpeg ? 0x80 : 0;
  return window;
}

void BM_RenderSide(benchmark::State& state, RenderBenchCase c) {
  const km::devsim::Side side = km::devsim::GeneratePage(A4Recipe(c.paper), c.paperDpi, 1);
  const km::devsim::Window window = RenderWindow(c);
  const km::devsim::ToneTables tones = km::devsim::ToneTables::ForWindow(window);
  km::devsim::Rendered last;
  for (auto _ : state) {
    last = km::devsim::RenderSide(side.image, {0, 0}, window, 1200, 0xFF, tones, 0, c.edgeLevel);
    benchmark::DoNotOptimize(last.bytes.data());
  }
  SetRenderCounters(state, last.bytes.data(), last.bytes.size());
}

void BM_SideLines(benchmark::State& state, RenderBenchCase c) {
  const km::devsim::Side side = km::devsim::GeneratePage(A4Recipe(c.paper), c.paperDpi, 1);
  const km::devsim::Window window = RenderWindow(c);
  const km::devsim::ToneTables tones = km::devsim::ToneTables::ForWindow(window);
  size_t pageBytes = 0;
  std::vector<uint8_t> line;
  for (auto _ : state) {
    km::devsim::SideLines lines(side.image, {0, 0}, window, 1200, 0xFF, tones, c.edgeLevel);
    line.resize(static_cast<size_t>(lines.BytesPerLine()));
    for (int32_t y = 0; y < lines.Lines(); ++y) {
      lines.Next(line.data());
      benchmark::DoNotOptimize(line.data());
    }
    pageBytes = line.size() * static_cast<size_t>(lines.Lines());
  }
  std::vector<uint8_t> page(pageBytes);
  kmbench::FillNoise(page.data(), page.size());
  SetRenderCounters(state, page.data(), page.size());
}

void BM_GeneratePage(benchmark::State& state, km::devsim::PageRecipe recipe) {
  km::devsim::Side last;
  for (auto _ : state) {
    last = km::devsim::GeneratePage(recipe, kRenderDpi, 1);
    benchmark::DoNotOptimize(last.image.pixels.data());
  }
  SetRenderCounters(state, last.image.pixels.data(), last.image.pixels.size());
}

using km::devsim::PageKind;

BENCHMARK_CAPTURE(BM_RenderSide, lineart, RenderBenchCase{PageKind::Text, 300, 300, 0, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, halftone, RenderBenchCase{PageKind::Grey, 300, 300, 1, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, grey, RenderBenchCase{PageKind::Text, 300, 300, 2, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, colour, RenderBenchCase{PageKind::Colour, 300, 300, 5, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, jpeg_grey, RenderBenchCase{PageKind::Text, 300, 300, 2, true, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, jpeg_colour, RenderBenchCase{PageKind::Colour, 300, 300, 5, true, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, lineart_from_200dpi, RenderBenchCase{PageKind::Text, 200, 300, 0, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, colour_from_200dpi, RenderBenchCase{PageKind::Colour, 200, 300, 5, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, grey_at_150dpi, RenderBenchCase{PageKind::Text, 300, 150, 2, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSide, grey_edge_5, RenderBenchCase{PageKind::Text, 300, 300, 2, false, 5})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_SideLines, lineart_from_200dpi, RenderBenchCase{PageKind::Text, 200, 300, 0, false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SideLines, colour_from_200dpi, RenderBenchCase{PageKind::Colour, 200, 300, 5, false, 0})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_GeneratePage, text, A4Recipe(PageKind::Text))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeneratePage, holes, A4Recipe(PageKind::Holes))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeneratePage, colour, A4Recipe(PageKind::Colour))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeneratePage, grey, A4Recipe(PageKind::Grey))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeneratePage, skewed, A4Recipe(PageKind::Skewed, 2.5))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GeneratePage, text_fed_turned, A4Recipe(PageKind::Text, 90))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
