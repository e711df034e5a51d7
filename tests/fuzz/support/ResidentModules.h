// Keeps every module under a folder loaded for the life of the process.
//
// The driver loads and frees the maker's libraries and the scanner services as it goes. The
// fuzzer keeps the coverage counters of each instrumented module it has seen and clears them
// before every input, so a module must never leave memory once loaded: a load of our own, never
// undone, keeps each one there (the driver's own loads then only count up and down).
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace km::fuzz {

inline void KeepModulesLoaded(const std::string& hostFolder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".so") continue;
    if (!dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
      std::fprintf(stderr, "fuzz: cannot keep %s loaded: %s\n", entry.path().c_str(), dlerror());
    }
  }
}

}  // namespace km::fuzz
