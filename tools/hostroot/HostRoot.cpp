#include "tools/HostRoot.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/errors.h"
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
  std::error_code error;
  const fs::path from = fs::absolute(hostFile, error).lexically_normal();
  if (error || !fs::is_regular_file(from, error)) throw std::runtime_error("missing file: " + hostFile);
  const auto folder = km::platform::MapPath(windowsFolder);
  if (!folder) throw std::runtime_error("not a folder under the root: " + windowsFolder);
  fs::create_directories(*folder, error);
  const fs::path to = fs::path(*folder) / (asName.empty() ? from.filename().string() : asName);
  std::error_code absent;
  if (!error && fs::is_symlink(to, absent) && fs::read_symlink(to, absent) == from && !absent) return;  // installed
  // A link to the host file, made under a name of its own and renamed over the old entry: a
  // module another host has loaded from the root is never written to, only unlinked.
  const fs::path made = to.string() + ".new-" + std::to_string(getpid());
  if (!error) {
    fs::remove(made, error);
    fs::create_symlink(from, made, error);
  }
  if (!error) fs::rename(made, to, error);
  if (error) {
    std::error_code ignored;
    fs::remove(made, ignored);
    throw std::runtime_error("cannot install " + hostFile + " as " + to.string() + ": " + error.message());
  }
}

void HostRoot::InstallModules(const std::string& hostFolder, const std::string& windowsFolder) const {
  std::error_code error;
  int linked = 0;
  for (const auto& entry : fs::directory_iterator(hostFolder, error)) {
    if (entry.path().extension() != ".so") continue;
    Install(entry.path().string(), windowsFolder);
    ++linked;
  }
  if (error || linked == 0) throw std::runtime_error("no modules in " + hostFolder);
}

void HostRoot::DefaultSetting(const std::string& section, const std::string& key, const std::string& value) const {
  char current[256] = "";
  GetPrivateProfileString(section.c_str(), key.c_str(), "", current, sizeof current, "setscan.ini");
  if (current[0] == '\0' && !WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "setscan.ini")) {
    const DWORD error = GetLastError();
    const auto file = km::platform::MapPath(km::platform::ProfilePath("setscan.ini"));
    throw std::runtime_error("cannot write the settings file " + file.value_or("setscan.ini") +
                             (error == ERROR_ACCESS_DENIED ? ": not a regular file this user may write"
                                                           : ": error " + std::to_string(error)));
  }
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
