/*
 * Prints the driver's settings and scanners, and selects a scanner, through tags read from and
 * sent to a DriverHost. FindScanners is the shared base of the device functions: it parses the
 * choices of the connection tag into model and connection pairs, which ListDevices prints and
 * SelectScanner searches. The kit's own Connection setting is read separately, to tell whether the
 * simulated scanner is in use.
 */
#include "scan/ScanListing.h"

#include <sstream>
#include <utility>

#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/DriverRoot.h"
#include "scan/SettingsFiles.h"
#include "scan/TagReport.h"

namespace km::tools {
namespace {

constexpr uint16_t kProductInfoTag = 0x719;
// The values shown of a tag of many (a gamma table's 256); its choices are shown whole.
constexpr size_t kTableValueLimit = 8;

// Strips one pair of quotes; the length test keeps a text that is a single quote character from
// counting as its own pair.
std::string Unquoted(const std::string& text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

void PrintIdentity(const DriverHost& host, std::ostream& out) {
  out << "Scanner\n";
  for (const auto& [label, id] : {std::pair{"model", TAG_SCANNERID}, std::pair{"product", kProductInfoTag}}) {
    const TagReport tag = ReadTag(host, id, 0);
    // A tag that cannot be read shows its error in parentheses, and the listing goes on.
    std::string value = tag.error.empty() ? tag.value : "(" + tag.error + ")";
    if (value == "\"\"") value = "(none)";
    // Pads the label to 9 columns: 4 spaces after "model", 2 after "product". A label longer than
    // 9 would wrap the unsigned count round to a huge one.
    out << "  " << label << std::string(9 - std::string(label).size(), ' ') << value << "\n";
  }
  if (const auto connection = KitSetting(kDriverModuleName, "Connection")) {
    out << "  connection \"" << connection->value << "\""
        << (IsSimulatedConnection(connection->value) ? ", the driver's own simulated scanner" : "") << " (from "
        << connection->file.hostPath << ")\n";
  }
  out << "\n";
}

// The settings files, in the order the kit reads them.
void PrintSettingsFiles(std::ostream& out) {
  out << "Settings files (the kit reads each of its keys from the first that has it and writes the first; the "
         "driver's own options are in the last alone)\n";
  for (const SettingsFile& file : KitSettingsFiles())
    out << "  " << (file.hostPath.empty() ? file.windowsPath : file.hostPath) << (file.exists ? "" : " (none)") << "\n";
  out << "\n";
}

}  // namespace

// Answers 0 or 1, 1 when the one tag asked for cannot be read or when listing the tags fails. An
// error of a single tag within the full listing does not change the answer.
int ListSettings(const DriverHost& host, const uint16_t* tag, std::ostream& out, std::ostream& err) {
  if (tag) {
    const TagReport report = ReadTag(host, *tag, 0);
    PrintTag(out, report);
    return report.error.empty() ? 0 : 1;
  }
  PrintIdentity(host, out);
  PrintSettingsFiles(out);
  int32_t answer = 0;
  const std::vector<uint16_t> ids = ListTags(host, answer);
  std::vector<TagReport> tags;
  for (uint16_t id : ids) tags.push_back(ReadTag(host, id, kTableValueLimit));
  out << "Tags (" << tags.size() << ")\n";
  PrintTagTable(out, tags);
  // Tested only after the table is printed, so the tags gathered before a failure are still shown.
  if (answer < 0) {
    err << "km310-scan: listing the tags failed: " << host.Describe(answer) << "\n";
    return 1;
  }
  return 0;
}

std::vector<FoundScanner> FindScanners(const DriverHost& host, std::string& listed) {
  // The connection setting's choices, "<model> on <connection>", worked out as its value is read.
  const TagReport connection = ReadTag(host, TAG_CONFIG_1, 0);
  std::vector<std::string> devices;
  const std::string listPrefix = "list ";
  // rfind from position 0 matches only at the very start, so this is a prefix test.
  if (connection.error.empty() && connection.choices.rfind(listPrefix, 0) == 0) {
    std::istringstream items(connection.choices.substr(listPrefix.size()));
    for (std::string item; std::getline(items, item, ',');) {
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      if (!item.empty()) devices.push_back(Unquoted(item));
    }
  }
  // The first choice is kept as it stands, even if it is no scanner, so that ListDevices has a
  // text to print when nothing is found.
  listed = devices.empty() ? std::string("No Devices Found") : devices.front();
  const std::string current = connection.error.empty() ? Unquoted(connection.value) : "";
  const std::string separator = " on ";
  std::vector<FoundScanner> found;
  for (const auto& device : devices) {
    // The last separator splits the text, so a model may itself contain " on ": "A on B on C"
    // gives model "A on B" and connection "C".
    const size_t on = device.rfind(separator);
    if (on == std::string::npos) continue;  // "No Devices Found"
    found.push_back({device.substr(on + separator.size()), device.substr(0, on), device == current});
  }
  return found;
}

int ListDevices(const DriverHost& host, std::ostream& out) {
  std::string listed;
  const std::vector<FoundScanner> found = FindScanners(host, listed);
  // The connection None is the driver's own simulated scanner: no scanner it finds scans.
  const auto connection = KitSetting(kDriverModuleName, "Connection");
  // The setting may be absent, so it is tested before its value is read.
  const bool simulated = connection && IsSimulatedConnection(connection->value);
  if (simulated) {
    const auto model = KitSetting(kDriverModuleName, "Model");
    out << "device `" << connection->value << "' is the driver's own simulated "
        << (model && !model->value.empty() ? model->value : std::string("scanner")) << " (selected)\n";
  }
  for (const auto& scanner : found) {
    // With the simulated scanner in use, its own line carries the "(selected)" mark and no found
    // scanner gets one.
    out << "device `" << scanner.connection << "' is a " << scanner.model
        << (scanner.selected && !simulated ? " (selected)" : "") << "\n";
  }
  if (found.empty() && !simulated) out << listed << "\n";
  return 0;
}

// Picks a scanner by its connection, which must match exactly. On false, `error` holds the reason;
// on true it is left untouched.
bool SelectScanner(const DriverHost& host, const std::string& connection, std::string& error) {
  std::string listed;
  const std::vector<FoundScanner> found = FindScanners(host, listed);
  std::string names;
  for (const auto& scanner : found) {
    if (scanner.connection != connection) {
      // By the time the loop ends without a match, this holds every connection found, for the
      // message below.
      names += (names.empty() ? "" : ", ") + scanner.connection;
      continue;
    }
    // The scanner in use already needs no write to the driver.
    if (scanner.selected) return true;
    // Rebuilds the choice text that FindScanners split, since the tag takes it whole. The named
    // string keeps the pointer passed to Send valid during the call.
    const std::string choice = scanner.model + " on " + scanner.connection;
    if (const int32_t answer = host.Send(ZON_TAG_SET_ASCII, TAG_CONFIG_1, reinterpret_cast<uintptr_t>(choice.c_str()));
        answer < 0) {
      error = "the driver refuses the scanner " + connection + ": " + host.Describe(answer);
      return false;
    }
    return true;
  }
  error = "no scanner " + connection + (names.empty() ? ": the driver finds none" : "; the driver finds " + names);
  return false;
}

}  // namespace km::tools
