// One of the platform's shell libraries ("shell32.dll", "shfolder.dll") taken away, or left without
// its folder lookups, for a test's scope; the library as it was afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/modules.h"

namespace km::test {

class ShellLibraryGone {
 public:
  enum Kind { kMissing, kWithoutLookups };
  ShellLibraryGone(const char* pszName, Kind kind) : m_name(pszName) {
    const HMODULE module = GetModuleHandle(pszName);
    EXPECT_NE(module, nullptr) << pszName;
    m_pTable = km::platform::ModuleTable(module);
    if (kind == kMissing)
      EXPECT_TRUE(km::platform::UnregisterModule(module)) << pszName;
    else
      km::platform::RegisterModule(pszName, &m_empty);
  }
  ~ShellLibraryGone() { km::platform::RegisterModule(m_name, m_pTable); }
  ShellLibraryGone(const ShellLibraryGone&) = delete;
  ShellLibraryGone& operator=(const ShellLibraryGone&) = delete;

 private:
  std::string m_name;
  const km::platform::ModuleExports* m_pTable = nullptr;
  km::platform::ModuleExports m_empty{nullptr, 0, nullptr, nullptr};
};

}  // namespace km::test
