// The host's side of the settings file: a host whose write and read callbacks keep the files in
// memory (file name -> key -> value; a null file name is ""), registered with the runtime as a
// host registers them, and drivers of the model opened through ZonMain and marked as started.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/settings/UserPreference.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKTagValueFiles.h"
#include "object_zonmain_fixture.h"
#include "runtime/hostobjects.h"

namespace settingsfiletest {

// What the host's callbacks hold and saw. The callbacks may run on several threads at once.
struct HostFiles {
  std::mutex lock;
  std::map<std::string, std::map<std::string, std::string>> files;
  std::set<std::string> filesSeen;  // every file name a callback was given
  std::vector<std::string> keysRead;
  int32_t writeCalls = 0;
  int32_t readCalls = 0;
  std::string failKey;  // a read or write of this key answers failCode
  int32_t failCode = 0;

  void Reset() {
    std::lock_guard<std::mutex> hold(lock);
    files.clear();
    filesSeen.clear();
    keysRead.clear();
    writeCalls = readCalls = 0;
    failKey.clear();
    failCode = 0;
  }
};

inline HostFiles& Host() {
  static HostFiles files;
  return files;
}

inline int32_t HostWrite(const char*, const char* key, const char* value, const char* file) {
  HostFiles& host = Host();
  std::lock_guard<std::mutex> hold(host.lock);
  ++host.writeCalls;
  const std::string name = file ? file : "";
  host.filesSeen.insert(name);
  if (!host.failKey.empty() && host.failKey == key) return host.failCode;
  host.files[name][key] = value;
  return 1;
}

inline int32_t HostRead(const char*, const char* key, const char* def, char* buffer, int32_t size, const char* file) {
  HostFiles& host = Host();
  std::lock_guard<std::mutex> hold(host.lock);
  ++host.readCalls;
  const std::string name = file ? file : "";
  host.filesSeen.insert(name);
  host.keysRead.push_back(key);
  if (!host.failKey.empty() && host.failKey == key) return host.failCode;
  const auto& entries = host.files[name];
  const auto found = entries.find(key);
  const std::string value = found != entries.end() ? found->second : (def ? def : "");
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

class SettingsFileTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    Host().Reset();
    m_write = km::runtime::RegisterHostFunction(&HostWrite, km::runtime::HostObjectKind::Other);
    m_read = km::runtime::RegisterHostFunction(&HostRead, km::runtime::HostObjectKind::Other);
  }
  void TearDown() override {
    km::runtime::UnregisterHostObject(m_write);
    km::runtime::UnregisterHostObject(m_read);
    ZonMainDriverTest::TearDown();
  }

  // A driver as its start leaves it (m_handle when it is the first).
  PelmoDriverC* OpenStarted() {
    const uint32_t handle = OpenDriver();
    if (!m_handle) m_handle = handle;
    PelmoDriverC* driver = DriverOf(handle);
    driver->m_pTagWindow = &driver->Tags().Member(TagMember::Window);
    driver->Tags().UserPreference.InitPresetKey();
    driver->m_bStarted = true;
    return driver;
  }

  int32_t Save(const char* file, uint32_t handle = 0) {
    return ZonMain(handle ? handle : m_handle, ZON_TAG_SAVE_FILEEX, m_write, km::test::Addr(file));
  }
  int32_t Restore(const char* file, uint32_t handle = 0) {
    return ZonMain(handle ? handle : m_handle, ZON_TAG_RESTORE_FILEEX, m_read, km::test::Addr(file));
  }
  static std::map<std::string, std::string> FileOf(const std::string& name) {
    std::lock_guard<std::mutex> hold(Host().lock);
    return Host().files[name];
  }
  static void Put(const std::string& file, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> hold(Host().lock);
    Host().files[file][key] = value;
  }

  uint32_t m_write = 0;
  uint32_t m_read = 0;
};

}  // namespace settingsfiletest
