// The replay of a kept page: an A4 page at 300 dpi (2480 x 3508 pixels, grey and colour) stored
// in a page buffer, in memory or spilled to its file, read back the way the read step sends it,
// in 1 MB messages of whole lines (ReadStoredBlock), until the buffer's end of data.
//
// Every row carries the CPU time of one memcpy of the same page ("memcpy", seconds) and its own
// time per iteration as a multiple of it ("x_memcpy"): the replay copies each byte once into its
// message, so in memory it should stay near the yardstick, and spilled it adds the file reads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/paths.h"

namespace {

constexpr LONG kReplayWidth = 2480, kReplayHeight = 3508;

struct ReplaySetup {
  kmbench::BenchRoot root;
  std::unique_ptr<PelmoDriverC> driver;
  ReplaySetup() : driver(std::make_unique<PelmoDriverC>()) {
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    driver->pM->m_lDataCompression = 0;
  }
};

// Made and destroyed by main, before the library's own objects go at exit.
ReplaySetup* g_pReplaySetup = nullptr;

// Args: samples per pixel (1 grey, 3 colour), spilled (0 in memory, 1 in the buffer's file).
void BM_ReplayStoredPage(benchmark::State& state) {
  const int32_t spp = static_cast<int32_t>(state.range(0));
  const bool spilled = state.range(1) != 0;
  SDKDriverC& d = *g_pReplaySetup->driver;
  d.SetIgnoreAvailability(true);
  d.FindTagByName("SamplesPerPixel")->SetLong(0, spp);
  d.SetIgnoreAvailability(false);

  const size_t lineBytes = static_cast<size_t>(kReplayWidth) * static_cast<size_t>(spp);
  std::vector<uint8_t> page(lineBytes * kReplayHeight);
  kmbench::FillNoise(page.data(), page.size());
  PageBuffer buffer;
  buffer.SetMemoryLimit(spilled ? 0x100000 : static_cast<DWORD>(page.size() + 0x100000));
  buffer.Write(page.data(), static_cast<DWORD>(page.size()), true);
  buffer.lLineBytes = static_cast<LONG>(lineBytes);
  if (buffer.IsSpilled() != spilled) {
    state.SkipWithError("the page buffer did not take the page as asked");
    return;
  }

  uint64_t bytes = 0;
  for (auto _ : state) {
    buffer.SetPointer(0, nullptr, 0);
    buffer.bEndOfData = 0;
    while (!buffer.bEndOfData) {
      SDKMsgDataBaseC* pMsg = nullptr;
      bytes += d.ReadStoredBlock(&buffer, &pMsg);
      benchmark::DoNotOptimize(pMsg->GetPtr());
      delete pMsg;
    }
  }
  if (bytes != static_cast<uint64_t>(state.iterations()) * page.size()) {
    state.SkipWithError("the replay did not send the whole page");
    return;
  }
  state.SetLabel(std::string(spp == 1 ? "grey" : "colour") + (spilled ? ", spilled" : ", in memory"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  const double memcpy = kmbench::MemcpySeconds(page.data(), page.size());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayStoredPage)
    ->ArgsProduct({{1, 3}, {0, 1}})
    ->ArgNames({"spp", "spilled"})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_pReplaySetup = new ReplaySetup;
  benchmark::RunSpecifiedBenchmarks();
  delete g_pReplaySetup;
  benchmark::Shutdown();
  return 0;
}
