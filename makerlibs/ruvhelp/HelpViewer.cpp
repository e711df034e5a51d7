// The help library. With no help viewer on this system, it records each request it accepts as
// one line of "<temp>\ruvhelp.log": "<command> <data> <language> <help file>", the language
// being the one the driver gave it (RuvSetLanguageID; 0 until then). A request for a help file
// that does not exist is refused (FALSE); HELP_QUIT needs no file. The module the driver gives
// (RuvSetModuleHandle) is kept for the help it would show of that module's dialogs.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/modules.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kHelpQuit = 2;

// What the driver told the library: kept while the library is loaded.
std::atomic<HMODULE> g_hModule{nullptr};
std::atomic<uint16_t> g_wLanguage{0};

int32_t RuvSetModuleHandle(HMODULE hModule) {
  g_hModule = hModule;
  return 1;
}

int32_t RuvSetLanguageID(uint16_t wLanguage) {
  g_wLanguage = wLanguage;
  return 1;
}

BOOL RuvHelpA(HWND /*hWnd*/, const char* pszFile, uint32_t uCommand, uintptr_t dwData) {
  if (uCommand != kHelpQuit && (!pszFile || GetFileAttributes(pszFile) == INVALID_FILE_ATTRIBUTES)) return FALSE;
  char temp[MAX_PATH] = "";
  GetTempPath(sizeof(temp), temp);
  std::string log = std::string(temp) + "ruvhelp.log";
  std::string bytes;
  km::platform::ReadWholeFile(log, bytes);
  char line[64];
  std::snprintf(line, sizeof(line), "%u %llu %u ", uCommand, static_cast<unsigned long long>(dwData),
                static_cast<unsigned>(g_wLanguage.load()));
  bytes += line + std::string(pszFile ? pszFile : "") + "\r\n";
  return km::platform::WriteFileAtomically(log, bytes) ? TRUE : FALSE;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("RuvHelpA", &RuvHelpA), Export("RuvSetModuleHandle", &RuvSetModuleHandle),
                  Export("RuvSetLanguageID", &RuvSetLanguageID))
