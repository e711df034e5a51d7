// Root folders of a bench's own, so that a driver object, its settings and its spill files touch
// no user file; removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/paths.h"

namespace kmbench {

// An empty root.
class BenchRoot {
 public:
  BenchRoot() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "km310-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    m_path = tmpl;
    km::platform::SetRoot(m_path);
  }
  ~BenchRoot() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  BenchRoot(const BenchRoot&) = delete;
  BenchRoot& operator=(const BenchRoot&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A root with the maker's libraries it names copied into the shared-files folder the driver
// loads them from.
class MakerLibraryRoot : public BenchRoot {
 public:
  MakerLibraryRoot(const char* pszModuleDir, std::initializer_list<const char*> files) {
    namespace fs = std::filesystem;
    if (Path().empty()) return;
    const fs::path shared = fs::path(Path()) / "C" / "Program Files" / "Tarvex Imaging" / "Shared Files";
    fs::create_directories(shared);
    for (const char* file : files)
      fs::copy_file(fs::path(pszModuleDir) / file, shared / file, fs::copy_options::overwrite_existing);
  }
};

}  // namespace kmbench
