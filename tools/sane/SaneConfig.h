// km310.conf, the backend's configuration, in SANE's configuration folder: SANE_CONFIG_DIR's
// folders first, then the system's (/etc/sane.d) when it is not set or ends with ':'. One setting
// a line, '#' to the end of a line a comment:
//
//   root DIR          the root folder (else a temporary root, removed at sane_exit)
//   library FILE      the driver library (else the one of the build)
//   device FILE       a simulated scanner's set-up file; each further one attaches one more scanner
//   pages DIR         a folder of page files to feed
//   generate LIST     generated pages to feed (kind[:size[:angle]],...)
//   duplex            the paper's sheets have two sides: page files and generated pages pair up
//
// Without the file the backend feeds three letter pages of text, as km310-scan does. A line it
// cannot read is named in the debug output and skipped.
#pragma once

#include <string>
#include <vector>

namespace km::sane {

struct BackendConfig {
  std::string file;  // the file read, empty when there is none
  std::string root;
  std::string library;
  std::vector<std::string> setupFiles;
  std::string pagesFolder;
  std::string generate;
  bool duplexSheets = false;
};

// The folders SANE_CONFIG_DIR names, in order, and the system's where it asks for them.
std::vector<std::string> ConfigFolders();

// Reads the first km310.conf of the folders; the lines skipped are told to the debug output.
BackendConfig ReadBackendConfig();

// Reads one configuration text, naming `file` in what it tells of the lines skipped.
BackendConfig ParseBackendConfig(const std::string& text, const std::string& file);

}  // namespace km::sane
