// The driver linked into the fuzz target's own process, for the targets that call its readers
// and steps directly: a private root with the maker's libraries, the model's settings for a
// driver on no scanner, and one instance opened and started through ZonMain as a host does it.
// Made once per process (from LLVMFuzzerInitialize, so the modules are loaded before the fuzzer
// counts coverage) and never ended: a driver ended from an exit handler would meet the
// libraries' statics already gone. Only the root folder is removed at exit.
//
// In one process one instance at a time is started: an input that starts another releases this
// one first, and the next use starts it anew.
#pragma once

#include <string>

#include "scan/DriverHost.h"
#include "tools/HostRoot.h"

class SDKDriverC;

namespace km::fuzz {

class InProcessDriver {
 public:
  km::tools::HostRoot root{std::string(), false};

  static InProcessDriver& Get();

  // The started instance, started anew when it was released.
  km::tools::DriverHost& Host();
  SDKDriverC& Driver();
  // Ends the started instance (when there is one): the maker's virtual scanner serves one started
  // driver at a time, so another instance can start only then.
  void Release();

 private:
  InProcessDriver();
  void Start();

  km::tools::DriverHost m_host;
  SDKDriverC* m_pDriver = nullptr;  // the started instance's driver, null once released
};

// The host path of a path as the driver names it ("C:\..."), empty when it maps to none.
std::string HostPath(const std::string& windowsPath);

}  // namespace km::fuzz
