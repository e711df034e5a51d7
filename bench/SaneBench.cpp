// A duplex grey batch scanned through SANE: Debian's scanimage with the backend, beside the same
// batch through km310-scan, each run as a user runs it and writing a PNM file per page. The row
// gives each program's CPU time ("scanimage", "km310_scan", seconds, user and system) and their
// ratio ("ratio"): what the backend and its frontend cost beside the project's own host for the
// same pages, read from the driver with at most one copy.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Ten sheets of Letter, text on both sides.
std::string Paper() {
  std::string list;
  for (int i = 0; i < 20; ++i) list += std::string(i ? "," : "") + "text:letter";
  return list;
}

// Runs the program to its end and gives its CPU time.
double RunFor(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> strings = args;
  std::vector<char*> argv;
  for (auto& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot run " + args[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed");
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DuplexGreyBatch(benchmark::State& state) {
  const fs::path work = fs::temp_directory_path() / ("km_sane_bench-" + std::to_string(getpid()));
  try {
    fs::create_directories(work / "sane.d");
    std::ofstream(work / "sane.d/dll.conf") << "km310\n";
    std::ofstream(work / "sane.d/km310.conf") << "generate " << Paper() << "\nduplex\n";
    const std::vector<std::string> saneEnv = {"SANE_CONFIG_DIR=" + (work / "sane.d").string(),
                                              "LD_LIBRARY_PATH=" KM_SANE_BACKEND_DIR};
    double scanimage = 0, km310 = 0;
    for (auto _ : state) {
      scanimage += RunFor({"scanimage", "-d", "km310", "--source", "ADF Duplex", "--mode", "Gray", "--resolution",
                           "200", "--batch=" + (work / "sane%d.pnm").string()},
                          saneEnv);
      km310 += RunFor({KM_SCAN_PROGRAM, "--generate", Paper(), "--source", "duplex", "--mode", "gray", "--resolution",
                       "200", "--batch=" + (work / "scan%d.pnm").string()},
                      {});
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["scanimage"] = scanimage / n;
    state.counters["km310_scan"] = km310 / n;
    state.counters["ratio"] = km310 > 0 ? scanimage / km310 : 0;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
}

}  // namespace

BENCHMARK(BM_DuplexGreyBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
