// What a host of the driver sets up before it loads the driver, and checks after the driver has
// run: the root folder (the one named, else a temporary folder removed when the host ends, or by a
// fatal or second stop signal where the host answers them), with the driver library, the scanner
// services, the maker's libraries and the model's settings linked or written into it; the
// simulated scanners, their page files checked and the scanners attached before the driver first
// looks for them; and, once the driver has run, what it could not do with the root. km310-scan and
// the SANE backend set up the same way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "scan/ScanSignals.h"
#include "scan/SimulatedScanner.h"
#include "tools/HostRoot.h"

namespace km::tools {

// The driver library the build made, which a host loads unless it is told another.
const char* BuiltDriverLibrary();

class HostSetup {
 public:
  using Say = std::function<void(const std::string&)>;

  // Makes or takes the root (`folder`, else a temporary one kept at the end when `keep`, which
  // `say` is told), checks it and puts there what the driver needs: `library` as the driver
  // (BuiltDriverLibrary() when empty). Throws std::runtime_error naming the folder or file at fault.
  HostSetup(const std::string& folder, bool keep, const std::string& library, const Say& say);
  // Removes a temporary root that is not kept.
  ~HostSetup();
  HostSetup(const HostSetup&) = delete;
  HostSetup& operator=(const HostSetup&) = delete;

  HostRoot& Root() { return *m_root; }
  const std::string& Library() const { return m_library; }

  // The settings file that makes the driver scan with its own simulated scanner (Connection=None),
  // which feeds none of the paper of the scanners attached; nothing for a scanner of the services.
  static std::optional<std::string> DriverOwnScannerIn();

  // The driver's failures with the root once it has run: the settings files it could not write,
  // and the lock files its start could not use (the start then failed for the root's set-up).
  std::vector<std::string> SettingsNotWritten() const;
  std::vector<std::string> LockFilesRefused() const;

 private:
  std::string m_library;
  RemovedAtStop m_removal;
  std::optional<HostRoot> m_root;
};

// Checks the headers of the page files the scanners are to feed (`check`: false where nothing is
// scanned), then attaches the scanners, the first one first. False with the reason, which names
// the file, and nothing attached.
bool FeedScanners(std::vector<km::devsim::SimConfig>& scanners, bool check, std::vector<CheckedPageFiles>& checked,
                  std::string& error);

}  // namespace km::tools
