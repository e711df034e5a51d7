// Loads and ends the SANE backend 100 times in one process, each time listing the scanners and
// opening and closing the first, as a frontend that starts and stops it does. Prints the cycles
// done; under the address sanitizer its leak checker runs at the end. With --leave it starts a
// batch and ends the process there, without sane_exit, as a frontend that fails may.
#include <sane/sane.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--leave") == 0) {
    SANE_Int version = 0;
    SANE_Handle handle = nullptr;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD || sane_open("", &handle) != SANE_STATUS_GOOD ||
        sane_start(handle) != SANE_STATUS_GOOD) {
      std::printf("no page begun\n");
      return 1;
    }
    std::printf("left\n");
    return 0;
  }
  constexpr int kCycles = 100;
  for (int i = 0; i < kCycles; ++i) {
    SANE_Int version = 0;
    const SANE_Device** devices = nullptr;
    SANE_Handle handle = nullptr;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
      std::printf("sane_init failed in cycle %d\n", i + 1);
      return 1;
    }
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices[0] ||
        sane_open(devices[0]->name, &handle) != SANE_STATUS_GOOD) {
      std::printf("no scanner to open in cycle %d\n", i + 1);
      return 1;
    }
    sane_close(handle);
    sane_exit();
  }
  std::printf("%d cycles\n", kCycles);
  return 0;
}
