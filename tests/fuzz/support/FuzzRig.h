// What a fuzz target of the driver needs once per process: a private root with the driver
// library, the scanner services and the maker's libraries; a simulated KM-310 with small pages
// enough for any run; and the driver loaded as a host loads it, one instance opened and one
// started, kept from input to input. Each input puts back what it changed (Reset) instead of
// opening and starting a driver of its own. What an input then costs is the driver's own work:
// a setting read or set on the started instance works out the scan area again, and a scan
// reads the settings the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "devsim/Target.h"
#include "scan/DriverHost.h"

namespace km::fuzz {

// What an input changed in a driver instance, so that the rig puts back only that.
struct InputChanges {
  std::set<uint16_t> tags;  // settings set, defaulted or restored one by one
  bool allTags = false;     // every setting (a request for tag 0, windows swapped)
  bool savedValues = false; // values saved on the settings' own stacks
  bool chain = false;       // the next element of the chain
  bool paint = false;       // the paint callback
};

class FuzzRig {
 public:
  // The process's rig, made at the first call (from LLVMFuzzerInitialize, so the driver's
  // modules are loaded before the fuzzer counts coverage).
  static FuzzRig& Get();

  // The simulated scanner the drivers talk to.
  km::devsim::Km310& Scanner() { return *m_scanner; }
  // An instance that was opened and never started.
  km::tools::DriverHost& Opened() { return *m_opened; }
  // An instance that was opened, started and given small pages: black and white, 150 dpi, a
  // 2 x 2 inch area.
  km::tools::DriverHost& Started() { return *m_started; }

  using Changes = InputChanges;

  // Ends what an input left running (a batch, the scanner's hook) and puts back what it
  // changed: the settings it named to their defaults, and the started instance's small pages.
  void Reset(const Changes& started = {}, const Changes& opened = {});

  // Opens and starts a further instance, closes it: the start's own conversation with the
  // scanner (inquiry, mode pages, capability page...). The driver's answer to the start.
  int32_t StartAndClose();

 private:
  FuzzRig();
  static void SmallPages(const km::tools::DriverHost& host);
  static void SmallPagesAgain(const km::tools::DriverHost& host);

  struct Root;
  std::unique_ptr<Root> m_root;
  std::shared_ptr<km::devsim::Km310> m_scanner;
  std::unique_ptr<km::tools::DriverHost> m_opened;
  std::unique_ptr<km::tools::DriverHost> m_started;
};

}  // namespace km::fuzz
