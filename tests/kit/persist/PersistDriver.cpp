/*
 * Supplies the persistence tests with a driver whose tags each test chooses, and with helpers that
 * reach files by Windows path. A test adds its tags first and then calls StartTags, which brings
 * them to their defaults. The table-file choice is answered from chosenFile unless the kit's own
 * dialog is asked for.
 */
#include "PersistDriver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kit/base/SDKIniFile.h"
#include "platform/files.h"

SDKDriverBaseC* CreateDriver() { return new persisttest::PersistDriverC(); }

namespace persisttest {
namespace {
constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefEnd()};
}  // namespace

PersistDriverC::PersistDriverC() = default;

const SDKDefValueEntry* PersistDriverC::GetDefaultValueTable() { return kTable; }

bool PersistDriverC::ChooseTableFile(bool bDither, uintptr_t hwndOwner, char* pszPath, size_t iSize) {
  if (useOpenDialog) return SDKDriverBaseC::ChooseTableFile(bDither, hwndOwner, pszPath, iSize);
  // A path needs room for its terminator: with iSize 8 at most seven characters fit, and a longer
  // one counts as a cancel.
  if (chosenFile.empty() || chosenFile.size() >= iSize) return false;
  std::memcpy(pszPath, chosenFile.c_str(), chosenFile.size() + 1);
  return true;
}

void PersistDriverC::StartTags() {
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->Initialize();
  // A second pass, so that no default is set before every tag is initialised.
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->SetDefault();
  FixUpTagIDs();
}

std::string ReadTestFile(const std::string& windowsPath) {
  std::string bytes;
  return km::platform::ReadWholeFile(windowsPath, bytes) ? bytes : std::string();
}

void WriteTestFile(const std::string& windowsPath, const std::string& bytes) {
  for (size_t at = windowsPath.find('\\', 3); at != std::string::npos; at = windowsPath.find('\\', at + 1)) {
    SDKCreateFolder(windowsPath.substr(0, at).c_str());
  }
  ASSERT_TRUE(km::platform::WriteFileAtomically(windowsPath, bytes)) << windowsPath;
}

bool FileExists(const std::string& windowsPath) { return GetFileAttributes(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace persisttest
