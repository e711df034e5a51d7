// The property-sheet suites' driver: its module is a module of the test (page and panel
// templates, the handlers each test exports), its settings dialog is the sheet a test names, and
// its settings keep save stacks. ZonMain makes one of these (CreateDriver).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace sheettest {

// A setting of type 2 (text), 4 (long) or 5 (rational) with a default and a save stack.
class Setting : public SDKTagBaseC {
 public:
  Setting(SDKDriverBaseC& driver, std::string name, uint16_t id, int32_t type);
  int32_t GetTagID() override { return m_id; }
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return m_type; }
  int32_t GetLong(int32_t) override { return value; }
  void SetLong(int32_t, int32_t lValue) override { value = lValue; }
  const char* GetAscii() override { return text.c_str(); }
  void SetAscii(const char* pszText) override { text = pszText ? pszText : ""; }
  SDKRatC GetRational(int32_t) override { return rational; }
  void SetRational(int32_t, const SDKRatC& r) override { rational = r; }
  const char* GetValueText(int32_t, uint32_t) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;

  int32_t value = 0;
  std::string text;
  SDKRatC rational{0, 1};
  int32_t defaultValue = 0;
  int defaults = 0;  // SetDefault calls
  size_t saved() const { return m_saved.size(); }

 private:
  struct Values {
    int32_t value;
    std::string text;
    SDKRatC rational;
  };
  uint16_t m_id;
  std::string m_name;
  int32_t m_type;
  std::string m_shown;
  std::vector<Values> m_saved;
};

// What the module's handlers and push functions were called with, in order ("NAME" or, for a
// handler given a window, "NAME(window)").
std::vector<std::string>& Calls();
// The answer a handler gives (0 unless set); cleared by Reset.
std::map<std::string, int32_t>& Answers();
// What a handler does before it answers (nothing unless set); cleared by Reset.
std::map<std::string, std::function<void(SDKDriverBaseC*, HWND)>>& Actions();
void Reset();

class SheetDriverC : public SDKDriverBaseC {
 public:
  SheetDriverC() = default;
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return m_nDialogCount > 0; }
  HMODULE GetModuleHandle() override { return s_hModule; }
  // The settings dialog: the sheet description the test gives.
  void GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags) override;
  int32_t CopySettings(HWND hwndPage, const char* pszTemplate) override;
  // The preset-name tag's cancel operation: what it was called with, in order.
  void CancelProfileSelection(int32_t iValue) override { profileCancels.push_back(iValue); }
  std::vector<int32_t> profileCancels;

  static HMODULE s_hModule;
  static std::string s_strSheet;
};

// The module of the driver: exports under the names given (each records its call and answers
// Answers()[name]) and resources from resource text.
class SheetModule {
 public:
  SheetModule(const std::string& fileName, const std::vector<std::string>& handlers, const std::string& resources);
  ~SheetModule();
  HMODULE Handle() const { return m_module; }

 private:
  std::vector<km::platform::ExportEntry> m_exports;
  km::platform::ModuleExports m_table{};
  HMODULE m_module = nullptr;
};

// The suites' fixture: a temporary root, no message boxes or input from before, a stalled sheet
// as a failure, tag labels off.
class SheetTest : public km::test::TempRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  km::testhost::TestHost m_host;  // the kit runtime
};

// The tab's text at an index of a sheet.
std::string TabText(HWND hwndSheet, int iIndex);
// A window's text.
std::string TextOf(HWND hwnd);
// A window's rectangle in another window's client coordinates.
RECT RectIn(HWND hwnd, HWND hwndParent);

}  // namespace sheettest
