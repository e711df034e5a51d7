// The simulated KM-310 the driver finds: set up from a set-up file (-d, the simulator's own
// format), with the feeder filled from a folder of image files (--pages) or generated pages
// (--generate), and attached before the driver first looks for scanners.
#pragma once

#include <string>
#include <vector>

namespace km::tools {

struct SimulatedScannerRequest {
  std::string setupFile;     // host path, or empty
  std::string pagesFolder;   // host path, or empty
  std::string generate;      // kind[:size[:angle]],... or empty
  bool duplexSheets = false; // sheets carry two sides (scanning both sides of generated paper)
  std::vector<std::string> moreSetupFiles;  // further scanners, attached after it as their files say
};

// Checks the request without attaching anything: false with the reason (a usage error).
bool CheckSimulatedScanner(const SimulatedScannerRequest& request, std::string& error);

// Attaches the scanner, then the further ones; false with the reason.
bool AttachSimulatedScanner(const SimulatedScannerRequest& request, std::string& error);

}  // namespace km::tools
