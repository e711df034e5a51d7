/*
 * Gives a test its own temporary folder as the platform root, and reads and writes whole files by
 * host path.
 */
#include "testsupport/TempRoot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/paths.h"

namespace km::test {

ScopedRoot::ScopedRoot() {
  auto base = std::filesystem::temp_directory_path() / "km310-test-XXXXXX";
  std::string tmpl = base.string();
  // mkdtemp replaces the X characters in tmpl itself, so the folder's real name is in tmpl
  // afterwards, not in base.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
  km::platform::SetRoot(m_path);
}

ScopedRoot::~ScopedRoot() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor, which would end the program.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::string ScopedRoot::Host(const std::string& windowsPath) const {
  auto mapped = km::platform::MapPath(windowsPath);
  return mapped ? *mapped : std::string();
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool HostFileExists(const std::string& hostPath) { return std::filesystem::exists(hostPath); }

}  // namespace km::test
