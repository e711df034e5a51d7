// km310-info: opens a KM-310 driver on the simulated scanner, as an image-capture application
// would, and prints the scanner's identity and the driver's tags.
//
// Exit codes: 0 done; 1 the driver refused a request; 2 a bad command line; 3 the root or the
// driver library could not be set up.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "info/DriverHost.h"
#include "info/Options.h"
#include "info/TagReport.h"
#include "kit/base/ZonCodes.h"
#include "tools/HostRoot.h"

namespace {

using namespace km::tools;

constexpr int kExitDriver = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSetup = 3;

constexpr const char kSystemFolder[] = "C:\\Windows\\System32";
constexpr const char kSharedFilesFolder[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files";
constexpr const char kModuleName[] = "KM310";
// The model's own folder, which holds its virtual-scanner library.
constexpr const char kModelFolder[] = "C:\\Program Files\\Tarvex Imaging\\KM310";
// The model as the driver names it, and the simulated scanner: the first Still Image device of
// the scanner services.
constexpr const char kModelName[] = "Tarvex KM-310";
constexpr const char kSimulatedConnection[] = "STI - 0000";
constexpr uint16_t kProductInfoTag = 0x719;
constexpr size_t kTableListLimit = 8;

// Puts the driver and what it needs under the root.
void PrepareRoot(const HostRoot& root, const std::string& library) {
  root.Install(library, kSystemFolder, std::string(kModuleName) + ".so");
  for (const char* service : {"sti.so", "wnaspi32.so"})
    root.Install(std::string(KM_SERVICE_MODULE_DIR) + "/" + service, kSystemFolder);
  root.InstallModules(KM_MAKER_MODULE_DIR, kSharedFilesFolder);
  root.Install(std::string(KM_MAKER_MODULE_DIR) + "/ruvvs.so", kModelFolder);
  root.DefaultSetting(kModuleName, "Model", kModelName);
  root.DefaultSetting(kModuleName, "Connection", kSimulatedConnection);
}

void PrintIdentity(const DriverHost& host) {
  std::cout << "Scanner\n";
  for (const auto& [label, id] : {std::pair{"model", TAG_SCANNERID}, std::pair{"product", kProductInfoTag}}) {
    const TagReport tag = ReadTag(host, id, 0);
    std::string value = tag.error.empty() ? tag.value : "(" + tag.error + ")";
    if (value == "\"\"") value = "(none)";
    std::cout << "  " << label << std::string(9 - std::string(label).size(), ' ') << value << "\n";
  }
  std::cout << "\n";
}

void Report(const DriverHost& host, const std::string& what, int32_t answer) {
  std::cerr << "km310-info: " << what << " failed: " << host.Describe(answer) << "\n";
}

// Opens and starts the driver and prints what it tells. A driver that opens but does not start
// still answers for its tags: they are printed with the failure, and the exit code says it.
int Run(const InfoOptions& options) {
  DriverHost host;
  std::string error;
  if (!host.Load(std::string(kModuleName) + ".DLL", error)) {
    std::cerr << "km310-info: " << error << "\n";
    return kExitSetup;
  }
  if (const int32_t answer = host.Open(); answer < 0) {
    Report(host, "opening the driver", answer);
    return kExitDriver;
  }
  int exitCode = 0;
  if (const int32_t answer = host.Start(); answer < 0) {
    Report(host, "starting the driver", answer);
    std::cerr << "km310-info: the values below are those of the opened driver\n";
    exitCode = kExitDriver;
  }

  if (options.tag) {
    const TagReport tag = ReadTag(host, *options.tag, 0);
    PrintTag(std::cout, tag);
    if (!tag.error.empty()) exitCode = kExitDriver;
  } else {
    PrintIdentity(host);
    int32_t answer = 0;
    const std::vector<uint16_t> ids = ListTags(host, answer);
    std::vector<TagReport> tags;
    for (uint16_t id : ids) tags.push_back(ReadTag(host, id, kTableListLimit));
    std::cout << "Tags (" << tags.size() << ")\n";
    PrintTagTable(std::cout, tags);
    if (answer < 0) {
      Report(host, "listing the tags", answer);
      exitCode = kExitDriver;
    }
  }
  if (const int32_t answer = host.Close(); answer < 0) {
    Report(host, "closing the driver", answer);
    exitCode = kExitDriver;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  InfoOptions options;
  std::string error;
  if (!ParseInfoOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << "km310-info: " << error << "\n\n" << InfoUsage();
    return kExitUsage;
  }
  if (options.help) {
    std::cout << InfoUsage();
    return 0;
  }
  if (options.root.empty()) {
    if (const char* env = std::getenv("KM310_ROOT")) options.root = env;
  }
  if (options.library.empty()) options.library = KM_DRIVER_LIBRARY;

  try {
    HostRoot root(options.root, options.keepRoot);
    if (root.IsTemporary() && root.IsKept()) std::cerr << "km310-info: root kept at " << root.Path() << "\n";
    PrepareRoot(root, options.library);
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "km310-info: " << e.what() << "\n";
    return kExitSetup;
  }
}
