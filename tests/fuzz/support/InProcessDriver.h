// The driver linked into the fuzz target's own process, for the targets that call its readers
// and steps directly: a private root with the maker's libraries, the model's settings for a
// driver on no scanner, and one instance opened and started through ZonMain as a host does it.
// Made once per process (from LLVMFuzzerInitialize, so the modules are loaded before the fuzzer
// counts coverage) and never ended: a driver ended from an exit handler would meet the
// libraries' statics already gone. Only the root folder is removed at exit.
#pragma once

#include <string>

#include "scan/DriverHost.h"
#include "tools/HostRoot.h"

class SDKDriverC;

namespace km::fuzz {

struct InProcessDriver {
  km::tools::HostRoot root{std::string(), false};
  km::tools::DriverHost host;
  SDKDriverC* driver = nullptr;  // the started instance

  static InProcessDriver& Get();

 private:
  InProcessDriver();
};

// The host path of a path as the driver names it ("C:\..."), empty when it maps to none.
std::string HostPath(const std::string& windowsPath);

}  // namespace km::fuzz
