// The image-processing component server's page work on an A4 page at 300 dpi (2480 x 3508
// pixels), its sources compiled in: deskew (the skew measured and the page turned) on a 1-bit and
// a grey page skewed by 3 degrees, black-border removal (the border found and cut) on a grey page
// with a dark frame, and bar-code detection on a 1-bit page of text with a Code 128 code. Every
// row carries the CPU time of one memcpy of its page ("memcpy", seconds) and its own time as a
// multiple of it ("x_memcpy").
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "BenchPage.h"
#include "IPSteps.h"
#include "devsim/Config.h"
#include "devsim/PageGenerator.h"

namespace {

using km::ipcom::CIPPage;

// A page of the simulated scanner's paper at 300 dpi, cut or padded to A4's 2480 x 3508.
CIPPage GeneratedPage(const char* recipe, bool bitonal) {
  const km::devsim::Side side = km::devsim::GeneratePage(*km::devsim::ParsePageRecipe(recipe), 300, 1);
  CIPPage page;
  page.width = 2480;
  page.length = 3508;
  page.bps = bitonal ? 1 : 8;
  page.photometric = bitonal ? 0 : 1;
  page.tags = {{282, 300u << 16 | 1}, {283, 300u << 16 | 1}};
  page.stride = bitonal ? (2480 + 7) / 8 : 2480;
  page.data.assign(page.stride * 3508, bitonal ? 0x00 : 0xFF);
  for (int32_t y = 0; y < 3508 && y < side.image.height; ++y) {
    const uint8_t* from = side.image.Row(y);
    uint8_t* to = page.Row(y);
    for (int32_t x = 0; x < 2480 && x < side.image.width; ++x) {
      if (!bitonal) to[x] = from[x];
      else if (from[x] < 128) to[x >> 3] = static_cast<uint8_t>(to[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  return page;
}

void SetCounters(benchmark::State& state, const CIPPage& page) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.data.size()));
  const double memcpy = kmbench::MemcpySeconds(page.data.data(), page.data.size());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Deskew(benchmark::State& state) {
  const bool bitonal = state.range(0) != 0;
  const CIPPage page = GeneratedPage("skew:a4:3", bitonal);
  for (auto _ : state) {
    const int32_t angle = km::ipcom::MeasureSkew(page, 100);
    CIPPage straight = km::ipcom::TurnPage(page, angle, 0xFFFFFF);
    benchmark::DoNotOptimize(straight.data.data());
  }
  state.SetLabel(bitonal ? "1-bit" : "grey");
  SetCounters(state, page);
}
BENCHMARK(BM_Deskew)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_BlackBorderRemoval(benchmark::State& state) {
  CIPPage page = GeneratedPage("text:a4", false);
  for (int32_t y = 0; y < page.length; ++y)
    for (int32_t x = 0; x < page.width; ++x)
      if (y < 60 || y >= page.length - 40 || x < 50 || x >= page.width - 70) page.Row(y)[x] = 0x08;
  for (auto _ : state) {
    CIPPage work = page;
    km::ipcom::RemoveBorder(work, km::ipcom::FindBorder(work, 100, 100), 0);
    benchmark::DoNotOptimize(work.data.data());
  }
  state.SetLabel("grey");
  SetCounters(state, page);
}
BENCHMARK(BM_BlackBorderRemoval)->Unit(benchmark::kMillisecond);

void BM_BarcodeDetection(benchmark::State& state) {
  const CIPPage page = GeneratedPage("code128:a4:KM310-BENCH-0042", true);
  size_t found = 0;
  for (auto _ : state) {
    km::ipcom::CIPFindings findings;
    km::ipcom::FindBarcodes(page, km::ipcomp::kCodeTypeCode39 | km::ipcomp::kCodeTypeCode128, true, findings);
    found = findings.size();
    benchmark::DoNotOptimize(findings.data());
  }
  state.SetLabel("1-bit, both ways, " + std::to_string(found) + " found");
  SetCounters(state, page);
}
BENCHMARK(BM_BarcodeDetection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
