// A generated batch scanned end to end as km310-scan scans it: the host library loads the driver
// library from its root, opens and starts an instance through ZonMain, sets the resolution, mode
// and sides, and takes every page block by block from the simulated scanner. A4 pages at 300 dpi,
// simplex and duplex, bi-level (line art) and colour.
//
// Every row reports "pages/min" (pages the host took per minute of wall time) and, beside it, the
// simulator's own cost of the same pages ("sim_pages/min": generating and rendering each side as
// the scanner sends it, without the driver) and the CPU time of one memcpy of a page's bytes
// ("memcpy", seconds), the yardstick of the other bench programs.
//
// "km_scan_bench --sides" prints instead the driver's own CPU time per side: line art, grey and
// colour A4 sides at 300 dpi, one- and two-sided. Each kind is scanned in a short and a long batch
// and the process CPU time (all threads) the long one takes beyond the short one, over its extra
// sides, is the cost of a side, the batch's fixed costs (loading and starting the driver) left
// out; the simulator's own share of it, the CPU its scanner spent generating and rendering those
// sides (counted by the scanner in the same batches), is subtracted. Beside it: one memcpy of the
// side as the host takes it. "--sides TEXT" prints the kinds whose names hold TEXT alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchHostRoot.h"
#include "BenchPage.h"
#include "devsim/PageGenerator.h"
#include "devsim/Registry.h"
#include "devsim/Renderer.h"
#include "kit/base/ZonCodes.h"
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

std::string GenerateList(const ScanBenchCase& c, int32_t pages) {
  std::string list;
  for (int32_t i = 0; i < pages; ++i) list += std::string(i ? "," : "") + c.kind + ":a4";
  return list;
}

// What a batch is scanned with beyond its case.
struct BatchSetup {
  int32_t pages = kScanBenchPages;
  std::string setupFile;  // the simulator's set-up file (host path), or empty
  std::vector<std::pair<std::string, std::string>> settings;
  std::function<void(const km::tools::ScannedPage&)> onPage;
  double* simulatorSeconds = nullptr;  // the scanner's own CPU seconds in the batch, when given
  // The pages taken by the least a host can do (each block read into one buffer and dropped),
  // instead of km310-scan's session that gathers and builds each page; the page's bytes then go
  // to onPage's ScannedPage::bytes alone.
  bool leanHost = false;
};

// The batch's pages taken by the least a host can do: every block of a page read into one buffer
// and dropped. The pages taken.
int32_t TakeBatchLean(const km::tools::DriverHost& host, const BatchSetup& setup) {
  std::vector<uint8_t> block(0xFFFF);
  if (host.Send(ZON_DRV_SSTACK) < 0) throw std::runtime_error("the batch did not start");
  int32_t pages = 0;
  while (host.Send(ZON_DRV_SPAGE) >= 0) {
    km::tools::ScannedPage page;
    int32_t answer = host.Send(ZON_DRV_FORWARD);
    while (answer >= 0) {
      answer = host.Send(ZON_DRV_DATA, block.size(), reinterpret_cast<uintptr_t>(block.data()));
      if (answer == 0) break;
      if (answer > 0) page.bytes += static_cast<uint32_t>(answer);
    }
    if (answer < 0 && km::tools::ErrorCode(answer) != ZON_ERR_ENDZONE) throw std::runtime_error("a page failed");
    host.Send(ZON_DRV_EPAGE);
    ++pages;
    if (setup.onPage) setup.onPage(page);
  }
  host.Send(ZON_DRV_ESTACK);
  return pages;
}

// One batch through the host library; the pages taken.
int32_t ScanOneBatch(const ScanBenchCase& c, const BatchSetup& setup = {}) {
  km::devsim::ResetScanners();
  km::devsim::DetachAllScanners();
  std::string error;
  const km::tools::SimulatedScannerRequest request{setup.setupFile, {}, GenerateList(c, setup.pages), c.duplex, {}};
  if (!km::tools::AttachSimulatedScanner(request, error)) throw std::runtime_error(error);
  km::tools::DriverHost host;
  if (!host.Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) throw std::runtime_error(error);
  if (host.Open() < 0 || host.Start() < 0) throw std::runtime_error("the driver did not start");
  km::tools::ScanOptions options;
  options.resolution = std::to_string(kScanBenchDpi);
  options.mode = c.mode;
  options.source = c.duplex ? km::tools::ScanSource::Duplex : km::tools::ScanSource::Front;
  options.settings = setup.settings;
  km::tools::SettingFailure failure;
  if (!km::tools::ApplySettings(host, options, failure)) throw std::runtime_error(failure.message);
  if (setup.leanHost) {
    const int32_t pages = TakeBatchLean(host, setup);
    host.Close();
    if (setup.simulatorSeconds) {
      const auto scanners = km::devsim::AttachedScanners();
      *setup.simulatorSeconds = scanners.empty() ? 0.0 : scanners.front().target->OwnCpuSeconds();
    }
    return pages;
  }
  km::tools::ScanSession session(host);
  const km::tools::BatchOutcome outcome = session.Run(
      [&setup](km::tools::ScannedPage& page) {
        if (setup.onPage) setup.onPage(page);
        return true;
      },
      0);
  if (outcome.failure != 0 && km::tools::ErrorCode(outcome.failure) != -4401) {
    throw std::runtime_error(outcome.failedStep + ": " + host.Describe(outcome.failure));
  }
  host.Close();
  if (setup.simulatorSeconds) {
    const auto scanners = km::devsim::AttachedScanners();
    *setup.simulatorSeconds = scanners.empty() ? 0.0 : scanners.front().target->OwnCpuSeconds();
  }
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

// ---- The driver's own CPU per side ----

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct SideCase {
  const char* name;
  ScanBenchCase scan;
};

int PrintSideCosts(const std::string& only) {
  constexpr int32_t kShort = 2, kLong = 10, kRuns = 5;
  const SideCase cases[] = {
      {"line art, one-sided", {"text", "lineart", false}},
      {"line art, two-sided", {"text", "lineart", true}},
      {"grey, one-sided", {"text", "gray", false}},
      {"grey, two-sided", {"text", "gray", true}},
      {"colour, one-sided", {"colour", "color", false}},
      {"colour, two-sided", {"colour", "color", true}},
  };
  try {
    kmbench::BenchHostRoot();
    // The simulator's paper at the window's 300 dpi: its sides are rendered sample for sample.
    const std::filesystem::path setup = std::filesystem::temp_directory_path() / "km310-scan-bench-300dpi.cfg";
    std::ofstream(setup) << "dpi = 300\n";
    std::printf("The driver's own CPU per side: A4 at %d dpi through ZonMain, the simulator's generating and\n"
                "rendering of the same sides subtracted; batches of %d and %d sides, medians of %d runs of\n"
                "process CPU time (all threads)\n\n",
                static_cast<int>(kScanBenchDpi), static_cast<int>(kShort), static_cast<int>(kLong), kRuns);
    std::printf("%-22s %12s %14s %12s %10s %10s\n", "side", "batch ms", "simulator ms", "driver ms", "memcpy ms",
                "x memcpy");
    for (const SideCase& c : cases) {
      if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
      uint32_t sideBytes = 0;
      // One batch of `sides` sides: the process's CPU seconds, and the scanner's own.
      auto batch = [&c, &setup, &sideBytes](int32_t sides) {
        BatchSetup b;
        b.pages = sides;
        b.setupFile = setup.string();
        b.settings = {{"PageSize", "A4"}};
        b.leanHost = true;
        b.onPage = [&sideBytes](const km::tools::ScannedPage& page) { sideBytes = page.bytes; };
        double simulator = 0;
        b.simulatorSeconds = &simulator;
        const double start = ProcessSeconds();
        const int32_t taken = ScanOneBatch(c.scan, b);
        const double cpu = ProcessSeconds() - start;
        if (taken != sides) throw std::runtime_error(std::string(c.name) + ": pages taken " + std::to_string(taken));
        return std::pair{cpu, simulator};
      };
      batch(kShort);  // warm up
      std::vector<double> perSide, simulatorPerSide;
      for (int run = 0; run < kRuns; ++run) {
        const auto [shortCpu, shortSim] = batch(kShort);
        const auto [longCpu, longSim] = batch(kLong);
        perSide.push_back((longCpu - shortCpu) / (kLong - kShort));
        simulatorPerSide.push_back((longSim - shortSim) / (kLong - kShort));
      }
      std::sort(perSide.begin(), perSide.end());
      std::sort(simulatorPerSide.begin(), simulatorPerSide.end());
      const double side = perSide[perSide.size() / 2], simulator = simulatorPerSide[simulatorPerSide.size() / 2];
      std::vector<uint8_t> bytes(sideBytes ? sideBytes : 1);
      kmbench::FillNoise(bytes.data(), bytes.size());
      const double memcpy = kmbench::MemcpySeconds(bytes.data(), bytes.size());
      const double driver = side - simulator;
      std::printf("%-22s %12.2f %14.2f %12.2f %10.3f %10.1f\n", c.name, side * 1e3, simulator * 1e3, driver * 1e3,
                  memcpy * 1e3, memcpy > 0 ? driver / memcpy : 0.0);
      std::fflush(stdout);
    }
    std::printf("\nbatch: the process's CPU per side beyond the short batch's; simulator: the scanner's own CPU "
                "making and rendering\nthose sides, counted in the same batches; driver: the difference (the host "
                "reads each block into one buffer);\nmemcpy: one copy of the side's bytes as the host takes them\n");
    std::filesystem::remove(setup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "km_scan_bench: %s\n", e.what());
    return 1;
  }
  return 0;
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

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--sides") return PrintSideCosts(i + 1 < argc ? argv[i + 1] : "");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
