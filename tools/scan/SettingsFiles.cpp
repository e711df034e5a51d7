/*
 * Builds the list of the three candidate files under the root and looks a key up in them in that
 * order, so the first file that has the key decides its value. Nothing is cached: each lookup maps
 * the paths and checks the files again, so one created or removed between two calls is noticed.
 */
#include "scan/SettingsFiles.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>

#include "platform/paths.h"
#include "platform/profile.h"

namespace km::tools {
namespace {

// The default a read answers for a key the file does not have.
constexpr char kAbsent[] = "\x01 not in this file \x01";
constexpr char kFileName[] = "setscan.ini";
constexpr char kKitFolder[] = "OPAL Drivers";

SettingsFile FileAt(const std::string& windowsPath) {
  SettingsFile file;
  file.windowsPath = windowsPath;
  // A path that does not map leaves hostPath empty and exists false, so the lookup skips it.
  if (const auto host = km::platform::MapPath(windowsPath)) {
    file.hostPath = *host;
    struct stat st {};
    file.exists = stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  return file;
}

}  // namespace

std::vector<SettingsFile> KitSettingsFiles() {
  using km::platform::Folder;
  using km::platform::FolderPath;
  return {FileAt(FolderPath(Folder::AppData) + "\\" + kKitFolder + "\\" + kFileName),
          FileAt(FolderPath(Folder::CommonAppData) + "\\" + kKitFolder + "\\" + kFileName),
          FileAt(FolderPath(Folder::Windows) + "\\" + kFileName)};
}

std::optional<KitValue> KitSetting(const std::string& section, const std::string& key) {
  for (const SettingsFile& file : KitSettingsFiles()) {
    if (!file.exists) continue;
    std::array<char, 1024> value{};
    GetPrivateProfileString(section.c_str(), key.c_str(), kAbsent, value.data(), static_cast<DWORD>(value.size()),
                            file.windowsPath.c_str());
    // A key present with an empty value differs from the marker, so it ends the search and hides
    // the later files.
    if (std::string(value.data()) != kAbsent) return KitValue{value.data(), file};
  }
  return std::nullopt;
}

bool IsSimulatedConnection(const std::string& connection) { return strcasecmp(connection.c_str(), "None") == 0; }

}  // namespace km::tools
