// The settings files a driver under the root reads, all named "setscan.ini": the user's (in the
// application-data folder, "OPAL Drivers"), the common one (all users' application data) and the
// Windows folder's. The driver kit takes each of its keys (the scanner's Model and Connection,
// DefaultPageSize, the trace's keys of [Scanner]) from the first of the three that has it, and
// writes the user's (the scanner's Model and Connection as it starts); the driver's own options
// (its log, debugging images, [Options]...) are read from the Windows folder's alone, where
// km310-scan also puts the model's settings when it sets a root up.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace km::tools {

struct SettingsFile {
  std::string windowsPath;
  std::string hostPath;  // empty when the root cannot hold it
  bool exists = false;
};

// The three files in the order the kit reads them; the Windows folder's is the last.
std::vector<SettingsFile> KitSettingsFiles();

// A key of the kit's settings as the kit reads it: its value and the file that holds it.
struct KitValue {
  std::string value;
  SettingsFile file;
};
std::optional<KitValue> KitSetting(const std::string& section, const std::string& key);

// The connection that is the driver's own simulated scanner, which no scanner the host attaches
// stands behind ("None").
bool IsSimulatedConnection(const std::string& connection);

}  // namespace km::tools
