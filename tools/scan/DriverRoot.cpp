/*
 * Fills a host's root by mapping each library to the Windows folder it belongs in, then gives the
 * driver's module its default settings, so a missing library throws before any setting is made.
 */
#include "scan/DriverRoot.h"

namespace km::tools {
namespace {

constexpr const char kSystemFolder[] = "C:\\Windows\\System32";
constexpr const char kSharedFilesFolder[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files";
// The model's own folder, which holds its virtual-scanner library.
constexpr const char kModelFolder[] = "C:\\Program Files\\Tarvex Imaging\\KM310";
// The model as the driver names it.
constexpr const char kModelName[] = "Tarvex KM-310";

}  // namespace

void PrepareDriverRoot(const HostRoot& root, const std::string& library, const std::string& serviceFolder,
                       const std::string& makerFolder) {
  // Whatever the library file is called, it goes in as KM310.so, matching the module name the
  // settings below are filed under.
  root.Install(library, kSystemFolder, std::string(kDriverModuleName) + ".so");
  for (const char* service : {"sti.so", "wnaspi32.so"}) root.Install(serviceFolder + "/" + service, kSystemFolder);
  root.InstallModules(makerFolder, kSharedFilesFolder);
  root.Install(makerFolder + "/ruvvs.so", kModelFolder);
  root.DefaultSetting(kDriverModuleName, "Model", kModelName);
  // Only a default: a root with its own Connection keeps it, which HostSetup::DriverOwnScannerIn
  // later reads.
  root.DefaultSetting(kDriverModuleName, "Connection", kSimulatedConnection);
}

}  // namespace km::tools
