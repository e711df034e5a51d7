// The filter chain frame on an A4 page at 300 dpi (2480 x 3508 pixels, grey and planar colour):
// the block chain with every step passing its block on, over the page cut into blocks of 64 KiB
// as the scanner delivers them (a page begun and ended around them), and the page chain over the
// whole page. The blocks are laid over the page's bytes, so what is timed is the frame alone:
// the filter index, the line counter, the position word, the step calls and their ownership.
//
// Every row carries the CPU time of one memcpy of the same page ("memcpy", seconds) and its own
// time per iteration as a multiple of it ("x_memcpy"); the frame should stay a small fraction.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "classlib/ImageInfo.h"
#include "driver/filter/FilterParams.h"
#include "driver/object/PelmoDriverC.h"
#include "platform/paths.h"

namespace {

constexpr LONG kWidth = 2480, kHeight = 3508;
constexpr size_t kBlockBytes = 64 * 1024;


double ChainMemcpySeconds(const std::vector<BYTE>& page) { return kmbench::MemcpySeconds(page.data(), page.size()); }

void ChainLabel(benchmark::State& state, const char* label, const std::vector<BYTE>& page) {
  state.SetLabel(label);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  const double memcpy = ChainMemcpySeconds(page);
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct ChainSetup {
  kmbench::BenchRoot root;
  std::unique_ptr<PelmoDriverC> driver = std::make_unique<PelmoDriverC>();
};

// Made and destroyed by main, before the library's own objects go at exit.
ChainSetup* g_pSetup = nullptr;

ChainSetup& Setup() { return *g_pSetup; }

// Arg: samples per pixel (1 grey, 3 colour in planes).
void BM_BlockChain(benchmark::State& state) {
  const LONG spp = static_cast<LONG>(state.range(0));
  SDKDriverC& d = *Setup().driver;
  const size_t lineBytes = static_cast<size_t>(kWidth) * spp;
  std::vector<BYTE> page(lineBytes * kHeight, 0x80);
  const LONG blockLines = static_cast<LONG>(kBlockBytes / lineBytes);
  FilterParams params;
  params.lWidth = kWidth;
  params.lLength = kHeight;
  // The frame alone: the steps that run unless switched off stay off.
  params.dwScannerState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff;
  for (auto _ : state) {
    d.BeginFilterProcess(&params);
    for (LONG y = 0; y < kHeight; y += blockLines) {
      const LONG lines = std::min(blockLines, kHeight - y);
      auto* block = new CImageInfo(kWidth, kWidth, lines, 8, spp, PLANE_ORDER, page.data() + y * lineBytes,
                                   static_cast<DWORD>(lines * lineBytes));
      delete d.BlockFilterProcess(block, &params, 0, nullptr);
    }
    d.EndFilterProcess();
  }
  ChainLabel(state, spp == 1 ? "block chain, grey, 64 KiB blocks" : "block chain, colour, 64 KiB blocks", page);
}
BENCHMARK(BM_BlockChain)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_PageChain(benchmark::State& state) {
  const LONG spp = static_cast<LONG>(state.range(0));
  SDKDriverC& d = *Setup().driver;
  const size_t lineBytes = static_cast<size_t>(kWidth) * spp;
  std::vector<BYTE> page(lineBytes * kHeight, 0x80);
  FilterParams params;
  params.lWidth = kWidth;
  params.lLength = kHeight;
  // The frame alone: the steps that run unless switched off stay off.
  params.dwScannerState = km::driver::state::kGammaStepOff | km::driver::state::kEdgeOff;
  for (auto _ : state) {
    d.BeginFilterProcess(&params);
    auto* whole =
        new CImageInfo(kWidth, kWidth, kHeight, 8, spp, PLANE_ORDER, page.data(), static_cast<DWORD>(page.size()));
    delete d.PageFilterProcess(whole, &params, nullptr, nullptr);
    d.EndFilterProcess();
  }
  ChainLabel(state, spp == 1 ? "page chain, grey" : "page chain, colour", page);
}
BENCHMARK(BM_PageChain)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    ChainSetup setup;
    g_pSetup = &setup;
    benchmark::RunSpecifiedBenchmarks();
    g_pSetup = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
