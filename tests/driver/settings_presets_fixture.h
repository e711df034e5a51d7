// A catalogue driver with a few settings of its own for the user-preset suites: a Window setting
// whose windows the test chooses, per-window long and rational settings, a global text setting
// and a global long table, all public; the preset's scanner step recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/settings/UserPreference.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "tagcatalog_fakes.h"
#include "testsupport/TempRoot.h"

namespace presettest {

inline constexpr char kWindowName[] = "PresetWindow";

// The Window setting of these drivers (id 0x69A, so that the kit counts its users per window).
class WindowTagC : public SDKTagLongC {
 public:
  explicit WindowTagC(SDKTagDriverC& driver) { RegisterWithDriver(driver); }
  int32_t GetTagID() override { return 0x69A; }
  const char* GetName() override { return kWindowName; }
  void GetChoice(SDKChoiceHolderC& holder) override { SetBuiltList(holder, windows, nullptr); }
  std::vector<int32_t> windows{-1, 0, 1, 2};
};

// A public setting of the test, kept per window or once.
template <class Base>
class ValueTagC : public Base {
 public:
  ValueTagC(SDKTagDriverC& driver, uint16_t wId, const char* pszName, bool bPerWindow)
      : m_wId(wId), m_pszName(pszName), m_bPerWindow(bPerWindow) {
    this->RegisterWithDriver(driver);
  }
  int32_t GetTagID() override { return m_wId; }
  const char* GetName() override { return m_pszName; }
  bool IsPublic() override { return true; }
  // The plain kit classes leave the user forms to a member class; these tags are their own.
  int32_t UserGetLong(int32_t index) override { return Base::GetLong(index); }
  SDKRatC UserGetRational(int32_t index) override { return Base::GetRational(index); }
  const char* UserGetAscii() override { return Base::GetAscii(); }
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override {
    iCount = m_bPerWindow ? 1 : 0;
    return m_bPerWindow ? m_Index : nullptr;
  }

 private:
  uint16_t m_wId;
  const char* m_pszName;
  bool m_bPerWindow;
  SDKIndexTagPair m_Index[1] = {{nullptr, kWindowName}};
};

class PresetDriverC : public catalogtest::CatalogDriverC {
 public:
  PresetDriverC() {
    InitializeMembers();
    for (SDKTagBaseC* tag : {static_cast<SDKTagBaseC*>(&window), static_cast<SDKTagBaseC*>(&bright),
                             static_cast<SDKTagBaseC*>(&resolution), static_cast<SDKTagBaseC*>(&label),
                             static_cast<SDKTagBaseC*>(&table)})
      tag->Initialize();
    m_pTagWindow = &window;
    record.m_nWindowCountFrontMax = 2;
    record.m_nWindowCountBackMax = 1;
  }

  bool HasScanPanelWindow() override { return true; }  // prescanning needs the panel's window
  void SendNotSeparateButton(int32_t lValue) override {
    sent.push_back(lValue);
    if (sendFails) throw ZON_ERR_TIMEOUT;
  }

  // A value of a window (selected through the Window setting).
  void SetAt(SDKTagBaseC& tag, int32_t lWindow, int32_t lValue) {
    window.SetLong(0, lWindow);
    tag.SetLong(0, lValue);
  }
  int32_t LongAt(SDKTagBaseC& tag, int32_t lWindow) {
    window.SetLong(0, lWindow);
    return tag.GetLong(0);
  }

  WindowTagC window{*this};
  ValueTagC<SDKTagLongC> bright{*this, 0x7F01, "PresetBright", true};
  ValueTagC<SDKTagRatC> resolution{*this, 0x7F02, "PresetResolution", true};
  ValueTagC<SDKTagAsciiC> label{*this, 0x7F03, "PresetLabel", false};
  ValueTagC<SDKTagLongC> table{*this, 0x7F04, "PresetTable", false};
  std::vector<int32_t> sent;
  bool sendFails = false;
};

class PresetTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::platform::ClearMessageBoxJournal();
    preference().InitPresetKey();
  }

  UserPreferenceDrvC& preference() { return driver.tags.UserPreference; }
  std::string KeyOf(const std::string& name) { return preference().GetKeyPath() + "\\" + name; }

  // A preset's value: its type and bytes; false when it is missing.
  bool ReadValue(const std::string& preset, const std::string& name, DWORD& type, std::string& data) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, KeyOf(preset).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[8192] = {};
    DWORD cb = sizeof(buffer);
    const LONG r = RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &cb);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    data.assign(buffer, cb);
    return true;
  }
  std::string Text(const std::string& preset, const std::string& name) {
    DWORD type = 0;
    std::string data;
    if (!ReadValue(preset, name, type, data) || type != REG_SZ) return "<none>";
    return data.c_str();
  }
  void WriteValue(const std::string& preset, const std::string& name, DWORD type, const void* data, DWORD cb) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, KeyOf(preset).c_str(), &key), ERROR_SUCCESS);
    RegSetValueEx(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), cb);
    RegCloseKey(key);
  }
  void WriteText(const std::string& preset, const std::string& name, const std::string& text) {
    WriteValue(preset, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  void WriteCount(const std::string& preset, const std::string& name, DWORD count) {
    WriteValue(preset, name + ".Length", REG_DWORD, &count, sizeof(count));
  }
  void MakeEmptyPresets(int n, const std::string& prefix = "P") {
    for (int i = 0; i < n; ++i) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, KeyOf(prefix + std::to_string(i)).c_str(), &key), ERROR_SUCCESS);
      RegCloseKey(key);
    }
    preference().BuildPresetList();
  }

  PresetDriverC driver;
};

}  // namespace presettest
