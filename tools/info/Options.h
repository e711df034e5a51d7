// The command line of km310-info.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace km::tools {

struct InfoOptions {
  std::string root;               // --root DIR (else KM310_ROOT, else a temporary folder)
  bool keepRoot = false;          // --keep-root
  std::optional<uint16_t> tag;    // --tag ID
  std::string library;            // --library FILE: the driver library to install
  bool help = false;              // --help
};

// Parses the arguments after the program name; false with the reason in `error`.
bool ParseInfoOptions(const std::vector<std::string>& args, InfoOptions& options, std::string& error);

// The usage text.
const char* InfoUsage();

}  // namespace km::tools
