// The remote link's run-length code on an A4 page at 300 dpi (2480 x 3508 pixels), a text page
// as the simulated scanner sends it, bitonal (1 bit) and grey (8 bits):
// - BM_LinkEncode/kind: the page coded as one packet item (statistics, run bytes, tokens);
// - BM_LinkDecode/kind: the coded page decoded again (its size worked out, then the bytes).
// Every row carries the CPU time of one memcpy of the plain page ("memcpy", seconds), its own
// time as a multiple of it ("x_memcpy") and the coded size as a share of the page ("coded").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchPage.h"
#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "kit/remote/SDKRunLength.h"

namespace {

constexpr int32_t kLinkA4Width = 9921, kLinkA4Length = 14031;  // 1/1200 inch

struct LinkPage {
  std::vector<uint8_t> plain;
  std::vector<uint8_t> coded;
};

// The text page as the scanner sends it at 300 dpi: composition 0 (line art) or 2 (grey).
const LinkPage& LinkA4Page(uint8_t composition) {
  static LinkPage pages[2];
  LinkPage& page = pages[composition == 0 ? 0 : 1];
  if (page.plain.empty()) {
    km::devsim::PageRecipe recipe;
    recipe.kind = km::devsim::PageKind::Text;
    recipe.widthUnits = kLinkA4Width;
    recipe.lengthUnits = kLinkA4Length;
    const km::devsim::Side side = km::devsim::GeneratePage(recipe, 300, 1);
    km::devsim::Window window;
    window.width = kLinkA4Width;
    window.length = kLinkA4Length;
    window.xResolution = window.yResolution = 300;
    window.composition = composition;
    window.bitsPerPixel = composition == 0 ? 1 : 8;
    const km::devsim::ToneTables tones = km::devsim::ToneTables::ForWindow(window);
    page.plain = km::devsim::RenderSide(side.image, {0, 0}, window, 1200, 0xFF, tones, 0, 0).bytes;
    page.coded.resize(SDKRunLengthBound(page.plain.size()));
    page.coded.resize(SDKRunLengthEncode(page.plain.data(), page.plain.size(), page.coded.data()));
  }
  return page;
}

void SetLinkCounters(benchmark::State& state, const LinkPage& page) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.plain.size()));
  const double memcpy = kmbench::MemcpySeconds(page.plain.data(), page.plain.size());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["coded"] = static_cast<double>(page.coded.size()) / static_cast<double>(page.plain.size());
}

void BM_LinkEncode(benchmark::State& state, uint8_t composition) {
  const LinkPage& page = LinkA4Page(composition);
  std::vector<uint8_t> out(SDKRunLengthBound(page.plain.size()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(SDKRunLengthEncode(page.plain.data(), page.plain.size(), out.data()));
    benchmark::ClobberMemory();
  }
  SetLinkCounters(state, page);
}

void BM_LinkDecode(benchmark::State& state, uint8_t composition) {
  const LinkPage& page = LinkA4Page(composition);
  std::vector<uint8_t> out(page.plain.size());
  for (auto _ : state) {
    const size_t size = SDKRunLengthDecodedSize(page.coded.data(), page.coded.size(), SDK_LINK_MAX_MESSAGE);
    benchmark::DoNotOptimize(SDKRunLengthDecode(page.coded.data(), page.coded.size(), out.data()) == size);
    benchmark::ClobberMemory();
  }
  if (out != page.plain) state.SkipWithError("the decoded page differs");
  SetLinkCounters(state, page);
}

BENCHMARK_CAPTURE(BM_LinkEncode, bitonal, uint8_t{0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkEncode, grey, uint8_t{2})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkDecode, bitonal, uint8_t{0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkDecode, grey, uint8_t{2})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
