// Loading the maker's helper libraries from its shared-files folders.
//
// The maker installs its helper libraries once for all its drivers. A library is looked for,
// in this order:
//   1. a name with a folder ("C:\...\x.dll") is loaded from there and nowhere else;
//   2. the path stored under the library's file name in
//      HKEY_LOCAL_MACHINE\SOFTWARE\Tarvex Imaging Inc.\Shared Files;
//   3. the folder stored as that key's default value;
//   4. "<ProgramFilesDir>\Tarvex Imaging\Shared Files";
//   5. "<CommonFilesDir>\Tarvex Imaging",
// the last two read from HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion; a folder
// the registry does not name (no text value there) is skipped.
// A bare name is never looked for on the general module search path, so no library of the
// same name elsewhere is ever picked up. Registry values are only read; a missing key is left
// behind, empty, by the read that opens it (ReadMachineString).
//
// Each part of the driver that loads a helper library may keep its own loader with its own
// failure report; the common one reports nothing.
#pragma once

#include <atomic>

#include "platform/modules.h"
#include "platform/types.h"

namespace km::driver {

// Receives "Failed to load "<path>". Error <code>" for each load attempt that fails.
using LoadFailureCallback = void (*)(const char* pszText);

class SharedFilesLoaderC {
 public:
  // A module handle, or null with the last attempt's error as the thread's last error. file and
  // flags go to every LoadLibraryEx call unchanged.
  HMODULE Load(LPCSTR pszName, HANDLE hFile, DWORD dwFlags) const;
  // Stores a new failure report (null: none) and returns the previous one.
  LoadFailureCallback SetLoadFailureCallback(LoadFailureCallback pfn) { return m_pfnReport.exchange(pfn); }

 private:
  HMODULE LoadWithReport(const char* pszPath, HANDLE hFile, DWORD dwFlags) const;
  std::atomic<LoadFailureCallback> m_pfnReport{nullptr};
};

// Owns one loaded helper library (null when it could not be loaded) and frees it.
class LibraryHolderC {
 public:
  explicit LibraryHolderC(LPCSTR pszName);
  ~LibraryHolderC();
  LibraryHolderC(const LibraryHolderC&) = delete;
  LibraryHolderC& operator=(const LibraryHolderC&) = delete;

  HMODULE Handle() const { return m_hModule; }
  // The export, or null (also without a library).
  FARPROC Find(LPCSTR pszExport) const { return m_hModule ? GetProcAddress(m_hModule, pszExport) : nullptr; }

 private:
  HMODULE m_hModule;
};

}  // namespace km::driver

// The driver's common loader, which reports nothing.
HMODULE SharedFilesLoadLibrary(LPCSTR pszName, HANDLE hFile, DWORD dwFlags);
