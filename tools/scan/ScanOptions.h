// The command line of km310-scan. It follows scanimage's habits where they fit: -L, -A, -d,
// --resolution, --mode, --source, -l -t -x -y in millimetres, --format, -o, --batch[=PATTERN],
// --batch-start, --batch-count, -p and -v.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/PageFile.h"

namespace km::tools {

enum class ScanSource { Front, Back, Duplex };

struct ScanOptions {
  // What to do.
  bool help = false;
  bool listDevices = false;       // -L
  bool listSettings = false;      // -A
  std::optional<uint16_t> tag;    // --tag ID|NAME: one setting only (with -A or alone)

  // The root and the driver.
  std::string root;               // --root DIR (else KM310_ROOT, else a temporary folder)
  bool keepRoot = false;          // --keep-root
  std::string library;            // --library FILE
  bool verbose = false;           // -v: the driver's trace on the standard error

  // The simulated scanner.
  // -d FILE: a simulated scanner's set-up file, the first one the scanner that scans, each further
  // one more scanner (which -L lists); -d NAME: the scanner to scan with, as -L lists it.
  std::vector<std::string> devices;
  std::string pagesFolder;        // --pages DIR
  std::string generate;           // --generate LIST

  // Settings, applied in this order.
  std::optional<std::string> resolution;  // --resolution DPI
  std::optional<std::string> mode;        // --mode lineart|gray|color or the driver's mode text
  std::optional<ScanSource> source;       // --source front|back|duplex
  std::optional<double> left, top, width, height;  // -l -t -x -y, millimetres
  std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE

  // Output.
  std::optional<FileFormat> format;       // --format (else from -o's extension, else pnm)
  WriteSettings write;                    // --compression, --jpeg-quality
  std::string output;                     // -o FILE ("-" or empty: the standard output)
  bool batch = false;                     // --batch[=PATTERN]
  std::string batchPattern;               // with %d for the page number
  int32_t batchStart = 1;                 // --batch-start
  std::optional<int32_t> batchCount;      // --batch-count
  bool progress = false;                  // -p
  bool report = false;                    // --report: one line per page on the standard output

  bool Scans() const { return !help && !listDevices && !listSettings && !tag; }
};

// Parses the arguments after the program name; false with the reason in `error`. Fills the
// format from -o's extension and the batch pattern's default when they are not given.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error);

// The file name of page `number` from a batch pattern: "%d" (or "%0Nd", N up to 9) becomes the
// number and "%%" a percent sign. The parser has made sure the pattern holds one number.
std::string BatchFileName(const std::string& pattern, int32_t number);

// The usage text.
const char* ScanUsage();

}  // namespace km::tools
