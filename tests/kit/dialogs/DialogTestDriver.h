// A driver for the dialog tests: its module is a registered module of the test with dialog
// templates of its own and the handlers each test exports, and its tags keep save stacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"

namespace dlgtest {

// A long tag with a value and a save stack.
class LongTag : public SDKTagBaseC {
 public:
  LongTag(SDKDriverBaseC& driver, uint16_t id, std::string name, int32_t value = 0);
  int32_t GetTagID() override { return m_id; }
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return 4; }
  int32_t GetLong(int32_t) override { return value; }
  void SetLong(int32_t, int32_t lValue) override { value = lValue; }
  const char* GetValueText(int32_t, uint32_t) override;
  void SetValueText(int32_t, const char* pszText, uint32_t) override;
  void SaveValue() override { saved.push_back(value); }
  void RestoreValue() override;
  void FlushValue() override {
    if (!saved.empty()) saved.pop_back();
  }

  int32_t value;
  std::vector<int32_t> saved;
  std::vector<std::string> textsSet;

 private:
  uint16_t m_id;
  std::string m_name;
  std::string m_text;
};

// A text tag with a save stack.
class TextTag : public SDKTagBaseC {
 public:
  TextTag(SDKDriverBaseC& driver, std::string name, std::string value = "");
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return 2; }
  const char* GetAscii() override { return text.c_str(); }
  void SetAscii(const char* pszText) override { text = pszText ? pszText : ""; }
  const char* GetValueText(int32_t, uint32_t) override { return text.c_str(); }
  void SetValueText(int32_t, const char* pszText, uint32_t) override { SetAscii(pszText); }
  void SaveValue() override { saved.push_back(text); }
  void RestoreValue() override;
  void FlushValue() override {
    if (!saved.empty()) saved.pop_back();
  }

  std::string text;
  std::vector<std::string> saved;

 private:
  std::string m_name;
};

class DialogDriverC : public SDKDriverBaseC {
 public:
  explicit DialogDriverC(HMODULE module = nullptr) : m_hModule(module) {}
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return m_nDialogCount > 0; }
  HMODULE GetModuleHandle() override { return m_hModule; }
  // Tags are registered before their ids are read.
  void ReadIds() { FixUpTagIDs(); }

 private:
  HMODULE m_hModule;
};

// A module of the test: its export table and its resources (resource text).
class TestModule {
 public:
  TestModule(const std::string& fileName, std::vector<km::platform::ExportEntry> exports,
             const std::string& resources);
  ~TestModule();
  HMODULE Handle() const { return m_module; }

 private:
  std::vector<km::platform::ExportEntry> m_exports;
  km::platform::ModuleExports m_table{};
  HMODULE m_module = nullptr;
};

}  // namespace dlgtest
