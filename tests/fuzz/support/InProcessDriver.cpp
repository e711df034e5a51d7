#include "support/InProcessDriver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "driver/core/ProfileFunctions.h"
#include "driver/object/DriverList.h"
#include "kit/base/ZonMain.h"
#include "platform/paths.h"
#include "support/ResidentModules.h"

namespace km::fuzz {

namespace {

constexpr const char kSharedFilesFolder[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files";

[[noreturn]] void SetUpFailed(const std::string& what) {
  std::fprintf(stderr, "fuzz driver: %s\n", what.c_str());
  std::abort();
}

// Closes the driver (when it is open) on the thread's end.
struct DriverCloser {
  DriverCloser() = default;
  DriverCloser(const DriverCloser&) = delete;
  DriverCloser& operator=(const DriverCloser&) = delete;
  ~DriverCloser();
};

}  // namespace

std::string HostPath(const std::string& windowsPath) { return km::platform::MapPath(windowsPath).value_or(""); }

InProcessDriver& InProcessDriver::Get() {
  // Made once and never destroyed. The driver is closed at exit all the same: its scan panel's
  // windows must not outlive the overlay registry, whose end would leave the icon overlays the
  // driver laid on the panel unreachable. Exit handlers run after this thread's thread_local
  // objects are gone (its message queue among them), so the close runs from the end of a
  // thread_local object made right after the driver started.
  static InProcessDriver* made = [] {
    auto* rig = new InProcessDriver;
    std::atexit([] { std::filesystem::remove_all(Get().root.Path()); });
    thread_local DriverCloser closer;
    (void)closer;
    return rig;
  }();
  return *made;
}

DriverCloser::~DriverCloser() { InProcessDriver::Get().Release(); }

InProcessDriver::InProcessDriver() {
  root.InstallModules(KM_MAKER_MODULE_DIR, kSharedFilesFolder);
  const std::string section = km::driver::ModuleSection();
  for (auto [key, value] : {std::pair{"Model", "Tarvex KM-310"}, {"Connection", "None"}})
    km::driver::SettingsIni::WriteString(section.c_str(), key, value);
  root.Install(std::string(KM_MAKER_MODULE_DIR) + "/ruvvs.so", "C:\\Program Files\\Tarvex Imaging\\" + section);
  KeepModulesLoaded(root.Path());
  m_host.UseEntryPoint(&ZonMain);
  Start();
}

void InProcessDriver::Start() {
  if (const int32_t answer = m_host.Open(); answer < 0) SetUpFailed("open answered " + std::to_string(answer));
  m_pDriver = km::driver::DriverListSnapshot().back();
  if (const int32_t answer = m_host.Start(); answer < 0) SetUpFailed("start answered " + std::to_string(answer));
}

km::tools::DriverHost& InProcessDriver::Host() {
  if (!m_pDriver) Start();
  return m_host;
}

SDKDriverC& InProcessDriver::Driver() {
  if (!m_pDriver) Start();
  return *m_pDriver;
}

void InProcessDriver::Release() {
  if (!m_pDriver) return;
  m_host.Close();
  m_pDriver = nullptr;
}

}  // namespace km::fuzz
