// A driver for the persistence tests: the kit's driver with a small set of tags a test adds, a
// table-file chooser that answers a path the test gives, and helpers to reach the root's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../tags_fakes.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"

namespace persisttest {

using namespace tagtest;

class PersistDriverC : public SDKDriverBaseC {
 public:
  PersistDriverC();
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return false; }
  // The table-file dialog: the path in chosenFile, or a cancel when it is empty; the kit's own
  // open-file dialog when useOpenDialog is set.
  bool ChooseTableFile(bool bDither, uintptr_t hwndOwner, char* pszPath, size_t iSize) override;
  void RefreshProfileList() override { ++listRefreshes; }

  std::string chosenFile;
  bool useOpenDialog = false;
  int listRefreshes = 0;

  // Tags the test makes; they live as long as the driver.
  template <class Tag, class... Args>
  Tag& Add(Args&&... args) {
    auto tag = std::make_unique<Drv<Tag>>(*this, std::forward<Args>(args)...);
    Tag& ref = *tag;
    m_Owned.push_back(std::unique_ptr<SDKTagBaseC>(tag.release()));
    return ref;
  }
  // Initialises every tag and sets it to its default, as the start of the driver does.
  void StartTags();

 private:
  std::vector<std::unique_ptr<SDKTagBaseC>> m_Owned;
};

// A Windows path's file as bytes ("" when missing), and writing one (folders made).
std::string ReadTestFile(const std::string& windowsPath);
void WriteTestFile(const std::string& windowsPath, const std::string& bytes);
bool FileExists(const std::string& windowsPath);

// The module's name as its file spells it (the driver keeps an upper-case copy): here the test
// program's, in lower case.
inline std::string ModuleName() {
  char module[MAX_PATH + 1] = "";
  SDKGetModuleName(module);
  return module;
}

}  // namespace persisttest
