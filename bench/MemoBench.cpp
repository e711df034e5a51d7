// A validated read of one of the model driver's settings (GetLongCheck, GetRationalCheck) as a
// host request makes it inside the read memo's scope: the value found kept ("hit"), the value
// worked out with every setting it reaches worked out too, after the driver's state changed
// ("cold": the memo empties, as a change reported with StateChanged empties it), and the read
// with no scope open ("plain": no memo at all). The settings: a scan-area rational
// (ImageWidthInch), a resolution (XResolution) and the contrast of the brightness page (the
// brightness itself takes its range from a started scanner, which the bench does not start).
//
// Every row carries the CPU time of one memcpy of 4 KiB ("memcpy", seconds: the median of nine
// memcpys of 1 MiB, over 256) and its own time per read as a multiple of it ("x_memcpy"): a hit
// is a handful of loads and one table probe, and should stay well under one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchPage.h"
#include "BenchRoot.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

namespace {

struct MemoSetup {
  kmbench::BenchRoot root;
  std::unique_ptr<PelmoDriverC> driver;
  MemoSetup() : driver(std::make_unique<PelmoDriverC>()) {
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    driver->Open("None");
  }
};

// Made and destroyed by main, before the library's own objects go at exit.
MemoSetup* g_pMemoSetup = nullptr;

enum class Way { Plain, Hit, Cold };

const char* const kSettings[] = {"ImageWidthInch", "XResolution", "Contrast"};

// Args: the setting (kSettings), the way (Way).
void BM_ValidatedRead(benchmark::State& state) {
  const char* name = kSettings[state.range(0)];
  const auto way = static_cast<Way>(state.range(1));
  PelmoDriverC& driver = *g_pMemoSetup->driver;
  SDKTagBaseC* tag = driver.FindTagByName(name);
  if (!tag) {
    state.SkipWithError("the driver has no such setting");
    return;
  }
  auto* rational = dynamic_cast<SDKTagRatC*>(tag);
  auto* value = dynamic_cast<SDKTagLongC*>(tag);
  if (!rational && !value) {
    state.SkipWithError("the setting is neither a long nor a rational");
    return;
  }
  int64_t sink = 0;
  const auto read = [&] {
    sink += rational ? rational->GetRationalCheck(0, false).GetNumerator() : value->GetLongCheck(0, false);
  };
  {
    std::unique_ptr<SDKReadMemoC::Scope> scope;
    if (way != Way::Plain) scope = std::make_unique<SDKReadMemoC::Scope>(&driver);
    try {
      read();
      for (auto _ : state) {
        if (way == Way::Cold) SDKReadMemoC::StateChanged();
        read();
      }
    } catch (int32_t code) {
      state.SkipWithError(("the read failed: " + std::to_string(code)).c_str());
      return;
    }
  }
  benchmark::DoNotOptimize(sink);
  static const char* const kWays[] = {"plain", "hit", "cold"};
  state.SetLabel(std::string(name) + ", " + kWays[state.range(1)]);
  std::vector<uint8_t> block(1 << 20);
  kmbench::FillNoise(block.data(), block.size());
  const double memcpy = kmbench::MemcpySeconds(block.data(), block.size()) / 256;
  state.counters["memcpy"] = memcpy;
  state.counters["x_memcpy"] =
      benchmark::Counter(memcpy, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ValidatedRead)
    ->ArgsProduct({{0, 1, 2}, {static_cast<int64_t>(Way::Hit), static_cast<int64_t>(Way::Cold), static_cast<int64_t>(Way::Plain)}})
    ->ArgNames({"setting", "way"})
    ->Unit(benchmark::kNanosecond)
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_pMemoSetup = new MemoSetup;
  benchmark::RunSpecifiedBenchmarks();
  delete g_pMemoSetup;
  benchmark::Shutdown();
  return 0;
}
