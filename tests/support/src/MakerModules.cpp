/*
 * Copies helper libraries from the build's module folder into a test's root, and registers the
 * component server there through the library's own exported entry point.
 */
#include "testsupport/MakerModules.h"

#include <filesystem>

#include "platform/errors.h"
#include "platform/modules.h"

namespace km::test {

void InstallMakerModule(const ScopedRoot& root, const std::string& fileName, const std::string& windowsFolder) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(KM_MAKER_MODULE_DIR) / fileName;
  // A fatal assertion only returns from this function, so the caller carries on unless it checks
  // for the failure itself.
  ASSERT_TRUE(fs::exists(from)) << "helper library not built: " << from;
  const fs::path to = root.Host(windowsFolder + "\\" + fileName);
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

std::string ComponentServerPath() { return std::string(kSharedFilesFolder) + "\\RuvIPCom.dll"; }

void InstallComponentServer(const ScopedRoot& root) {
  InstallMakerModule(root, "RuvIPCom.so");
  HMODULE server = LoadLibrary(ComponentServerPath().c_str());
  ASSERT_NE(server, nullptr);
  auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(server, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  EXPECT_EQ(registerServer(), 0);
  FreeLibrary(server);
}

}  // namespace km::test
