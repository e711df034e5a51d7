// How soon the first page of a one-page scan reaches the host: the root km310-scan sets up for a
// run, then open + start + one Letter page at 200 dpi in line art through ZonMain, as the
// program's host library scans it (the driver library loaded once for the process), and the
// program itself run as a user runs it, from its start until its --report line for the page
// arrives ("first_page", seconds) and until it ends ("exit", seconds); the program for one colour
// Letter page at 300 dpi to a PNM and to a TIFF file, and for a duplex grey batch of 100 sides to
// TIFF files, each with the simulated scanner's own share of it.
//
// The rows are wall times: what a user waits for. Beside them "memcpy" is the CPU time of one
// memcpy of the page's bytes, the yardstick of the other bench programs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
#include "scan/ScanSession.h"
#include "scan/SimulatedScanner.h"
#include "tools/HostRoot.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The bytes of a Letter page at 200 dpi in line art.
constexpr size_t kPageBytes = 1700 / 8 * 2200;

void SetMemcpyCounter(benchmark::State& state) {
  std::vector<uint8_t> page(kPageBytes);
  kmbench::FillNoise(page.data(), page.size());
  state.counters["memcpy"] = kmbench::MemcpySeconds(page.data(), page.size());
}

void BM_RootSetUp(benchmark::State& state) {
  try {
    for (auto _ : state) {
      km::tools::HostRoot root(std::string(), false);
      km::tools::PrepareDriverRoot(root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
    }
    SetMemcpyCounter(state);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}


void BM_OpenStartOnePage(benchmark::State& state) {
  try {
    kmbench::BenchHostRoot();
    for (auto _ : state) {
      km::devsim::ResetScanners();
      km::devsim::DetachAllScanners();
      std::string error;
      if (!km::tools::AttachSimulatedScanner({{}, {}, "text:letter", false, {}}, error)) throw std::runtime_error(error);
      km::tools::DriverHost host;
      if (!host.Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) throw std::runtime_error(error);
      if (host.Open() < 0 || host.Start() < 0) throw std::runtime_error("the driver did not start");
      int32_t pages = 0;
      {
        km::tools::ScanSession session(host);
        pages = session.Run([](km::tools::ScannedPage&) { return true; }, 1).pages;
        state.PauseTiming();
        host.Close();  // the instance ends with the host still in its chain, as km310-scan ends it
      }
      state.ResumeTiming();
      if (pages != 1) throw std::runtime_error("no page");
    }
    SetMemcpyCounter(state);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// km310-scan run for one page: the time to its report line and to its end.
void BM_ProgramOnePage(benchmark::State& state) {
  try {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "km310-first-page-bench";
    std::filesystem::create_directories(folder);
    double firstPage = 0, exited = 0;
    for (auto _ : state) {
      int out[2];
      if (pipe(out) != 0) throw std::runtime_error("no pipe");
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      const std::string file = (folder / "page.pnm").string();
      std::vector<std::string> args = {KM_SCAN_PROGRAM, "--generate", "text:letter", "--report", "-o", file};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const auto start = Clock::now();
      pid_t pid = 0;
      if (posix_spawn(&pid, KM_SCAN_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot run " KM_SCAN_PROGRAM);
      }
      posix_spawn_file_actions_destroy(&actions);
      close(out[1]);
      char c = 0;
      while (read(out[0], &c, 1) == 1 && c != '\n') {
      }
      firstPage += Since(start);
      while (read(out[0], &c, 1) == 1) {
      }
      close(out[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      exited += Since(start);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("km310-scan failed");
    }
    std::filesystem::remove_all(folder);
    state.counters["first_page"] = firstPage / static_cast<double>(state.iterations());
    state.counters["exit"] = exited / static_cast<double>(state.iterations());
    SetMemcpyCounter(state);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// km310-scan run as a user runs it, to regular files in a folder of the bench's own: its wall time
// from its start to its end, and its CPU time (user and system).
struct ProgramRun {
  double wall = 0;
  double cpu = 0;
};

ProgramRun RunProgram(std::vector<std::string> args) {
  args.insert(args.begin(), KM_SCAN_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, KM_SCAN_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot run " KM_SCAN_PROGRAM);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("km310-scan failed");
  ProgramRun run;
  run.wall = Since(start);
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The simulated scanner's own work for one side of a Letter sheet at 300 dpi: generating the
// sheet (at the simulator's 200 dpi) and making the lines of the side the scanner sends, one at a
// time as the READs take them, timed alone in this process (seconds, the mean of a few). The bytes
// of the side go to `bytes`.
double SimulatorSecondsPerSide(km::devsim::PageKind kind, bool colour, size_t& bytes) {
  km::devsim::PageRecipe recipe;
  recipe.kind = kind;
  km::devsim::Window window;
  window.width = recipe.widthUnits;
  window.length = recipe.lengthUnits;
  window.xResolution = window.yResolution = 300;
  window.composition = colour ? 5 : 2;
  window.bitsPerPixel = colour ? 24 : 8;
  const km::devsim::ToneTables tones = km::devsim::ToneTables::ForWindow(window);
  constexpr int kRuns = 5;
  const auto start = Clock::now();
  std::vector<uint8_t> line;
  for (int i = 0; i < kRuns; ++i) {
    const km::devsim::Side side = km::devsim::GeneratePage(recipe, 200, 1);
    km::devsim::SideLines lines(side.image, {0, 0}, window, 1200, 0xFF, tones);
    line.resize(static_cast<size_t>(lines.BytesPerLine()));
    for (int32_t y = 0; y < lines.Lines(); ++y) {
      lines.Next(line.data());
      benchmark::DoNotOptimize(line.data());
    }
    bytes = line.size() * static_cast<size_t>(lines.Lines());
  }
  return Since(start) / kRuns;
}

// km310-scan run for one colour Letter page at 300 dpi to a file of the format `extension`: the
// median wall time of 9 whole runs ("median", seconds: what a user waits for), their mean CPU time
// ("cpu"), and the simulated scanner's own share of it ("simulator", seconds), which no change of
// the host removes.
void BM_ProgramColourPage(benchmark::State& state, const char* extension) {
  try {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "km310-colour-page-bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / (std::string("page.") + extension)).string();
    std::vector<double> walls;
    double cpu = 0;
    for (auto _ : state) {
      const ProgramRun run = RunProgram(
          {"--mode", "color", "--resolution", "300", "--generate", "colour:letter", "-o", file});
      walls.push_back(run.wall);
      cpu += run.cpu;
    }
    std::filesystem::remove_all(folder);
    state.counters["median"] = Median(walls);
    state.counters["cpu"] = cpu / static_cast<double>(state.iterations());
    size_t bytes = 0;
    state.counters["simulator"] = SimulatorSecondsPerSide(km::devsim::PageKind::Colour, true, bytes);
    std::vector<uint8_t> page(bytes);
    kmbench::FillNoise(page.data(), page.size());
    state.counters["memcpy"] = kmbench::MemcpySeconds(page.data(), page.size());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// km310-scan run for a duplex batch of 50 Letter sheets (100 sides) in grey at 300 dpi, a TIFF
// file per side: the pages a minute of the median run ("pages_per_min"), and the simulated
// scanner's own seconds for the 100 sides ("simulator"), which no change of the host removes, with
// the pages a minute it alone would allow ("simulator_ppm").
void BM_ProgramGreyBatch(benchmark::State& state) {
  try {
    constexpr int kSides = 100;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "km310-grey-batch-bench";
    std::string paper;
    for (int i = 0; i < kSides; ++i) paper += std::string(i ? "," : "") + "text:letter";
    std::vector<double> walls;
    for (auto _ : state) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      walls.push_back(RunProgram({"--mode", "gray", "--resolution", "300", "--source", "duplex", "--generate", paper,
                                  "--batch=" + (folder / "side%d.tif").string()})
                          .wall);
      if (!std::filesystem::exists(folder / ("side" + std::to_string(kSides) + ".tif")))
        throw std::runtime_error("the batch has fewer sides");
    }
    std::filesystem::remove_all(folder);
    state.counters["pages_per_min"] = kSides * 60.0 / Median(walls);
    size_t bytes = 0;
    const double perSide = SimulatorSecondsPerSide(km::devsim::PageKind::Text, false, bytes);
    state.counters["simulator"] = perSide * kSides;
    state.counters["simulator_ppm"] = 60.0 / perSide;
    std::vector<uint8_t> page(bytes);
    kmbench::FillNoise(page.data(), page.size());
    state.counters["memcpy"] = kmbench::MemcpySeconds(page.data(), page.size());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

BENCHMARK(BM_RootSetUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_OpenStartOnePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ProgramOnePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_ProgramColourPage, pnm, "pnm")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK_CAPTURE(BM_ProgramColourPage, tiff, "tif")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_ProgramGreyBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
