// How soon the first page of a one-page scan reaches the host: the root km310-scan sets up for a
// run, then open + start + one Letter page at 200 dpi in line art through ZonMain, as the
// program's host library scans it (the driver library loaded once for the process), and the
// program itself run as a user runs it, from its start until its --report line for the page
// arrives ("first_page", seconds) and until it ends ("exit", seconds); and the program for one
// colour Letter page at 300 dpi, with the simulated scanner's own share of it.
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

// km310-scan run for one colour Letter page at 300 dpi written to /dev/null, from its start to its
// end: the wall time, its CPU time ("cpu", seconds, user and system), and the simulated scanner's
// own share of it ("simulator", seconds): generating the sheet (at the simulator's 200 dpi) and
// making the lines of the side the scanner sends, one at a time as the READs take them, timed
// alone in this process.
void BM_ProgramColourPage(benchmark::State& state) {
  try {
    double cpu = 0;
    for (auto _ : state) {
      std::vector<std::string> args = {KM_SCAN_PROGRAM, "--mode", "color", "--resolution", "300",
                                       "--generate", "colour:letter", "-o", "/dev/null"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, KM_SCAN_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " KM_SCAN_PROGRAM);
      int status = 0;
      struct rusage usage {};
      if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("km310-scan failed");
      cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    state.counters["cpu"] = cpu / static_cast<double>(state.iterations());
    km::devsim::PageRecipe recipe;
    recipe.kind = km::devsim::PageKind::Colour;
    km::devsim::Window window;
    window.width = recipe.widthUnits;
    window.length = recipe.lengthUnits;
    window.xResolution = window.yResolution = 300;
    window.composition = 5;
    window.bitsPerPixel = 24;
    const km::devsim::ToneTables tones = km::devsim::ToneTables::ForWindow(window);
    constexpr int kSimulatorRuns = 3;
    const auto start = Clock::now();
    size_t bytes = 0;
    std::vector<uint8_t> line;
    for (int i = 0; i < kSimulatorRuns; ++i) {
      const km::devsim::Side side = km::devsim::GeneratePage(recipe, 200, 1);
      km::devsim::SideLines lines(side.image, {0, 0}, window, 1200, 0xFF, tones);
      line.resize(static_cast<size_t>(lines.BytesPerLine()));
      for (int32_t y = 0; y < lines.Lines(); ++y) {
        lines.Next(line.data());
        benchmark::DoNotOptimize(line.data());
      }
      bytes = line.size() * static_cast<size_t>(lines.Lines());
    }
    state.counters["simulator"] = Since(start) / kSimulatorRuns;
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
BENCHMARK(BM_ProgramColourPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
