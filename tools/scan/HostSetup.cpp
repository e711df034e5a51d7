#include "scan/HostSetup.h"

#include "scan/DriverRoot.h"
#include "scan/SettingsFiles.h"

namespace km::tools {

const char* BuiltDriverLibrary() { return KM_DRIVER_LIBRARY; }

HostSetup::HostSetup(const std::string& folder, bool keep, const std::string& library, const Say& say)
    : m_library(library.empty() ? BuiltDriverLibrary() : library) {
  HostRoot& root = m_root.emplace(folder, keep);
  if (!root.IsKept()) m_removal.Hold(root.Path());
  if (root.IsTemporary() && root.IsKept() && say) say("root kept at " + root.Path());
  PrepareDriverRoot(root, m_library, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
}

// The root goes whatever ends the host: here, or with a second stop signal or a fatal one, which
// removes it where the host has not (RemovedAtStop).
HostSetup::~HostSetup() {
  m_removal.BeginRemoval();
  m_root.reset();
}

std::optional<std::string> HostSetup::DriverOwnScannerIn() {
  const auto connection = KitSetting(kDriverModuleName, "Connection");
  if (!connection || !IsSimulatedConnection(connection->value)) return std::nullopt;
  return connection->file.hostPath;
}

std::vector<std::string> HostSetup::SettingsNotWritten() const { return m_root->FailedSettingWrites(); }

std::vector<std::string> HostSetup::LockFilesRefused() const { return m_root->RefusedLockFiles(); }

bool FeedScanners(std::vector<km::devsim::SimConfig>& scanners, bool check, std::vector<CheckedPageFiles>& checked,
                  std::string& error) {
  if (check && !CheckPageFiles(scanners, checked, error)) return false;
  AttachSimulatedScanners(scanners);
  return true;
}

}  // namespace km::tools
