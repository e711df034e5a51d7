// Installs the maker's helper libraries, as the build made them, into a test root.
#pragma once

#include <string>

#include "testsupport/TempRoot.h"

namespace km::test {

// The maker's shared-files folder, where the driver looks for its helper libraries.
inline constexpr const char kSharedFilesFolder[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files";

// Copies the built library <fileName> (e.g. "ruvdlg.so") into the shared-files folder of the
// root, or into windowsFolder when one is given. Fails the test when the library was not built.
void InstallMakerModule(const ScopedRoot& root, const std::string& fileName,
                        const std::string& windowsFolder = kSharedFilesFolder);

// Installs the image-processing component server ("RuvIPCom.so") into the shared-files folder and
// registers its classes, as its installation does (DllRegisterServer).
void InstallComponentServer(const ScopedRoot& root);
// The full Windows path of the installed component server.
std::string ComponentServerPath();

}  // namespace km::test
