// The special folders through the shell's libraries.
#include "classlib/ShellFolders.h"

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/paths.h"

namespace {

using SpecialFolderPathFn = BOOL (*)(HWND, LPSTR, int, BOOL);
using FolderPathFn = HRESULT (*)(HWND, int, HANDLE, DWORD, LPSTR);

// A shell library for one lookup. Only the System folder's copy is taken: a file of that name
// beside the host or in its current folder is not loaded in its place.
class ShellLibraryC {
 public:
  explicit ShellLibraryC(const char* pszName)
      : m_hModule(LoadLibraryEx(pszName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~ShellLibraryC() {
    if (m_hModule) FreeLibrary(m_hModule);
  }
  ShellLibraryC(const ShellLibraryC&) = delete;
  ShellLibraryC& operator=(const ShellLibraryC&) = delete;

  bool Loaded() const { return m_hModule != nullptr; }
  template <class Fn>
  Fn Find(const char* pszExport) const {
    return m_hModule ? reinterpret_cast<Fn>(GetProcAddress(m_hModule, pszExport)) : nullptr;
  }

 private:
  HMODULE m_hModule;
};

// One library's try of FindSpecialFolder.
bool SpecialFolderFrom(const char* pszLibrary, int iFolder, char* pszPath) {
  const ShellLibraryC library(pszLibrary);
  if (!library.Loaded()) return false;
  if (auto pfnSpecial = library.Find<SpecialFolderPathFn>("SHGetSpecialFolderPathA"))
    if (pfnSpecial(nullptr, pszPath, iFolder, TRUE)) return true;
  auto pfnFolder = library.Find<FolderPathFn>("SHGetFolderPathA");
  return pfnFolder && pfnFolder(nullptr, iFolder | CSIDL_FLAG_CREATE, nullptr, 0, pszPath) >= 0;
}

}  // namespace

HRESULT CallSHGetFolderPath(HWND hwnd, int iFolder, HANDLE hToken, DWORD dwFlags, char* pszPath) {
  const ShellLibraryC library("SHFolder.dll");
  if (!library.Loaded()) return TYPE_E_CANTLOADLIBRARY;
  auto pfnFolder = library.Find<FolderPathFn>("SHGetFolderPathA");
  if (!pfnFolder) return TYPE_E_DLLFUNCTIONNOTFOUND;
  return pfnFolder(hwnd, iFolder, hToken, dwFlags, pszPath);
}

bool FindSpecialFolder(int iFolder, std::string& path) {
  for (const char* pszLibrary : {"shell32.dll", "shfolder.dll"}) {
    char buffer[MAX_PATH + 1] = "";
    if (SpecialFolderFrom(pszLibrary, iFolder, buffer)) {
      path = buffer;
      return true;
    }
  }
  return false;
}
