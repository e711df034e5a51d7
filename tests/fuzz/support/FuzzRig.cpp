#include "FuzzRig.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "devsim/Config.h"
#include "devsim/Registry.h"
#include "support/ResidentModules.h"
#include "kit/base/ZonCodes.h"
#include "scan/DriverRoot.h"
#include "scan/ScanOptions.h"
#include "scan/ScanSettings.h"
#include "tools/HostRoot.h"

namespace km::fuzz {

struct FuzzRig::Root {
  km::tools::HostRoot root{std::string(), false};
};

namespace {

// The pages: the smallest a scan can take, cheap to render and to hand over: 2 x 2 inch at the
// lowest resolution the model offers, 150 dpi, in 1/1200 inch for the scanner, in pixels for the
// driver's area.
constexpr int32_t kResolution = 150;
constexpr int32_t kPageWidthUnits = 2400;
constexpr int32_t kPageLengthUnits = 2400;
constexpr int32_t kPageWidthPixels = kPageWidthUnits * kResolution / 1200;
constexpr int32_t kPageLengthPixels = kPageLengthUnits * kResolution / 1200;
constexpr uint16_t kImageWidth = 0x100;
constexpr uint16_t kImageLength = 0x101;
constexpr uint16_t kXResolution = 0x11A;
constexpr uint16_t kYResolution = 0x11B;
constexpr uint16_t kXPosition = 0x11E;
constexpr uint16_t kYPosition = 0x11F;

[[noreturn]] void SetUpFailed(const std::string& what) {
  std::fprintf(stderr, "fuzz rig: %s\n", what.c_str());
  std::abort();
}

std::unique_ptr<km::tools::DriverHost> OpenInstance(bool start) {
  auto host = std::make_unique<km::tools::DriverHost>();
  std::string error;
  if (!host->Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) SetUpFailed(error);
  if (const int32_t answer = host->Open(); answer < 0) SetUpFailed("open answered " + std::to_string(answer));
  if (start) {
    if (const int32_t answer = host->Start(); answer < 0) SetUpFailed("start answered " + std::to_string(answer));
  }
  return host;
}

}  // namespace

FuzzRig& FuzzRig::Get() {
  // Made once and never ended: a driver ended from an exit handler would meet the libraries'
  // statics already gone. Only the root folder is removed at exit, unless KM_FUZZ_KEEP_ROOT is
  // set: a profiler reads the driver library's symbols from the root's copy after the run.
  static FuzzRig* rig = [] {
    auto* made = new FuzzRig;
    if (!std::getenv("KM_FUZZ_KEEP_ROOT")) std::atexit([] { std::filesystem::remove_all(Get().m_root->root.Path()); });
    return made;
  }();
  return *rig;
}

FuzzRig::FuzzRig() : m_root(std::make_unique<Root>()) {
  km::tools::PrepareDriverRoot(m_root->root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
  KeepModulesLoaded(m_root->root.Path());
  // Small text pages, far more than any run takes.
  km::devsim::SimConfig config = km::devsim::DefaultConfig();
  km::devsim::PageRecipe page;
  page.widthUnits = kPageWidthUnits;
  page.lengthUnits = kPageLengthUnits;
  config.generated = {page};
  config.repeat = 1000000;
  config.dpi = kResolution;
  km::devsim::DetachAllScanners();
  km::devsim::AttachScanner(config);
  m_scanner = km::devsim::AttachedScanners().at(0).target;
  m_opened = OpenInstance(false);
  m_started = OpenInstance(true);
  SmallPages(*m_started);
}

void FuzzRig::SmallPages(const km::tools::DriverHost& host) {
  km::tools::ScanOptions options;
  options.resolution = std::to_string(kResolution);
  options.mode = "lineart";
  options.left = 0;
  options.top = 0;
  options.width = kPageWidthUnits * 25.4 / 1200;
  options.height = kPageLengthUnits * 25.4 / 1200;
  km::tools::SettingFailure failure;
  if (!km::tools::ApplySettings(host, options, failure)) SetUpFailed("settings: " + failure.message);
}

// The small pages again, set directly: the settings' checks were made when the rig began.
void FuzzRig::SmallPagesAgain(const km::tools::DriverHost& host) {
  const int32_t resolution[2] = {kResolution, 1};
  for (uint16_t tag : {kXResolution, kYResolution}) host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(resolution));
  for (auto [tag, value] : {std::pair{kXPosition, 0}, {kYPosition, 0}, {kImageWidth, kPageWidthPixels}, {kImageLength, kPageLengthPixels}})
    host.Send(ZON_TAG_SET_LONG, tag, static_cast<uint32_t>(value));
}

void FuzzRig::Reset(const Changes& started, const Changes& opened) {
  m_scanner->SetAnswerHook({});
  m_started->Send(ZON_DRV_SCANAHEADCLEAR);
  m_started->Send(ZON_DRV_ESTACK);
  for (auto [host, changes] : {std::pair{m_started.get(), &started}, std::pair{m_opened.get(), &opened}}) {
    // A null next element makes the driver pause: it is sent only when the input set one.
    if (changes->chain) host->Send(ZON_DRV_SETNEXT, 0, 0);
    if (changes->paint) host->Send(ZON_DRV_SET_PAINT_CALLBACK, 0, 0);
    if (changes->savedValues) host->Send(ZON_TAG_FLUSH_VALUE, 0);
    if (changes->allTags) {
      host->Send(ZON_TAG_SET_DEFAULT, 0);
    } else {
      for (uint16_t tag : changes->tags) host->Send(ZON_TAG_SET_DEFAULT, tag);
    }
  }
  if (started.allTags || !started.tags.empty()) SmallPagesAgain(*m_started);
}

int32_t FuzzRig::StartAndClose() {
  auto host = std::make_unique<km::tools::DriverHost>();
  std::string error;
  if (!host->Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) SetUpFailed(error);
  if (const int32_t answer = host->Open(); answer < 0) return answer;
  const int32_t answer = host->Start();
  host->Close();
  return answer;
}

}  // namespace km::fuzz
