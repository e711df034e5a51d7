#include "testsupport/MakerModules.h"

#include <filesystem>

namespace km::test {

void InstallMakerModule(const ScopedRoot& root, const std::string& fileName, const std::string& windowsFolder) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(KM_MAKER_MODULE_DIR) / fileName;
  ASSERT_TRUE(fs::exists(from)) << "helper library not built: " << from;
  const fs::path to = root.Host(windowsFolder + "\\" + fileName);
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace km::test
