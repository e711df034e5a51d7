// The help library. With no help viewer on this system, it records each request it accepts as
// one line of "<temp>\ruvhelp.log": "<command> <data> <help file>". A request for a help file
// that does not exist is refused (FALSE); HELP_QUIT needs no file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/modules.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kHelpQuit = 2;

BOOL RuvHelpA(HWND /*hWnd*/, const char* pszFile, uint32_t uCommand, uintptr_t dwData) {
  if (uCommand != kHelpQuit && (!pszFile || GetFileAttributes(pszFile) == INVALID_FILE_ATTRIBUTES)) return FALSE;
  char temp[MAX_PATH] = "";
  GetTempPath(sizeof(temp), temp);
  std::string log = std::string(temp) + "ruvhelp.log";
  std::string bytes;
  km::platform::ReadWholeFile(log, bytes);
  char line[64];
  std::snprintf(line, sizeof(line), "%u %llu ", uCommand, static_cast<unsigned long long>(dwData));
  bytes += line + std::string(pszFile ? pszFile : "") + "\r\n";
  return km::platform::WriteFileAtomically(log, bytes) ? TRUE : FALSE;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("RuvHelpA", &RuvHelpA))
