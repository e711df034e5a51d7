// The read step's rounds over a whole page: an A4 page at 300 dpi (2480 x 3508 pixels), bi-level
// and grey, read from the driver's simulated connection in rounds of 1 MB messages (ReadRound and
// the READs under it, ReadImageData: the buffer's marks, the bi-level inversion, the copy of the
// bytes read into the message), until the short transfer that ends the page's data. A small
// page (2 x 2 inches at 150 dpi, bi-level) shows the cost of a round that asks for a whole
// message and gets a few kilobytes.
//
// Every row carries the CPU time of one memcpy of the same page ("memcpy", seconds) and its own
// time per iteration as a multiple of it ("x_memcpy"): a round writes each byte of the page a few
// times (the simulated scanner's fill, the inversion, the copy into the message), so it should
// stay within a small multiple of the yardstick.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/ZonCodes.h"

namespace {

// The model driver with the page-end bookkeeping and the stop key left out: only the reads run.
class ReadRoundBenchDriver : public PelmoDriverC {
 public:
  void CheckStopKeyInRead(int32_t) override {}
  int32_t AfterReadRound(bool, bool, int32_t) override { return 0; }
};

struct ReadRoundSetup {
  kmbench::BenchRoot root;
  std::unique_ptr<ReadRoundBenchDriver> driver;
  ReadRoundSetup() : driver(std::make_unique<ReadRoundBenchDriver>()) {
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    driver->Open("None");
    DriverPrivateData& data = *driver->pM;
    data.m_MaxTransferBytes = 0x100000;
    data.m_bFrontSide = 1;
    data.m_ScannerState.Apply(km::driver::kStateScan | km::driver::kStateParameterSet, 0);
  }
};

// Made and destroyed by main, before the library's own objects go at exit.
ReadRoundSetup* g_pReadRoundSetup = nullptr;

using ReadMessage = SDKMsgDataC<0x100000>;

// Args: width and length in pixels, bits per pixel (1 or 8).
void BM_ReadRoundsOfAPage(benchmark::State& state) {
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  const uint32_t length = static_cast<uint32_t>(state.range(1));
  const int32_t bits = static_cast<int32_t>(state.range(2));
  const uint32_t lineBytes = bits == 1 ? (width + 7) / 8 : width;
  const uint32_t pageBytes = lineBytes * length;
  SDKDriverC& d = *g_pReadRoundSetup->driver;
  DriverCommandData& command = d.pM->m_CommandData;
  command.lBitsPerPixel = bits;
  command.lCompressionType = 0;
  command.lImageComposition = bits == 1 ? 0 : 2;

  auto message = std::make_unique<ReadMessage>();
  uint64_t bytes = 0;
  for (auto _ : state) {
    command.dwSimulationSize = pageBytes;
    command.dwSimulationDelivered = 0;
    int32_t status = 0;
    bool ended = false;
    while (!ended) {
      ended = d.ReadRound(message.get(), ReadMessage::kCapacity, &status, static_cast<int32_t>(lineBytes));
      bytes += message->GetSize();
      benchmark::DoNotOptimize(message->GetPtr());
    }
    if (status != ZON_ERR_SHORTREAD) {
      state.SkipWithError("the page did not end with the short transfer");
      return;
    }
  }
  if (bytes != static_cast<uint64_t>(state.iterations()) * pageBytes) {
    state.SkipWithError("the rounds did not read the whole page");
    return;
  }
  state.SetLabel(std::to_string(width) + " x " + std::to_string(length) + (bits == 1 ? ", bi-level" : ", grey"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pageBytes));
  std::vector<uint8_t> page(pageBytes);
  kmbench::FillNoise(page.data(), page.size());
  const double memcpy = kmbench::MemcpySeconds(page.data(), page.size());
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadRoundsOfAPage)
    ->Args({2480, 3508, 1})
    ->Args({2480, 3508, 8})
    ->Args({300, 300, 1})
    ->ArgNames({"width", "length", "bits"})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_pReadRoundSetup = new ReadRoundSetup;
  benchmark::RunSpecifiedBenchmarks();
  delete g_pReadRoundSetup;
  benchmark::Shutdown();
  return 0;
}
