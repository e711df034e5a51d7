// The simulated KM-310 the driver finds: set up from a set-up file (-d, the simulator's own
// format), with the feeder filled from a folder of image files (--pages) or generated pages
// (--generate), and attached before the driver first looks for scanners.
//
// Each set-up file is read once, and at most kSetupFileLimit bytes of it: a device or a FIFO
// without a writer is refused, not waited on. The headers of every page file the scanners will
// feed are checked before the scan, so that a file that cannot be read, is cut short or holds a
// page larger than any paper stops the program before any paper moves; the feeder decodes each
// page as it takes its sheet, the pages of a TIFF file of several one by one.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Config.h"
#include "scan/BlankSides.h"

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

// One page of a page file, as its headers describe it.
struct CheckedPage {
  std::string file;
  int32_t page = 0;   // of a TIFF file of several, 0 the first
  int32_t width = 0;  // pixels
  int32_t dpi = 0;    // the resolution its file records, 0: none
};

// What the check of one scanner's page files found.
struct CheckedPageFiles {
  size_t pages = 0;                             // every page of every file
  std::vector<std::string> withoutResolution;   // the files that record no resolution
  std::vector<CheckedPage> pageWidths;          // each page, in feeding order
};

// Checks the headers of every page file the scanners are to feed (after the root is set up: a
// set-up file names its folder under the root), one entry of `checked` per scanner. False with
// the reason, which names the file. Each scanner then feeds the files checked, as they were
// listed: one replaced or removed after the check ends the batch as it is fed, named.
bool CheckPageFiles(std::vector<km::devsim::SimConfig>& configs, std::vector<CheckedPageFiles>& checked,
                    std::string& error);

// The resolution the attached scanner `index` gives the page files that record none of their own
// (and generated pages), from its next sheet on.
void SetPageFileResolution(size_t index, int32_t dpi);

// The sheets left in the feeder of the attached scanner `index`, and the sheets it has fed; 0 for
// a scanner not attached.
size_t SheetsInFeeder(size_t index);
uint32_t SheetsFed(size_t index);

// Both sides of each sheet the attached scanner `index` has fed after its first `after`, in
// feeding order, with the share of each that is marked.
std::vector<SideRead> SidesFed(size_t index, uint32_t after);

// What the attached scanners have said of page files they could not read as they fed them
// (each such file is fed as a blank side), oldest first.
std::vector<std::string> PageFileWarnings();

// Attaches the scanners, the first one first.
void AttachSimulatedScanners(const std::vector<km::devsim::SimConfig>& configs);

// Prepares and checks the request without attaching anything: false with the reason.
bool CheckSimulatedScanner(const SimulatedScannerRequest& request, std::string& error);
// Prepares and attaches the scanner, then the further ones; false with the reason.
bool AttachSimulatedScanner(const SimulatedScannerRequest& request, std::string& error);

}  // namespace km::tools
