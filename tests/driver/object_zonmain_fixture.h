// Drivers of the model opened through ZonMain with the driver linked into the test, their tag
// tables prepared as a start leaves them, for the suites of the host-message handling.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/PreDispatch.h"
#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "runtime/hostobjects.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace km::test {

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}
// A failure code in the host's form: the code in the high 16 bits, the host's error tag below.
inline int32_t HostResult(int32_t code, uint16_t tag) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | tag);
}
// The first parameter of a tag request.
inline uintptr_t TagParam(uint16_t tag, uint16_t window = 0) { return (static_cast<uintptr_t>(window) << 16) | tag; }

class ZonMainDriverTest : public TempRootTest {
 protected:
  void SetUp() override {
    km::platform::SetMainModule("C:\\Apps\\ScanHost.exe", nullptr);
    std::filesystem::create_directories(m_root.Host("C:\\Apps"));
  }
  void TearDown() override {
    for (uint32_t handle : m_handles) EXPECT_EQ(ZonMain(handle, ZON_DRV_EDRIVER, 0, 0), 0);
    km::driver::g_bPageSizeSet = false;
  }

  // The host-application library, with this host's fields.
  void HostProfile(std::initializer_list<std::pair<const char*, const char*>> fields) {
    InstallMakerModule(m_root, "ruvchkap.so");
    for (const auto& [key, value] : fields) WritePrivateProfileString("ScanHost.exe", key, value, "ruvchkap.ini");
  }

  // Opens a driver; its tags answer to their ids as after a start.
  uint32_t OpenDriver() {
    auto record = m_host.OpenRecord(0, 0);
    EXPECT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(record.data())), 0);
    const uint32_t handle = record[2];
    m_handles.push_back(handle);
    PrepareTags(DriverOf(handle));
    return handle;
  }
  // The tag table as a start leaves it, in the start's order: ids read, the standard tags looked
  // up, every tag made, then every tag defaulted, so a default may read any other tag's values.
  static void PrepareTags(PelmoDriverC* driver) {
    driver->FixUpTagIDs();
    // The model the start finds and its values of the definition table, which the brightness
    // and contrast settings (among others) build their choices from.
    driver->m_nModel = km::driver::kModelSection;
    driver->InitStandardTags();
    LookUpStandardTags(*driver);
    driver->SetIgnoreAvailability(true);
    for (int32_t i = 0; i < driver->m_nTags; ++i) {
      SDKTagBaseC* tag = driver->m_pTags[i].pTag;
      if (!SDKDriverBaseC::IsConnectionTagName(tag->GetName())) tag->Initialize();
    }
    driver->SetIgnoreAvailability(false);
    for (int32_t i = 0; i < driver->m_nTags; ++i) {
      SDKTagBaseC* tag = driver->m_pTags[i].pTag;
      if (!KeepsValueAtStart(*tag, driver->m_pTags[i].wTagID)) tag->SetDefault();
    }
  }
  // The tags a start leaves at their values: the connection ids 0x600 to 0x604, ScannerID,
  // 0x7FFF and "Rescan".
  static bool KeepsValueAtStart(SDKTagBaseC& tag, uint16_t id) {
    if ((id >= 0x600 && id <= 0x604) || id == TAG_SCANNERID || id == 0x7FFF) return true;
    const char* name = tag.GetName();
    return name && std::strcmp(name, "Rescan") == 0;
  }
  // Looks the driver's standard tags up as the start does.
  static void LookUpStandardTags(SDKDriverBaseC& driver) {
    for (int32_t i = 0; i < SDK_STD_TAG_COUNT; ++i) {
      const SDKStdTagInfo& info = kSDKStdTagInfo[i];
      driver.m_pStdTags[i] = info.pszName ? driver.FindTagByName(info.pszName) : driver.FindTag(info.wId);
    }
    driver.m_pTagWindow = driver.m_pStdTags[StdTagWindow];
  }
  static PelmoDriverC* DriverOf(uint32_t handle) {
    auto* block = static_cast<DriverInstanceBlock*>(
        km::runtime::ResolveHostObject(handle, km::runtime::HostObjectKind::ContextBlock));
    return block ? dynamic_cast<PelmoDriverC*>(block->pDriver) : nullptr;
  }

  // Host requests to the driver of m_handle (which the suite sets to the driver it opened).
  int32_t Send(uint16_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  // A tag's value as the host reads it (a failed request is a test failure).
  int32_t HostGet(uint16_t tag) {
    int32_t value = -12345;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, TagParam(tag), Addr(&value)), 0) << std::hex << tag;
    return value;
  }
  // A host's set of a tag: the request's result.
  int32_t HostSet(uint16_t tag, int32_t value) {
    return Send(ZON_TAG_SET_LONG, TagParam(tag), static_cast<uint32_t>(value));
  }
  // A per-window setting's values stored in windows -2, -1, 1 and 2, read past its checks (a
  // checking set at the common window stores into windows 1 and -1).
  std::vector<int32_t> StoredPerWindow(SDKTagLongC& tag) {
    PelmoDriverC* driver = DriverOf(m_handle);
    std::vector<int32_t> values;
    for (int32_t w : {-2, -1, 1, 2}) {
      driver->SelectWindowValue(w);
      values.push_back(tag.SDKTagLongC::GetLong(0));
    }
    driver->SelectWindowValue(0);
    return values;
  }
  // A tag's choice values as the host reads them.
  std::vector<int32_t> HostChoice(uint16_t tag) {
    uint16_t n = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, TagParam(tag), Addr(&n)), 0) << std::hex << tag;
    std::vector<int32_t> values;
    for (uint16_t i = 0; i < n; ++i) {
      int32_t value = 0;
      EXPECT_EQ(Send(ZON_CHOICE_GET_LONG, TagParam(tag, i), Addr(&value)), 0);
      values.push_back(value);
    }
    return values;
  }

  km::testhost::TestHost m_host;
  std::vector<uint32_t> m_handles;
  uint32_t m_handle = 0;
};

}  // namespace km::test
