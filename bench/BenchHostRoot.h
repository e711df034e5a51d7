// The root a bench program's host library loads the driver from: the driver library, the scanner
// services and the maker's libraries of the build, set up once for the whole run as km310-scan
// sets it up, and removed at its end (BenchRoot.h has the plain roots of the other programs). The
// program defines KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR and KM_MAKER_MODULE_DIR.
#pragma once

#include <memory>
#include <string>

#include "scan/DriverRoot.h"
#include "tools/HostRoot.h"

namespace kmbench {

inline km::tools::HostRoot& BenchHostRoot() {
  static const std::unique_ptr<km::tools::HostRoot> root = [] {
    auto r = std::make_unique<km::tools::HostRoot>(std::string(), false);
    km::tools::PrepareDriverRoot(*r, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
    return r;
  }();
  return *root;
}

}  // namespace kmbench
