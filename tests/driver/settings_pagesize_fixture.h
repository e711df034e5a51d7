// The page-size settings' test driver: a driver of the model opened through ZonMain, its tags
// as a start leaves them, with the host's requests on texts and choices and a look into the
// page-size store.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/object/PelmoDriverC.h"
#include "driver/settings/PageSizeTags.h"
#include "kit/base/SDKRuntime.h"
#include "runtime/vn1.h"
#include "kit/base/SDKStandardTags.h"
#include "kit/base/ZonCodes.h"
#include "object_zonmain_fixture.h"
#include "platform/registry.h"

namespace km::test {

constexpr uint16_t kPageSizeTagId = 0x50E;
constexpr uint16_t kDefaultPageSizeTagId = 0x602;

// Sets the runtime's language for one test and puts the previous one back.
class PageSizeLanguage {
 public:
  explicit PageSizeLanguage(int32_t lLanguage) : m_lPrevious(km::runtime::CurrentLanguage(lLanguage)) {}
  ~PageSizeLanguage() {
    if (m_lPrevious > 0) km::runtime::CurrentLanguage(m_lPrevious);
  }
  PageSizeLanguage(const PageSizeLanguage&) = delete;
  PageSizeLanguage& operator=(const PageSizeLanguage&) = delete;

 private:
  int32_t m_lPrevious;
};

class PageSizeSettingTest : public ZonMainDriverTest {
 protected:
  // Ending the driver gives the runtime back the language it was opened under, which a test's
  // PageSizeLanguage has already put back: keep the language the test left.
  void TearDown() override {
    const int32_t lLanguage = km::runtime::CurrentLanguage(0);
    ZonMainDriverTest::TearDown();
    km::runtime::CurrentLanguage(lLanguage);
  }
  PelmoDriverC* Open() {
    m_handle = OpenDriver();
    PelmoDriverC* driver = DriverOf(m_handle);
    // The tags the kit reaches directly, as the start looks them up.
    for (int32_t i = 0; i < SDK_STD_TAG_COUNT; ++i) {
      const SDKStdTagInfo& info = kSDKStdTagInfo[i];
      driver->m_pStdTags[i] = info.pszName ? driver->FindTagByName(info.pszName) : driver->FindTag(info.wId);
    }
    driver->m_pTagWindow = &driver->Tags().Member(TagMember::Window);
    return driver;
  }
  // Open, with both resolutions at dpi.
  PelmoDriverC* OpenAt(int32_t dpi) {
    PelmoDriverC* driver = Open();
    driver->Tags().XResolution.SetRational(0, SDKRatC(dpi));
    driver->Tags().YResolution.SetRational(0, SDKRatC(dpi));
    return driver;
  }
  std::string GetText(uint16_t tag) {
    char text[256] = "";
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_ASCII, TagParam(tag, sizeof(text)), Addr(text)), 0);
    return text;
  }
  int32_t SetText(uint16_t tag, const char* text) {
    return ZonMain(m_handle, ZON_TAG_SET_ASCII, TagParam(tag), Addr(text));
  }
  std::vector<std::string> Choices(uint16_t tag) {
    uint16_t n = 0;
    EXPECT_EQ(ZonMain(m_handle, ZON_CHOICE_GET_COUNT, TagParam(tag), Addr(&n)), 0);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < n; ++i) {
      char text[256] = "";
      EXPECT_EQ(ZonMain(m_handle, ZON_CHOICE_GET_ASCII, TagParam(tag, i), Addr(text)), 0);
      texts.emplace_back(text);
    }
    return texts;
  }
  std::string DefaultText(uint16_t tag) {
    char text[256] = "";
    EXPECT_EQ(ZonMain(m_handle, ZON_TAG_GET_ASCII_DEF, TagParam(tag, sizeof(text)), Addr(text)), 0);
    return text;
  }
  // A REG_DWORD (or the low bytes of a binary value) of an entry; -1 when absent.
  static int64_t EntryValue(PelmoDriverC* driver, const std::string& entry, const char* value) {
    const std::string path = PageSizeKeyPath(*driver) + "\\" + entry;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    uint32_t data = 0;
    DWORD cb = sizeof(data);
    const LONG r = RegQueryValueEx(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? static_cast<int64_t>(data) : -1;
  }

  PageSizeC& PageSize(PelmoDriverC* driver) {
    return dynamic_cast<PageSizeC&>(driver->Tags().Member(TagMember::PageSize));
  }
};

}  // namespace km::test
