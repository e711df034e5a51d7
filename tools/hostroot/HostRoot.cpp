#include "tools/HostRoot.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"

namespace km::tools {
namespace fs = std::filesystem;

namespace {

std::string MakeTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "km310-root-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary root folder in " + pattern);
  return buffer.data();
}

}  // namespace

HostRoot::HostRoot(const std::string& folder, bool keep) : m_temporary(folder.empty()), m_keep(keep) {
  if (m_temporary) {
    m_path = MakeTemporaryFolder();
  } else {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) throw std::runtime_error("cannot use the root folder " + folder);
    fs::path path = fs::absolute(folder).lexically_normal();
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();  // "dir/" -> "dir"
    m_path = path.string();
  }
  km::platform::SetRoot(m_path);
}

HostRoot::~HostRoot() {
  if (IsKept()) return;
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

void HostRoot::Install(const std::string& hostFile, const std::string& windowsFolder,
                       const std::string& asName) const {
  const fs::path from(hostFile);
  if (!fs::is_regular_file(from)) throw std::runtime_error("missing file: " + hostFile);
  const auto folder = km::platform::MapPath(windowsFolder);
  if (!folder) throw std::runtime_error("not a folder under the root: " + windowsFolder);
  std::error_code error;
  fs::create_directories(*folder, error);
  const fs::path to = fs::path(*folder) / (asName.empty() ? from.filename().string() : asName);
  if (!error) fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error("cannot copy " + hostFile + " to " + to.string() + ": " + error.message());
}

void HostRoot::InstallModules(const std::string& hostFolder, const std::string& windowsFolder) const {
  std::error_code error;
  int copied = 0;
  for (const auto& entry : fs::directory_iterator(hostFolder, error)) {
    if (entry.path().extension() != ".so") continue;
    Install(entry.path().string(), windowsFolder);
    ++copied;
  }
  if (error || copied == 0) throw std::runtime_error("no modules in " + hostFolder);
}

void HostRoot::DefaultSetting(const std::string& section, const std::string& key, const std::string& value) const {
  char current[256] = "";
  GetPrivateProfileString(section.c_str(), key.c_str(), "", current, sizeof current, "setscan.ini");
  if (current[0] == '\0') WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "setscan.ini");
}

std::optional<std::string> HostRoot::Setting(const std::string& section, const std::string& key) const {
  // A default no value can have tells a missing key from an empty one.
  constexpr const char kMissing[] = "\x01";
  char current[256] = "";
  GetPrivateProfileString(section.c_str(), key.c_str(), kMissing, current, sizeof current, "setscan.ini");
  if (std::string(current) == kMissing) return std::nullopt;
  return std::string(current);
}

void HostRoot::SetSetting(const std::string& section, const std::string& key,
                          const std::optional<std::string>& value) const {
  WritePrivateProfileString(section.c_str(), key.c_str(), value ? value->c_str() : nullptr, "setscan.ini");
}

}  // namespace km::tools
