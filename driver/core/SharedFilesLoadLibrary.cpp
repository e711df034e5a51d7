// Finding and loading the maker's helper libraries in its shared-files folders.
#include "driver/core/SharedFilesLoadLibrary.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "classlib/SampleRoutines.h"
#include "platform/errors.h"

namespace km::driver {

namespace {

constexpr const char kSharedFilesKey[] = "SOFTWARE\\Tarvex Imaging Inc.\\Shared Files";
constexpr const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr DWORD kPathChars = 260;

// A text value of a machine key; nothing when the key or the value is missing, the value is
// not text, or it does not fit a path.
std::optional<std::string> ReadMachineText(const char* pszKey, const char* pszValue) {
  char szText[kPathChars + 1] = {};
  DWORD cbText = kPathChars;
  if (ReadMachineString(szText, pszKey, pszValue, &cbText) != ERROR_SUCCESS) return std::nullopt;
  szText[cbText < kPathChars ? cbText : kPathChars] = '\0';
  return std::string(szText);
}

bool HasFolder(const char* pszName) { return std::strpbrk(pszName, "\\/") != nullptr; }

}  // namespace

HMODULE SharedFilesLoaderC::LoadWithReport(const char* pszPath, HANDLE hFile, DWORD dwFlags) const {
  HMODULE hModule = LoadLibraryEx(pszPath, hFile, dwFlags);
  LoadFailureCallback pfnReport = m_pfnReport.load();
  if (!hModule && pfnReport) {
    DWORD dwError = GetLastError();
    char szText[512];
    std::snprintf(szText, sizeof(szText), "Failed to load \"%s\". Error %u", pszPath, dwError);
    pfnReport(szText);
    SetLastError(dwError);
  }
  return hModule;
}

HMODULE SharedFilesLoaderC::Load(LPCSTR pszName, HANDLE hFile, DWORD dwFlags) const {
  if (!pszName || !*pszName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (HasFolder(pszName)) return LoadWithReport(pszName, hFile, dwFlags);

  // Not found, unless a load is tried: the registry may name no place at all.
  SetLastError(ERROR_MOD_NOT_FOUND);
  HMODULE hModule = nullptr;
  if (auto path = ReadMachineText(kSharedFilesKey, pszName)) hModule = LoadWithReport(path->c_str(), hFile, dwFlags);
  if (!hModule) {
    if (auto folder = ReadMachineText(kSharedFilesKey, nullptr))
      hModule = LoadWithReport((*folder + "\\" + pszName).c_str(), hFile, dwFlags);
  }
  if (!hModule) {
    if (auto folder = ReadMachineText(kCurrentVersionKey, "ProgramFilesDir"))
      hModule = LoadWithReport((*folder + "\\Tarvex Imaging\\Shared Files\\" + pszName).c_str(), hFile, dwFlags);
  }
  if (!hModule) {
    if (auto folder = ReadMachineText(kCurrentVersionKey, "CommonFilesDir"))
      hModule = LoadWithReport((*folder + "\\Tarvex Imaging\\" + pszName).c_str(), hFile, dwFlags);
  }
  return hModule;
}

LibraryHolderC::LibraryHolderC(LPCSTR pszName) : m_hModule(SharedFilesLoadLibrary(pszName, nullptr, 0)) {}

LibraryHolderC::~LibraryHolderC() {
  if (m_hModule) FreeLibrary(m_hModule);
}

}  // namespace km::driver

HMODULE SharedFilesLoadLibrary(LPCSTR pszName, HANDLE hFile, DWORD dwFlags) {
  static const km::driver::SharedFilesLoaderC s_commonLoader;
  return s_commonLoader.Load(pszName, hFile, dwFlags);
}
