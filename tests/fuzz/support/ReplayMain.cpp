// The corpus replay of a fuzz target, built without the fuzzer: runs the target's entry once on
// every file named and on every file of each folder named (in name order, not recursing), so an
// input that once made a target fail stays mended. Arguments starting with '-' (the fuzzer's
// options) are passed over, so a replay takes the fuzzer's command line. Each input's time is
// given after it (wall clock and the process's CPU time, all threads), and the whole run's at the
// end.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    const fs::path named(argv[i]);
    if (fs::is_directory(named)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(named))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(named)) {
      inputs.push_back(named);
    } else {
      std::fprintf(stderr, "replay: no file or folder %s\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no input to run\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const auto Milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  Clock::duration total{};
  double totalCpu = 0;
  for (const fs::path& input : inputs) {
    // Named before it runs: a failing input is the last one named.
    std::fprintf(stderr, "replay: %s\n", input.c_str());
    std::ifstream in(input, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty buffer gets a valid pointer, as the fuzzer gives it.
    static const uint8_t kNothing = 0;
    const Clock::time_point began = Clock::now();
    const std::clock_t cpuBegan = std::clock();
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const Clock::duration took = Clock::now() - began;
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpuBegan) / CLOCKS_PER_SEC;
    total += took;
    totalCpu += cpu;
    std::fprintf(stderr, "replay:   %.1f ms, CPU %.1f ms\n", Milliseconds(took), cpu);
  }
  std::printf("replay: %zu inputs ran in %.1f ms, CPU %.1f ms\n", inputs.size(), Milliseconds(total), totalCpu);
  return 0;
}
