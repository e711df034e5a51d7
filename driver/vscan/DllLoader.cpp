// Loading, binding and freeing a helper library, with the failure reports.
#include "driver/vscan/DllLoader.h"

#include <cstdint>
#include <cstdio>

#include "classlib/DriverLog.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "kit/base/ZonCodes.h"
#include "platform/errors.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

// Loads a helper library on first request, resolves its functions and frees it when the loader
// object is destroyed. TryLoad and optional lookups report failure by returning null, while Load
// and required lookups log the text, show it in a message box and then throw a kit code. A library
// must be loaded before a function is looked up.
void LoaderFailureToLog(const char* pszText) { WriteLog(pszText); }

// Logs the text and shows it in an owner-less box on top of everything.
void Report(const char* pszText) {
  WriteLog(pszText);
  MessageBox(nullptr, pszText, nullptr, MB_OK | MB_TOPMOST);
}

// The system's text of an error number; empty when it has none.
void SystemText(DWORD dwError, char* pszOut, DWORD dwSize) {
  pszOut[0] = '\0';
  if (!FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, pszOut,
                     dwSize, nullptr)) {
    pszOut[0] = '\0';
  }
}

// For the log only: on a 64-bit build the upper half of the handle is dropped.
unsigned HandleBits(HMODULE hModule) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(hModule));
}

}  // namespace

CDllLoader::~CDllLoader() {
  if (m_hModule) {
    LogPrintf("FreeLibrary(0x%08x)", HandleBits(m_hModule));
    FreeLibrary(m_hModule);
  }
}

// Once a library is held, the name is ignored and the same handle comes back. A null name means
// the one from GetLibName.
HMODULE CDllLoader::TryLoad(const char* pszName) {
  if (m_hModule) return m_hModule;
  if (!pszName) pszName = GetLibName();
  static km::driver::SharedFilesLoaderC s_loader;
  // Set again before each load, because the loader is shared by all objects and the log mode may
  // have changed.
  s_loader.SetLoadFailureCallback(GetWriteLogMode() != 0 ? &LoaderFailureToLog : nullptr);
  m_hModule = s_loader.Load(pszName, nullptr, 0);
  if (m_hModule) LogPrintf("LoadLibrary(\"%s\") return 0x%08x", pszName, HandleBits(m_hModule));
  return m_hModule;
}

HMODULE CDllLoader::Load(const char* pszName) {
  if (TryLoad(pszName)) return m_hModule;
  if (!pszName) pszName = GetLibName();
  // Taken before the text is built, since later system calls may overwrite it.
  DWORD dwError = GetLastError();
  char szSystem[512];
  SystemText(dwError, szSystem, sizeof(szSystem));
  char szText[1024];
  std::snprintf(szText, sizeof(szText), "A required .DLL file, %s, was not found.\r\n%s\r\n(%u)", pszName, szSystem,
                dwError);
  Report(szText);
  throw ZON_ERR_NOLIBRARY;
}

FARPROC CDllLoader::GetProc(const char* pszName, bool bRequired) {
  if (!m_hModule) throw ZON_ERR_UNKNOWN;
  FARPROC pfn = GetProcAddress(m_hModule, pszName);
  if (pfn || !bRequired) return pfn;
  DWORD dwError = GetLastError();
  char szSystem[512];
  SystemText(dwError, szSystem, sizeof(szSystem));
  char szText[1024];
  std::snprintf(szText, sizeof(szText), "Illegal library : %s (%s)\r\n%s\r\n(%u)", GetLibName(), pszName, szSystem,
                dwError);
  Report(szText);
  throw ZON_ERR_BADLIBRARY;
}
