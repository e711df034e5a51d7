/*
 * Finds the backend's configuration and turns its text into a BackendConfig. The folders are tried
 * in order and the first file that opens is used alone, without merging. Parsing is separate from
 * finding, so it works on any text, and a bad line costs only itself.
 */
#include "sane/SaneConfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sane/SaneLog.h"

namespace km::sane {
namespace {

constexpr const char kSystemFolder[] = "/etc/sane.d";
constexpr const char kFileName[] = "km310.conf";

// Carriage returns count as blanks, so files with Windows line ends read the same.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::vector<std::string> ConfigFolders() {
  const char* named = std::getenv("SANE_CONFIG_DIR");
  if (!named || !*named) return {kSystemFolder};
  std::vector<std::string> folders;
  const std::string list = named;
  std::stringstream items(list);
  for (std::string folder; std::getline(items, folder, ':');) {
    if (!folder.empty()) folders.push_back(folder);
  }
  // getline yields no last empty item after a closing colon, so the list itself is tested:
  // "/a::/b:" gives /a, /b and the system's folder.
  if (list.back() == ':') folders.emplace_back(kSystemFolder);
  return folders;
}

BackendConfig ParseBackendConfig(const std::string& text, const std::string& file) {
  BackendConfig config;
  config.file = file;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trimmed(line);
    if (line.empty()) continue;
    const size_t space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : Trimmed(line.substr(space));
    // Settings need a value, except duplex, which must have none: "duplex yes" is skipped and
    // leaves an earlier "duplex" in force. A repeated root, library, pages or generate replaces
    // the one before, while device lines add up.
    bool read = !value.empty();
    if (key == "duplex") {
      read = value.empty();
      config.duplexSheets = config.duplexSheets || read;
    } else if (key == "root" && read) {
      config.root = value;
    } else if (key == "library" && read) {
      config.library = value;
    } else if (key == "device" && read) {
      config.setupFiles.push_back(value);
    } else if (key == "pages" && read) {
      config.pagesFolder = value;
    } else if (key == "generate" && read) {
      config.generate = value;
    } else {
      read = false;
    }
    if (!read) Debug(1, file + ":" + std::to_string(number) + ": not a setting of the backend, skipped: " + line);
  }
  return config;
}

BackendConfig ReadBackendConfig() {
  for (const std::string& folder : ConfigFolders()) {
    const std::string path = folder + "/" + kFileName;
    std::ifstream in(path);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    Debug(2, "reading " + path);
    return ParseBackendConfig(text.str(), path);
  }
  Debug(2, std::string("no ") + kFileName + ": the default paper, a temporary root");
  return {};
}

}  // namespace km::sane
