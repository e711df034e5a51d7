#include "scan/SimulatedScanner.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "devsim/Config.h"
#include "devsim/Registry.h"

namespace km::tools {
namespace {

namespace fs = std::filesystem;

std::optional<km::devsim::SimConfig> BuildConfig(const SimulatedScannerRequest& request, std::string& error) {
  km::devsim::SimConfig config = km::devsim::DefaultConfig();
  if (!request.setupFile.empty()) {
    std::ifstream in(request.setupFile, std::ios::binary);
    if (!in) {
      error = "cannot read the scanner set-up file " + request.setupFile;
      return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = km::devsim::ParseConfig(text.str(), &error);
    if (!parsed) {
      error = request.setupFile + ": " + error;
      return std::nullopt;
    }
    config = *parsed;
  }
  if (!request.pagesFolder.empty()) {
    std::error_code ignored;
    if (!fs::is_directory(request.pagesFolder, ignored)) {
      error = "not a folder of pages: " + request.pagesFolder;
      return std::nullopt;
    }
    config.pagesFolder.clear();
    config.generated.clear();
    config.pagesHostFolder = fs::absolute(request.pagesFolder).string();
  }
  if (!request.generate.empty()) {
    auto parsed = km::devsim::ParseConfig("generate = " + request.generate, &error);
    if (!parsed) {
      error = "not a list of pages to generate: " + request.generate;
      return std::nullopt;
    }
    config.pagesFolder.clear();
    config.pagesHostFolder.clear();
    config.generated = parsed->generated;
  }
  if (request.duplexSheets && (!request.pagesFolder.empty() || !request.generate.empty())) config.duplex = true;
  return config;
}

}  // namespace

bool CheckSimulatedScanner(const SimulatedScannerRequest& request, std::string& error) {
  if (!BuildConfig(request, error)) return false;
  for (const auto& file : request.moreSetupFiles)
    if (!BuildConfig(SimulatedScannerRequest{file, {}, {}, false, {}}, error)) return false;
  return true;
}

bool AttachSimulatedScanner(const SimulatedScannerRequest& request, std::string& error) {
  std::vector<km::devsim::SimConfig> configs;
  if (auto config = BuildConfig(request, error)) configs.push_back(*config);
  else return false;
  for (const auto& file : request.moreSetupFiles) {
    if (auto config = BuildConfig(SimulatedScannerRequest{file, {}, {}, false, {}}, error)) configs.push_back(*config);
    else return false;
  }
  for (const auto& config : configs) km::devsim::AttachScanner(config);
  return true;
}

}  // namespace km::tools
