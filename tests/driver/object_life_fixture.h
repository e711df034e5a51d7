// Opening, starting and ending the model's driver through ZonMain in this process, as a host
// does, on the simulated connection "None"; the virtual-scanner library installed unless a test
// leaves it out. The driver log is on, so tests can read what the driver did.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "devsim/Registry.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/DriverList.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "platform/sync.h"
#include "runtime/vn1.h"
#include "support/TransportTest.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"

namespace lifetest {

// The host's form of a failure without a tag.
inline int32_t HostResult(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) << 16); }

// The model-wide single-instance mutex of the driver's settings section ("<module>-<scanner>").
inline std::string ModelMutexName(SDKDriverC& driver) { return "RUV_MUTEX_" + driver.GetSectionName(); }

inline bool MutexExists(const std::string& name) {
  HANDLE handle = OpenMutex(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  if (!handle) return false;
  CloseHandle(handle);
  return true;
}

// Writes the driver's options, the connection and the virtual-scanner library into the current
// root.
inline void PrepareRoot(const km::test::ScopedRoot* root, bool bVirtualScanner) {
  const std::string section = km::driver::ModuleSection();
  for (auto [key, value] : {std::pair{"Model", "Tarvex KM-310"}, {"Connection", "None"}, {"WriteLog", "1"}})
    km::driver::SettingsIni::WriteString(section.c_str(), key, value);
  if (bVirtualScanner && root)
    km::test::InstallMakerModule(*root, "ruvvs.so", "C:\\Program Files\\Tarvex Imaging\\" + section);
}

// One driver instance of the host.
class HostInstance {
 public:
  explicit HostInstance(km::testhost::TestHost& host) : m_Host(host) {}
  ~HostInstance() { Close(); }

  int32_t Open() {
    m_Record = m_Host.OpenRecord();
    const int32_t result = ZonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(m_Record.data()));
    if (result == 0) {
      m_Handle = m_Record[2];
      // The model's class (naming it also links the model's factory, which ZonMain calls).
      m_pDriver = dynamic_cast<PelmoDriverC*>(km::driver::DriverListSnapshot().back());
      if (!m_pDriver) return ZON_ERR_SOFTWARE;
    }
    return result;
  }
  int32_t Start() { return ZonMain(m_Handle, ZON_DRV_SDRIVER, 0, 0); }
  int32_t Send(uint16_t wCode, uintptr_t lParam1 = 0, uintptr_t lParam2 = 0) {
    return ZonMain(m_Handle, wCode, lParam1, lParam2);
  }
  int32_t Close() {
    if (!m_Handle) return 0;
    const int32_t result = ZonMain(m_Handle, ZON_DRV_EDRIVER, 0, 0);
    m_Handle = 0;
    m_pDriver = nullptr;
    return result;
  }
  SDKDriverC& Driver() { return *m_pDriver; }
  uint32_t Handle() const { return m_Handle; }

 private:
  km::testhost::TestHost& m_Host;
  std::array<uint32_t, 4> m_Record{};
  uint32_t m_Handle = 0;
  SDKDriverC* m_pDriver = nullptr;
};

inline std::string DriverLog(const km::test::ScopedRoot& root) { return km::test::DriverLogText(root); }

class DriverLife : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_language = km::runtime::CurrentLanguage(0);
    PrepareRoot(&m_root, true);
  }
  void TearDown() override {
    km::runtime::CurrentLanguage(m_language);
    TransportTest::TearDown();
  }
  // A simulated scanner on Still Image, configured as the driver's connection; its name.
  std::string UseStillImageScanner() {
    Install("sti");
    km::devsim::AttachScanner(Usb());
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    const std::string connection = "STI - " + name.substr(name.rfind('\\') + 1);
    Option("Connection", connection.c_str());
    return connection;
  }
  static void Option(const char* key, const char* value) {
    km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), key, value);
  }
  std::string Log() const { return DriverLog(m_root); }

  km::testhost::TestHost m_host;
  int32_t m_language = 0;
};

}  // namespace lifetest
