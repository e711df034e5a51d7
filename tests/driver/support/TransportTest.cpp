/*
 * Prepares simulated scanners and service modules for transport tests and reads back what a driver
 * did. SetUp starts from no attached scanners; a test then installs modules under its private root
 * and attaches a configuration from Usb or Scsi. Afterwards OpCodes shows the commands a scanner
 * received, and the log functions show the driver's messages.
 */
#include "support/TransportTest.h"

#include <cstring>
#include <filesystem>

#include "classlib/PrivateTemp.h"
#include "devsim/Registry.h"
#include "platform/registry.h"
#include "testsupport/Codes.h"

namespace km::test {

bool TestPassthrough::MatchSTI(const void* pRecord) {
  const auto& record = *static_cast<const StiDeviceRecord*>(pRecord);
  // A rule set by the test replaces the description check entirely.
  if (match) return match(record);
  return strcmp(record.szDescription, "TARVEX KM-310 USB") == 0;
}

void TransportTest::SetUp() {
  devsim::ResetScanners();
  devsim::DetachAllScanners();
}

void TransportTest::TearDown() { devsim::ResetScanners(); }

void TransportTest::Install(const std::string& module) {
  std::string folder = m_root.Host("C:\\Windows\\System32");
  std::filesystem::create_directories(folder);
  // Overwriting lets a module be installed twice under one root; copy_file would otherwise fail on
  // the existing file.
  std::filesystem::copy_file(std::string(KM_SERVICE_MODULE_DIR) + "/" + module + ".so",
                             folder + "/" + module + ".so",
                             std::filesystem::copy_options::overwrite_existing);
}

devsim::SimConfig TransportTest::Usb() {
  devsim::SimConfig c;
  c.dpi = 50;
  devsim::PageRecipe page;
  page.kind = devsim::PageKind::Grey;
  page.widthUnits = page.lengthUnits = 1200;
  c.generated = {page};
  return c;
}

devsim::SimConfig TransportTest::Scsi(uint8_t id) {
  devsim::SimConfig c = Usb();
  c.connection = devsim::Connection::Scsi;
  c.scsiId = id;
  return c;
}

std::vector<uint8_t> TransportTest::OpCodes(size_t n) {
  std::vector<uint8_t> codes;
  auto scanners = devsim::AttachedScanners();
  if (n >= scanners.size()) return codes;
  // An empty command is kept as 0xFF, so positions still match the command log.
  for (const auto& cdb : scanners[n].target->CommandLog()) codes.push_back(cdb.empty() ? 0xFF : cdb[0]);
  return codes;
}

std::string DriverLogText(const ScopedRoot& root) {
  std::string folder;
  if (!GetPrivateTempFolder(folder)) return {};
  const std::string path = root.Host(folder + "Pelmo_Driver.LOG");
  return HostFileExists(path) ? ReadHostFile(path) : std::string();
}

std::vector<std::string> DriverLogMessages(const ScopedRoot& root) {
  const std::string log = DriverLogText(root);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    // A last line without a line feed runs to the end of the text.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    at = end + 1;
    const size_t text = line.find("]  ");
    if (text == std::string::npos) continue;
    // Skips the three characters of the mark: "[t]  abc" gives "abc".
    line = line.substr(text + 3);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace km::test
