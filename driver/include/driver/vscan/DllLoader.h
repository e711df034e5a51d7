// CDllLoader: the base of the driver's wrappers of the maker's helper libraries. It loads one
// library through the shared-files loader, binds its functions by name and frees the library
// with the wrapper.
//
// Failures are reported to the user and the driver log, then thrown:
//   library not found   "A required .DLL file, %s, was not found.\r\n%s\r\n(%u)"  -4702
//   function missing    "Illegal library : %s (%s)\r\n%s\r\n(%u)"                  -4703
//   no library loaded   (no report)                                               -4523
// The boxes have no owner, the default caption, an OK button and stay on top.
#pragma once

#include "platform/modules.h"
#include "platform/types.h"

class CDllLoader {
 public:
  CDllLoader() = default;
  virtual ~CDllLoader();
  CDllLoader(const CDllLoader&) = delete;
  CDllLoader& operator=(const CDllLoader&) = delete;

  // The library's file name, used when Load is given none.
  virtual const char* GetLibName() = 0;

  // The library held, or the one loaded now (pszName null: GetLibName()); a library that cannot
  // be loaded is reported in a box and the log and throws ZON_ERR_NOLIBRARY.
  HMODULE Load(const char* pszName);
  // The same without the report: null, with the thread's last error, when it cannot be loaded.
  HMODULE TryLoad(const char* pszName);
  // A function of the library; a missing one gives null unless bRequired, which throws.
  FARPROC GetProc(const char* pszName, bool bRequired);
  HMODULE GetModule() const { return m_hModule; }

 private:
  HMODULE m_hModule = nullptr;
};
