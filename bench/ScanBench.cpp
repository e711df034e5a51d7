// A generated batch scanned end to end as km310-scan scans it: the host library loads the driver
// library from its root, opens and starts an instance through ZonMain, sets the resolution, mode
// and sides, and takes every page block by block from the simulated scanner. A4 pages at 300 dpi,
// simplex and duplex, bi-level (line art) and colour.
//
// Every row reports "pages/min" (pages the host took per minute of wall time) and, beside it, the
// simulator's own cost of the same pages ("sim_pages/min": generating and rendering each side as
// the scanner sends it, without the driver) and the CPU time of one memcpy of a page's bytes
// ("memcpy", seconds), the yardstick of the other bench programs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchHostRoot.h"
#include "BenchPage.h"
#include "devsim/PageGenerator.h"
#include "devsim/Registry.h"
#include "devsim/Renderer.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSession.h"
#include "scan/ScanSettings.h"
#include "scan/SimulatedScanner.h"
#include "tools/HostRoot.h"

namespace {

constexpr int32_t kScanBenchPages = 6;
constexpr int32_t kScanBenchDpi = 300;


struct ScanBenchCase {
  const char* kind;  // the generator's page kind
  const char* mode;  // --mode
  bool duplex;
};

std::string GenerateList(const ScanBenchCase& c) {
  std::string list;
  for (int32_t i = 0; i < kScanBenchPages; ++i) list += std::string(i ? "," : "") + c.kind + ":a4";
  return list;
}

// One batch through the host library; the pages taken.
int32_t ScanOneBatch(const ScanBenchCase& c) {
  km::devsim::ResetScanners();
  km::devsim::DetachAllScanners();
  std::string error;
  const km::tools::SimulatedScannerRequest request{{}, {}, GenerateList(c), c.duplex, {}};
  if (!km::tools::AttachSimulatedScanner(request, error)) throw std::runtime_error(error);
  km::tools::DriverHost host;
  if (!host.Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) throw std::runtime_error(error);
  if (host.Open() < 0 || host.Start() < 0) throw std::runtime_error("the driver did not start");
  km::tools::ScanOptions options;
  options.resolution = std::to_string(kScanBenchDpi);
  options.mode = c.mode;
  options.source = c.duplex ? km::tools::ScanSource::Duplex : km::tools::ScanSource::Front;
  km::tools::SettingFailure failure;
  if (!km::tools::ApplySettings(host, options, failure)) throw std::runtime_error(failure.message);
  km::tools::ScanSession session(host);
  const km::tools::BatchOutcome outcome = session.Run([](km::tools::ScannedPage&) { return true; }, 0);
  if (outcome.failure != 0 && km::tools::ErrorCode(outcome.failure) != -4401) {
    throw std::runtime_error(outcome.failedStep + ": " + host.Describe(outcome.failure));
  }
  host.Close();
  return outcome.pages;
}

// The simulator alone: each page generated and rendered for an A4 window as the scanner sends it.
double SimulatorSecondsPerPage(const ScanBenchCase& c) {
  km::devsim::PageRecipe recipe;
  recipe.kind = std::string(c.kind) == "colour" ? km::devsim::PageKind::Colour : km::devsim::PageKind::Text;
  recipe.widthUnits = 9921;
  recipe.lengthUnits = 14031;
  km::devsim::Window window;
  window.width = recipe.widthUnits;
  window.length = recipe.lengthUnits;
  window.composition = std::string(c.mode) == "color" ? 5 : 0;
  window.bitsPerPixel = std::string(c.mode) == "color" ? 24 : 1;
  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (uint32_t n = 1; n <= static_cast<uint32_t>(kScanBenchPages); ++n) {
    const km::devsim::Side side = km::devsim::GeneratePage(recipe, kScanBenchDpi, n);
    bytes += km::devsim::RenderSide(side.image, {0, 0}, window, 1200, 0xFF, km::devsim::ToneTables::Identity())
                 .bytes.size();
  }
  benchmark::DoNotOptimize(bytes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kScanBenchPages;
}

// A page's bytes as the host takes them: A4 at 300 dpi, one bit or three samples a pixel.
size_t PageBytes(const ScanBenchCase& c) {
  const size_t width = 2480, length = 3508;
  return std::string(c.mode) == "color" ? width * 3 * length : (width + 7) / 8 * length;
}

void BM_ScanBatch(benchmark::State& state, ScanBenchCase c) {
  try {
    kmbench::BenchHostRoot();
    int64_t pages = 0;
    double seconds = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      pages += ScanOneBatch(c);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["pages/min"] = seconds > 0 ? static_cast<double>(pages) * 60.0 / seconds : 0.0;
    state.counters["sim_pages/min"] = 60.0 / SimulatorSecondsPerPage(c);
    std::vector<uint8_t> page(PageBytes(c));
    kmbench::FillNoise(page.data(), page.size());
    state.counters["memcpy"] = kmbench::MemcpySeconds(page.data(), page.size());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

BENCHMARK_CAPTURE(BM_ScanBatch, simplex_lineart, ScanBenchCase{"text", "lineart", false})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_ScanBatch, duplex_lineart, ScanBenchCase{"text", "lineart", true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_ScanBatch, simplex_colour, ScanBenchCase{"colour", "color", false})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_ScanBatch, duplex_colour, ScanBenchCase{"colour", "color", true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
