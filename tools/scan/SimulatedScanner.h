// The simulated KM-310 the driver finds: set up from a set-up file (-d, the simulator's own
// format), with the feeder filled from a folder of image files (--pages) or generated pages
// (--generate), and attached before the driver first looks for scanners.
//
// Each set-up file is read once, and at most kSetupFileLimit bytes of it: a device or a FIFO
// without a writer is refused, not waited on. Every page file the scanners will feed is read
// before the scan, so that a file that cannot be read, or that is larger than any page, stops the
// program before any paper moves; the pages of a TIFF file of several go to the feeder one by one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "devsim/Config.h"

namespace km::tools {

struct SimulatedScannerRequest {
  std::string setupFile;     // host path, or empty
  std::string pagesFolder;   // host path, or empty
  std::string generate;      // kind[:size[:angle]],... or empty
  bool duplexSheets = false; // sheets carry two sides (scanning both sides of generated paper)
  std::vector<std::string> moreSetupFiles;  // further scanners, attached after it as their files say
};

// The largest set-up file read, and how long one that is a pipe or a FIFO may take to arrive.
inline constexpr size_t kSetupFileLimit = 1 << 16;
inline constexpr int kSetupPipeWaitMs = 5000;

// Reads a set-up file: a regular file, or a pipe or FIFO whose writer sends it within `waitMs`;
// at most kSetupFileLimit bytes. False with the reason naming the file.
bool ReadSetupFile(const std::string& path, std::string& text, std::string& error, int waitMs = kSetupPipeWaitMs);

// Reads the set-up files and checks the request without attaching anything: the configurations
// of the scanners, or false with the reason; `badValue` then tells a value of the command line at
// fault (the pages to generate, the folder of pages) from a set-up file that is.
bool PrepareSimulatedScanners(const SimulatedScannerRequest& request, std::vector<km::devsim::SimConfig>& configs,
                              std::string& error, bool* badValue = nullptr);

// Reads every page file the scanners are to feed (after the root is set up: a set-up file names
// its folder under the root). The pages of TIFF files of several pages are written, one file
// each, into `stagingFolder` beside links to the other files, and the feeder takes its pages
// from there. False with the reason, which names the file.
bool CheckPageFiles(std::vector<km::devsim::SimConfig>& configs, const std::string& stagingFolder,
                    std::string& error);

// Attaches the scanners, the first one first.
void AttachSimulatedScanners(const std::vector<km::devsim::SimConfig>& configs);

// Prepares and checks the request without attaching anything: false with the reason.
bool CheckSimulatedScanner(const SimulatedScannerRequest& request, std::string& error);
// Prepares and attaches the scanner, then the further ones; false with the reason.
bool AttachSimulatedScanner(const SimulatedScannerRequest& request, std::string& error);

}  // namespace km::tools
