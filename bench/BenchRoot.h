// A root folder of a bench's own, with the maker's libraries it names copied into the
// shared-files folder the driver loads them from; removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/paths.h"

namespace kmbench {

class MakerLibraryRoot {
 public:
  MakerLibraryRoot(const char* pszModuleDir, std::initializer_list<const char*> files) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "km310-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    m_path = tmpl;
    km::platform::SetRoot(m_path);
    const fs::path shared = fs::path(m_path) / "C" / "Program Files" / "Tarvex Imaging" / "Shared Files";
    fs::create_directories(shared);
    for (const char* file : files)
      fs::copy_file(fs::path(pszModuleDir) / file, shared / file, fs::copy_options::overwrite_existing);
  }
  ~MakerLibraryRoot() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  MakerLibraryRoot(const MakerLibraryRoot&) = delete;
  MakerLibraryRoot& operator=(const MakerLibraryRoot&) = delete;

 private:
  std::string m_path;
};

}  // namespace kmbench
